// The library's hold on the module's line, against the simulator: one program at a time
// (a second process is refused at once and sends nothing), a failed open leaves nothing
// behind, a close lets a waiting request fail, and a long raw write waits for a slow module.
// The test binary doubles as that second process: started with Q6_LINE_CHILD set, it only
// opens and closes the library and prints what it saw.

#include "AbstractCommParser.h"
#include "SerialPort.h"
#include "SimHarness.h"
#include "VEZDevice.h"
#include "libDazovVEZ.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace DAZOV_TSXLIB;
using SimHarness::SimRun;

namespace {

constexpr uid_t kUnprivilegedId = 65534;

int entriesOf(const char *folder)
{
    return QDir(QString::fromLatin1(folder))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
        .size();
}

int openDescriptors()
{
    return entriesOf("/proc/self/fd");
}

int threads()
{
    return entriesOf("/proc/self/task");
}

// The second process: "<opened> <last error> <ms>" on standard output.
int openLineAsChild()
{
    const QByteArray user = qgetenv("Q6_LINE_CHILD_UID");
    if (!user.isEmpty()) {
        const uid_t id = static_cast<uid_t>(user.toUInt());
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
            std::printf("privilege drop failed\n");
            return 3;
        }
    }
    SetCommName("/dev/ttyS1");
    QElapsedTimer timer;
    timer.start();
    const bool opened = Open();
    std::printf("%d %d %lld\n", opened ? 1 : 0, GetLastError(), timer.elapsed());
    Close();
    return 0;
}

// Frames and bytes the simulator received, from its transcript.
int receivedLineCount(const SimRun &sim)
{
    int count = 0;
    for (const QString &line : sim.transcript())
        count += line.startsWith(QLatin1String("rx")) ? 1 : 0;
    return count;
}

int receivedRawBytes(const SimRun &sim)
{
    int bytes = 0;
    for (const QString &line : sim.transcript()) {
        if (line.startsWith(QLatin1String("rx-raw")) || line.startsWith(QLatin1String("rx-bad")))
            bytes += QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1()).size();
    }
    return bytes;
}

} // namespace

class tst_LineOwnership : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void secondProcessIsRefused();
    void failedOpenLeavesNothingBehind_data();
    void failedOpenLeavesNothingBehind();
    void closeFailsAWaitingRequest();
    void abortFromAnotherThreadEndsTheRequest();
    void longWriteWaitsForASlowLine_data();
    void longWriteWaitsForASlowLine();

private:
    bool startSim(const QStringList &arguments);
    // Runs the second process; its printed line, empty when it did not end well.
    QByteArray runChild(bool unprivileged);

    QScopedPointer<SimRun> fSim;
};

void tst_LineOwnership::cleanup()
{
    Close();
    fSim.reset();
    qunsetenv("Q6_SYSROOT");
    SetTimeout(VEZDevice::kDefaultTimeout);
}

bool tst_LineOwnership::startSim(const QStringList &arguments)
{
    fSim.reset(new SimRun);
    if (!fSim->startAsBoard(arguments)) {
        qWarning("%s", qPrintable(fSim->error()));
        return false;
    }
    SetCommName("/dev/ttyS1");
    return true;
}

QByteArray tst_LineOwnership::runChild(bool unprivileged)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("Q6_LINE_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    if (unprivileged)
        environment.insert(QStringLiteral("Q6_LINE_CHILD_UID"), QString::number(kUnprivilegedId));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        qWarning("child: %s", child.readAllStandardError().constData());
        return QByteArray();
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    // The open sequence prints the serial number first; the child's own line comes last.
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (!lines.at(i).isEmpty() && !lines.at(i).startsWith("SN:"))
            return lines.at(i);
    }
    return QByteArray();
}

void tst_LineOwnership::secondProcessIsRefused()
{
    if (geteuid() != 0)
        QSKIP("the reopen by another user needs root to drop to that user");
    QVERIFY(startSim({}));
    // The other user must reach the line: the board tree and the test's own pty open to all.
    QVERIFY(QFile::setPermissions(fSim->root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
    const QString pty = QFile::symLinkTarget(fSim->linkPath());
    QVERIFY(chmod(QFile::encodeName(pty).constData(), 0666) == 0);

    QVERIFY(Open());
    // Once the module has answered a marker, everything the open sent is in its transcript.
    QVERIFY(Formfeed());
    const int receivedBefore = receivedLineCount(*fSim);
    const QList<QByteArray> refused = runChild(false).split(' ');
    QCOMPARE(refused.size(), 3);
    qInfo("second process refused after %s ms", refused.at(2).constData());
    QCOMPARE(refused.at(0), QByteArray("0"));
    QCOMPARE(refused.at(1).toInt(), kErrorLineInUse);
    // The holder sends nothing but a second marker: anything the refused process had sent
    // would have reached the module ahead of it.
    QVERIFY(Formfeed());
    QCOMPARE(receivedLineCount(*fSim), receivedBefore + 1);

    Close();
    const QList<QByteArray> reopened = runChild(true).split(' ');
    QCOMPARE(reopened.size(), 3);
    qInfo("reopen as user %u took %s ms", unsigned(kUnprivilegedId), reopened.at(2).constData());
    QCOMPARE(reopened.at(0), QByteArray("1"));
}

void tst_LineOwnership::failedOpenLeavesNothingBehind_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("lineHeld");
    // OpenError(); where it is a request failure or -8, GetLastError() says the same.
    QTest::addColumn<int>("openError");
    QTest::addColumn<int>("systemError");
    const QString line = QStringLiteral("/dev/ttyS1");
    QTest::newRow("silent module") << QStringList{"--silent"} << line << false << -7 << 0;
    QTest::newRow("line held elsewhere")
        << QStringList() << line << true << int(kErrorLineInUse) << 0;
    // The system refuses the device, or it is no terminal: nothing reaches any line.
    QTest::newRow("no such device") << QStringList() << "/dev/ttyS9" << false << -1 << ENOENT;
    QTest::newRow("a folder") << QStringList() << "/dev/folder" << false << -1 << EISDIR;
    QTest::newRow("a regular file") << QStringList() << "/dev/file" << false << -1 << ENOTTY;
    QTest::newRow("a FIFO") << QStringList() << "/dev/fifo" << false << -1 << ENOTTY;
}

void tst_LineOwnership::failedOpenLeavesNothingBehind()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QString, port);
    QFETCH(bool, lineHeld);
    QFETCH(int, openError);
    QVERIFY(startSim(simArguments));
    const QString dev = fSim->root() + QStringLiteral("/dev/");
    QVERIFY(QDir().mkpath(dev + QStringLiteral("folder")));
    QFile file(dev + QStringLiteral("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(mkfifo(QFile::encodeName(dev + QStringLiteral("fifo")).constData(), 0600), 0);
    // Another holder of the line: a port of its own, as a second program would have.
    SerialPort holder;
    holder.setDevName("/dev/ttyS1");
    if (lineHeld)
        QCOMPARE(holder.openDev(), 0);
    SetCommName(port.toLocal8Bit().constData());
    SetTimeout(200);
    const int descriptorsBefore = openDescriptors();
    const int threadsBefore = threads();

    QVERIFY(!Open());
    QTEST(OpenError(), "openError");
    QTEST(OpenSystemError(), "systemError");
    if (openError != -1)
        QCOMPARE(GetLastError(), openError);
    QVERIFY(!Active());
    QCOMPARE(openDescriptors(), descriptorsBefore);
    QCOMPARE(threads(), threadsBefore);
    QVERIFY(!VEZDevice::Instance()->parser()->isThreadActive());
    if (!lineHeld && openError == -1)
        QCOMPARE(receivedLineCount(*fSim), 0);
    // The next open on the module's line starts afresh.
    if (!lineHeld && simArguments.isEmpty()) {
        SetCommName("/dev/ttyS1");
        QVERIFY(Open());
        QCOMPARE(OpenError(), 0);
        QCOMPARE(OpenSystemError(), 0);
    }
}

void tst_LineOwnership::closeFailsAWaitingRequest()
{
    // The serial number's answer is held back far beyond the time the test waits.
    QVERIFY(startSim({"--delay", "0x5020:5000"}));
    QVERIFY(Open());
    SetTimeout(10000);
    std::atomic<int> lastError{1};
    std::atomic<bool> written{true};
    std::thread caller([&] {
        written = SetMacId("ABCDE12345678", 13);
        lastError = GetLastError();
    });
    QElapsedTimer timer;
    timer.start();
    while (!VEZDevice::Instance()->parser()->isBusy() && timer.elapsed() < 5000)
        QThread::msleep(5);
    QVERIFY(VEZDevice::Instance()->parser()->isBusy());
    Close();
    caller.join();
    qInfo("request released after %lld ms", timer.elapsed());
    QVERIFY(!written);
    QCOMPARE(lastError.load(), -2);
}

// As a signal watcher does it: the request waits for an answer the module holds back, and
// another thread aborts. The tries left are not sent, the line has its settings back, and a
// close afterwards is harmless.
void tst_LineOwnership::abortFromAnotherThreadEndsTheRequest()
{
    QVERIFY(startSim({"--delay", "0x5020:30000"}));
    termios before = {};
    const int probe = ::open(QFile::encodeName(fSim->linkPath()).constData(),
                             O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(probe >= 0);
    QCOMPARE(tcgetattr(probe, &before), 0);
    QVERIFY(Open());
    SetRetryCount(3);
    SetTimeout(1000);
    std::atomic<bool> written{true};
    std::thread caller([&] { written = SetMacId("ABCDE12345678", 13); });
    QElapsedTimer timer;
    timer.start();
    while (!VEZDevice::Instance()->parser()->isBusy() && timer.elapsed() < 5000)
        QThread::msleep(5);
    QVERIFY(VEZDevice::Instance()->parser()->isBusy());
    std::thread aborter([] { Abort(); });
    aborter.join();
    caller.join();
    Close();
    QVERIFY(!written);
    QVERIFY(!Active());
    termios after = {};
    QCOMPARE(tcgetattr(probe, &after), 0);
    ::close(probe);
    QCOMPARE(after.c_lflag, before.c_lflag);
    QCOMPARE(after.c_iflag, before.c_iflag);
    QCOMPARE(after.c_oflag, before.c_oflag);
    QCOMPARE(after.c_cflag, before.c_cflag);
    int setMacIdFrames = 0;
    for (const SimHarness::HecrFrame &frame : SimHarness::receivedHecr(fSim->transcript()))
        setMacIdFrames += frame.command == 0x5020 ? 1 : 0;
    QCOMPARE(setMacIdFrames, 1);
    SetRetryCount(1);
}

void tst_LineOwnership::longWriteWaitsForASlowLine_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<bool>("frozen"); // the simulator stopped after the open: it reads nothing
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("written");
    // 20 000 bytes a second: the pty's queue fills long before the module has it all; the
    // time-out gives a loaded machine room on top of the 5.7 s the bytes need at 115200.
    QTest::newRow("slow module") << QStringList{"--read-rate", "20000"} << false << 5000 << true;
    QTest::newRow("module never reads") << QStringList() << true << 200 << false;
}

void tst_LineOwnership::longWriteWaitsForASlowLine()
{
    QFETCH(QStringList, simArguments);
    QFETCH(bool, frozen);
    QFETCH(int, timeoutMs);
    QFETCH(bool, written);
    QVERIFY(startSim(simArguments));
    QVERIFY(Open());
    SetTimeout(timeoutMs);
    if (frozen)
        QCOMPARE(kill(pid_t(fSim->pid()), SIGSTOP), 0);
    // Let go again whatever happens below, so that the simulator can be stopped normally.
    const auto resume = qScopeGuard([&] {
        if (frozen)
            kill(pid_t(fSim->pid()), SIGCONT);
    });
    QByteArray block(64 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char('A' + i % 26);
    const int rawBefore = receivedRawBytes(*fSim);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(WriteData(reinterpret_cast<const unsigned char *>(block.constData()), block.size()),
             written);
    const qint64 took = timer.elapsed();
    qInfo("64 KiB raw write ended after %lld ms", took);
    if (!written) {
        // Given up only once the time-out and the bytes' wire time at 115200 have passed.
        QVERIFY2(took >= timeoutMs + 65536 * 10 * 1000 / 115200, qPrintable(QString::number(took)));
        return;
    }
    // The module still takes the last bytes from the terminal.
    for (timer.restart(); timer.elapsed() < 20000; QThread::msleep(50)) {
        if (receivedRawBytes(*fSim) - rawBefore >= block.size())
            break;
    }
    QCOMPARE(receivedRawBytes(*fSim) - rawBefore, block.size());
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("Q6_LINE_CHILD"))
        return openLineAsChild();
    QCoreApplication app(argc, argv);
    tst_LineOwnership test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lineownership.moc"
