/*
 * Runs the scale driver against a simulated module and checks three things: what the driver
 * returns, the lines it writes to the captured log, and what the simulator's transcript shows
 * reached the module. init() builds a new DriverBench before every test and cleanup() destroys it,
 * so each test starts with a fresh log and no module running. A test that needs a module calls
 * startModule() first, then sets the port ttyS1 at 115200 baud and calls init(). Because the
 * library's connection is process-wide, the tests check isOpened() and Active() after a driver is
 * closed or destroyed, and call close() on drivers they opened.
 */
#include "Q6ScaleTSARMDriver.h"
#include "VEzDriverHarness.h"

#include "LibGlobals.h"
#include "libDazovVEZ.h"

#include <QtTest>

#include <memory>

// The driver against the module simulator, each test on a line of its own. The device
// library keeps one connection per process, so every test leaves it closed.
class tst_VEzDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshDriverDefaults();
    void versionAndDate();
    void portNameHandedToLibrary_data();
    void portNameHandedToLibrary();
    void initIdentifiesModule();
    void secondDriverDoesNotTouchConnection();
    void autoReceiveFrequencyLimits_data();
    void autoReceiveFrequencyLimits();
    void lastErrorStringFromLibraryNumber_data();
    void lastErrorStringFromLibraryNumber();
    void operationsNeedConnection();

private:
    // Owns the simulator and the log capture. It is replaced in init() and reset in cleanup(), so
    // it is only valid inside a test function.
    std::unique_ptr<DriverBench> fBench;
};

void tst_VEzDriver::init()
{
    fBench = std::make_unique<DriverBench>();
}

void tst_VEzDriver::cleanup()
{
    // The module's clean-up closes the line, whatever drivers a failed test left open.
    fBench.reset();
}

// A driver that was never initialised already has a known state: paper taken, no paper shortage,
// no reset needed, no version date and an empty driver path. Construction alone writes the
// "created" line to the log.
void tst_VEzDriver::freshDriverDefaults()
{
    const VEzDriver driver;
    QVERIFY(driver.printerIsPaperTaked());
    QVERIFY(!driver.printerIsNoPaper());
    QVERIFY(!driver.printerIsNeedResetPrinter());
    QVERIFY(driver.scaleVersionDate().isNull());
    QCOMPARE(driver.driverPath(), QString());
    QVERIFY(fBench->log.text().contains("VEzDriver: VE515 driver created."));
}

void tst_VEzDriver::versionAndDate()
{
    VEzDriver driver;
    QCOMPARE(driver.driverVersion(), QStringLiteral("0.2.7"));
    QCOMPARE(driver.driverVersionDate(), QDateTime(QDate(2021, 4, 26), QTime(12, 49, 51)));
    // The codec's name comes back as bytes, so it is widened from Latin-1 before the comparison.
    QCOMPARE(QString::fromLatin1(driver.getTextCodec()->name()), QStringLiteral("windows-1251"));
}

// The rows show that only a bare name gets "/dev/" put in front of it. Anything with a slash
// reaches the library unchanged, whether it is capitalised, outside /dev or relative.
void tst_VEzDriver::portNameHandedToLibrary_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("libraryName");
    QTest::newRow("bare name") << "ttyS1"
                               << "/dev/ttyS1";
    QTest::newRow("/dev/ path") << "/dev/ttyS4"
                                << "/dev/ttyS4";
    QTest::newRow("/DEV/ in capitals") << "/DEV/ttyS1"
                                       << "/DEV/ttyS1";
    QTest::newRow("path outside /dev") << "/tmp/board/module"
                                       << "/tmp/board/module";
    QTest::newRow("relative path") << "./ttyUSB0"
                                   << "./ttyUSB0";
    QTest::newRow("relative path into a folder") << "board/dev/ttyS1"
                                                 << "board/dev/ttyS1";
}

void tst_VEzDriver::portNameHandedToLibrary()
{
    QFETCH(QString, port);
    // An empty board tree: nothing of this machine's serial ports is opened.
    QTemporaryDir board;
    // The open is bound to fail, but the library still records the name it was given, so
    // CommName() shows the translation. The log pairs both forms, as in "ttyS1 (/dev/ttyS1)".
    qputenv("Q6_SYSROOT", QFile::encodeName(board.path()));
    VEzDriver driver;
    driver.setCOMPort(port);
    driver.setCOMBaudRate(QStringLiteral("115200"));
    QVERIFY(!driver.init());
    QTEST(QString::fromStdString(DAZOV_TSXLIB::CommName()), "libraryName");
    const QByteArray log = fBench->log.text();
    QVERIFY(log.contains(QStringLiteral("VEzDriver: \tCOM-port: %1 (%2)")
                             .arg(port, QString::fromStdString(DAZOV_TSXLIB::CommName()))
                             .toUtf8()));
    QVERIFY(log.contains("VEzDriver: \tBaudrate: 115200 (115200)"));
    QVERIFY(log.contains("VEzDriver: \tconnect to scale module error."));
    // A failed connect here leaves library error 0, which the log still reports.
    QVERIFY(log.contains("VEzDriver: \tLast error: (0) "));
}

void tst_VEzDriver::initIdentifiesModule()
{
    QVERIFY(fBench->startModule({"--model", " VE515   Pro ", "--serial", "abcde00000042",
                                 "--opbox-version", "5150", "--firmware", "5.150"}));
    VEzDriver driver;
    driver.setCOMPort(QStringLiteral("ttyS1"));
    driver.setCOMBaudRate(QStringLiteral("115200"));
    QVERIFY(driver.init());
    QVERIFY(VEzDriver::isOpened());
    QCOMPARE(driver.scaleModel(), QStringLiteral("VE515 Pro"));
    QCOMPARE(driver.scaleSerialNumber(), QStringLiteral("ABCDE00000042"));
    QCOMPARE(driver.scaleVersion().version(), QStringLiteral("5.150"));
    QCOMPARE(driver.scaleWeightModuleVersion().version(), QStringLiteral("5.150"));
    // Besides identifying the module, init() leaves the library set to 3 retries and a timeout of
    // 500.
    QCOMPARE(DAZOV_TSXLIB::RetryCount(), 3);
    QCOMPARE(DAZOV_TSXLIB::Timeout(), 500);
    const QByteArray log = fBench->log.text();
    QVERIFY(log.contains("VEzDriver: VEz try connect..."));
    QVERIFY(log.contains("VEzDriver: \tconnect Ok."));
    QVERIFY(log.contains("VEzDriver: \tOPBOX version: 5.150 (5.150)"));

    QVERIFY(driver.close());
    QVERIFY(!VEzDriver::isOpened());
    QVERIFY(!DAZOV_TSXLIB::Active());
}

void tst_VEzDriver::secondDriverDoesNotTouchConnection()
{
    QVERIFY(fBench->startModule());
    // This driver lives on the heap so it can be deleted partway through the test, showing that
    // its destructor closes the shared connection.
    auto *first = new VEzDriver;
    first->setCOMPort(QStringLiteral("ttyS1"));
    first->setCOMBaudRate(QStringLiteral("115200"));
    QVERIFY(first->init());
    const int framesBefore = fBench->module.transcriptLines();

    VEzDriver second;
    second.setCOMPort(QStringLiteral("ttyS1"));
    second.setCOMBaudRate(QStringLiteral("115200"));
    QVERIFY(!second.init());
    QVERIFY(!second.open());
    QVERIFY(fBench->log.text().contains("VEzDriver: \talready opened"));
    QCOMPARE(fBench->module.transcriptLines(), framesBefore);

    // Destroying the driver that holds the connection closes it for everyone.
    delete first;
    QVERIFY(!VEzDriver::isOpened());
    QVERIFY(!DAZOV_TSXLIB::Active());
    QVERIFY(fBench->log.text().contains("VEzDriver: VEz driver destroyed."));
    // Once the owner is gone, the second driver can connect. cleanup() then closes that
    // connection.
    QVERIFY(second.init());
}

void tst_VEzDriver::autoReceiveFrequencyLimits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");
    // The rows mark the accepted range as 0 to 10 inclusive. 11 and -1 are both refused.
    QTest::newRow("0") << 0 << true;
    QTest::newRow("10") << 10 << true;
    QTest::newRow("11") << 11 << false;
    QTest::newRow("-1") << -1 << false;
}

void tst_VEzDriver::autoReceiveFrequencyLimits()
{
    QFETCH(int, value);
    QFETCH(bool, accepted);
    QVERIFY(fBench->startModule());
    VEzDriver driver;
    driver.setCOMPort(QStringLiteral("ttyS1"));
    driver.setCOMBaudRate(QStringLiteral("115200"));
    QVERIFY(driver.init());
    QCOMPARE(driver.setAutoReceiveFrequency(value), accepted);
    const QByteArray rejected =
        QStringLiteral("VEzDriver: Error set auto receive frequrency (val=%1).")
            .arg(value)
            .toUtf8();
    QCOMPARE(fBench->log.text().contains(rejected), !accepted);
    // The module's report frequency is the accepted value; a rejected one leaves what
    // init() set (0).
    QString lastFrequency;
    // Scans the simulator's transcript for received frames with this fixed 24-character prefix.
    // The two characters after the prefix hold the frequency in hexadecimal, and the last matching
    // frame wins. For example, value 10 leaves "0A", which parses as 10.
    for (const QString &line : fBench->module.transcript()) {
        if (line.startsWith(QLatin1String("rx AB 00 00 00 01 80 01 ")))
            lastFrequency = line.mid(24, 2);
    }
    QCOMPARE(lastFrequency.toInt(nullptr, 16), accepted ? value : 0);
}

void tst_VEzDriver::lastErrorStringFromLibraryNumber_data()
{
    QTest::addColumn<int>("libraryError");
    QTest::addColumn<QString>("text");
    QTest::newRow("4098") << 4098 << "Data CRC error!";
    QTest::newRow("-7") << -7 << "Answer command timeout!";
    QTest::newRow("-8") << -8 << "Line in use by another program";
    QTest::newRow("0") << 0 << "No error.";
    QTest::newRow("25 is not in the table") << 25 << "Error code not found.";
    QTest::newRow("-1") << -1 << "Error code not found.";
}

void tst_VEzDriver::lastErrorStringFromLibraryNumber()
{
    QFETCH(int, libraryError);
    const VEzDriver driver;
    // The library's global error number is written directly. lastErrorString() turns it into text
    // while lastError() stays 0, so the two read different sources. Numbers missing from the
    // table, such as 25 or -1, give "Error code not found.".
    DAZOV_TSXLIB::gLastErrorNo = libraryError;
    QTEST(driver.lastErrorString(), "text");
    QCOMPARE(driver.lastError(), 0);
    // The global is put back to 0 so that later rows and tests do not inherit this row's error.
    DAZOV_TSXLIB::gLastErrorNo = 0;
}

void tst_VEzDriver::operationsNeedConnection()
{
    // A module on the line, but no driver has opened it: nothing may reach it.
    QVERIFY(fBench->startModule());
    // No port was set and nothing was opened. Every request that needs the module must return
    // false, and the model stays empty.
    VEzDriver driver;
    QVERIFY(!driver.close());
    QVERIFY(!driver.refreshRA5DeviceInfo());
    QVERIFY(!driver.setAutoReceiveFrequency(1));
    QVERIFY(!driver.refreshRA5OPBoxStatus());
    QVERIFY(!driver.refreshPrinterInfo());
    QVERIFY(!driver.refreshSensorCheckData());
    QVERIFY(driver.scaleModel().isEmpty());

    QVERIFY(!driver.refreshRA5Status(false));
    QVERIFY(!driver.testLink());
    QVERIFY(!driver.getWeightInfo());
    QVERIFY(!driver.setZeroWeight());
    QVERIFY(!driver.setFullZeroWeight());
    QVERIFY(!driver.setTareWeight());
    QVERIFY(!driver.setManualTareWeight(1.0));
    QVERIFY(!driver.ZeroStudy());
    QVERIFY(!driver.FullWeightStudy());
    QVERIFY(!driver.AdjustGravityValue(9794000));
    QVERIFY(!driver.recalibratePaper());
    QVERIFY(!driver.feedPaper());
    QVERIFY(!driver.resetPrinterInfo());

    // What needs no module still works: the reported reading, the keyboard lock.
    DAZOV_TSXLIB::stDazovOpBoxData report;
    report.netWeight = 2.5;
    QSignalSpy updated(&driver, &VEzDriver::weightInfoUpdated);
    driver.setRA5WeightInfo(report);
    QCOMPARE(updated.count(), 1);
    // A net weight of 2.5 reads back as 2500 from getWeight(), while weightInfo() keeps the 2.5.
    QCOMPARE(driver.getWeight(), 2500);
    QCOMPARE(driver.weightInfo().weight, 2.5);
    QVERIFY(driver.setKeyboardLock(true));

    // The printer settings are not guarded: each of them fails on the closed line.
    QVERIFY(!driver.setPrinterParams(100, 100, 1, ltLabels));
    const QByteArray log = fBench->log.text();
    for (const char *line :
         {"Error set print speed!", "Error set print chroma!", "Error set label adjust!",
          "Error set label flag!", "Error set label type!"})
        QVERIFY2(log.contains(QByteArray("VEzDriver: ") + line + '\n'), line);

    // An empty transcript proves that none of the calls above put a frame on the line.
    QVERIFY(fBench->module.transcript().isEmpty());
}

QTEST_GUILESS_MAIN(tst_VEzDriver)
#include "tst_vezdriver.moc"
