/*
 * Tests how MFirmwareVersion reads a version text into a major and a minor number, the text it
 * shows back, whether it counts as valid, and how >= compares it with another version text.
 */
#include "FirmwareVersion.h"

#include <QtTest>

class tst_FirmwareVersion : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void atLeast_data();
    void atLeast();
};

void tst_FirmwareVersion::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("shown");

    // The shown form pads the minor to three digits, 7 as 007, but keeps a longer one, and a comma
    // works like a dot.
    QTest::newRow("5.150") << "5.150" << true << 5 << 150 << "5.150";
    QTest::newRow("comma") << "5,150" << true << 5 << 150 << "5.150";
    QTest::newRow("short minor padded") << "5.7" << true << 5 << 7 << "5.007";
    QTest::newRow("long minor kept") << "5.1234" << true << 5 << 1234 << "5.1234";
    QTest::newRow("0.1 valid") << "0.1" << true << 0 << 1 << "0.001";
    // 0.0 is invalid while 0.1 is valid; a text with one, three or five parts also reads as 0.000
    // and invalid.
    QTest::newRow("0.0 invalid") << "0.0" << false << 0 << 0 << "0.000";
    QTest::newRow("no separator") << "5" << false << 0 << 0 << "0.000";
    QTest::newRow("three parts") << "5.1.2" << false << 0 << 0 << "0.000";
    QTest::newRow("five parts") << "5.1.2.3.4" << false << 0 << 0 << "0.000";
    QTest::newRow("empty") << "" << false << 0 << 0 << "0.000";
    // A major that is not a number counts as 0 without making the version invalid, while a
    // negative minor does, though its value is kept.
    QTest::newRow("letters count as 0") << "x.120" << true << 0 << 120 << "0.120";
    QTest::newRow("negative minor") << "5.-1" << false << 5 << -1 << "5.-01";
    QTest::newRow("5.1.50.0: four numbers") << "5.1.50.0" << true << 5 << 150 << "5.150";
    QTest::newRow("5.1.6.7: four numbers") << "5.1.6.7" << true << 5 << 113 << "5.113";
    QTest::newRow("5.1.6.17: four numbers") << "5.1.6.17" << true << 5 << 177 << "5.177";
    QTest::newRow("four parts, d/10 = 2") << "5.1.3.25" << true << 5 << 425 << "5.425";
    QTest::newRow("four parts, commas") << "5,1,20,0" << true << 5 << 120 << "5.120";
}

void tst_FirmwareVersion::parse()
{
    QFETCH(QString, text);
    const MFirmwareVersion version(text);
    QTEST(version.isValid(), "valid");
    QTEST(version.majorVersion(), "major");
    QTEST(version.minorVersion(), "minor");
    QTEST(version.version(), "shown");
}

void tst_FirmwareVersion::atLeast_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("atLeast");
    // Majors compare first, then minors, so 6.000 passes 5.150 and 4.999 does not; an invalid text
    // on either side gives false, even for two equal 0.0.
    QTest::newRow("equal") << "5.150"
                           << "5.150" << true;
    QTest::newRow("smaller minor") << "5.149"
                                   << "5.150" << false;
    QTest::newRow("bigger major") << "6.000"
                                  << "5.150" << true;
    QTest::newRow("smaller major, bigger minor") << "4.999"
                                                 << "5.150" << false;
    QTest::newRow("four-part form") << "5.1.50.0"
                                    << "5.150" << true;
    QTest::newRow("invalid version") << "5"
                                     << "0.1" << false;
    QTest::newRow("invalid other") << "5.150"
                                   << "5.1.2" << false;
    QTest::newRow("both invalid") << "0.0"
                                  << "0.0" << false;
}

void tst_FirmwareVersion::atLeast()
{
    QFETCH(QString, version);
    QFETCH(QString, other);
    QTEST(MFirmwareVersion(version) >= other, "atLeast");
}

QTEST_APPLESS_MAIN(tst_FirmwareVersion)
#include "tst_firmwareversion.moc"
