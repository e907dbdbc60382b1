// The e2e verdicts that name their cause, the warning when only the board's copy cannot
// follow, and runs interrupted by SIGINT or SIGTERM.
#include "E2EFixerSupport.h"
#include "QtJson.h"
#include "RefusedFiles.h"
#include "tst_e2e_fixer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

// Nodes in the board's dev folder that are no serial line.
bool makeDeviceNode(const QString &root, const QString &kind)
{
    const QString path = root + QStringLiteral("/dev/") + kind;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    return writeFile(path, QByteArray());
}

QList<qint64> childProcesses(qint64 parent)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so count from its end.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            children << pid;
    }
    return children;
}

bool runsFixer(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray program = QFile::encodeName(
        qEnvironmentVariable(kFixerProgramVariable, QStringLiteral(Q6SNFIXER_PATH)));
    return file.readAll().split('\0').contains(program);
}

// The process that is q6snfixer itself: the started one, or the innermost of its
// descendants whose command line runs the program (with-syslog and the launcher wrap it).
qint64 fixerProcess(qint64 started)
{
    qint64 current = started;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const qint64 child : childProcesses(current)) {
            if (runsFixer(child)) {
                current = child;
                deeper = true;
                break;
            }
        }
    }
    return current;
}

// Waits (bounded) until the module's transcript holds a received frame with that command,
// or any received frame when command is empty.
bool waitForReceived(const SimHarness::SimRun &sim, const QByteArray &command)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const bool seen = command.isEmpty()
                              ? !SimHarness::receivedFrames(sim.transcript()).isEmpty()
                              : !receivedCommand(sim, command).isEmpty();
        if (seen)
            return true;
        if (timer.elapsed() > kRunLimitMs)
            return false;
        QThread::msleep(10);
    }
}

} // namespace

void tst_E2EFixer::verdictNamesTheCause_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QString>("device"); // made in dev/ and given as --port; "held": the line
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<bool>("lineSilent"); // nothing at all reached the module

    const QByteArray cannotOpen("Result: not provisioned, cannot open /dev/");
    QTest::newRow("port missing") << QStringList() << "missing"
                                  << cannotOpen + "missing: No such file or directory. Nothing was "
                                                  "sent."
                                  << true;
    QTest::newRow("a folder") << QStringList() << "folder"
                              << cannotOpen + "folder: Is a directory. Nothing was sent." << true;
    // Both open like a terminal and have no terminal settings.
    QTest::newRow("a regular file")
        << QStringList() << "file"
        << cannotOpen + "file: Inappropriate ioctl for device. Nothing was sent." << true;
    QTest::newRow("a FIFO") << QStringList() << "fifo"
                            << cannotOpen +
                                   "fifo: Inappropriate ioctl for device. Nothing was sent."
                            << true;
    QTest::newRow("line held by another process")
        << QStringList() << "held"
        << QByteArray("Result: not provisioned, /dev/ttyS1 is in use by another program. Nothing "
                      "was sent.")
        << true;
    QTest::newRow("silent module") << QStringList{"--silent"} << QString() << kNoAnswer << false;
    // Error 7 is told from the library's own -7 (no answer in time).
    QTest::newRow("write refused with error 7")
        << QStringList{"--error", "0x5020:7"} << QString()
        << QByteArray("Result: not provisioned, the module refused the serial number (error 7: "
                      "Downloading data lenght is over lenght(address overflow)).")
        << false;
}

void tst_E2EFixer::verdictNamesTheCause()
{
    QFETCH(QStringList, simulator);
    QFETCH(QString, device);
    QFETCH(QByteArray, verdict);
    QFETCH(bool, lineSilent);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simulator), qPrintable(sim.error()));
    QStringList arguments;
    int heldLine = -1;
    if (device == QLatin1String("held")) {
        heldLine = holdLine(sim);
        QVERIFY(heldLine >= 0);
    } else if (!device.isEmpty()) {
        if (device != QLatin1String("missing"))
            QVERIFY(makeDeviceNode(sim.root(), device));
        arguments << QStringLiteral("--port") << QStringLiteral("/dev/") + device;
    }
    const auto release = qScopeGuard([heldLine] {
        if (heldLine >= 0)
            ::close(heldLine);
    });

    const Run run = runFixer(arguments + QStringList{QString::fromLatin1(kNewSerial)}, sim.root());
    const QList<QByteArray> console = consoleLines(run);
    QCOMPARE(console.value(console.size() - 2), verdict);
    QCOMPARE(console.last(), QByteArray());
    QCOMPARE(run.exitCode, 1);
    if (lineSilent)
        QCOMPARE(sim.transcript(), QStringList());
    // Only a refusal saw the number; nothing else sent it.
    QCOMPARE(receivedCommand(sim, kSetMacId).size(), verdict.contains("refused") ? 1 : 0);
}

void tst_E2EFixer::boardCopyWarning_data()
{
    // What stands at etc/macno: "folder", "fifo", "device link" (a link to a character
    // device made in the tree), or "read-only etc" (the folder mounted read-only).
    QTest::addColumn<QString>("macno");
    QTest::addColumn<bool>("readOnly"); // --read instead of a write
    QTest::addColumn<QByteArray>("reason");
    const QByteArray notRegular("not a regular file");
    QTest::newRow("a folder in place of the file")
        << "folder" << false << QByteArray("Is a directory");
    QTest::newRow("etc read-only")
        << "read-only etc" << false << QByteArray("Read-only file system");
    QTest::newRow("a FIFO, write") << "fifo" << false << notRegular;
    QTest::newRow("a FIFO, --read") << "fifo" << true << notRegular;
    QTest::newRow("a link to a device, write") << "device link" << false << notRegular;
    QTest::newRow("a link to a device, --read") << "device link" << true << notRegular;
}

// The module takes the number (or, with --read, tells it); only the board's copy cannot
// follow. The run ends all the same, the operator is warned, the report says so, the
// verdict and the exit code are the module's, and what stood in the file's place stays.
void tst_E2EFixer::boardCopyWarning()
{
    QFETCH(QString, macno);
    QFETCH(bool, readOnly);
    QFETCH(QByteArray, reason);
    const bool readOnlyMount = macno == QLatin1String("read-only etc");
    if (readOnlyMount && !canCatchSyslog())
        QSKIP("the read-only bind mount needs a mount namespace, which needs root");
    if (macno == QLatin1String("device link") && ::geteuid() != 0)
        QSKIP("a device node of our own needs root (mknod)");
    SimHarness::SimRun sim;
    const QString stateFile = sim.root() + QStringLiteral("/module-state");
    const QString etc = sim.root() + QStringLiteral("/etc");
    const QString macnoPath = etc + QStringLiteral("/macno");
    QVERIFY(QDir().mkpath(etc));
    if (macno == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(macnoPath));
    else if (macno == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(macnoPath).constData(), 0600), 0);
    else if (macno == QLatin1String("device link"))
        QVERIFY(!RefusedFiles::make(macnoPath, RefusedFiles::rfDeviceLink).isEmpty());
    QVERIFY2(sim.start({"--serial", kOldSerial, "--state", stateFile}), qPrintable(sim.error()));
    // The mount lives in a namespace of the run's own; the host's mounts never change.
    const QStringList readOnlyEtc{
        QStringLiteral("unshare"),
        QStringLiteral("-m"),
        QStringLiteral("--propagation"),
        QStringLiteral("private"),
        QStringLiteral("sh"),
        QStringLiteral("-c"),
        QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                       "exec \"$@\""),
        etc};

    const QStringList arguments{readOnly ? QStringLiteral("--read")
                                         : QString::fromLatin1(kNewSerial),
                                QStringLiteral("--json")};
    struct stat before = {};
    const bool existedBefore = ::lstat(QFile::encodeName(macnoPath).constData(), &before) == 0;
    const Run run =
        runFixer(arguments, sim.root(), QString(), readOnlyMount ? readOnlyEtc : QStringList());
    const QList<QByteArray> console = consoleLines(run);
    const QByteArray warning =
        "Warning: could not update " + QFile::encodeName(etc) + "/macno: " + reason + ".";
    if (readOnly) {
        QCOMPARE(console.value(console.size() - 3), warning);
        QCOMPARE(console.value(console.size() - 2),
                 "Result: module VE515, serial number " + kOldSerial + ".");
        QCOMPARE(moduleSerial(stateFile), kOldSerial);
    } else {
        QCOMPARE(console.value(console.size() - 3), warning);
        QCOMPARE(console.value(console.size() - 2), kWritten);
        QCOMPARE(moduleSerial(stateFile), kNewSerial);
    }
    QCOMPARE(run.exitCode, 0);
    bool ok = false;
    const QVariantMap report = QtJson::parse(QString::fromUtf8(run.out), ok).toMap();
    QVERIFY2(ok, run.out.constData());
    QCOMPARE(report.value(QStringLiteral("boardCopy")).toString(),
             QStringLiteral("failed: ") + QString::fromLatin1(reason));
    // Whatever stood there still does: the same kind of thing, the same node.
    struct stat after = {};
    const bool existsAfter = ::lstat(QFile::encodeName(macnoPath).constData(), &after) == 0;
    QCOMPARE(existsAfter, existedBefore);
    if (existedBefore) {
        QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        QCOMPARE(after.st_ino, before.st_ino);
    }
    if (macno == QLatin1String("device link")) {
        struct stat node = {};
        QCOMPARE(::stat(QFile::encodeName(macnoPath).constData(), &node), 0);
        QVERIFY2(S_ISCHR(node.st_mode), "the device node was replaced");
    }
}

void tst_E2EFixer::interruptedRun_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QByteArray>("signalAfter"); // the command whose frame the module got first
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::addColumn<bool>("writeSent");
    QTest::addColumn<bool>("macnoFifo"); // etc/macno a FIFO, which once held the open for good

    const QStringList heldWrite{"--delay", "0x5020:30000"};
    const QByteArray afterWrite(
        "Interrupted after the serial number was sent; the module may hold it.");
    QTest::newRow("SIGTERM while the write waits for its answer")
        << heldWrite << kSetMacId << int(SIGTERM) << afterWrite << true << false;
    QTest::newRow("SIGINT while the write waits for its answer")
        << heldWrite << kSetMacId << int(SIGINT) << afterWrite << true << false;
    QTest::newRow("SIGINT while a silent module is opened")
        << QStringList{"--silent"} << QByteArray() << int(SIGINT)
        << QByteArray("Interrupted: the serial number was not sent.") << false << false;
    QTest::newRow("SIGTERM while the write waits, /etc/macno a FIFO")
        << heldWrite << kSetMacId << int(SIGTERM) << afterWrite << true << true;
}

void tst_E2EFixer::interruptedRun()
{
    QFETCH(QStringList, simulator);
    QFETCH(QByteArray, signalAfter);
    QFETCH(int, signalNumber);
    QFETCH(bool, writeSent);
    QFETCH(bool, macnoFifo);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simulator), qPrintable(sim.error()));
    if (macnoFifo) {
        QVERIFY(QDir().mkpath(sim.root() + QStringLiteral("/etc")));
        QCOMPARE(::mkfifo(QFile::encodeName(sim.root() + QStringLiteral("/etc/macno")).constData(),
                          0600),
                 0);
    }
    termios before = {};
    QVERIFY(lineSettings(sim, before));

    QTemporaryDir logDir;
    const QString logFile = logDir.filePath(QStringLiteral("syslog.txt"));
    QStringList command = fixerCommand({QString::fromLatin1(kNewSerial)}, logFile);
    QProcess fixer;
    fixer.setProcessEnvironment(fixerEnvironment(sim.root()));
    const QString program = command.takeFirst();
    fixer.start(program, command);
    QVERIFY(fixer.waitForStarted());
    QVERIFY(waitForReceived(sim, signalAfter));
    const qint64 target = fixerProcess(fixer.processId());
    QVERIFY(runsFixer(target));
    const int writesAtSignal = int(receivedCommand(sim, kSetMacId).size());
    QCOMPARE(::kill(pid_t(target), signalNumber), 0);
    // Ends well inside the time an operator waits before reaching for a harder signal.
    const bool finished = fixer.waitForFinished(10000);
    if (!finished) {
        fixer.kill();
        fixer.waitForFinished(kRunLimitMs);
    }
    QVERIFY2(finished, "the interrupted run did not end within 10 s");

    QCOMPARE(fixer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fixer.exitCode(), 128 + signalNumber);
    const QList<QByteArray> console = fixer.readAllStandardError().split('\n');
    QTEST(console.value(console.size() - 2), "lastLine");
    // The write's tries stop with the abort (it retries twice at 500 ms otherwise); one more
    // may have been on its way as the signal came.
    const int writes = int(receivedCommand(sim, kSetMacId).size());
    if (writeSent)
        QVERIFY2(writes >= 1 && writes <= writesAtSignal + 1, qPrintable(QString::number(writes)));
    else
        QCOMPARE(writes, 0);
    termios after = {};
    QVERIFY(lineSettings(sim, after));
    QVERIFY(sameSettings(before, after));
    if (canCatchSyslog()) {
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The interruption is the run's verdict, logged as a warning like every failure.
        const QList<QByteArray> lastLine = {console.value(console.size() - 2)};
        QCOMPARE(programMessages(log.readAll()),
                 (QList<QByteArray>{
                     "user.notice q6snfixer: Q6 serial number fixer (version 2). starting.",
                     "user.warn q6snfixer: Q6 serial number fixer (version 2). serial number \"" +
                         kNewSerial + "\": " + lastLine.at(0),
                     "user.notice q6snfixer: Q6 serial number fixer (version 2). end work.."}));
    }
}
