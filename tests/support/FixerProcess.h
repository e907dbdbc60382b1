#ifndef FIXERPROCESS_H
#define FIXERPROCESS_H

// What every test that starts the real q6snfixer shares: its banner, its environment in a
// board tree, and the one way a run is waited for and read.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The banner the program prints on standard error at every start.
inline const QByteArray kFixerBanner = "Q6 serial number fixer (version 2).\n"
                                       "Version:      0.0.0.2\n"
                                       "Revision:     3702\n"
                                       "Compile date: 26.04.2021\n"
                                       "Compile time: 12:51\n"
                                       "\n"
                                       "Build for: ARM linux\n"
                                       "\n";

// The environment for a run against the board tree at boardRoot, with no leak report for
// the driver the program leaves alive at exit on purpose.
inline QProcessEnvironment fixerEnvironment(const QString &boardRoot)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("Q6_SYSROOT"), boardRoot);
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    return environment;
}

// What a run came to. exitCode is -1 when the program did not exit by itself (a crash, or
// killed for overrunning); syslog is filled only by runs under a private syslog.
struct Run
{
    int exitCode = -1;
    bool finished = false;
    QByteArray err;
    QByteArray syslog;
    QByteArray out;
};

// A run that outlasts this is hung: it is killed and the test fails.
inline constexpr int kRunLimitMs = 30000;

// Waits (bounded) for a started program; kills it by its own pid when it overruns.
inline Run finishRun(QProcess &process)
{
    Run run;
    run.finished = process.waitForFinished(kRunLimitMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(kRunLimitMs);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError();
    run.out = process.readAllStandardOutput();
    return run;
}

// Starts program with arguments in environment (from workingDirectory when one is given)
// and waits for it with finishRun.
inline Run runProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment,
                      const QString &workingDirectory = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    return finishRun(process);
}

#endif // FIXERPROCESS_H
