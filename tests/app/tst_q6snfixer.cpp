// Runs the real program as an operator would and checks what it prints and returns.
#include "FixerProcess.h"
#include "SimHarness.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the program in the board tree at boardRoot with these variables added to its
// environment.
Run runFixerOnBoard(const QStringList &arguments, const QString &boardRoot,
                    const QStringList &variables = QStringList())
{
    // Each extra "NAME=value" is split at the first '='. section(1) keeps everything after it, so
    // "QT_LOGGING_RULES=*.debug=false" gives the value "*.debug=false".
    QProcessEnvironment environment = fixerEnvironment(boardRoot);
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    // Q6SNFIXER_PATH is supplied at build time. runProgram returns the exit code and both captured
    // streams.
    return runProgram(QStringLiteral(Q6SNFIXER_PATH), arguments, environment);
}

Run runFixer(const QStringList &arguments)
{
    // An empty board tree: nothing of this machine's serial ports is ever opened.
    QTemporaryDir board;
    // board is destroyed only after runProgram has returned, so the directory outlives the run.
    return runFixerOnBoard(arguments, board.path());
}

// A provisioning run against a fresh simulated module started with these faults.
Run runAgainstModule(const QStringList &faults, const QStringList &variables,
                     const QByteArray &loggingConfiguration)
{
    SimHarness::SimRun sim;
    // If the simulator does not start, the Run carries only its error text in err, so the caller's
    // comparisons fail showing that reason.
    if (!sim.start(faults)) {
        Run failed;
        failed.err = sim.error().toLocal8Bit();
        return failed;
    }
    QDir(sim.root()).mkpath(QStringLiteral("etc"));
    QStringList environment = variables;
    // With no configuration there is no ini file and no QT_LOGGING_CONF, so the plain run differs
    // from a configured one only by the settings under test.
    if (!loggingConfiguration.isEmpty()) {
        const QString file = sim.root() + QStringLiteral("/qtlogging.ini");
        QFile ini(file);
        if (ini.open(QIODevice::WriteOnly))
            ini.write(loggingConfiguration);
        environment << QStringLiteral("QT_LOGGING_CONF=") + file;
    }
    // Every simulated run requests the same serial, ABCDE12345678.
    return runFixerOnBoard({QStringLiteral("ABCDE12345678")}, sim.root(), environment);
}

} // namespace

class tst_Q6SnFixer : public QObject
{
    Q_OBJECT

private slots:
    void versionSwitchAnywhere_data();
    void versionSwitchAnywhere();
    void versionSwitchAsProgramName();
    void refusedSerialNumber_data();
    void refusedSerialNumber();
    void help_data();
    void help();
    void badBaudRate();
    void usageErrorAsJson_data();
    void usageErrorAsJson();
    void consoleIgnoresLoggingSettings_data();
    void consoleIgnoresLoggingSettings();
};

void tst_Q6SnFixer::versionSwitchAnywhere_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--version alone") << QStringList{"--version"};
    // The version switch wins wherever it stands, even with a serial present or after an invalid
    // option, and only the banner reaches standard error.
    QTest::newRow("-v last") << QStringList{"ABCDE12345678", "-v"};
    QTest::newRow("-version between") << QStringList{"--port", "x", "-version", "ABCDE12345678"};
    QTest::newRow("--v after bad option") << QStringList{"--baud", "nope", "--v"};
}

void tst_Q6SnFixer::versionSwitchAnywhere()
{
    QFETCH(QStringList, arguments);
    const Run run = runFixer(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, kFixerBanner);
    QVERIFY(run.out.isEmpty());
}

void tst_Q6SnFixer::versionSwitchAsProgramName()
{
    // argv[0] is checked too: started under the name "--version" it only prints the banner.
    QProcess process;
    // bash's exec -a sets argv[0] to "--version". "$0" is the program path, passed as the argument
    // after the script.
    process.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral("-c"), QStringLiteral("exec -a --version \"$0\" ABCDE12345678"),
                   QStringLiteral(Q6SNFIXER_PATH)});
    // A 20 s limit makes a hung program fail the test instead of blocking it.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), kFixerBanner);
}

void tst_Q6SnFixer::refusedSerialNumber_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow("letter among digits")
        << QStringList{"ABCDE1234567X"} << QByteArray("Invalid serial number \"ABCDE1234567X\"");
    QTest::newRow("missing") << QStringList{} << QByteArray("No serial number given");
    QTest::newRow("missing, options only")
        << QStringList{"--port", "/dev/ttyS4"} << QByteArray("No serial number given");
}

void tst_Q6SnFixer::refusedSerialNumber()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, problem);
    const Run run = runFixer(arguments);
    QCOMPARE(run.exitCode, 2);
    // A bad serial is refused after the banner and "Start..." are printed, with exit 2 and no
    // "Serial number: " line.
    QVERIFY2(run.err.startsWith(kFixerBanner + "Start...\n"), run.err.constData());
    QVERIFY2(run.err.contains(problem), run.err.constData());
    // Every refusal repeats the rule a valid serial must follow.
    QVERIFY2(run.err.contains("13 ASCII characters whose characters 6 to 13 are decimal digits"),
             run.err.constData());
    QVERIFY(!run.err.contains("Serial number: "));
}

void tst_Q6SnFixer::help_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << QStringLiteral("--help");
    QTest::newRow("-h") << QStringLiteral("-h");
}

void tst_Q6SnFixer::help()
{
    QFETCH(QString, option);
    const Run run = runFixer({option});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, kFixerBanner);
    // Help goes to standard output, the banner still goes to standard error, and the exit code is
    // 0.
    QVERIFY(run.out.startsWith("Usage: q6snfixer [--port DEVICE] [--baud RATE] [--json] SERIAL\n"));
}

void tst_Q6SnFixer::badBaudRate()
{
    const Run run = runFixer(
        {QStringLiteral("--baud"), QStringLiteral("fast"), QStringLiteral("ABCDE12345678")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("option --baud takes a decimal number, not \"fast\""));
    // A bad --baud is caught before "Start..." is printed, unlike a bad serial.
    QVERIFY(!run.err.contains("Start..."));
}

void tst_Q6SnFixer::usageErrorAsJson_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("object");
    // Wherever --json stands, the report holds only error and exitCode on one line.
    QTest::newRow("bad speed, --json first")
        << QStringList{"--json", "--baud", "fast", "ABCDE12345678"}
        << QByteArray("{ \"error\" : \"option --baud takes a decimal number, not \\\"fast\\\"\", "
                      "\"exitCode\" : 2 }\n");
    QTest::newRow("bad speed, --json last")
        << QStringList{"--baud", "fast", "ABCDE12345678", "--json"}
        << QByteArray("{ \"error\" : \"option --baud takes a decimal number, not \\\"fast\\\"\", "
                      "\"exitCode\" : 2 }\n");
    QTest::newRow("--read with a serial")
        << QStringList{"--read", "--json", "ABCDE12345678"}
        << QByteArray("{ \"error\" : \"option --read writes nothing and takes no SERIAL, not "
                      "\\\"ABCDE12345678\\\"\", \"exitCode\" : 2 }\n");
}

void tst_Q6SnFixer::usageErrorAsJson()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, object);
    const Run run = runFixer(arguments);
    QCOMPARE(run.exitCode, 2);
    // Compared byte for byte, so the key order and the writer's spacing are fixed too.
    QCOMPARE(run.out, object);
    // Standard error is what the same mistake prints without --json.
    arguments.removeAll(QStringLiteral("--json"));
    // Without --json the same mistake must print nothing to standard output and the same standard
    // error.
    const Run plain = runFixer(arguments);
    QCOMPARE(plain.exitCode, 2);
    QVERIFY(plain.out.isEmpty());
    QCOMPARE(run.err, plain.err);
}

void tst_Q6SnFixer::consoleIgnoresLoggingSettings_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QByteArray>("loggingConfiguration");

    // Three ways to quiet Qt through the environment: rules, a message pattern, or both. A
    // qtlogging.ini turning every category off is a fourth.
    const QStringList rules{"QT_LOGGING_RULES=*.debug=false"};
    const QStringList pattern{"QT_MESSAGE_PATTERN=%{time} %{message}"};
    const QByteArray quiet("[Rules]\n*=false\n");
    const struct
    {
        const char *name;
        QStringList faults;
        QByteArray verdict;
    } cases[] = {
        {"written", {}, "Result: serial number ABCDE12345678 written and read back.\n"},
        {"refused",
         {"--error", "0x5020:22"},
         "Result: not provisioned, the module refused the serial number (error 22: Fail to "
         "write data).\n"},
    };
    // Each case yields four rows, one per way of quieting Qt, all expecting the same verdict.
    for (const auto &c : cases) {
        const QByteArray name(c.name);
        QTest::newRow(name + ", rules") << c.faults << c.verdict << rules << QByteArray();
        QTest::newRow(name + ", pattern") << c.faults << c.verdict << pattern << QByteArray();
        QTest::newRow(name + ", rules and pattern")
            << c.faults << c.verdict << rules + pattern << QByteArray();
        QTest::newRow(name + ", configuration file")
            << c.faults << c.verdict << QStringList() << quiet;
    }
}

// Board images quiet Qt with such settings; the run's console stays what it is without
// them, the platform layer's buzzer line included.
void tst_Q6SnFixer::consoleIgnoresLoggingSettings()
{
    QFETCH(QStringList, faults);
    QFETCH(QByteArray, verdict);
    QFETCH(QStringList, variables);
    QFETCH(QByteArray, loggingConfiguration);

    // The reference run has no logging settings. Its standard error must end with the buzzer line
    // followed by the verdict.
    const Run plain = runAgainstModule(faults, {}, QByteArray());
    QVERIFY2(plain.err.endsWith("intBeep: Fail buzzer open.\n" + verdict), plain.err.constData());
    const Run set = runAgainstModule(faults, variables, loggingConfiguration);
    // Standard error, exit code and standard output must match byte for byte, so the settings
    // change nothing the console shows.
    QCOMPARE(set.err, plain.err);
    QCOMPARE(set.exitCode, plain.exitCode);
    QCOMPARE(set.out, plain.out);
}

QTEST_GUILESS_MAIN(tst_Q6SnFixer)
#include "tst_q6snfixer.moc"
