// q6snfixer as an operator runs it: against the module simulator in a board tree of its
// own, with the system log caught by a private syslog daemon.
#include "FixerProcess.h"
#include "ProgramLauncher.h"
#include "SimHarness.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray err;
    QByteArray syslog;
};

bool canCatchSyslog()
{
    return ::geteuid() == 0;
}

// Runs q6snfixer in the board tree; under with-syslog when this user may make the mount
// namespace it needs.
Run runFixer(const QStringList &arguments, const QString &boardRoot)
{
    QTemporaryDir logDir;
    const QString logFile = logDir.filePath(QStringLiteral("syslog.txt"));
    QStringList command =
        launchCommand(kFixerProgramVariable, QStringLiteral(Q6SNFIXER_PATH), arguments);
    if (canCatchSyslog())
        command = QStringList{QStringLiteral(WITH_SYSLOG_PATH), logFile} + command;
    QProcess process;
    process.setProcessEnvironment(fixerEnvironment(boardRoot));
    const QString program = command.takeFirst();
    process.start(program, command);
    Run run;
    if (!process.waitForFinished(90000))
        return run;
    run.exitCode = process.exitCode();
    run.err = process.readAllStandardError();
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

class TestE2EFixer : public QObject
{
    Q_OBJECT

private slots:
    void provisionsModule();
    void lowerCaseSerialIsWrittenInUpperCase();
    void silentModule();
    void moduleRefusesSerialNumber();
    void invalidSerialNumberTouchesNothing();
    void versionSwitchWritesNoSystemLog_data();
    void versionSwitchWritesNoSystemLog();
    void buzzerSoundsThreeBeeps();
    void lineSettingsComeBack_data();
    void lineSettingsComeBack();
    void provisionsOverSlowLine_data();
    void provisionsOverSlowLine();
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

void TestE2EFixer::silentModule()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--silent"}), qPrintable(sim.error()));
    const Run run = runFixer({QStringLiteral("ABCDE12345678")}, sim.root());
    const QList<QByteArray> expected = {"Start...",
                                        "Serial number:  \"ABCDE12345678\"",
                                        "Start write serial number.",
                                        "Init scale driver false",
                                        "Scale model: \"\"",
                                        "Scale SN: \"\"",
                                        "Fix serial number: false",
                                        "Read serial from scale.",
                                        "Init scale driver false",
                                        "New serial number: \"\"",
                                        "intBeep: Fail buzzer open.",
                                        "Result: not provisioned, the module did not accept the "
                                        "serial number.",
                                        ""};
    QCOMPARE(consoleLines(run), expected);
    QCOMPARE(run.exitCode, 1);
    // A failed open closes the line: the number never goes out.
    QVERIFY(receivedCommand(sim, kSetMacId).isEmpty());
}

void TestE2EFixer::moduleRefusesSerialNumber()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--serial", "OLDSN00000001", "--error", "0x5020:22"}),
             qPrintable(sim.error()));
    const Run run = runFixer({QStringLiteral("ABCDE12345678")}, sim.root());
    QCOMPARE(run.exitCode, 1);
    const QList<QByteArray> lines = consoleLines(run);
    QVERIFY(lines.contains("Fix serial number: false"));
    QVERIFY(lines.contains("New serial number: \"OLDSN00000001\""));
    QCOMPARE(lines.at(lines.size() - 2),
             QByteArray("Result: not provisioned, the module did not accept the serial number."));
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

QTEST_GUILESS_MAIN(TestE2EFixer)
#include "tst_e2e_fixer.moc"
