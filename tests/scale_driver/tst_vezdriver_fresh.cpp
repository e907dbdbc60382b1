// A module that answers the handshake but reports no firmware version, met by the first
// connection of a process (the device library keeps what it learnt for the process' life).
#include "Q6ScaleTSARMDriver.h"
#include "SimHarness.h"
#include "VEzDriverHarness.h"

#include "libDazovVEZ.h"

#include <QtTest>

class tst_VEzDriverFresh : public QObject
{
    Q_OBJECT

private slots:
    void emptyFirmwareVersionFailsButStaysConnected();
};

void tst_VEzDriverFresh::emptyFirmwareVersionFailsButStaysConnected()
{
    DriverLog log;
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--info-ack-only"}), qPrintable(sim.error()));
    qputenv("Q6_SYSROOT", QFile::encodeName(sim.root()));

    VEzDriver driver;
    driver.setCOMPort(QStringLiteral("ttyS1"));
    driver.setCOMBaudRate(QStringLiteral("115200"));
    QVERIFY(!driver.init());
    QVERIFY(driver.scaleVersion().version() == QStringLiteral("0.000"));
    QVERIFY(VEzDriver::isOpened());
    QVERIFY(DAZOV_TSXLIB::Active());
    const QByteArray text = log.text();
    const int errorLine = text.indexOf("VEzDriver: \tconnect to scale module error.");
    QVERIFY2(errorLine >= 0, text.constData());
    QVERIFY(text.indexOf("VEzDriver: \tLast error: (0) ", errorLine) > errorLine);
    QVERIFY(!text.contains("\tconnect Ok."));

    // Until the connection is closed, a further init refuses to run.
    QVERIFY(!driver.init());
    QVERIFY(log.text().contains("VEzDriver: \talready opened"));
    QVERIFY(driver.close());
    qunsetenv("Q6_SYSROOT");
}

QTEST_GUILESS_MAIN(tst_VEzDriverFresh)
#include "tst_vezdriver_fresh.moc"
