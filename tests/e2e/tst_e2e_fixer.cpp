// q6snfixer as an operator runs it: against the module simulator in a board tree of its
// own, with the system log caught by a private syslog daemon.
#include "FixerProcess.h"
#include "ProgramLauncher.h"
#include "QtJson.h"
#include "SimHarness.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    bool finished = false;
    QByteArray err;
    QByteArray syslog;
    QByteArray out;
};

// A run that outlasts this is hung: it is killed and the test fails.
constexpr int kRunLimitMs = 30000;

// Waits (bounded) for a started program; kills it by its own pid when it overruns.
Run finishRun(QProcess &process)
{
    Run run;
    run.finished = process.waitForFinished(kRunLimitMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(kRunLimitMs);
    }
    run.exitCode = process.exitCode();
    run.err = process.readAllStandardError();
    run.out = process.readAllStandardOutput();
    return run;
}

bool canCatchSyslog()
{
    return ::geteuid() == 0;
}

// The command line of a run: inside the wrapper's words when there are any, and under
// with-syslog (writing logFile) when this user may make the mount namespace it needs.
QStringList fixerCommand(const QStringList &arguments, const QString &logFile,
                         const QStringList &wrapper = QStringList())
{
    QStringList command =
        wrapper + launchCommand(kFixerProgramVariable, QStringLiteral(Q6SNFIXER_PATH), arguments);
    if (canCatchSyslog())
        command = QStringList{QStringLiteral(WITH_SYSLOG_PATH), logFile} + command;
    return command;
}

// Runs q6snfixer in the board tree, from the working directory when one is given.
Run runFixer(const QStringList &arguments, const QString &boardRoot,
             const QString &workingDirectory = QString(),
             const QStringList &wrapper = QStringList())
{
    // Every board has an /etc: without one the run would warn that /etc/macno cannot be
    // rewritten.
    QDir(boardRoot).mkpath(QStringLiteral("etc"));
    QTemporaryDir logDir;
    const QString logFile = logDir.filePath(QStringLiteral("syslog.txt"));
    QStringList command = fixerCommand(arguments, logFile, wrapper);
    QProcess process;
    process.setProcessEnvironment(fixerEnvironment(boardRoot));
    process.setWorkingDirectory(workingDirectory);
    const QString program = command.takeFirst();
    process.start(program, command);
    Run run = finishRun(process);
    QFile log(logFile);
    if (log.open(QIODevice::ReadOnly))
        run.syslog = log.readAll();
    return run;
}

QList<QByteArray> programEntries(const QByteArray &syslog)
{
    QList<QByteArray> entries;
    for (const QByteArray &line : syslog.split('\n')) {
        if (line.contains(" q6snfixer: "))
            entries << line;
    }
    return entries;
}

// The console after the banner, line by line.
QList<QByteArray> consoleLines(const Run &run)
{
    return run.err.mid(kFixerBanner.size()).split('\n');
}

// The transcript's frames that the module received with this Hecr command.
QList<QByteArray> receivedCommand(const SimHarness::SimRun &sim, const QByteArray &command)
{
    QList<QByteArray> frames;
    for (const QString &line : sim.transcript()) {
        if (!line.startsWith(QLatin1String("rx ")))
            continue;
        const QByteArray frame = QByteArray::fromHex(line.mid(3).toLatin1());
        if (frame.size() >= 13 && frame.mid(5, 2) == command)
            frames << frame;
    }
    return frames;
}

const QByteArray kSetMacId("\x50\x20", 2);

// The text of a console line "LABEL "TEXT"", its quotes and escapes undone; a null text
// when no line has that label.
QString consoleText(const QList<QByteArray> &lines, const QByteArray &label)
{
    for (const QByteArray &line : lines) {
        if (!line.startsWith(label + " \"") || !line.endsWith('"'))
            continue;
        QByteArray text = line.mid(label.size() + 2);
        text.chop(1);
        text.replace("\\\"", "\"").replace("\\\\", "\\");
        return QString::fromUtf8(text);
    }
    return QString();
}

// The fault matrix: a module holding kOldSerial is given kNewSerial.
const QByteArray kOldSerial("OLDSN00000001");
const QByteArray kNewSerial("ABCDE12345678");

// The console of one run from the first "Init scale driver" through "New serial number:".
struct Progress
{
    bool firstInit = false;
    QByteArray model;
    QByteArray scaleSerial;
    bool written = false;
    bool secondInit = false;
    QByteArray readBack;

    QList<QByteArray> lines() const
    {
        const auto boolean = [](bool value) { return QByteArray(value ? "true" : "false"); };
        const auto quoted = [](const QByteArray &text) { return '"' + text + '"'; };
        return {"Init scale driver " + boolean(firstInit),
                "Scale model: " + quoted(model),
                "Scale SN: " + quoted(scaleSerial),
                "Fix serial number: " + boolean(written),
                "Read serial from scale.",
                "Init scale driver " + boolean(secondInit),
                "New serial number: " + quoted(readBack)};
    }
};

// A run whose two connections both open and identify the module.
Progress answeredProgress(const QByteArray &scaleSerial, bool written, const QByteArray &readBack)
{
    return Progress{true, "VE515", scaleSerial, written, true, readBack};
}

const QByteArray kWritten = "Result: serial number " + kNewSerial + " written and read back.";
const QByteArray kRefused("Result: not provisioned, the module did not accept the serial number.");
const QByteArray kReadsBackEmpty =
    "Result: not provisioned, the module reads back \"\" instead of " + kNewSerial + ".";
const QByteArray kNotConfirmed = "Result: not confirmed, the module did not acknowledge the serial "
                                 "number but reads back " +
                                 kNewSerial + ".";
const QByteArray kNoAnswer(
    "Result: not provisioned, no answer from the module on /dev/ttyS1. Nothing was sent.");
const QByteArray
    kRefusedError22("Result: not provisioned, the module refused the serial number (error 22).");

// The serial number the simulator keeps in its state file; one it never stored there is the
// number it was started with.
QByteArray moduleSerial(const QString &stateFile)
{
    QFile file(stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return kOldSerial;
    const QByteArray prefix("serial-hex=");
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return QByteArray::fromHex(line.mid(prefix.size()));
    }
    return QByteArray();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Waits (bounded) until the module's transcript shows the SetMacId request and the module
// has stored the number it carried.
bool waitForStoredWrite(const SimHarness::SimRun &sim, const QString &stateFile)
{
    QElapsedTimer timer;
    timer.start();
    while (receivedCommand(sim, kSetMacId).isEmpty() || moduleSerial(stateFile) != kNewSerial) {
        if (timer.elapsed() > kRunLimitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The line's settings as the module's end sees them, through the simulator's link.
bool lineSettings(const SimHarness::SimRun &sim, termios &settings)
{
    const int fd = ::open(QFile::encodeName(sim.linkPath()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return read;
}

bool sameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b);
}

} // namespace

Q_DECLARE_METATYPE(Progress)

class TestE2EFixer : public QObject
{
    Q_OBJECT

private slots:
    void provisionsModule();
    void lowerCaseSerialIsWrittenInUpperCase();
    void faultMatrix_data();
    void faultMatrix();
    void invalidSerialNumberTouchesNothing();
    void versionSwitchWritesNoSystemLog_data();
    void versionSwitchWritesNoSystemLog();
    void buzzerSoundsThreeBeeps();
    void readIdentifiesOnly_data();
    void readIdentifiesOnly();
    void readWithSerialSendsNothing();
    void jsonReport_data();
    void jsonReport();
    void lineSettingsComeBack_data();
    void lineSettingsComeBack();
    void provisionsOverSlowLine_data();
    void provisionsOverSlowLine();
    void refusedArgumentsSendNothing_data();
    void refusedArgumentsSendNothing();
    void moduleTextIsEscaped_data();
    void moduleTextIsEscaped();
    void portRule_data();
    void portRule();
    void buzzerThatTakesNothing();
    void verdictNamesTheCause_data();
    void verdictNamesTheCause();
    void boardCopyWarning_data();
    void boardCopyWarning();
    void interruptedRun_data();
    void interruptedRun();
};

void TestE2EFixer::provisionsModule()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--id", "7", "--model", " VE515  Super ", "--serial", "OLDSN00000001"}),
             qPrintable(sim.error()));
    const Run run = runFixer({QStringLiteral("ABCDE12345678")}, sim.root());
    QVERIFY2(run.err.startsWith(kFixerBanner), run.err.constData());
    const QList<QByteArray> expected = {"Start...",
                                        "Serial number:  \"ABCDE12345678\"",
                                        "Start write serial number.",
                                        "Init scale driver true",
                                        "Scale model: \"VE515 Super\"",
                                        "Scale SN: \"OLDSN00000001\"",
                                        "Fix serial number: true",
                                        "Read serial from scale.",
                                        "Init scale driver true",
                                        "New serial number: \"ABCDE12345678\"",
                                        "intBeep: Fail buzzer open.",
                                        "Result: serial number ABCDE12345678 written and read "
                                        "back.",
                                        ""};
    QCOMPARE(consoleLines(run), expected);
    QCOMPARE(run.exitCode, 0);

    // One SetMacId frame, addressed to the module's identifier, with the number and its CRC.
    const QList<QByteArray> frames = receivedCommand(sim, kSetMacId);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).left(13).toHex(' ').toUpper(),
             QByteArray("AA 00 00 00 07 50 20 00 00 00 00 0D 2E"));
    QCOMPARE(frames.at(0).mid(13, 13), QByteArray("ABCDE12345678"));
    QCOMPARE(frames.at(0).size(), 13 + 13 + 2);

    if (canCatchSyslog()) {
        const QList<QByteArray> entries = programEntries(run.syslog);
        QCOMPARE(entries.size(), 2);
        QVERIFY2(entries.at(0).endsWith(
                     "user.notice q6snfixer: Q6 serial number fixer (version 2). starting."),
                 entries.at(0).constData());
        QVERIFY2(entries.at(1).endsWith(
                     "user.notice q6snfixer: Q6 serial number fixer (version 2). end work.."),
                 entries.at(1).constData());
    }
}

void TestE2EFixer::lowerCaseSerialIsWrittenInUpperCase()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer(
        {QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("abcde00000099")},
        sim.root());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(consoleLines(run).contains("Serial number:  \"abcde00000099\""));
    QVERIFY(consoleLines(run).contains("New serial number: \"ABCDE00000099\""));
    const QList<QByteArray> frames = receivedCommand(sim, kSetMacId);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).mid(13, 13), QByteArray("ABCDE00000099"));
}

void TestE2EFixer::faultMatrix_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("killAtWrite");
    QTest::addColumn<Progress>("progress");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("macno");
    // SetMacId frames the module received; -1 where the count depends on this machine's pace.
    QTest::addColumn<int>("writeRequests");

    const Progress provisioned = answeredProgress(kOldSerial, true, kNewSerial);
    const QByteArray o = kOldSerial;
    const QByteArray n = kNewSerial;

    QTest::newRow("no fault") << QStringList() << false << provisioned << kWritten << 0 << n << n
                              << 1;
    // The open fails, so the library never sends the number.
    QTest::newRow("silent") << QStringList{"--silent"} << false << Progress() << kNoAnswer << 1 << o
                            << o << 0;
    QTest::newRow("write refused")
        << QStringList{"--error", "0x5020:22"} << false << answeredProgress(o, false, o)
        << kRefusedError22 << 1 << o << o << 1;
    // The written number's answer carries no data, hence no CRC to damage: only the
    // serial-number queries fail.
    QTest::newRow("serial query damaged")
        << QStringList{"--bad-crc", "0x5021"} << false << answeredProgress("", true, "")
        << kReadsBackEmpty << 1 << n << o << 1;
    QTest::newRow("write answer damaged")
        << QStringList{"--bad-sum", "0x5020"} << false << answeredProgress(o, false, n)
        << kNotConfirmed << 1 << n << n << 3;
    QTest::newRow("garbage before answers")
        << QStringList{"--garbage", "0x5020:40", "--garbage", "0x5021:40"} << false << provisioned
        << kWritten << 0 << n << n << 1;
    QTest::newRow("answers split")
        << QStringList{"--split", "150"} << false << provisioned << kWritten << 0 << n << n << 1;
    QTest::newRow("reports before answers")
        << QStringList{"--frequency",     "50",           "--report-before", "0x5020:status",
                       "--report-before", "0x5021:weight"}
        << false << provisioned << kWritten << 0 << n << n << 1;
    // Late for the first try, taken by the retry.
    QTest::newRow("write answer late") << QStringList{"--delay", "0x5020:700"} << false
                                       << provisioned << kWritten << 0 << n << n << -1;
    // Every try times out; the answers come after the run.
    QTest::newRow("write answer lost")
        << QStringList{"--delay", "0x5020:5000"} << false << answeredProgress(o, false, n)
        << kNotConfirmed << 1 << n << n << 3;
    QTest::newRow("device information lost")
        << QStringList{"--info-silent"} << false << Progress{false, "", "", true, false, ""}
        << kReadsBackEmpty << 1 << n << n << 1;
    QTest::newRow("no serial number")
        << QStringList{"--ecrid-ff"} << false << answeredProgress("", true, "") << kReadsBackEmpty
        << 1 << n << o << 1;
    // The module stores the number and dies with the answer held back: nothing confirms and
    // nothing reads back, and the board file keeps the number it had.
    Progress killed = answeredProgress(o, false, "");
    killed.secondInit = false;
    QTest::newRow("module killed during the write")
        << QStringList{"--delay", "0x5020:3000"} << true << killed << kRefused << 1 << n << o << -1;
}

void TestE2EFixer::faultMatrix()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, killAtWrite);
    QFETCH(Progress, progress);
    QFETCH(QByteArray, verdict);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, macno);
    QFETCH(int, writeRequests);

    SimHarness::SimRun sim;
    const QString stateFile = sim.root() + QStringLiteral("/module-state");
    const QString macnoFile = sim.root() + QStringLiteral("/etc/macno");
    QVERIFY(QDir(sim.root()).mkpath(QStringLiteral("etc")));
    QVERIFY(writeFile(macnoFile, kOldSerial + '\n'));
    QVERIFY2(sim.start(QStringList{"--serial", kOldSerial, "--state", stateFile} + faults),
             qPrintable(sim.error()));

    QStringList command = launchCommand(kFixerProgramVariable, QStringLiteral(Q6SNFIXER_PATH),
                                        QStringList{kNewSerial});
    QProcess fixer;
    fixer.setProcessEnvironment(fixerEnvironment(sim.root()));
    const QString program = command.takeFirst();
    fixer.start(program, command);
    QVERIFY(fixer.waitForStarted());
    if (killAtWrite) {
        QVERIFY(waitForStoredWrite(sim, stateFile));
        sim.stop(SIGKILL);
    }
    const Run run = finishRun(fixer);
    QVERIFY2(run.finished, "the run did not end within 30 s");

    const QList<QByteArray> console = consoleLines(run);
    const QList<QByteArray> expected =
        QList<QByteArray>{"Start...", "Serial number:  \"" + kNewSerial + '"',
                          "Start write serial number."} +
        progress.lines() + QList<QByteArray>{"intBeep: Fail buzzer open.", verdict, ""};
    QCOMPARE(console, expected);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(moduleSerial(stateFile), module);
    QCOMPARE(readFile(macnoFile), macno + '\n');
    if (writeRequests >= 0)
        QCOMPARE(receivedCommand(sim, kSetMacId).size(), writeRequests);
}

void TestE2EFixer::invalidSerialNumberTouchesNothing()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer({QStringLiteral("ABCDE1234567X")}, sim.root());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("13 ASCII characters whose characters 6 to 13 are decimal digits"));
    QVERIFY(sim.transcript().isEmpty());
    if (canCatchSyslog())
        QCOMPARE(programEntries(run.syslog).size(), 2); // start and end, both written
}

void TestE2EFixer::versionSwitchWritesNoSystemLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("first") << QStringList{"--version", "ABCDE12345678"};
    QTest::newRow("last") << QStringList{"ABCDE12345678", "-v"};
}

void TestE2EFixer::versionSwitchWritesNoSystemLog()
{
    if (!canCatchSyslog())
        QSKIP("the private syslog needs a mount namespace, which needs root");
    QFETCH(QStringList, arguments);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer(arguments, sim.root());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, kFixerBanner);
    QVERIFY2(run.syslog.contains("syslogd started"), run.syslog.constData()); // the daemon ran
    QVERIFY2(programEntries(run.syslog).isEmpty(), run.syslog.constData());
    QVERIFY(sim.transcript().isEmpty());
}

void TestE2EFixer::buzzerSoundsThreeBeeps()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QFile buzzer(sim.root() + QStringLiteral("/dev/buzzer"));
    QVERIFY(buzzer.open(QIODevice::WriteOnly));
    buzzer.close();
    const Run run = runFixer({QStringLiteral("ABCDE12345678")}, sim.root());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.err.contains("intBeep"));
    QVERIFY(buzzer.open(QIODevice::ReadOnly));
    QCOMPARE(buzzer.readAll(), QByteArray("\x03"));
}

void TestE2EFixer::readIdentifiesOnly_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("macnoAfter");
    QTest::newRow("module answers")
        << QStringList{"--serial", "OLDSN00000001", "--firmware", "5.167"}
        << QByteArrayList{"Start...",
                          "Init scale driver true",
                          "Scale model: \"VE515\"",
                          "Scale SN: \"OLDSN00000001\"",
                          "Firmware version: \"5.167\"",
                          ""}
        << 0 << QByteArray("OLDSN00000001\n");
    // The open sequence never reached the serial number: the file stays as it was.
    QTest::newRow("silent module")
        << QStringList{"--silent"}
        << QByteArrayList{"Start...",       "Init scale driver false", "Scale model: \"\"",
                          "Scale SN: \"\"", "Firmware version: \"\"",  ""}
        << 1 << QByteArray("PREVIOUS00001\n");
}

void TestE2EFixer::readIdentifiesOnly()
{
    QFETCH(QStringList, simulator);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simulator), qPrintable(sim.error()));
    const QString macno = sim.root() + QStringLiteral("/etc/macno");
    QVERIFY(writeFile(macno, "PREVIOUS00001\n"));
    QFile buzzer(sim.root() + QStringLiteral("/dev/buzzer"));
    QVERIFY(buzzer.open(QIODevice::WriteOnly));
    buzzer.close();

    const Run run = runFixer({QStringLiteral("--read")}, sim.root());
    QVERIFY2(run.err.startsWith(kFixerBanner), run.err.constData());
    QTEST(consoleLines(run), "expected");
    QTEST(run.exitCode, "exitCode");
    QTEST(readFile(macno), "macnoAfter");
    QVERIFY(receivedCommand(sim, kSetMacId).isEmpty());
    QCOMPARE(readFile(buzzer.fileName()), QByteArray()); // no beep
    if (canCatchSyslog())
        QCOMPARE(programEntries(run.syslog).size(), 2); // start and end, as for provisioning
}

void TestE2EFixer::readWithSerialSendsNothing()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run =
        runFixer({QStringLiteral("--read"), QStringLiteral("ABCDE12345678")}, sim.root());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("option --read writes nothing and takes no SERIAL"),
             run.err.constData());
    QVERIFY(!run.err.contains("Start..."));
    QVERIFY(sim.transcript().isEmpty());
}

void TestE2EFixer::jsonReport_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("firmware");
    const QStringList serial{QStringLiteral("ABCDE12345678")};
    QTest::newRow("provisioned") << QStringList{"--model", " VE515  Super ", "--serial",
                                                "OLDSN00000001"}
                                 << serial << 0 << true << true << "5.150";
    QTest::newRow("silent module")
        << QStringList{"--silent"} << serial << 1 << false << false << "";
    QTest::newRow("write refused")
        << QStringList{"--serial", "OLDSN00000001", "--error", "0x5020:22"} << serial << 1 << false
        << false << "5.150";
    QTest::newRow("invalid serial")
        << QStringList{} << QStringList{"ABCDE1234567X"} << 2 << false << false << "";
    QTest::newRow("read") << QStringList{"--serial", "OLDSN00000001", "--firmware", "5.167"}
                          << QStringList{"--read"} << 0 << false << false << "5.167";
}

// The same run twice, each against a fresh module: plain, then with --json. The report
// must say what the console says, and the console must not change.
void TestE2EFixer::jsonReport()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    SimHarness::SimRun plainSim, jsonSim;
    QVERIFY2(plainSim.start(simulator), qPrintable(plainSim.error()));
    QVERIFY2(jsonSim.start(simulator), qPrintable(jsonSim.error()));
    const Run plain = runFixer(arguments, plainSim.root());
    const Run json = runFixer(arguments + QStringList{QStringLiteral("--json")}, jsonSim.root());
    QCOMPARE(plain.exitCode, exitCode);
    QCOMPARE(json.exitCode, exitCode);
    QCOMPARE(json.err, plain.err);

    bool ok = false;
    const QVariant parsed = QtJson::parse(QString::fromUtf8(json.out), ok);
    QVERIFY2(ok && parsed.userType() == QMetaType::QVariantMap, json.out.constData());
    const QVariantMap object = parsed.toMap();
    QCOMPARE(object.value(QStringLiteral("exitCode")).toInt(), exitCode);
    const QList<QByteArray> lines = consoleLines(plain);
    const QString lastLine = QString::fromUtf8(lines.at(lines.size() - 2));
    if (exitCode == 2) {
        QCOMPARE(object.keys(), (QStringList{"error", "exitCode"}));
        QCOMPARE(object.value(QStringLiteral("error")).toString(), lastLine);
        return;
    }

    const bool readOnly = arguments.contains(QStringLiteral("--read"));
    QStringList keys{"exitCode",     "firmware", "model",    "port",   "readBack",
                     "serialBefore", "verdict",  "verified", "written"};
    if (!readOnly)
        keys << QStringLiteral("serialRequested");
    keys.sort();
    QCOMPARE(object.keys(), keys);
    for (const char *flag : {"written", "verified"})
        QCOMPARE(object.value(QLatin1String(flag)).userType(), int(QMetaType::Bool));

    QCOMPARE(object.value("port").toString(), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(object.value("model").toString(), consoleText(lines, "Scale model:"));
    QCOMPARE(object.value("serialBefore").toString(), consoleText(lines, "Scale SN:"));
    // Where the library has a number to print, it prints it without --json, and the report
    // stands alone all the same: the library was switched quiet.
    const QByteArray serialBefore = object.value("serialBefore").toString().toUtf8();
    if (!serialBefore.isEmpty())
        QVERIFY2(plain.out.startsWith("SN: " + serialBefore + '\n'), plain.out.constData());
    QTEST(object.value("firmware").toString(), "firmware");
    QTEST(object.value("written").toBool(), "written");
    QTEST(object.value("verified").toBool(), "verified");
    if (readOnly) {
        QCOMPARE(object.value("firmware").toString(), consoleText(lines, "Firmware version:"));
        QCOMPARE(object.value("readBack").toString(), QString());
        QCOMPARE(object.value("verdict").toString(), QString());
    } else {
        QCOMPARE(object.value("serialRequested").toString(),
                 consoleText(lines, "Serial number: ").toUpper());
        QCOMPARE(lines.contains("Fix serial number: true"), object.value("written").toBool());
        QVERIFY(lines.contains("Fix serial number: true") ||
                lines.contains("Fix serial number: false"));
        QCOMPARE(object.value("readBack").toString(), consoleText(lines, "New serial number:"));
        QCOMPARE(object.value("verdict").toString(), lastLine);
    }
}

void TestE2EFixer::lineSettingsComeBack_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("provisioned") << QStringList() << "ABCDE12345678" << 0;
    QTest::newRow("silent module") << QStringList{"--silent"} << "ABCDE12345678" << 1;
    QTest::newRow("number refused") << QStringList{"--error", "0x5020:22"} << "ABCDE12345678" << 1;
    QTest::newRow("invalid number") << QStringList() << "ABCDE1234567X" << 2;
}

void TestE2EFixer::lineSettingsComeBack()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QString, serialNumber);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simArguments), qPrintable(sim.error()));
    termios before = {};
    QVERIFY(lineSettings(sim, before));
    const Run run = runFixer({serialNumber}, sim.root());
    QTEST(run.exitCode, "exitCode");
    termios after = {};
    QVERIFY(lineSettings(sim, after));
    QVERIFY(sameSettings(before, after));
}

void TestE2EFixer::provisionsOverSlowLine_data()
{
    QTest::addColumn<QString>("baudRate");
    QTest::newRow("4800") << "4800";
    QTest::newRow("9600") << "9600";
}

void TestE2EFixer::provisionsOverSlowLine()
{
    QFETCH(QString, baudRate);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--pace", "--baud", baudRate, "--serial", "OLDSN00000001"}),
             qPrintable(sim.error()));
    QElapsedTimer timer;
    timer.start();
    const Run run =
        runFixer({QStringLiteral("--baud"), baudRate, QStringLiteral("ABCDE12345678")}, sim.root());
    qInfo("provisioning at %s baud took %lld ms", qPrintable(baudRate), timer.elapsed());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(consoleLines(run).contains("New serial number: \"ABCDE12345678\""));
}

void TestE2EFixer::refusedArgumentsSendNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("refusal");
    const QString serial = QString::fromLatin1(kNewSerial);
    // A line break used to reach /etc/macno and split the console's lines.
    QTest::newRow("line break in SERIAL")
        << QStringList{"AB\nCD12345678"}
        << QByteArray("Invalid serial number \"AB\\x0ACD12345678\"");
    QTest::newRow("tab in SERIAL") << QStringList{"AB\tDE12345678"}
                                   << QByteArray("Invalid serial number \"AB\\x09DE12345678\"");
    QTest::newRow("DEL in SERIAL")
        << QStringList{QStringLiteral("ABCD\x7f") + QStringLiteral("12345678")}
        << QByteArray("Invalid serial number \"ABCD\\x7F12345678\"");
    QTest::newRow("long SERIAL with a terminal escape")
        << QStringList{QStringLiteral("\x1b[2J") + QString(100, QLatin1Char('0'))}
        << "Invalid serial number \"\\x1B[2J" + QByteArray(54, '0') + "...\"";
    // Ignored, the number went out at 115200.
    QTest::newRow("--buad 9600") << QStringList{"--buad", "9600", serial}
                                 << QByteArray("unknown option \"--buad\"");
    QTest::newRow("--Port=x") << QStringList{"--Port=x", serial}
                              << QByteArray("unknown option \"--Port=x\"");
    QTest::newRow("-V") << QStringList{"-V", serial} << QByteArray("unknown option \"-V\"");
    QTest::newRow("two serials") << QStringList{serial, "ABCDE12345679"}
                                 << QByteArray("one SERIAL only, not also \"ABCDE12345679\"");
}

void TestE2EFixer::refusedArgumentsSendNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, refusal);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer(arguments, sim.root());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(kFixerBanner), run.err.constData());
    // The refusal stands on a line of its own, with no byte a terminal would act on.
    const QList<QByteArray> lines = consoleLines(run);
    const auto refusalLine =
        std::find_if(lines.cbegin(), lines.cend(),
                     [&](const QByteArray &line) { return line.contains(refusal); });
    QVERIFY2(refusalLine != lines.cend(), run.err.constData());
    for (const char byte : run.err)
        QVERIFY2(byte == '\n' || (uchar(byte) >= 0x20 && uchar(byte) != 0x7f), run.err.constData());
    QVERIFY(!run.err.contains("Start write serial number."));
    QVERIFY(sim.transcript().isEmpty());
}

void TestE2EFixer::moduleTextIsEscaped_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("model"); // as the module holds them
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("shownModel"); // as the console shows them
    QTest::addColumn<QByteArray>("shownSerial");
    QTest::addColumn<QByteArray>("libraryLine");
    const QString model = QStringLiteral("VE515\x1b[5m");
    const QString serial = QStringLiteral("OL\x1b[2J0000001");
    QTest::newRow("terminal escapes, identify")
        << QStringList{"--read"} << model << serial << QByteArray("VE515\\x1B[5m")
        << QByteArray("OL\\x1B[2J0000001") << QByteArray("SN: OL\\x1B[2J0000001\n");
    QTest::newRow("terminal escapes, provision")
        << QStringList{QString::fromLatin1(kNewSerial)} << model << serial
        << QByteArray("VE515\\x1B[5m") << QByteArray("OL\\x1B[2J0000001")
        << QByteArray("SN: OL\\x1B[2J0000001\n");
    // Shown as the console always showed them.
    QTest::newRow("quote and backslash")
        << QStringList{"--read"} << "VE\"5\\15"
        << "OL\\0000000001" << QByteArray("VE\\\"5\\\\15") << QByteArray("OL\\\\0000000001")
        << QByteArray("SN: OL\\\\0000000001\n");
}

// A module whose texts hold a terminal escape: the console and the library's "SN:" line
// show it as \xNN, never as the byte itself.
void TestE2EFixer::moduleTextIsEscaped()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, model);
    QFETCH(QString, serial);
    QFETCH(QByteArray, shownModel);
    QFETCH(QByteArray, shownSerial);
    QFETCH(QByteArray, libraryLine);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({QStringLiteral("--model"), model, QStringLiteral("--serial"), serial}),
             qPrintable(sim.error()));
    const Run run = runFixer(arguments, sim.root());
    const QList<QByteArray> lines = consoleLines(run);
    QVERIFY2(lines.contains("Scale model: \"" + shownModel + '"'), run.err.constData());
    QVERIFY2(lines.contains("Scale SN: \"" + shownSerial + '"'), run.err.constData());
    QVERIFY2(run.out.startsWith(libraryLine), run.out.constData());
    QVERIFY(!run.err.contains('\x1b'));
    QVERIFY(!run.out.contains('\x1b'));
    // Nor does the board's copy take a control byte: other programs read it as a line.
    QVERIFY(!readFile(sim.root() + QStringLiteral("/etc/macno")).contains('\x1b'));
}

void TestE2EFixer::portRule_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("link"); // where the module's line is linked, from the work folder
    QTest::addColumn<QString>("libraryPort");
    // Became /dev/./module, which is no file.
    QTest::newRow("relative") << "./module"
                              << "module"
                              << "./module";
    QTest::newRow("relative, in a folder") << "line/module"
                                           << "line/module"
                                           << "line/module";
    QTest::newRow("bare name") << "ttyS1" << QString() << "/dev/ttyS1";
}

// --port with a "/" is the path as given, a relative one from the working directory; the
// board root is put in front of absolute paths only.
void TestE2EFixer::portRule()
{
    QFETCH(QString, port);
    QFETCH(QString, link);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QTemporaryDir work;
    if (!link.isEmpty()) {
        QVERIFY(QDir(work.path()).mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(sim.linkPath(), work.filePath(link)));
    }
    const Run run = runFixer(
        {QStringLiteral("--json"), QStringLiteral("--port"), port, QString::fromLatin1(kNewSerial)},
        sim.root(), work.path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(consoleLines(run).contains("New serial number: \"" + kNewSerial + '"'));
    QCOMPARE(receivedCommand(sim, kSetMacId).size(), 1);
    bool ok = false;
    const QVariantMap report = QtJson::parse(QString::fromUtf8(run.out), ok).toMap();
    QVERIFY2(ok, run.out.constData());
    QTEST(report.value(QStringLiteral("port")).toString(), "libraryPort");
}

// A buzzer node that takes no byte (here a pipe whose reader never reads) cannot hold up
// the run: the number is already written when it sounds.
void TestE2EFixer::buzzerThatTakesNothing()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const QByteArray buzzer = QFile::encodeName(sim.root() + QStringLiteral("/dev/buzzer"));
    QCOMPARE(::mkfifo(buzzer.constData(), 0600), 0);
    const int pipe = ::open(buzzer.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(pipe >= 0);
    const QByteArray block(4096, 'x');
    while (::write(pipe, block.constData(), size_t(block.size())) > 0) {
    }
    while (::write(pipe, "x", 1) > 0) {
    }
    const int fullError = errno;
    const Run run = runFixer({QString::fromLatin1(kNewSerial)}, sim.root());
    ::close(pipe);
    QCOMPARE(fullError, EAGAIN);
    QVERIFY2(run.finished, "the run waited for the buzzer");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = consoleLines(run);
    QCOMPARE(lines.mid(lines.size() - 3),
             (QList<QByteArray>{"intBeep: Fail buzzer write.", kWritten, ""}));
}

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

// The line held the way a second program of the device library holds it.
int holdLine(const SimHarness::SimRun &sim)
{
    const int fd = ::open(QFile::encodeName(sim.linkPath()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

void TestE2EFixer::verdictNamesTheCause_data()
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
        << QByteArray("Result: not provisioned, the module refused the serial number (error 7).")
        << false;
}

void TestE2EFixer::verdictNamesTheCause()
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

void TestE2EFixer::boardCopyWarning_data()
{
    QTest::addColumn<bool>("readOnlyMount"); // etc/ read-only; else a folder at etc/macno
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("a folder in place of the file") << false << QByteArray("Is a directory");
    QTest::newRow("etc read-only") << true << QByteArray("Read-only file system");
}

// The module takes the number; only the board's copy cannot follow. The operator is warned
// and the verdict and the exit code are the module's.
void TestE2EFixer::boardCopyWarning()
{
    QFETCH(bool, readOnlyMount);
    QFETCH(QByteArray, reason);
    if (readOnlyMount && !canCatchSyslog())
        QSKIP("the read-only bind mount needs a mount namespace, which needs root");
    SimHarness::SimRun sim;
    const QString stateFile = sim.root() + QStringLiteral("/module-state");
    const QString etc = sim.root() + QStringLiteral("/etc");
    QVERIFY(QDir().mkpath(readOnlyMount ? etc : etc + QStringLiteral("/macno")));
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

    const Run run = runFixer({QString::fromLatin1(kNewSerial)}, sim.root(), QString(),
                             readOnlyMount ? readOnlyEtc : QStringList());
    const QList<QByteArray> console = consoleLines(run);
    QCOMPARE(console.value(console.size() - 3),
             "Warning: could not update " + QFile::encodeName(etc) + "/macno: " + reason + ".");
    QCOMPARE(console.value(console.size() - 2), kWritten);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(moduleSerial(stateFile), kNewSerial);
    QCOMPARE(QFileInfo::exists(etc + QStringLiteral("/macno")), !readOnlyMount);
}

void TestE2EFixer::interruptedRun_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QByteArray>("signalAfter"); // the command whose frame the module got first
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::addColumn<bool>("writeSent");

    const QStringList heldWrite{"--delay", "0x5020:30000"};
    const QByteArray afterWrite(
        "Interrupted after the serial number was sent; the module may hold it.");
    QTest::newRow("SIGTERM while the write waits for its answer")
        << heldWrite << kSetMacId << int(SIGTERM) << afterWrite << true;
    QTest::newRow("SIGINT while the write waits for its answer")
        << heldWrite << kSetMacId << int(SIGINT) << afterWrite << true;
    QTest::newRow("SIGINT while a silent module is opened")
        << QStringList{"--silent"} << QByteArray() << int(SIGINT)
        << QByteArray("Interrupted: the serial number was not sent.") << false;
}

void TestE2EFixer::interruptedRun()
{
    QFETCH(QStringList, simulator);
    QFETCH(QByteArray, signalAfter);
    QFETCH(int, signalNumber);
    QFETCH(bool, writeSent);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simulator), qPrintable(sim.error()));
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
        const QList<QByteArray> entries = programEntries(log.readAll());
        QCOMPARE(entries.size(), 2);
        QVERIFY2(
            entries.at(1).endsWith("q6snfixer: Q6 serial number fixer (version 2). end work.."),
            entries.at(1).constData());
    }
}

QTEST_GUILESS_MAIN(TestE2EFixer)
#include "tst_e2e_fixer.moc"
