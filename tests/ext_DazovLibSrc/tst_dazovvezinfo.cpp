// The device information from the information query's payload.

#include "DazovVEZInfo.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

namespace {

QByteArray payload(const QByteArray &id, const QByteArray &model, const QByteArray &version)
{
    // Builds a 261-byte information answer in the layout the parser reads: identifier at bytes
    // 6–9, model from byte 10, version at 26–27, info byte 28, address 29–32, eight settings at
    // 33–40 and two characters at 79–80. Every other byte stays zero.
    QByteArray data(261, '\0');
    data[0] = char(0x0E);
    data.replace(6, 4, QByteArray::fromHex(id));
    // A model longer than 16 bytes runs past byte 25, and the version written next overwrites byte
    // 26, so "0123456789ABCDEFG" loses its 'G'.
    data.replace(10, model.size(), model);
    // The version's hex digits become two bytes, so "5120" gives 0x51 0x20.
    data.replace(26, 2, QByteArray::fromHex(version));
    data[28] = char(7);
    data.replace(29, 4, QByteArray::fromHex("C0A80105"));
    data.replace(33, 8, QByteArray::fromHex("0102030405060708"));
    data.replace(79, 2, "RU");
    return data;
}

// A negative len means the whole array, so callers pass a length only to cut the answer short.
int parse(DazovVEZInfo &info, const QByteArray &data, int len = -1)
{
    return info.Execute(reinterpret_cast<const unsigned char *>(data.constData()),
                        len < 0 ? data.size() : len);
}

QString text(const char (&field)[16])
{
    // strnlen stops at 16, so a field filled to the end with no terminating zero is still read
    // within its bounds.
    return QString::fromLatin1(field, int(strnlen(field, 16)));
}

} // namespace

class tst_DazovVEZInfo : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void execute_data();
    void execute();
    void shortAnswerKeepsPreviousInformation();
    void shortestAnswerReadsNothingBeyondIt();
    void deviceInfoRecord();
};

void tst_DazovVEZInfo::defaults()
{
    // A parser that has read nothing reports identifier "0", an empty model and version, info byte
    // 0 and the settings below.
    const DazovVEZInfo info;
    QCOMPARE(QString::fromStdString(info.DeviceId()), QString("0"));
    QVERIFY(info.ModelName().empty());
    QVERIFY(info.FirmwareVersion().empty());
    QCOMPARE(info.InfoByte(), 0);
    const int expected[8] = {2, 2, 3, 2, 0, 0, 0, 0};
    QVERIFY(std::equal(expected, expected + 8, info.Settings()));
}

void tst_DazovVEZInfo::execute_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("version");
    // Identifier bytes are read big-endian and signed: 0x00003039 is 12345, and 0xFFFFFFF0 prints
    // as -16.
    QTest::newRow("identifier 12345, 5.120") << payload("00003039", "TSX-300", "5120") << "12345"
                                             << "TSX-300"
                                             << "5.120";
    QTest::newRow("5.113") << payload("00000001", "A", "5113") << "1"
                           << "A"
                           << "5.113";
    QTest::newRow("identifier printed signed") << payload("FFFFFFF0", "B", "0100") << "-16"
                                               << "B"
                                               << "0.100";
    // The version bytes' hex digits are read as a decimal number that stops at the first letter
    // and is printed with three decimals. "51A0" gives 51, shown as "0.051", and "0100" gives
    // "0.100".
    QTest::newRow("hex letters end the number") << payload("00000000", "C", "51A0") << "0"
                                                << "C"
                                                << "0.051";
    QTest::newRow("model fills 16 bytes") << payload("00000002", "0123456789ABCDEFG", "9999") << "2"
                                          << "0123456789ABCDEF"
                                          << "9.999";
}

void tst_DazovVEZInfo::execute()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, id);
    QFETCH(QString, model);
    QFETCH(QString, version);
    DazovVEZInfo info;
    QCOMPARE(parse(info, data), 1);
    QCOMPARE(QString::fromStdString(info.DeviceId()), id);
    QCOMPARE(QString::fromStdString(info.ModelName()), model);
    QCOMPARE(QString::fromStdString(info.FirmwareVersion()), version);
    QCOMPARE(info.InfoByte(), 7);
    QCOMPARE(QString::fromStdString(info.IpAddress()), QString("192.168.001.005"));
    const int settings[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QVERIFY(std::equal(settings, settings + 8, info.Settings()));
    QCOMPARE(QString::fromStdString(info.TwoCharText()), QString("RU"));
}

void tst_DazovVEZInfo::shortAnswerKeepsPreviousInformation()
{
    DazovVEZInfo info;
    QCOMPARE(parse(info, payload("00003039", "TSX-300", "5120")), 1);
    // 39 bytes fall short of the shortest accepted answer, so Execute returns 0 and leaves
    // everything read before it unchanged.
    QCOMPARE(parse(info, payload("00000001", "OTHER", "1000"), 39), 0);
    QCOMPARE(QString::fromStdString(info.DeviceId()), QString("12345"));
    QCOMPARE(QString::fromStdString(info.ModelName()), QString("TSX-300"));
    QCOMPARE(QString::fromStdString(info.FirmwareVersion()), QString("5.120"));
}

void tst_DazovVEZInfo::shortestAnswerReadsNothingBeyondIt()
{
    DazovVEZInfo info;
    QCOMPARE(parse(info, payload("00003039", "TSX-300", "5120")), 1);
    // 40 bytes hold seven of the eight settings and none of the two characters; what lies
    // beyond keeps its value (the answer is copied so that nothing follows it in memory).
    QByteArray shortest = payload("00000009", "NEW", "5150").left(40);
    // Byte 39 is the seventh setting (33 + 6). It is set to 70 so the test can see that it was
    // read from this answer.
    shortest[40 - 1] = char(70);
    QByteArray exact(shortest.constData(), 40);
    QCOMPARE(parse(info, exact), 1);
    QCOMPARE(QString::fromStdString(info.DeviceId()), QString("9"));
    QCOMPARE(info.Settings()[6], 70);
    // The eighth setting lies at byte 40, past the answer, so it keeps the 8 from the first
    // answer.
    QCOMPARE(info.Settings()[7], 8);
    QCOMPARE(QString::fromStdString(info.TwoCharText()), QString("RU"));
}

void tst_DazovVEZInfo::deviceInfoRecord()
{
    DazovVEZInfo info;
    QCOMPARE(parse(info, payload("00003039", "0123456789ABCDEF", "5120")), 1);
    // The argument ends up in opBoxVersion as given. The other fields checked below come from what
    // the parser read.
    const stDazovDeviceInfo record = info.toDeviceInfo("5150");
    QCOMPARE(text(record.deviceId), QString("12345"));
    // The model fills all 16 bytes and leaves no terminator in the field, so it is compared as raw
    // bytes.
    QCOMPARE(QByteArray(record.modelName, 16), QByteArray("0123456789ABCDEF"));
    QCOMPARE(text(record.firmwareVersion), QString("5.120"));
    QCOMPARE(text(record.opBoxVersion), QString("5150"));
    QCOMPARE(text(record.ipAddress), QString("192.168.001.005"));
    QCOMPARE(record.infoByte, 7);
    QCOMPARE(record.settings[7], 8);
}

QTEST_APPLESS_MAIN(tst_DazovVEZInfo)
#include "tst_dazovvezinfo.moc"
