// What is in place before main() runs: the build identification and the driver's
// resource bundle.
#include "ProjectDate.h"
#include "StandardStreams.h"

#include <QFile>
#include <QTranslator>
#include <QtTest>

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void buildIdentification();
    void versionLayouts_data();
    void versionLayouts();
    void resourceBundleRegistered_data();
    void resourceBundleRegistered();
};

void tst_Startup::buildIdentification()
{
    QCOMPARE(QByteArray(PROJECT_COMPILE_VERSION), QByteArray("0.0.0.2"));
    QCOMPARE(QByteArray(PROJECT_COMPILE_DATE), QByteArray("26.04.2021"));
    QCOMPARE(QByteArray(PROJECT_COMPILE_TIME), QByteArray("12:51"));
    QCOMPARE(PROJECT_SVN_REVISION, 3702);
}

void tst_Startup::versionLayouts_data()
{
    QTest::addColumn<bool>("banner");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "Q6 serial number fixer (version 2).\n"
                            "Version:      0.0.0.2\n"
                            "Revision:     3702\n"
                            "Compile date: 26.04.2021\n"
                            "Compile time: 12:51\n";
    QTest::newRow("start banner") << true << head + "\nBuild for: ARM linux\n\n";
    QTest::newRow("shared version print") << false << head + "Build for:    ARM linux\n\n";
}

void tst_Startup::versionLayouts()
{
    QFETCH(bool, banner);
    const QByteArray printed = captureStandardError(
        [banner] { banner ? printStartBanner() : printApplicationVersionToConsole(); });
    QTEST(printed, "expected");
}

void tst_Startup::resourceBundleRegistered_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("unknownText");
    QTest::newRow("en") << ":/tsxdriver_en.qm"
                        << "Unknown";
    QTest::newRow("ru") << ":/tsxdriver_ru.qm" << QString::fromUtf8("Неизвестно");
}

void tst_Startup::resourceBundleRegistered()
{
    QFETCH(QString, catalogue);
    QVERIFY(QFile::exists(catalogue));
    QTranslator translator;
    QVERIFY(translator.load(catalogue));
    QTEST(translator.translate("MScaleBaseDriver", "Unknown"), "unknownText");
}

QTEST_APPLESS_MAIN(tst_Startup)
#include "tst_startup.moc"
