// What carries a serial line, learnt from a sysfs tree the test builds (Q6_SYSROOT), and
// the quiet gap each kind of line gets. The descriptors are a real pty's slave or a plain
// file of the tree.

#include "SerialLineKind.h"
#include "SerialPort.h"
#include "SysfsTree.h"

#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace DAZOV_TSXLIB;

namespace {

enum class Descriptor
{
    Pty,
    PlainFile
};

// A descriptor of the wanted sort, closed with the object.
class OpenLine
{
public:
    OpenLine(Descriptor sort, const QString &plainFile)
    {
        if (sort == Descriptor::PlainFile) {
            fSlave =
                open(QFile::encodeName(plainFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            return;
        }
        fMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fMaster >= 0 && grantpt(fMaster) == 0 && unlockpt(fMaster) == 0) {
            fSlaveName = ptsname(fMaster);
            fSlave = open(fSlaveName.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
    }
    ~OpenLine()
    {
        if (fSlave >= 0)
            close(fSlave);
        if (fMaster >= 0)
            close(fMaster);
    }
    int fd() const { return fSlave; }
    QByteArray slaveName() const { return fSlaveName; }

private:
    int fMaster = -1;
    int fSlave = -1;
    QByteArray fSlaveName;
};

} // namespace

Q_DECLARE_METATYPE(SysfsTree::Device)
Q_DECLARE_METATYPE(SerialLineKind)
Q_DECLARE_METATYPE(Descriptor)

class tst_SerialLineKind : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void kindFromTheTree_data();
    void kindFromTheTree();
    void openLearnsTheKind_data();
    void openLearnsTheKind();

private:
    QScopedPointer<QTemporaryDir> fTree;
};

void tst_SerialLineKind::init()
{
    fTree.reset(new QTemporaryDir);
    QVERIFY(fTree->isValid());
    QVERIFY(QDir(fTree->path()).mkpath(QStringLiteral("dev")));
    QVERIFY(QDir(fTree->path()).mkpath(QStringLiteral("sys/class/tty")));
    qputenv("Q6_SYSROOT", QFile::encodeName(fTree->path()));
}

void tst_SerialLineKind::cleanup()
{
    qunsetenv("Q6_SYSROOT");
    fTree.reset();
}

void tst_SerialLineKind::kindFromTheTree_data()
{
    QTest::addColumn<QString>("name");
    // The tty whose entry the tree has ("": none at all) and its device.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<SysfsTree::Device>("device");
    QTest::addColumn<Descriptor>("descriptor");
    QTest::addColumn<SerialLineKind>("kind");
    QTest::addColumn<int>("latencyTimerMs");
    QTest::addColumn<int>("gapAt115200");
    QTest::addColumn<int>("gapAt1200");

    using namespace SysfsTree;
    const QString usb0 = QStringLiteral("ttyUSB0");
    const QString s1 = QStringLiteral("ttyS1");
    // An adapter's gap is its latency timer, a 1 ms USB frame and 7 ms of hand-on; four
    // byte times at 1200 baud are 34 ms.
    QTest::newRow("USB adapter, latency timer 1 ms")
        << "/dev/ttyUSB0" << usb0 << usbSerialAdapter(usb0, 1) << Descriptor::PlainFile
        << SerialLineKind::UsbAdapter << 1 << 9 << 34;
    QTest::newRow("USB adapter, latency timer 16 ms")
        << "/dev/ttyUSB0" << usb0 << usbSerialAdapter(usb0, 16) << Descriptor::PlainFile
        << SerialLineKind::UsbAdapter << 16 << 24 << 34;
    QTest::newRow("USB adapter, latency timer 40 ms")
        << "/dev/ttyUSB0" << usb0 << usbSerialAdapter(usb0, 40) << Descriptor::PlainFile
        << SerialLineKind::UsbAdapter << 40 << 48 << 48;
    QTest::newRow("USB adapter without a latency timer")
        << "/dev/ttyUSB0" << usb0 << usbSerialAdapter(usb0, -1) << Descriptor::PlainFile
        << SerialLineKind::UsbAdapter << -1 << 24 << 34;
    QTest::newRow("USB ACM device")
        << "/dev/ttyACM0" << QStringLiteral("ttyACM0") << usbAcm() << Descriptor::PlainFile
        << SerialLineKind::UsbAdapter << -1 << 24 << 34;
    QTest::newRow("8250 platform UART")
        << "/dev/ttyS1" << s1 << platformUart() << Descriptor::PlainFile
        << SerialLineKind::NativeUart << -1 << 1 << 34;
    QTest::newRow("SoC UART behind a serial-base port")
        << "/dev/ttyS1" << s1 << serialBaseUart() << Descriptor::PlainFile
        << SerialLineKind::NativeUart << -1 << 1 << 34;
    // sysfs speaks first: a pty has no entry of its own.
    QTest::newRow("pseudo-terminal") << "/dev/ttyS1" << QString() << Device() << Descriptor::Pty
                                     << SerialLineKind::PseudoTerminal << -1 << 1 << 34;
    QTest::newRow("no sysfs entry, no pseudo-terminal")
        << "/dev/ttyS1" << QString() << Device() << Descriptor::PlainFile << SerialLineKind::Unknown
        << -1 << 24 << 34;
    QTest::newRow("a device on a bus not known here")
        << "/dev/ttyS1" << s1 << virtualDevice() << Descriptor::Pty << SerialLineKind::Unknown << -1
        << 24 << 34;
    // A link to the line is read by the name of the node it leads to.
    QTest::newRow("USB adapter by its by-id link")
        << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0" << usb0 << usbSerialAdapter(usb0, 2)
        << Descriptor::PlainFile << SerialLineKind::UsbAdapter << 2 << 10 << 34;
}

void tst_SerialLineKind::kindFromTheTree()
{
    QFETCH(QString, name);
    QFETCH(QString, entry);
    QFETCH(SysfsTree::Device, device);
    QFETCH(Descriptor, descriptor);
    QFETCH(SerialLineKind, kind);
    QFETCH(int, latencyTimerMs);
    QFETCH(int, gapAt115200);
    QFETCH(int, gapAt1200);

    if (!entry.isEmpty())
        QVERIFY(SysfsTree::add(fTree->path(), entry, device));
    // The line's node, and the by-id link to it where the name is one.
    const QString node =
        fTree->filePath(QStringLiteral("dev/") + (entry.isEmpty() ? "ttyS1" : entry));
    if (name.startsWith(QLatin1String("/dev/serial/"))) {
        QVERIFY(QDir(fTree->path()).mkpath(QStringLiteral("dev/serial/by-id")));
        QVERIFY(QFile::link(QStringLiteral("../../") + entry, fTree->path() + name));
    }
    OpenLine line(descriptor, node);
    QVERIFY(line.fd() >= 0);

    const SerialLineFacts facts = ProbeSerialLine(name.toStdString(), line.fd());
    QCOMPARE(facts.kind, kind);
    QCOMPARE(facts.latencyTimerMs, latencyTimerMs);
    QCOMPARE(BurstGapMs(facts, 115200), gapAt115200);
    QCOMPARE(BurstGapMs(facts, 1200), gapAt1200);
}

void tst_SerialLineKind::openLearnsTheKind_data()
{
    QTest::addColumn<bool>("withEntry");
    QTest::addColumn<SerialLineKind>("kind");
    QTest::addColumn<int>("gapMs");

    QTest::newRow("the pty as it is") << false << SerialLineKind::PseudoTerminal << 1;
    QTest::newRow("the pty where sysfs shows an adapter at 16 ms")
        << true << SerialLineKind::UsbAdapter << 24;
}

// The port learns the kind at each open and forgets it at close.
void tst_SerialLineKind::openLearnsTheKind()
{
    QFETCH(bool, withEntry);
    QFETCH(SerialLineKind, kind);
    QFETCH(int, gapMs);

    OpenLine pty(Descriptor::Pty, QString());
    QVERIFY(pty.fd() >= 0);
    QVERIFY(QFile::link(QString::fromLocal8Bit(pty.slaveName()),
                        fTree->filePath(QStringLiteral("dev/ttyS1"))));
    if (withEntry)
        QVERIFY(SysfsTree::add(fTree->path(), QStringLiteral("ttyS1"),
                               SysfsTree::usbSerialAdapter(QStringLiteral("ttyS1"), 16)));
    SerialPort port;
    port.setDevName("/dev/ttyS1");
    QCOMPARE(port.lineFacts().kind, SerialLineKind::Unknown);
    QCOMPARE(port.openDev(), 0);
    QCOMPARE(port.lineFacts().kind, kind);
    QCOMPARE(port.burstGapMs(), gapMs);
    port.closeDev();
    QCOMPARE(port.lineFacts().kind, SerialLineKind::Unknown);
    QCOMPARE(port.burstGapMs(), kAdapterGapFloorMs);
}

QTEST_GUILESS_MAIN(tst_SerialLineKind)
#include "tst_seriallinekind.moc"
