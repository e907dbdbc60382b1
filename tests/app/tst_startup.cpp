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

// Pins the build identification macros to fixed values, so any change to version, compile stamp or
// revision fails here. The revision is compared as an integer, the rest as byte strings.
void tst_Startup::buildIdentification()
{
    QCOMPARE(QByteArray(PROJECT_COMPILE_VERSION), QByteArray("0.0.0.2"));
    QCOMPARE(QByteArray(PROJECT_COMPILE_DATE), QByteArray("26.04.2021"));
    QCOMPARE(QByteArray(PROJECT_COMPILE_TIME), QByteArray("12:51"));
    QCOMPARE(PROJECT_SVN_REVISION, 3702);
}

// Both rows share the same heading lines and differ only in the build-target line. The start
// banner puts a blank line before it and a single space after the colon; the shared version print
// aligns it with the other fields.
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

// captureStandardError runs the lambda and returns what was written to standard error, so each
// print is checked byte for byte, trailing blank line included.
void tst_Startup::versionLayouts()
{
    QFETCH(bool, banner);
    const QByteArray printed = captureStandardError(
        [banner] { banner ? printStartBanner() : printApplicationVersionToConsole(); });
    QTEST(printed, "expected");
}

// Each row names a catalogue in the resource bundle, a translation context and a source text. The
// English catalogue maps the text onto itself; the Russian one maps it onto its translation.
void tst_Startup::resourceBundleRegistered_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("translated");
    QTest::newRow("en") << ":/tsxdriver_en.qm" << QByteArray("MScaleBaseDriver")
                        << QByteArray("Unknown") << "Unknown";
    QTest::newRow("ru") << ":/tsxdriver_ru.qm" << QByteArray("MScaleBaseDriver")
                        << QByteArray("Unknown") << QString::fromUtf8("Неизвестно");
    // The module's error texts, the download class and the WiFi manager are in the bundle
    // too, each under its class.
    QTest::newRow("ru, module error")
        << ":/tsxdriver_ru.qm" << QByteArray("VEzDriver") << QByteArray("Fail to write data")
        << QString::fromUtf8("Не удалось записать данные");
    QTest::newRow("en, module error") << ":/tsxdriver_en.qm" << QByteArray("VEzDriver")
                                      << QByteArray("Fail to write data") << "Fail to write data";
    QTest::newRow("ru, download") << ":/tsxdriver_ru.qm" << QByteArray("MDownloadFunction")
                                  << QByteArray("Download canceled.")
                                  << QString::fromUtf8("Загрузка отменена.");
    QTest::newRow("ru, WiFi") << ":/tsxdriver_ru.qm" << QByteArray("MWiFi")
                              << QByteArray("WiFi connected")
                              << QString::fromUtf8("WiFi подключён");
}

// The existence check comes before the load, so a catalogue missing from the bundle fails apart
// from one that is present but fails to load or lacks the context.
void tst_Startup::resourceBundleRegistered()
{
    QFETCH(QString, catalogue);
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QVERIFY(QFile::exists(catalogue));
    QTranslator translator;
    QVERIFY(translator.load(catalogue));
    QTEST(translator.translate(context.constData(), source.constData()), "translated");
}

QTEST_APPLESS_MAIN(tst_Startup)
#include "tst_startup.moc"
