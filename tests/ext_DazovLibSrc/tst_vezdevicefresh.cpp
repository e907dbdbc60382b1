// The first open of a process, against the module simulator: the device object has never
// seen the module's identifier nor its serial number. A process of its own, since the
// device object lives as long as the process.

#include "HecrProtocol.h"
#include "SimHarness.h"
#include "VEZDevice.h"
#include "libDazovVEZ.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

class tst_VEZDeviceFresh : public QObject
{
    Q_OBJECT

private slots:
    void firstOpenWithoutDeviceInformation();
};

void tst_VEZDeviceFresh::firstOpenWithoutDeviceInformation()
{
    // Shell syntax in the module's serial number must stay text on its way to the board
    // file, which here is a symbolic link the write follows.
    const QString serial = QStringLiteral("$(touch X)12;");
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--info-silent", "--id", "4660", "--serial", serial}),
             qPrintable(sim.error()));
    const QString etc = sim.root() + QStringLiteral("/etc");
    QVERIFY(QDir().mkpath(etc));
    QVERIFY(QFile::link(etc + QStringLiteral("/macno.real"), etc + QStringLiteral("/macno")));
    qputenv("Q6_SYSROOT", QFile::encodeName(sim.root()));
    SetCommName("/dev/ttyS1");
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(sim.root()));
    const bool opened = Open();
    QVERIFY(QDir::setCurrent(cwd));

    QVERIFY(opened);
    QVERIFY(Active());
    QCOMPARE(VEZDevice::Instance()->DeviceId(), std::string("0"));
    int hecrFrames = 0;
    for (const QString &line : sim.transcript()) {
        if (!line.startsWith(QLatin1String("rx ")))
            continue;
        const QByteArray frame = QByteArray::fromHex(line.mid(3).toLatin1());
        if (quint8(frame[0]) != 0xAA && quint8(frame[0]) != 0xAB)
            continue;
        ++hecrFrames;
        QCOMPARE(frame.mid(1, 4), QByteArray(4, '\0')); // identifier "0" as the address
    }
    QCOMPARE(hecrFrames, 5); // reports off, version, status, serial number, reports on

    QCOMPARE(EcrId(), serial.toStdString());
    QVERIFY(QFileInfo(etc + QStringLiteral("/macno")).isSymLink());
    QFile real(etc + QStringLiteral("/macno.real"));
    QVERIFY(real.open(QIODevice::ReadOnly));
    QCOMPARE(real.readAll(), serial.toLatin1() + '\n');
    QVERIFY(!QFile::exists(sim.root() + QStringLiteral("/X")));
    Close();
    QVERIFY(!Active());
}

QTEST_GUILESS_MAIN(tst_VEZDeviceFresh)
#include "tst_vezdevicefresh.moc"
