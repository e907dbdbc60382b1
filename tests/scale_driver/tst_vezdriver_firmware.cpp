// The driver's firmware update and internal SD card operations against the module
// simulator: what reaches the module, what is logged, and what the operations return.

#include "Q6ScaleTSARMDriver.h"
#include "SimHarness.h"
#include "VEzDriverHarness.h"

#include "libDazovVEZ.h"

#include <QtTest>

class TestVEzDriverFirmware : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formatInternalSD_data();
    void formatInternalSD();
    void missingFirmwareFile_data();
    void missingFirmwareFile();
    void updateTrueWhenUpgradeRefused();

private:
    bool startDriver(VEzDriver &driver, const QStringList &arguments);
    // The commands of the Hecr frames the module received after the first `from`, up to a
    // Formfeed sent as a marker (not included).
    QList<int> commandsBeforeMarker(int from) const;
    int receivedCount() const;

    SimHarness::SimRun *fSim = nullptr;
    DriverLog *fLog = nullptr;
};

void TestVEzDriverFirmware::init()
{
    fSim = new SimHarness::SimRun;
    fLog = new DriverLog;
}

void TestVEzDriverFirmware::cleanup()
{
    DAZOV_TSXLIB::Close();
    VEzDriver driver;
    driver.close();
    delete fSim;
    fSim = nullptr;
    delete fLog;
    fLog = nullptr;
    qunsetenv("Q6_SYSROOT");
}

bool TestVEzDriverFirmware::startDriver(VEzDriver &driver, const QStringList &arguments)
{
    if (!fSim->start(arguments)) {
        qWarning("%s", qPrintable(fSim->error()));
        return false;
    }
    qputenv("Q6_SYSROOT", QFile::encodeName(fSim->root()));
    driver.setCOMPort(QStringLiteral("ttyS1"));
    driver.setCOMBaudRate(QStringLiteral("115200"));
    return driver.init();
}

int TestVEzDriverFirmware::receivedCount() const
{
    return int(SimHarness::receivedFrames(fSim->transcript()).size());
}

QList<int> TestVEzDriverFirmware::commandsBeforeMarker(int from) const
{
    if (!DAZOV_TSXLIB::Formfeed())
        return {-1};
    QList<int> commands;
    const QList<QByteArray> frames = SimHarness::receivedFrames(fSim->transcript()).mid(from);
    for (const QByteArray &frame : frames) {
        for (const SimHarness::HecrFrame &hecr : SimHarness::scanHecr(frame))
            commands << hecr.command;
    }
    if (commands.isEmpty() || commands.takeLast() != 0x500C)
        return {-2};
    return commands;
}

void TestVEzDriverFirmware::formatInternalSD_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("closeFirst");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("formatted");
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("5.166") << "5.166" << false << false << false << QList<int>();
    QTest::newRow("5.167") << "5.167" << false << true << true << QList<int>{0x9702};
    QTest::newRow("5.200") << "5.200" << false << true << true << QList<int>{0x9702};
    QTest::newRow("5.167, closed") << "5.167" << true << true << false << QList<int>();
}

void TestVEzDriverFirmware::formatInternalSD()
{
    QFETCH(QString, firmware);
    QFETCH(bool, closeFirst);
    QFETCH(bool, enabled);
    QFETCH(bool, formatted);
    QFETCH(QList<int>, sent);

    VEzDriver driver;
    QVERIFY(startDriver(driver, {"--firmware", firmware}));
    if (closeFirst)
        QVERIFY(driver.close());
    QCOMPARE(driver.isEnableFormatInternalSD(), enabled);
    const int before = receivedCount();
    QCOMPARE(driver.formatInternalSD(), formatted);
    QCOMPARE(fLog->text().contains("VEzDriver: Format internal SD card."), formatted);
    if (!closeFirst) {
        QCOMPARE(commandsBeforeMarker(before), sent);
        return;
    }
    // Opened again for the marker only: the open sequence comes first, and no erase.
    QVERIFY(DAZOV_TSXLIB::Open());
    const QList<int> commands = commandsBeforeMarker(before);
    QCOMPARE(commands.value(0), 0x8001);
    QVERIFY(!commands.contains(0x9702));
}

void TestVEzDriverFirmware::missingFirmwareFile_data()
{
    QTest::addColumn<bool>("bootLoader");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("update") << false << "VEzDriver: Firmware file <%1> not found!";
    QTest::newRow("boot loader") << true
                                 << "VEzDriver: Firmware file <%1> not found. Boot loader mode.";
}

void TestVEzDriverFirmware::missingFirmwareFile()
{
    QFETCH(bool, bootLoader);
    QFETCH(QString, logLine);

    VEzDriver driver;
    QVERIFY(startDriver(driver, {}));
    const QString file = fSim->root() + QStringLiteral("/missing.bin");
    const int before = receivedCount();
    QVERIFY(
        !(bootLoader ? driver.updateFirmwareFromBootLoader(file) : driver.updateFirmware(file)));
    QVERIFY(fLog->text().contains(logLine.arg(file).toUtf8()));
    QCOMPARE(commandsBeforeMarker(before), QList<int>());
}

void TestVEzDriverFirmware::updateTrueWhenUpgradeRefused()
{
    // The module refuses the weighing unit's upgrade and so never restarts; its printer
    // status changes every two seconds, and that report ends the wait.
    QStringList arguments{"--error", "0x5010:5"};
    for (int second = 2; second <= 90; second += 2)
        arguments << "--status-at"
                  << QStringLiteral("%1:%2").arg(second * 1000).arg(second % 4 ? "50" : "10");
    VEzDriver driver;
    QVERIFY(startDriver(driver, arguments));
    QByteArray content(8192 + 512, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i % 253);
    const QString file = fSim->root() + QStringLiteral("/firmware.bin");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(content), qint64(content.size()));
    out.close();

    QVERIFY(driver.updateFirmware(file));
    const QByteArray log = fLog->text();
    QVERIFY(log.contains(
        QStringLiteral("VEzDriver: Update firmware from <%1> file.").arg(file).toUtf8()));
    QVERIFY(log.contains("VEzDriver: Check OPBox procedure upgrade: false"));
    QCOMPARE(DAZOV_TSXLIB::GetLastError(), -5);
}

QTEST_GUILESS_MAIN(TestVEzDriverFirmware)
#include "tst_vezdriver_firmware.moc"
