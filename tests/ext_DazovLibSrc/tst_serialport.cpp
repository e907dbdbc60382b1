// SerialPort on a real pseudo-terminal. The port reaches the pty through a board tree
// (Q6_SYSROOT/dev/ttyS1 links to the pty's slave), never through this machine's own lines.
// The test binary doubles as a session of its own (Q6_SESSION_TTY set) in which the
// terminal refuses to be set, to show what the open does then.

#include "SerialPort.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace DAZOV_TSXLIB;

namespace {

// The module's side of the line: the pty master, and a slave descriptor the test keeps open
// to set and read back the line's settings.
class PtyLine
{
public:
    PtyLine()
    {
        fMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fMaster < 0 || grantpt(fMaster) != 0 || unlockpt(fMaster) != 0)
            return;
        fSlaveName = ptsname(fMaster);
        fSlave = open(fSlaveName.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyLine()
    {
        if (fSlave >= 0)
            close(fSlave);
        if (fMaster >= 0)
            close(fMaster);
    }
    bool isValid() const { return fMaster >= 0 && fSlave >= 0; }
    int master() const { return fMaster; }
    // The terminal's exclusive flag, seen through the test's own descriptor.
    int exclusive() const
    {
        int flag = -1;
        return ioctl(fSlave, TIOCGEXCL, &flag) == 0 ? flag : -1;
    }
    QByteArray slaveName() const { return fSlaveName; }

    termios settings() const
    {
        termios current = {};
        tcgetattr(fSlave, &current);
        return current;
    }
    bool setSettings(const termios &settings) { return tcsetattr(fSlave, TCSANOW, &settings) == 0; }

    bool send(const QByteArray &bytes)
    {
        return write(fMaster, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    QByteArray receive()
    {
        QByteArray all;
        char chunk[256];
        for (int tries = 0; tries < 50; ++tries) {
            const ssize_t got = read(fMaster, chunk, sizeof chunk);
            if (got > 0) {
                all.append(chunk, int(got));
                continue;
            }
            if (!all.isEmpty())
                break;
            QThread::msleep(2);
        }
        return all;
    }

private:
    int fMaster = -1;
    int fSlave = -1;
    QByteArray fSlaveName;
};

// Not raw: what a freshly opened terminal might look like, with a speed of its own.
termios cookedSettings(termios base)
{
    base.c_iflag |= ICRNL | IXON | BRKINT | IGNCR | ISTRIP;
    base.c_oflag |= OPOST;
    base.c_lflag |= ICANON | ECHO | ISIG;
    base.c_cflag = (base.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB;
    base.c_cc[VMIN] = 1;
    base.c_cc[VTIME] = 0;
    cfsetispeed(&base, B9600);
    cfsetospeed(&base, B9600);
    return base;
}

bool sameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b);
}

// How often the calling thread has gone to sleep so far (its voluntary context switches).
qint64 sleepsOfThisThread()
{
    QFile status(QStringLiteral("/proc/thread-self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

int openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
        .size();
}

// The second process: a session whose controlling terminal is the test's pty, given to
// another process group, so that this process's own group is in the background and
// orphaned (its only member's parent is outside the session). The kernel then refuses
// every change of the terminal's settings from here (EIO), while it still lets us open the
// terminal, lock it, set its exclusive flag and read its settings. Prints
// "<openDev> <openErrno> <open> <descriptors left>".
int openFromOrphanedGroup(const QByteArray &tty)
{
    if (setsid() < 0)
        return 2;
    const int terminal = open(tty.constData(), O_RDWR | O_NOCTTY);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)
        return 3;
    int hold[2];
    if (pipe(hold) != 0)
        return 4;
    // The terminal's foreground: a group of one process that waits until we are done.
    const pid_t foreground = fork();
    if (foreground == 0) {
        close(hold[1]);
        char byte = 0;
        while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(hold[0]);
    const bool background = foreground > 0 && setpgid(foreground, foreground) == 0 &&
                            tcsetpgrp(terminal, foreground) == 0;
    int opened = 1;
    int openErrno = 0;
    int stillOpen = 1;
    int descriptorsLeft = -1;
    if (background) {
        // Ignored or blocked, the signal would let the change through.
        signal(SIGTTOU, SIG_DFL);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTTOU);
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        const int descriptorsBefore = openDescriptorCount();
        SerialPort port;
        port.setDevName("/dev/ttyS1");
        port.setBaudRate(115200);
        opened = port.openDev();
        openErrno = port.openErrno();
        stillOpen = port.isOpen() ? 1 : 0;
        descriptorsLeft = openDescriptorCount() - descriptorsBefore;
    }
    close(hold[1]);
    if (foreground > 0)
        waitpid(foreground, nullptr, 0);
    if (!background)
        return 5;
    std::printf("%d %d %d %d\n", opened, openErrno, stillOpen, descriptorsLeft);
    return 0;
}

} // namespace

class tst_SerialPort : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensRaw8N1();
    void closeRestoresPreviousSettings();
    void reopenOfOpenPortReopens();
    void speedTable_data();
    void speedTable();
    void refusedOpens_data();
    void refusedOpens();
    void refusedSettingsFailTheOpen();
    void closedPortRefusesIo();
    void writeZeroBytesIsRefused();
    void emptyLineReturnsAtOnce();
    void readCollectsWhatIsWaiting_data();
    void readCollectsWhatIsWaiting();
    void waitModeWaitsForBytes();
    void writeReachesTheModule();
    void lineIsNotInherited();
    void heldLineRefusesSecondOpen();
    void fullLineIsWaitedFor_data();
    void fullLineIsWaitedFor();

private:
    bool openPort(SerialPort &port, int baudRate = 115200);

    QScopedPointer<QTemporaryDir> fTree;
    QScopedPointer<PtyLine> fLine;
    termios fPrevious = {};
};

void tst_SerialPort::init()
{
    fTree.reset(new QTemporaryDir);
    fLine.reset(new PtyLine);
    QVERIFY(fTree->isValid());
    QVERIFY(fLine->isValid());
    QVERIFY(QDir(fTree->path()).mkpath(QStringLiteral("dev")));
    QVERIFY(QFile::link(QString::fromLocal8Bit(fLine->slaveName()),
                        fTree->filePath(QStringLiteral("dev/ttyS1"))));
    qputenv("Q6_SYSROOT", QFile::encodeName(fTree->path()));
    QVERIFY(fLine->setSettings(cookedSettings(fLine->settings())));
    fPrevious = fLine->settings();
    QCOMPARE(cfgetospeed(&fPrevious), speed_t(B9600));
}

void tst_SerialPort::cleanup()
{
    qunsetenv("Q6_SYSROOT");
    fLine.reset();
    fTree.reset();
}

bool tst_SerialPort::openPort(SerialPort &port, int baudRate)
{
    port.setDevName("/dev/ttyS1");
    port.setBaudRate(baudRate);
    return port.openDev() == 0;
}

void tst_SerialPort::opensRaw8N1()
{
    SerialPort port;
    port.setReadMode(1);
    QVERIFY(openPort(port));
    QVERIFY(port.isOpen());
    QVERIFY(port.handle() > 0);
    QCOMPARE(port.devName(), std::string("/dev/ttyS1"));
    QCOMPARE(int(port.readMode()), 0);

    const termios raw = fLine->settings();
    QCOMPARE(raw.c_iflag & tcflag_t(BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                                    ICRNL | IXON | IXANY | IXOFF),
             tcflag_t(0));
    // A break must not flush what was received: ignored, never an interrupt.
    QCOMPARE(raw.c_iflag & tcflag_t(IGNBRK), tcflag_t(IGNBRK));
    QCOMPARE(raw.c_oflag & tcflag_t(OPOST), tcflag_t(0));
    QCOMPARE(raw.c_lflag & tcflag_t(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL), tcflag_t(0));
    QCOMPARE(raw.c_cflag & tcflag_t(CSIZE | CSTOPB | PARENB | CRTSCTS), tcflag_t(CS8));
    QCOMPARE(raw.c_cflag & tcflag_t(CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    QCOMPARE(int(raw.c_cc[VMIN]), 0);
    QCOMPARE(int(raw.c_cc[VTIME]), 1);
    for (int index : {VINTR, VQUIT, VSTART, VSTOP, VSUSP})
        QCOMPARE(int(raw.c_cc[index]), 0);
    QCOMPARE(cfgetospeed(&raw), speed_t(B115200));
    QCOMPARE(cfgetispeed(&raw), speed_t(B115200));
}

void tst_SerialPort::closeRestoresPreviousSettings()
{
    SerialPort port;
    QVERIFY(openPort(port));
    QVERIFY(!sameSettings(fLine->settings(), fPrevious));
    QCOMPARE(port.closeDev(), 0);
    QVERIFY(!port.isOpen());
    QCOMPARE(port.handle(), 0);
    QVERIFY(sameSettings(fLine->settings(), fPrevious));
    // Nothing left to close: the descriptor value comes back.
    QCOMPARE(port.closeDev(), 0);
}

void tst_SerialPort::reopenOfOpenPortReopens()
{
    const int descriptorsBefore = openDescriptorCount();
    {
        SerialPort port;
        QVERIFY(openPort(port));
        QVERIFY(openPort(port));
        QVERIFY(port.isOpen());
        QCOMPARE(openDescriptorCount(), descriptorsBefore + 1);
        QVERIFY(!sameSettings(fLine->settings(), fPrevious));
    } // the destructor closes an open port
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
    QVERIFY(sameSettings(fLine->settings(), fPrevious));
}

void tst_SerialPort::speedTable_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("speed");
    QTest::newRow("300 is not in the table") << 300 << int(B9600);
    QTest::newRow("0 is not in the table") << 0 << int(B9600);
    QTest::newRow("115200") << 115200 << int(B115200);
    QTest::newRow("first row") << 2500000 << int(B2500000);
    QTest::newRow("last row") << 1200 << int(B1200);
    QTest::newRow("1152000") << 1152000 << int(B1152000);
}

void tst_SerialPort::speedTable()
{
    QFETCH(int, baudRate);
    QFETCH(int, speed);
    SerialPort port;
    QVERIFY(openPort(port, baudRate));
    const termios now = fLine->settings();
    QCOMPARE(int(cfgetospeed(&now)), speed);
    QCOMPARE(int(cfgetispeed(&now)), speed);
}

void tst_SerialPort::refusedOpens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("regularFile");
    QTest::newRow("empty name") << QString() << false;
    QTest::newRow("missing node") << "/dev/ttyS7" << false;
    // Seen from outside the tree the name would not exist either: the prefix is applied.
    QTest::newRow("not a terminal") << "/dev/notatty" << true;
}

void tst_SerialPort::refusedOpens()
{
    QFETCH(QString, name);
    QFETCH(bool, regularFile);
    if (regularFile) {
        QFile file(fTree->filePath(QStringLiteral("dev/notatty")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const int descriptorsBefore = openDescriptorCount();
    SerialPort port;
    port.setDevName(name.toStdString());
    QCOMPARE(port.openDev(), -1);
    QVERIFY(!port.isOpen());
    QVERIFY(port.handle() < 1);
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
}

void tst_SerialPort::refusedSettingsFailTheOpen()
{
    QProcess session;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("Q6_SESSION_TTY"),
                       QString::fromLocal8Bit(fLine->slaveName()));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    session.setProcessEnvironment(environment);
    session.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(session.waitForFinished(60000));
    QVERIFY2(session.exitStatus() == QProcess::NormalExit && session.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1: %2")
                            .arg(session.exitCode())
                            .arg(QString::fromLocal8Bit(session.readAllStandardError()))));
    const QList<QByteArray> seen = session.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.at(0).toInt(), kErrorOpenRefused);
    QCOMPARE(seen.at(1).toInt(), EIO);
    QCOMPARE(seen.at(2).toInt(), 0);
    QCOMPARE(seen.at(3).toInt(), 0); // no descriptor left behind
    // Refused before anything changed: the line keeps its settings, and its exclusive flag
    // is not left set to shut out the next program.
    QVERIFY(sameSettings(fLine->settings(), fPrevious));
    QCOMPARE(fLine->exclusive(), 0);
    SerialPort port;
    QVERIFY(openPort(port));
}

void tst_SerialPort::closedPortRefusesIo()
{
    unsigned char buf[8] = {};
    SerialPort neverOpened;
    QCOMPARE(neverOpened.handle(), -1);
    QCOMPARE(neverOpened.readData(buf, sizeof buf, 10), -1);
    QCOMPARE(neverOpened.writeData(buf, sizeof buf), -1);
    QCOMPARE(neverOpened.closeDev(), -1);

    SerialPort closed;
    QVERIFY(openPort(closed));
    closed.closeDev();
    QCOMPARE(closed.readData(buf, sizeof buf, 10), -1);
    QCOMPARE(closed.readData(buf, sizeof buf, 0), -1);
    QCOMPARE(closed.writeData(buf, sizeof buf), -1);
}

void tst_SerialPort::writeZeroBytesIsRefused()
{
    SerialPort port;
    QVERIFY(openPort(port));
    const unsigned char buf[1] = {0x55};
    QCOMPARE(port.writeData(buf, 0), -1);
    // Nothing went out: the first byte the module gets is one written after it.
    const unsigned char marker[1] = {0xA5};
    QCOMPARE(port.writeData(marker, 1), 1);
    QCOMPARE(fLine->receive(), QByteArray("\xA5", 1));
}

void tst_SerialPort::emptyLineReturnsAtOnce()
{
    SerialPort port;
    QVERIFY(openPort(port));
    unsigned char buf[16];
    // 1000 tries of 1 ms, each a sleep, if an empty line spent them; a read of an empty
    // line never sleeps.
    const qint64 sleepsBefore = sleepsOfThisThread();
    QVERIFY(sleepsBefore >= 0);
    QCOMPARE(port.readData(buf, sizeof buf, 1000), 0);
    const qint64 slept = sleepsOfThisThread() - sleepsBefore;
    QVERIFY2(slept < 10, qPrintable(QString::number(slept)));
}

void tst_SerialPort::readCollectsWhatIsWaiting_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fewer than asked") << QByteArray("hello") << 64 << QByteArray("hello");
    QTest::newRow("more than asked") << QByteArray("hello") << 3 << QByteArray("hel");
    // The line had IGNCR set before the open: no 0x0D may be lost.
    QTest::newRow("binary, no translation")
        << QByteArray::fromHex("0D0A0311137F00FF") << 64 << QByteArray::fromHex("0D0A0311137F00FF");
}

void tst_SerialPort::readCollectsWhatIsWaiting()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, asked);
    QFETCH(QByteArray, expected);

    SerialPort port;
    QVERIFY(openPort(port));
    QVERIFY(fLine->send(sent));
    QByteArray buf(asked, '\0');
    int got = 0;
    // The pty hands the bytes over a moment after the write.
    for (int attempt = 0; attempt < 100 && got == 0; ++attempt)
        got = port.readData(reinterpret_cast<unsigned char *>(buf.data()), asked, 10);
    QCOMPARE(buf.left(got).toHex(' '), expected.toHex(' '));
}

void tst_SerialPort::waitModeWaitsForBytes()
{
    SerialPort port;
    QVERIFY(openPort(port));
    port.setReadMode(1);
    unsigned char buf[16];
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.readData(buf, sizeof buf, 60), 0);
    QVERIFY2(timer.elapsed() >= 50, qPrintable(QString::number(timer.elapsed())));

    QVERIFY(fLine->send("AB"));
    QCOMPARE(port.readData(buf, sizeof buf, 2000), 2);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buf), 2), QByteArray("AB"));
}

void tst_SerialPort::writeReachesTheModule()
{
    SerialPort port;
    QVERIFY(openPort(port));
    QByteArray frame(301, '\0');
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char(i);
    QCOMPARE(
        port.writeData(reinterpret_cast<const unsigned char *>(frame.constData()), frame.size()),
        frame.size());
    QByteArray received;
    for (int attempt = 0; attempt < 20 && received.size() < frame.size(); ++attempt)
        received += fLine->receive();
    QCOMPARE(received.toHex(), frame.toHex());
}

void tst_SerialPort::lineIsNotInherited()
{
    SerialPort port;
    QVERIFY(openPort(port));
    const int flags = fcntl(port.handle(), F_GETFD);
    QVERIFY(flags >= 0);
    QCOMPARE(flags & FD_CLOEXEC, FD_CLOEXEC);
}

void tst_SerialPort::heldLineRefusesSecondOpen()
{
    SerialPort holder;
    QVERIFY(openPort(holder));
    QCOMPARE(fLine->exclusive(), 1);
    const termios held = fLine->settings();
    const int descriptorsBefore = openDescriptorCount();

    SerialPort second;
    second.setDevName("/dev/ttyS1");
    second.setBaudRate(9600);
    QCOMPARE(second.openDev(), kErrorLineInUse);
    QVERIFY(!second.isOpen());
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
    // Refused before touching the line: the holder's settings stay and nothing was sent (the
    // first byte the module gets is the holder's).
    QVERIFY(sameSettings(fLine->settings(), held));
    const unsigned char marker[1] = {0xA5};
    QCOMPARE(holder.writeData(marker, 1), 1);
    QCOMPARE(fLine->receive(), QByteArray("\xA5", 1));

    QCOMPARE(holder.closeDev(), 0);
    // The flag lives on the terminal; the close clears it for the next program.
    QCOMPARE(fLine->exclusive(), 0);
    QVERIFY(sameSettings(fLine->settings(), fPrevious));
    QCOMPARE(second.openDev(), 0);
    QCOMPARE(fLine->exclusive(), 1);
}

void tst_SerialPort::fullLineIsWaitedFor_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("writeTimeoutMs");
    QTest::addColumn<bool>("moduleReads");
    // The module takes 1 KiB every 2 ms: the pty's queue fills many times over.
    QTest::newRow("slow reader") << 115200 << 5000 << true;
    // Nothing is read: the write gives up once its time-out and wire time have passed.
    QTest::newRow("no reader") << 2500000 << 100 << false;
}

void tst_SerialPort::fullLineIsWaitedFor()
{
    QFETCH(int, baudRate);
    QFETCH(int, writeTimeoutMs);
    QFETCH(bool, moduleReads);

    SerialPort port;
    QVERIFY(openPort(port, baudRate));
    port.setWriteTimeout(writeTimeoutMs);
    QByteArray block(64 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);

    std::atomic<bool> stop{false};
    QByteArray received;
    std::thread module([&] {
        char chunk[1024];
        while (moduleReads && !stop && received.size() < block.size()) {
            const ssize_t got = read(fLine->master(), chunk, sizeof chunk);
            if (got > 0)
                received.append(chunk, int(got));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QElapsedTimer timer;
    timer.start();
    const int written =
        port.writeData(reinterpret_cast<const unsigned char *>(block.constData()), block.size());
    const qint64 took = timer.elapsed();
    qInfo("64 KiB write at %d baud: %d bytes in %lld ms", baudRate, written, took);
    // The test's reader runs until it has it all; a short write never lets it end alone.
    if (written != block.size())
        stop = true;
    module.join();

    if (moduleReads) {
        QCOMPARE(written, block.size());
        QCOMPARE(received.size(), block.size());
        QVERIFY(received == block);
    } else {
        QVERIFY2(written > 0 && written < block.size(), qPrintable(QString::number(written)));
        QVERIFY2(took >= writeTimeoutMs + port.wireTimeMs(block.size()),
                 qPrintable(QString::number(took)));
    }
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("Q6_SESSION_TTY"))
        return openFromOrphanedGroup(qgetenv("Q6_SESSION_TTY"));
    QCoreApplication app(argc, argv);
    tst_SerialPort test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serialport.moc"
