// The driver's firmware update and internal SD card operations against the module
// simulator: what reaches the module, what is logged, and what the operations return.

#include "Q6ScaleTSARMDriver.h"
#include "VEzDriverHarness.h"

#include "libDazovVEZ.h"

#include <QtTest>

#include <memory>

class tst_VEzDriverFirmware : public QObject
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
    std::unique_ptr<DriverBench> fBench;
};

void tst_VEzDriverFirmware::init()
{
    fBench = std::make_unique<DriverBench>();
}

void tst_VEzDriverFirmware::cleanup()
{
    fBench.reset();
}

void tst_VEzDriverFirmware::formatInternalSD_data()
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

void tst_VEzDriverFirmware::formatInternalSD()
{
    QFETCH(QString, firmware);
    QFETCH(bool, closeFirst);
    QFETCH(bool, enabled);
    QFETCH(bool, formatted);
    QFETCH(QList<int>, sent);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--firmware", firmware}));
    if (closeFirst)
        QVERIFY(driver.close());
    QCOMPARE(driver.isEnableFormatInternalSD(), enabled);
    const int before = fBench->module.receivedCount();
    QCOMPARE(driver.formatInternalSD(), formatted);
    QCOMPARE(fBench->log.text().contains("VEzDriver: Format internal SD card."), formatted);
    if (!closeFirst) {
        QCOMPARE(fBench->module.commandsBeforeMarker(before), sent);
        return;
    }
    // Opened again for the marker only: the open sequence comes first, and no erase.
    QVERIFY(DAZOV_TSXLIB::Open());
    const QList<int> commands = fBench->module.commandsBeforeMarker(before);
    QCOMPARE(commands.value(0), 0x8001);
    QVERIFY(!commands.contains(0x9702));
}

void tst_VEzDriverFirmware::missingFirmwareFile_data()
{
    QTest::addColumn<bool>("bootLoader");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("update") << false << "VEzDriver: Firmware file <%1> not found!";
    QTest::newRow("boot loader") << true
                                 << "VEzDriver: Firmware file <%1> not found. Boot loader mode.";
}

void tst_VEzDriverFirmware::missingFirmwareFile()
{
    QFETCH(bool, bootLoader);
    QFETCH(QString, logLine);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {}));
    const QString file = fBench->module.root() + QStringLiteral("/missing.bin");
    const int before = fBench->module.receivedCount();
    QVERIFY(
        !(bootLoader ? driver.updateFirmwareFromBootLoader(file) : driver.updateFirmware(file)));
    QVERIFY(fBench->log.text().contains(logLine.arg(file).toUtf8()));
    QCOMPARE(fBench->module.commandsBeforeMarker(before), QList<int>());
}

void tst_VEzDriverFirmware::updateTrueWhenUpgradeRefused()
{
    // The module refuses the weighing unit's upgrade and so never restarts; its printer
    // status changes every two seconds, and that report ends the wait.
    QStringList arguments{"--error", "0x5010:5"};
    for (int second = 2; second <= 90; second += 2)
        arguments << "--status-at"
                  << QStringLiteral("%1:%2").arg(second * 1000).arg(second % 4 ? "50" : "10");
    VEzDriver driver;
    QVERIFY(fBench->connect(driver, arguments));
    QByteArray content(8192 + 512, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i % 253);
    const QString file = fBench->module.root() + QStringLiteral("/firmware.bin");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(content), qint64(content.size()));
    out.close();

    QVERIFY(driver.updateFirmware(file));
    const QByteArray log = fBench->log.text();
    QVERIFY(log.contains(
        QStringLiteral("VEzDriver: Update firmware from <%1> file.").arg(file).toUtf8()));
    QVERIFY(log.contains("VEzDriver: Check OPBox procedure upgrade: false"));
    QCOMPARE(DAZOV_TSXLIB::GetLastError(), -5);
}

QTEST_GUILESS_MAIN(tst_VEzDriverFirmware)
#include "tst_vezdriver_firmware.moc"
