#include "runfunction.h"

#include "SysRoot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>

#include <unistd.h>

namespace {

const int kDefaultTimeoutMs = 15000;
// A tool started in the foreground without a time-out of its own gets 20 minutes.
const int kForegroundToolTimeoutMs = 1200000;
const int kReapTimeoutMs = 5000;
const char kDelayedStartScript[] = "/tmp/run_prog.sh";

// Runs in the child between fork and exec.
void becomeGroupLeader()
{
    ::setpgid(0, 0);
}

// Kills a process that is still running, with everything it started, and waits for it,
// so no zombie stays behind.
void killAndReap(MGroupProcess &process)
{
    process.killGroupAndWait(kReapTimeoutMs);
}

int failedRunCode(MGroupProcess &process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return -2;
    killAndReap(process);
    return -1;
}

// The same text on Qt 5 and Qt 6: "program" ("arg1", "arg2").
QString quotedForDebug(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString quotedForDebug(const QStringList &texts)
{
    QStringList quoted;
    for (const QString &text : texts)
        quoted << quotedForDebug(text);
    return quoted.join(QLatin1String(", "));
}

QStringList argumentsFromText(const QString &argsText)
{
    if (argsText.isEmpty())
        return {QStringLiteral("run-from")};
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    return argsText.split(lineEnds, Qt::SkipEmptyParts);
}

bool makeExecutable(const QString &path)
{
    if (QFileInfo(path).isExecutable())
        return true;
    return MRunFunction::runSimpleExtProgramm(QStringLiteral("chmod"),
                                              {QStringLiteral("+x"), path}) == 0;
}

// The script sleeps, then starts the tool in the background. Every path and argument is
// quoted, so what a caller passes stays one word for the shell.
bool writeDelayedStartScript(const QString &scriptPath, int delaySec, const QString &toolsPath,
                             const QString &programPath, const QStringList &args)
{
    QStringList quotedArgs;
    for (const QString &arg : args)
        quotedArgs << MRunFunction::shellQuote(arg);

    // Removed first and created exclusively: /tmp is shared, and a link planted there
    // must not redirect what is written.
    QFile::remove(scriptPath);
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray text;
    text += "#!/bin/sh\n";
    text += QString::fromLatin1("sleep %1\n").arg(delaySec).toLocal8Bit();
    text += QString::fromLatin1("cd %1\n").arg(MRunFunction::shellQuote(toolsPath)).toLocal8Bit();
    text += QString::fromLatin1("%1 %2 &\n")
                .arg(MRunFunction::shellQuote(programPath), quotedArgs.join(QLatin1Char(' ')))
                .toLocal8Bit();
    text += "#rm $0\n";
    const bool written = script.write(text) == text.size();
    script.close();
    return written && makeExecutable(scriptPath);
}

// Starts program, feeds it input and waits up to timeoutMs for the start and for the end.
int runToEnd(MGroupProcess &process, const QString &program, const QStringList &args,
             const QByteArray &input, int timeoutMs)
{
    process.start(program, args, QIODevice::ReadWrite);
    if (!process.waitForStarted(timeoutMs))
        return failedRunCode(process);
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(timeoutMs))
        return failedRunCode(process);
    if (process.exitStatus() == QProcess::CrashExit)
        return -2;
    return process.exitCode();
}

} // namespace

MGroupProcess::MGroupProcess(QObject *parent) : MChildSetupProcess(becomeGroupLeader, parent) {}

MGroupProcess::~MGroupProcess()
{
    // QProcess would kill the leader alone.
    killGroupAndWait(kReapTimeoutMs);
}

bool MGroupProcess::signalGroup(int signalNumber)
{
    // Only while the leader runs: once it has been reaped its id may be given to another
    // process, and a group of that id need not be ours any more.
    const qint64 leader = processId();
    if (state() == QProcess::NotRunning || leader <= 0)
        return false;
    return ::kill(-static_cast<pid_t>(leader), signalNumber) == 0;
}

void MGroupProcess::killGroupAndWait(int waitMs)
{
    if (state() == QProcess::NotRunning)
        return;
    // A leader that has just ended leaves an empty group: the kill then falls to the leader
    // alone, which QProcess still knows.
    if (!signalGroup(SIGKILL))
        kill();
    waitForFinished(waitMs);
}

int MRunFunction::runSimpleExtProgramm(const QString &program, const QStringList &args,
                                       int timeoutMs, const QString &workDir)
{
    return runSimpleExtProgrammWithInput(program, args, QByteArray(), timeoutMs, workDir);
}

int MRunFunction::runSimpleExtProgrammWithInput(const QString &program, const QStringList &args,
                                                const QByteArray &input, int timeoutMs,
                                                const QString &workDir)
{
    MGroupProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    return runToEnd(process, program, args, input, timeoutMs);
}

int MRunFunction::runExtProgrammAndRead(const QString &program, const QStringList &args,
                                        QByteArray *output, QByteArray *errorOutput,
                                        const QByteArray &input, int timeoutMs)
{
    MGroupProcess process;
    if (!errorOutput)
        process.setProcessChannelMode(QProcess::MergedChannels);
    const int code = runToEnd(process, program, args, input, timeoutMs);
    *output = process.readAllStandardOutput();
    if (errorOutput)
        *errorOutput = process.readAllStandardError();
    return code;
}

int MRunFunction::runExtProgrammServingEvents(const QString &program, const QStringList &args,
                                              int timeoutMs)
{
    MGroupProcess process;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop,
                     [&loop](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             loop.quit();
                     });
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    process.start(program, args);
    deadline.start(timeoutMs);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning || process.error() == QProcess::FailedToStart)
        return failedRunCode(process);
    if (process.exitStatus() == QProcess::CrashExit)
        return -2;
    return process.exitCode();
}

qint64 MRunFunction::runSimpleDeatachExtProgramm(const QString &program, const QStringList &args)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(program, args, QString(), &pid) || pid == 0)
        return -1;
    return pid;
}

bool MRunFunction::runSyncToDisk()
{
    return runSimpleExtProgramm(QStringLiteral("sync"), {}, kDefaultTimeoutMs) == 0;
}

QStringList MRunFunction::getReturnTextFromExtProgramm(const QString &program,
                                                       const QStringList &args, int timeoutMs)
{
    MGroupProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs) || !process.waitForFinished(timeoutMs)) {
        qDebug().noquote() << "getReturnTextFromExtProgramm"
                           << "Error run" << quotedForDebug(program)
                           << QString::fromLatin1("(%1)").arg(quotedForDebug(args));
        killAndReap(process);
        return {};
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return output.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString MRunFunction::getToolsPath()
{
    const QString fromEnvironment = qEnvironmentVariable("ETIMDIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::applicationDirPath();
}

bool MRunFunction::verExtProgramm(const QString &name)
{
    return QFileInfo::exists(QDir(getToolsPath()).absoluteFilePath(name));
}

bool MRunFunction::runExtProgramm(const QString &program, const QString &argsText, bool detached,
                                  int delaySec, int timeoutMs)
{
    const QString toolsPath = getToolsPath();
    const QString programPath = QDir(toolsPath).absoluteFilePath(program);
    if (!QFileInfo::exists(programPath))
        return false;
    makeExecutable(programPath);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ETIMDIR"), toolsPath);
    const QStringList args = argumentsFromText(argsText);

    if (!detached) {
        MGroupProcess foreground;
        foreground.setProcessEnvironment(environment);
        foreground.setWorkingDirectory(toolsPath);
        foreground.start(programPath, args, QIODevice::ReadWrite);
        if (!foreground.waitForFinished(timeoutMs > 0 ? timeoutMs : kForegroundToolTimeoutMs)) {
            killAndReap(foreground);
            return false;
        }
        return true;
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(toolsPath);
    if (delaySec > 0) {
        const QString scriptPath = MSysRoot::path(QLatin1String(kDelayedStartScript));
        if (!writeDelayedStartScript(scriptPath, delaySec, toolsPath, programPath, args))
            return false;
        process.setProgram(scriptPath);
        process.setArguments({});
        process.setWorkingDirectory(QFileInfo(scriptPath).absolutePath() + QLatin1Char('/'));
    } else {
        process.setProgram(programPath);
        process.setArguments(args);
    }
    qint64 pid = 0;
    const bool started = process.startDetached(&pid);
    if (pid == 0)
        return false;
    return started;
}

bool MRunFunction::runQ6Sensor()
{
    return runExtProgramm(QStringLiteral("launchq6sensor"), QString(), true, 1, -1);
}

bool MRunFunction::runQ6ScaleTester()
{
    return runExtProgramm(QStringLiteral("launchq6tester"), QString(), true, 1, -1);
}

bool MRunFunction::runQ6SettingsEditor()
{
    return runExtProgramm(QStringLiteral("launchq6settings"), QString(), true, 1, -1);
}

QString MRunFunction::shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
