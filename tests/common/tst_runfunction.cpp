/*
 * Exercises MRunFunction's helpers with real sh processes and scripts in temporary directories.
 * The checks cover exit codes (-1 for a program that cannot start or outlives its time-out, -2 for
 * a crash), the ending of a timed-out program's whole process group, working directory, standard
 * input, output capture, serving events while waiting, and shell quoting. Tools are found under
 * ETIMDIR, and a delayed detached start goes through /tmp/run_prog.sh inside a SysRoot. The
 * helpers read /proc to find live members of a group and to stop grandchildren a failed run left
 * behind.
 */
#include "SysRoot.h"
#include "TestSupport.h"
#include "runfunction.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>

using namespace TestSupport;

namespace {

// Generous: the machine may be loaded; the waits end as soon as the result is there.
const int kWaitMs = 30000;

// Live processes (zombies left out: they have ended and wait only to be reaped) whose
// process group is the given one.
QList<qint64> liveProcessesOfGroup(qint64 group)
{
    // Collects pids by scanning every numeric directory under /proc and reading its stat line.
    QList<qint64> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isNumber = false;
        // Non-numeric entries such as "self" or "sys" are not processes.
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The last ')' closes the name even when the name holds ')' itself. A process gone before
        // its stat is read gives text with no ')' and is skipped.
        const int nameEnd = stat.lastIndexOf(')');
        if (nameEnd < 0)
            continue;
        // Skipping ") " makes field 0 the state, field 1 the parent pid and field 2 the process
        // group.
        const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
        if (fields.size() < 3 || fields.at(0) == "Z" || fields.at(0) == "X")
            continue;
        if (fields.at(2).toLongLong() == group)
            members << pid;
    }
    return members;
}

// A grandchild that a failing run left behind is stopped by its pid, after making sure
// the pid still names it.
void stopGrandchild(qint64 pid)
{
    // cmdline separates arguments with NUL bytes, so the literal has an explicit length of 10 to
    // keep its zeros. The pid > 0 check matters because kill with 0 would signal the test's own
    // group, and with -1 nearly every process.
    if (pid > 0 && readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)) == QByteArray("sleep\0"
                                                                                       "300\0",
                                                                                       10))
        ::kill(pid_t(pid), SIGKILL);
}

// Whatever happens to the test, the grandchild recorded in the file does not outlive it.
struct GrandchildGuard
{
    QString file;
    // An unreadable or empty file parses to 0, which stopGrandchild ignores.
    ~GrandchildGuard() { stopGrandchild(readFile(file).trimmed().toLongLong()); }
};

} // namespace

class tst_RunFunction : public QObject
{
    Q_OBJECT

private slots:
    void simpleRunReturnsExitCode_data();
    void simpleRunReturnsExitCode();
    void simpleRunKillsProgramThatOutlivesTimeout();
    void timeOutEndsTheWholeGroup_data();
    void timeOutEndsTheWholeGroup();
    void simpleRunUsesWorkingDirectory();
    void inputReachesStandardInputVerbatim();
    void readRunCollectsOutput_data();
    void readRunCollectsOutput();
    void eventsAreServedWhileWaiting();
    void servingEventsRunReportsFailures_data();
    void servingEventsRunReportsFailures();
    void returnTextMergesOutputAndSplitsAtBlanks();
    void returnTextIsEmptyAfterTimeout();
    void detachedStartReturnsProcessId();
    void syncToDiskReportsExitCode();
    void shellQuoteKeepsEveryTextOneWord_data();
    void shellQuoteKeepsEveryTextOneWord();

    void toolsPathComesFromEnvironment();
    void missingToolIsNotStarted();
    void foregroundToolGetsArgumentsEnvironmentAndDirectory_data();
    void foregroundToolGetsArgumentsEnvironmentAndDirectory();
    void foregroundToolWithoutExecBitIsMadeExecutable();
    void foregroundToolThatOutlivesTimeoutFails();
    void detachedToolStartsAtOnce();
    void delayedDetachedStartGoesThroughScript();
};

// The crash row has the shell send SIGSEGV to itself; an exit code comes back as it is.
void tst_RunFunction::simpleRunReturnsExitCode_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("expected");
    QTest::newRow("success") << "sh" << QStringList{"-c", "exit 0"} << 0;
    QTest::newRow("exit code passed on") << "sh" << QStringList{"-c", "exit 3"} << 3;
    QTest::newRow("not startable") << "/nonexistent/q6-no-such-program" << QStringList{} << -1;
    QTest::newRow("crash") << "sh" << QStringList{"-c", "kill -SEGV $$"} << -2;
}

void tst_RunFunction::simpleRunReturnsExitCode()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, expected);
    QCOMPARE(MRunFunction::runSimpleExtProgramm(program, args, 5000), expected);
}

// The script writes its pid and then becomes sleep through exec, so the recorded pid is the
// sleeper's own.
void tst_RunFunction::simpleRunKillsProgramThatOutlivesTimeout()
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    const QString script = dir.filePath("slow");
    QVERIFY(FakePrograms::writeScript(
        script, QStringLiteral("echo $$ > %1\nexec sleep 30\n").arg(pidFile).toLocal8Bit()));

    // A call that waited for the program would see it end well (0) after 30 s.
    QCOMPARE(MRunFunction::runSimpleExtProgramm(script, {}, 300), -1);

    const pid_t pid = readFile(pidFile).trimmed().toInt();
    QVERIFY(pid > 0);
    errno = 0;
    // kill with signal 0 only checks that the pid exists. ESRCH shows the sleeper was both killed
    // and reaped, because a zombie would still answer.
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

void tst_RunFunction::timeOutEndsTheWholeGroup_data()
{
    QTest::addColumn<QString>("runner");
    QTest::newRow("simple run") << "runSimpleExtProgramm";
    QTest::newRow("run serving events") << "runExtProgrammServingEvents";
    QTest::newRow("output of a program") << "getReturnTextFromExtProgramm";
    QTest::newRow("tool in the foreground") << "runExtProgramm";
}

// Each runner must end the leader, the background sleep it started, and the whole group, within
// one time-out.
void tst_RunFunction::timeOutEndsTheWholeGroup()
{
    QFETCH(QString, runner);

    QTemporaryDir tools;
    ScopedEnv etimdir("ETIMDIR", QFile::encodeName(tools.path()));
    const QString script = tools.filePath("leader");
    const QString grandchildFile = tools.filePath("grandchild");
    const QString groupFile = tools.filePath("group");
    // A background job, then the leader's own pid and process group, then it outlives
    // any time-out.
    QVERIFY(FakePrograms::writeScript(script, QStringLiteral("sleep 300 &\n"
                                                             "echo $! > %1.tmp && mv %1.tmp %1\n"
                                                             "read -r stat < /proc/$$/stat\n"
                                                             "set -- ${stat##*\") \"}\n"
                                                             "echo $$ $3 > %2.tmp && mv %2.tmp %2\n"
                                                             "exec sleep 301\n")
                                                  .arg(MRunFunction::shellQuote(grandchildFile),
                                                       MRunFunction::shellQuote(groupFile))
                                                  .toLocal8Bit()));

    // Declared once the file name is known, so a sleeper left by any attempt is stopped when the
    // test ends.
    const GrandchildGuard guard{grandchildFile};
    // The time-out must come after the background job has started: a loaded machine gets
    // a longer one.
    for (int timeoutMs = 250;; timeoutMs *= 2) {
        bool failed = false;
        if (runner == "runSimpleExtProgramm") {
            failed = MRunFunction::runSimpleExtProgramm(script, {}, timeoutMs) == -1;
        } else if (runner == "runExtProgrammServingEvents") {
            failed = MRunFunction::runExtProgrammServingEvents(script, {}, timeoutMs) == -1;
        } else if (runner == "getReturnTextFromExtProgramm") {
            // This runner logs a debug line when the run fails; ignoring it keeps the expected
            // failure from counting as an unexpected message.
            QTest::ignoreMessage(QtDebugMsg,
                                 QRegularExpression("^getReturnTextFromExtProgramm Error run "));
            failed = MRunFunction::getReturnTextFromExtProgramm(script, {}, timeoutMs).isEmpty();
        } else {
            // Started by name from the ETIMDIR directory, with no arguments, in the foreground and
            // without delay.
            failed = !MRunFunction::runExtProgramm("leader", QString(), false, 0, timeoutMs);
        }
        QVERIFY2(failed, "the program outlived its time-out, yet the run did not fail");
        if (QFileInfo::exists(groupFile))
            break;
        // The sleeper of a run cut short too early is stopped and its file removed, so the next
        // attempt records afresh.
        stopGrandchild(readFile(grandchildFile).trimmed().toLongLong());
        QFile::remove(grandchildFile);
        if (timeoutMs > kWaitMs)
            QFAIL("the program never got to start its background job");
    }

    const qint64 grandchild = readFile(grandchildFile).trimmed().toLongLong();
    // simplified drops the trailing newline so that split gives exactly two fields.
    const QList<QByteArray> group = readFile(groupFile).simplified().split(' ');
    QCOMPARE(group.size(), 2);
    const qint64 leader = group.at(0).toLongLong();
    const qint64 groupId = group.at(1).toLongLong();
    QVERIFY(leader > 0);
    QVERIFY(grandchild > 0);
    // The program leads a group of its own, apart from the test's.
    QCOMPARE(groupId, leader);
    // A separate group also means that ending it cannot reach the test process.
    QVERIFY(groupId != qint64(::getpgrp()));
    // The list empties only when the background sleep is gone as well, so ending just the leader
    // is not enough.
    QTRY_COMPARE_WITH_TIMEOUT(liveProcessesOfGroup(groupId), QList<qint64>(), kWaitMs);
}

void tst_RunFunction::simpleRunUsesWorkingDirectory()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("pwd.txt");
    QCOMPARE(MRunFunction::runSimpleExtProgramm(
                 "sh", {"-c", QStringLiteral("pwd > %1").arg(MRunFunction::shellQuote(out))}, 5000,
                 dir.path()),
             0);
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link.
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(readFile(out).trimmed())).canonicalFilePath(),
             QFileInfo(dir.path()).canonicalFilePath());
}

void tst_RunFunction::inputReachesStandardInputVerbatim()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("in.txt");
    // Holds shell-special text, quotes and a backslash; cat must write it out byte for byte, so
    // nothing may interpret it on the way.
    const QByteArray input = "first $(x) 'q'\nsecond\\n\n";
    QCOMPARE(MRunFunction::runSimpleExtProgrammWithInput(
                 "sh", {"-c", QStringLiteral("cat > %1").arg(MRunFunction::shellQuote(out))}, input,
                 5000),
             0);
    QCOMPARE(readFile(out), input);
}

void tst_RunFunction::readRunCollectsOutput_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    // With separate false a null error pointer is passed and stderr is merged into the output. The
    // crash row returns -2 but keeps what was printed before it.
    QTest::newRow("channels apart") << "echo out; echo err >&2; exit 3" << QByteArray() << true << 3
                                    << QByteArray("out\n") << QByteArray("err\n");
    QTest::newRow("channels merged") << "echo out; echo err >&2" << QByteArray() << false << 0
                                     << QByteArray("out\nerr\n") << QByteArray();
    QTest::newRow("input reaches the program")
        << "cat; echo end" << QByteArray("secret $(x)\n") << false << 0
        << QByteArray("secret $(x)\nend\n") << QByteArray();
    QTest::newRow("crash") << "echo before; kill -SEGV $$" << QByteArray() << true << -2
                           << QByteArray("before\n") << QByteArray();
}

void tst_RunFunction::readRunCollectsOutput()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, input);
    QFETCH(bool, separate);
    QFETCH(int, code);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);
    // Filled with "stale" so the exact comparisons show that the call replaces the buffers rather
    // than appending to them.
    QByteArray gotOutput = "stale";
    QByteArray gotErrors = "stale";
    QCOMPARE(MRunFunction::runExtProgrammAndRead("sh", {"-c", script}, &gotOutput,
                                                 separate ? &gotErrors : nullptr, input, 5000),
             code);
    QCOMPARE(gotOutput, output);
    if (separate)
        QCOMPARE(gotErrors, errors);
    // A program that cannot start returns -1 and still empties the output buffer.
    QCOMPARE(MRunFunction::runExtProgrammAndRead("/nonexistent/q6-no-such-program", {}, &gotOutput),
             -1);
    QCOMPARE(gotOutput, QByteArray());
}

void tst_RunFunction::eventsAreServedWhileWaiting()
{
    // The program ends only once a timer of ours has fired, which needs our event loop.
    QTemporaryDir dir;
    const QString flag = dir.filePath("flag");
    // A zero-delay timer fires only when the event loop runs. The program waits for the flag it
    // writes, so a 4 is returned only if events were served during the wait; the ten-minute
    // time-out plays no part.
    QTimer::singleShot(0, this, [flag] { writeFile(flag, "x"); });
    const QString script = QStringLiteral("while [ ! -e %1 ]; do sleep 0.05; done; exit 4")
                               .arg(MRunFunction::shellQuote(flag));
    QCOMPARE(MRunFunction::runExtProgrammServingEvents("sh", {"-c", script}, 600000), 4);
}

void tst_RunFunction::servingEventsRunReportsFailures_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("expected");
    // -1 stands for both a failed start and a time-out, and -2 for a crash.
    QTest::newRow("not startable")
        << "/nonexistent/q6-no-such-program" << QStringList{} << 60000 << -1;
    QTest::newRow("outlives the time-out") << "sleep" << QStringList{"60"} << 100 << -1;
    QTest::newRow("crash") << "sh" << QStringList{"-c", "kill -SEGV $$"} << 60000 << -2;
}

void tst_RunFunction::servingEventsRunReportsFailures()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, timeoutMs);
    QFETCH(int, expected);
    QCOMPARE(MRunFunction::runExtProgrammServingEvents(program, args, timeoutMs), expected);
}

void tst_RunFunction::returnTextMergesOutputAndSplitsAtBlanks()
{
    // stdout and stderr are merged, and the text is split at runs of blanks. The leading blanks
    // must yield no empty word, and "three" from stderr must follow the stdout words.
    const QStringList words = MRunFunction::getReturnTextFromExtProgramm(
        "sh", {"-c", "echo '  one  two'; echo three >&2"}, 5000);
    QVERIFY2(words.size() >= 2, qPrintable(words.join('|')));
    QCOMPARE(words.at(0), QStringLiteral("one"));
    QVERIFY(words.join(' ').simplified().endsWith(QStringLiteral("two three")));
    QVERIFY(!words.contains(QString()));
}

void tst_RunFunction::returnTextIsEmptyAfterTimeout()
{
    // The expected debug line names the program and the start of its arguments.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^getReturnTextFromExtProgramm Error run "
                                                        "\"sh\" \\(\"-c\", \"echo early; "));
    // A call that waited for the program would get its "early" after 30 s.
    QVERIFY(
        MRunFunction::getReturnTextFromExtProgramm("sh", {"-c", "echo early; exec sleep 30"}, 300)
            .isEmpty());
}

void tst_RunFunction::detachedStartReturnsProcessId()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    // The returned pid must be the started shell's own $$; a program that cannot start gives -1.
    const qint64 pid = MRunFunction::runSimpleDeatachExtProgramm(
        "sh", {"-c", QStringLiteral("echo $$ > %1").arg(MRunFunction::shellQuote(marker))});
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(marker).trimmed().toLongLong(), pid, 5000);

    QCOMPARE(MRunFunction::runSimpleDeatachExtProgramm("/nonexistent/q6-no-such-program", {}),
             qint64(-1));
}

void tst_RunFunction::syncToDiskReportsExitCode()
{
    // The recorder stands in for sync. The call reports true for exit code 0 and false for 1, and
    // the second addRecorder replaces the first.
    FakePrograms fakes;
    QVERIFY(fakes.addRecorder("sync", 0));
    QVERIFY(MRunFunction::runSyncToDisk());
    QVERIFY(fakes.wasRun("sync"));
    QVERIFY(fakes.addRecorder("sync", 1));
    QVERIFY(!MRunFunction::runSyncToDisk());
}

// The rows cover the empty text, runs of blanks, a single quote, command substitution, command
// separators, a line end and a trailing backslash.
void tst_RunFunction::shellQuoteKeepsEveryTextOneWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "plain";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "a  b\tc";
    QTest::newRow("single quote") << "it's";
    QTest::newRow("command substitution") << "$(touch pwned) `touch pwned`";
    QTest::newRow("separators") << "; rm -rf x & y | z > w";
    QTest::newRow("line end and backslash") << "line1\nline2\\";
}

void tst_RunFunction::shellQuoteKeepsEveryTextOneWord()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    // printf repeats '%s|' for each argument, so only a text that stays one word, the empty one
    // included, gives exactly text + '|'.
    const QString line = QStringLiteral("printf '%s|' %1 > %2")
                             .arg(MRunFunction::shellQuote(text), MRunFunction::shellQuote(out));
    // Run inside the temporary directory, so a substitution that did run would create its file
    // there, where the last check looks.
    QCOMPARE(MRunFunction::runSimpleExtProgramm("sh", {"-c", line}, 5000, dir.path()), 0);
    QCOMPARE(QString::fromLocal8Bit(readFile(out)), text + '|');
    QVERIFY(!QFileInfo::exists(dir.filePath("pwned")));
}

// getToolsPath follows ETIMDIR and falls back to the application's directory once the variable is
// gone. verExtProgramm reports whether the named file is present there.
void tst_RunFunction::toolsPathComesFromEnvironment()
{
    QTemporaryDir tools;
    QVERIFY(writeFile(tools.filePath("present"), "x"));
    {
        ScopedEnv etimdir("ETIMDIR", QFile::encodeName(tools.path()));
        QCOMPARE(MRunFunction::getToolsPath(), tools.path());
        QVERIFY(MRunFunction::verExtProgramm("present"));
        QVERIFY(!MRunFunction::verExtProgramm("absent"));
    }
    QVERIFY(!qEnvironmentVariableIsSet("ETIMDIR"));
    QCOMPARE(MRunFunction::getToolsPath(), QCoreApplication::applicationDirPath());
}

void tst_RunFunction::missingToolIsNotStarted()
{
    SysRoot root;
    QTemporaryDir tools;
    ScopedEnv etimdir("ETIMDIR", QFile::encodeName(tools.path()));
    QVERIFY(!MRunFunction::runExtProgramm("launchq6missing", QString(), false, 0, 5000));
    // Neither a foreground start nor a delayed detached start of a missing tool may begin, and the
    // delayed one must not even write its script.
    QVERIFY(!MRunFunction::runExtProgramm("launchq6missing", QString(), true, 1, -1));
    QVERIFY(!root.exists("/tmp/run_prog.sh"));
    QVERIFY(!MRunFunction::runQ6Sensor());
}

void tst_RunFunction::foregroundToolGetsArgumentsEnvironmentAndDirectory_data()
{
    QTest::addColumn<QString>("argsText");
    QTest::addColumn<QByteArray>("expectedArgs");
    QTest::newRow("no arguments") << "" << QByteArray("run-from\n");
    // The text is split at line ends, empty lines and a trailing \r are dropped, and each line
    // becomes one argument kept literally. With no text the tool still gets the single argument
    // run-from.
    QTest::newRow("one per line") << "a b\n\n$(c)\r\nd" << QByteArray("a b\n$(c)\nd\n");
}

void tst_RunFunction::foregroundToolGetsArgumentsEnvironmentAndDirectory()
{
    QFETCH(QString, argsText);
    QFETCH(QByteArray, expectedArgs);
    QTemporaryDir tools;
    ScopedEnv etimdir("ETIMDIR", QFile::encodeName(tools.path()));
    // Both files are written with relative names, so they land in the tool's working directory.
    QVERIFY(FakePrograms::writeScript(tools.filePath("tool"),
                                      "printf '%s\\n' \"$@\" > args\n"
                                      "printf '%s' \"$ETIMDIR\" > etimdir\n"));
    QVERIFY(MRunFunction::runExtProgramm("tool", argsText, false, 0, 5000));
    // The file landing in the tools directory shows the working directory.
    QCOMPARE(readFile(tools.filePath("args")), expectedArgs);
    // ETIMDIR reaches the tool's environment unchanged.
    QCOMPARE(QString::fromLocal8Bit(readFile(tools.filePath("etimdir"))), tools.path());
}

void tst_RunFunction::foregroundToolWithoutExecBitIsMadeExecutable()
{
    QTemporaryDir tools;
    ScopedEnv etimdir("ETIMDIR", QFile::encodeName(tools.path()));
    // Written without the exec bit. The run must set it, and the ran file shows the tool then
    // actually ran.
    QVERIFY(writeFile(tools.filePath("tool"), "#!/bin/sh\ntouch ran\n", false));
    QVERIFY(!QFileInfo(tools.filePath("tool")).isExecutable());
    QVERIFY(MRunFunction::runExtProgramm("tool", QString(), false, 0, 5000));
    QVERIFY(QFileInfo(tools.filePath("tool")).isExecutable());
    QVERIFY(QFileInfo::exists(tools.filePath("ran")));
}

void tst_RunFunction::foregroundToolThatOutlivesTimeoutFails()
{
    QTemporaryDir tools;
    ScopedEnv etimdir("ETIMDIR", QFile::encodeName(tools.path()));
    QVERIFY(FakePrograms::writeScript(tools.filePath("tool"), "exec sleep 30\n"));
    // A call that waited for the tool would see it end well after 30 s.
    QVERIFY(!MRunFunction::runExtProgramm("tool", QString(), false, 0, 300));
}

void tst_RunFunction::detachedToolStartsAtOnce()
{
    SysRoot root;
    QTemporaryDir tools;
    ScopedEnv etimdir("ETIMDIR", QFile::encodeName(tools.path()));
    QVERIFY(FakePrograms::writeScript(tools.filePath("launchq6sensor"),
                                      "printf '%s\\n' \"$@\" > args.tmp && mv args.tmp args\n"));
    // Delay 0 with detach starts the tool directly, without writing a script; the tmp-then-move
    // write lets the wait see only the complete args file.
    QVERIFY(MRunFunction::runExtProgramm("launchq6sensor", "x", true, 0, -1));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(tools.filePath("args")), QByteArray("x\n"), 5000);
    QVERIFY(!root.exists("/tmp/run_prog.sh"));
}

void tst_RunFunction::delayedDetachedStartGoesThroughScript()
{
    SysRoot root;
    // The delayed start writes its script into the tree's /tmp, which must exist.
    QVERIFY(QDir().mkpath(root.path("/tmp")));
    // A tools path with a blank and a quote must still be one word in the script.
    QTemporaryDir parent;
    const QString toolsPath = parent.filePath("tools dir's");
    QVERIFY(QDir().mkpath(toolsPath));
    ScopedEnv etimdir("ETIMDIR", QFile::encodeName(toolsPath));
    const QString tool = toolsPath + "/launchq6sensor";
    QVERIFY(FakePrograms::writeScript(
        tool, "{ pwd; printf '%s\\n' \"$@\"; } > out.tmp && mv out.tmp out\n"));
    // A stale script, possibly a link planted by someone else, is replaced, not written
    // through.
    const QString victim = parent.filePath("victim");
    QVERIFY(writeFile(victim, "keep"));
    QVERIFY(QFile::link(victim, root.path("/tmp/run_prog.sh")));

    const QString argument = "$(touch pwned) it's";
    QElapsedTimer timer;
    timer.start();
    // Delay 1 with detach writes the script and returns without waiting for the tool.
    QVERIFY(MRunFunction::runExtProgramm("launchq6sensor", argument, true, 1, -1));

    // The script sleeps for the delay, changes to the quoted tools directory, and starts the
    // quoted tool with the quoted argument in the background. The rm line stays commented out.
    const QByteArray expectedScript =
        "#!/bin/sh\nsleep 1\ncd " + MRunFunction::shellQuote(toolsPath).toLocal8Bit() + "\n" +
        MRunFunction::shellQuote(tool).toLocal8Bit() + " " +
        MRunFunction::shellQuote(argument).toLocal8Bit() + " &\n#rm $0\n";
    QCOMPARE(root.read("/tmp/run_prog.sh"), expectedScript);
    // The planted link is replaced by a regular executable file, and the file the link pointed to
    // keeps its content.
    QVERIFY(!QFileInfo(root.path("/tmp/run_prog.sh")).isSymLink());
    QVERIFY(QFileInfo(root.path("/tmp/run_prog.sh")).isExecutable());
    QCOMPARE(readFile(victim), QByteArray("keep"));

    const QString out = toolsPath + "/out";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
    // Measured from just before the call; 900 ms allows 100 ms of timer slack against the
    // one-second sleep.
    QVERIFY2(timer.elapsed() >= 900, "the script did not wait for its delay");
    // The first line shows the script changed into the tools directory. The second shows the
    // argument arrived as one word, with no substitution run.
    QCOMPARE(readFile(out), (toolsPath + '\n' + argument + '\n').toLocal8Bit());
    QVERIFY(!QFileInfo::exists(toolsPath + "/pwned"));
}

QTEST_GUILESS_MAIN(tst_RunFunction)
#include "tst_runfunction.moc"
