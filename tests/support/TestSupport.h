#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

// For the tests of common/ and what is built on it (it quotes with Q6::common's
// MRunFunction): a board tree behind Q6_SYSROOT, fake programs first on PATH, programs
// started in the background waited for, and re-running the test program elsewhere (a copy
// in a private install tree, or inside a private mount namespace).

#include "runfunction.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

// The pid of a process that has ended and been reaped: one no live process holds, for rows
// about a run whose process is gone.
inline qint64 deadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

inline bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QFileInfo(path).dir().mkpath(QStringLiteral("."));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                            QFile::ExeOther);
    return true;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets an environment variable for the lifetime of the object and restores it after.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : fName(name), fHadValue(qEnvironmentVariableIsSet(name)), fOldValue(qgetenv(name))
    {
        qputenv(fName, value);
    }
    ~ScopedEnv()
    {
        if (fHadValue)
            qputenv(fName, fOldValue);
        else
            qunsetenv(fName);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *fName;
    bool fHadValue;
    QByteArray fOldValue;
};

// A board tree: board paths of the code under test land below it.
class SysRoot
{
public:
    SysRoot() : fEnv("Q6_SYSROOT", QFile::encodeName(fDir.path())) {}
    bool isValid() const { return fDir.isValid(); }
    QString path(const QString &boardPath) const { return fDir.path() + boardPath; }
    bool write(const QString &boardPath, const QByteArray &content, bool executable = false) const
    {
        return writeFile(path(boardPath), content, executable);
    }
    QByteArray read(const QString &boardPath) const { return readFile(path(boardPath)); }
    bool exists(const QString &boardPath) const { return QFileInfo::exists(path(boardPath)); }

private:
    QTemporaryDir fDir;
    ScopedEnv fEnv;
};

// Shell scripts put first on PATH in place of programs that would change the machine.
// A recording fake writes its arguments (one per line) to <name>.args and, when asked,
// its standard input to <name>.stdin in the log folder, then exits with the given code.
// Standard input is read only when asked: the code under test leaves it open.
class FakePrograms
{
public:
    FakePrograms() : fPath("PATH", QFile::encodeName(fBin.path()) + ':' + qgetenv("PATH"))
    {
        QDir(fBin.path()).mkpath(QStringLiteral("log"));
    }
    bool isValid() const { return fBin.isValid(); }
    QString binPath() const { return fBin.path(); }
    QString logPath(const QString &name, const char *ext) const
    {
        return fBin.path() + QStringLiteral("/log/") + name + QLatin1Char('.') + QLatin1String(ext);
    }

    // body runs under /bin/sh.
    bool addScript(const QString &name, const QByteArray &body) const
    {
        return writeScript(fBin.path() + QLatin1Char('/') + name, body);
    }
    bool addRecorder(const QString &name, int exitCode = 0, bool recordInput = false) const
    {
        return addScript(name, recorderBody(name, exitCode, recordInput));
    }
    QByteArray recorderBody(const QString &name, int exitCode, bool recordInput = false) const
    {
        QString body = QStringLiteral("printf '%s\\n' \"$@\" > %1\n")
                           .arg(MRunFunction::shellQuote(logPath(name, "args")));
        if (recordInput)
            body +=
                QStringLiteral("cat > %1\n").arg(MRunFunction::shellQuote(logPath(name, "stdin")));
        body += QStringLiteral("exit %1\n").arg(exitCode);
        return body.toLocal8Bit();
    }
    bool wasRun(const QString &name) const { return QFileInfo::exists(logPath(name, "args")); }
    QByteArray args(const QString &name) const { return readFile(logPath(name, "args")); }
    QByteArray input(const QString &name) const { return readFile(logPath(name, "stdin")); }

    static bool writeScript(const QString &path, const QByteArray &body)
    {
        return writeFile(path, "#!/bin/sh\n" + body, true);
    }

private:
    QTemporaryDir fBin;
    ScopedEnv fPath;
};

// A pipe whose writing end every program started while the watch lives inherits, detached
// or not (it is not closed on exec). Once the test closes its own end, the reading end ends
// only when all those programs, and whatever they started, have exited: then whatever a fake
// among them was to record is there, and one that never ran never will.
class StartedProgramsWatch
{
public:
    StartedProgramsWatch() : fValid(::pipe(fEnds) == 0) {}
    ~StartedProgramsWatch()
    {
        for (int end : fEnds) {
            if (end >= 0)
                ::close(end);
        }
    }
    StartedProgramsWatch(const StartedProgramsWatch &) = delete;
    StartedProgramsWatch &operator=(const StartedProgramsWatch &) = delete;

    bool isValid() const { return fValid; }
    // True once every program started since the watch began has ended; false when some are
    // still running after timeoutMs.
    bool waitForAllEnded(int timeoutMs)
    {
        if (!fValid)
            return false;
        if (fEnds[1] >= 0)
            ::close(fEnds[1]);
        fEnds[1] = -1;
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            pollfd watch = {fEnds[0], POLLIN, 0};
            const int ready = ::poll(&watch, 1, int(deadline.remainingTime()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char byte = 0;
            const ssize_t got = ::read(fEnds[0], &byte, 1);
            if (got == 0)
                return true;
            if (got < 0 && errno != EINTR)
                return false;
        }
    }

private:
    int fEnds[2] = {-1, -1};
    bool fValid = false;
};

// Runs program with args, its output going to ours; the exit code, or -1.
inline int runForwarded(const QString &program, const QStringList &args,
                        const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setProcessEnvironment(environment);
    child.start(program, args);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

// Runs the test program again inside a private namespace of one kind: "mnt" (with
// unshare -m --propagation private) or "net" (with unshare -n). The parent hands its own
// namespace down in an environment variable, so the child can tell that it is inside a
// new one.
class PrivateNamespace
{
public:
    PrivateNamespace(const char *kind, const QStringList &unshareArgs)
        : fKind(kind), fUnshareArgs(unshareArgs),
          fVariable(QByteArray("Q6_TST_PARENT_NS_") + QByteArray(kind).toUpper())
    {}

    // In the child: whether this process runs in a namespace other than its parent's.
    bool isEntered() const
    {
        const QByteArray parent = qgetenv(fVariable.constData());
        return !parent.isEmpty() && parent != currentId();
    }

    // In the parent: runs the program again under unshare and gives its exit code. False
    // when this is the child already or unshare is not possible here (then the caller runs
    // the tests itself, and they skip).
    bool rerunInside(const QCoreApplication &app, int *exitCode) const
    {
        if (qEnvironmentVariableIsSet(fVariable.constData()))
            return false;
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty() ||
            QProcess::execute(unshare, fUnshareArgs + QStringList{QStringLiteral("true")}) != 0)
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(fVariable), QString::fromLatin1(currentId()));
        *exitCode = runForwarded(
            unshare, fUnshareArgs + QStringList{app.applicationFilePath()} + app.arguments().mid(1),
            environment);
        return true;
    }

private:
    QByteArray currentId() const
    {
        char target[256] = {};
        const QByteArray link = QByteArray("/proc/self/ns/") + fKind;
        const ssize_t length = readlink(link.constData(), target, sizeof(target) - 1);
        return length > 0 ? QByteArray(target, int(length)) : QByteArray();
    }

    QByteArray fKind;
    QStringList fUnshareArgs;
    QByteArray fVariable;
};

} // namespace TestSupport

#endif // TESTSUPPORT_H
