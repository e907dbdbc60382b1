#ifndef E2EFIXERSUPPORT_H
#define E2EFIXERSUPPORT_H

// What the e2e suite's source files share: running q6snfixer in a board tree (under a
// private syslog where this user may make one), reading its console and what reached the
// module.

#include "FixerProcess.h"
#include "ProgramLauncher.h"
#include "SimHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

inline bool canCatchSyslog()
{
    return ::geteuid() == 0;
}

// The command line of a run: inside the wrapper's words when there are any, and under
// with-syslog (writing logFile) when this user may make the mount namespace it needs.
inline QStringList fixerCommand(const QStringList &arguments, const QString &logFile,
                                const QStringList &wrapper = QStringList())
{
    QStringList command =
        wrapper + launchCommand(kFixerProgramVariable, QStringLiteral(Q6SNFIXER_PATH), arguments);
    if (canCatchSyslog())
        command = QStringList{QStringLiteral(WITH_SYSLOG_PATH), logFile} + command;
    return command;
}

// Runs q6snfixer in the board tree, from the working directory when one is given.
inline Run runFixer(const QStringList &arguments, const QString &boardRoot,
                    const QString &workingDirectory = QString(),
                    const QStringList &wrapper = QStringList())
{
    // Every board has an /etc: without one the run would warn that /etc/macno cannot be
    // rewritten.
    QDir(boardRoot).mkpath(QStringLiteral("etc"));
    QTemporaryDir logDir;
    const QString logFile = logDir.filePath(QStringLiteral("syslog.txt"));
    QStringList command = fixerCommand(arguments, logFile, wrapper);
    const QString program = command.takeFirst();
    Run run = runProgram(program, command, fixerEnvironment(boardRoot), workingDirectory);
    QFile log(logFile);
    if (log.open(QIODevice::ReadOnly))
        run.syslog = log.readAll();
    return run;
}

inline QList<QByteArray> programEntries(const QByteArray &syslog)
{
    QList<QByteArray> entries;
    for (const QByteArray &line : syslog.split('\n')) {
        if (line.contains(" q6snfixer: "))
            entries << line;
    }
    return entries;
}

// The program's entries from their priority on ("user.notice q6snfixer: TEXT"), without the
// daemon's time stamp and host name, so that a test can compare them whole.
inline QList<QByteArray> programMessages(const QByteArray &syslog)
{
    QList<QByteArray> messages;
    for (const QByteArray &entry : programEntries(syslog)) {
        const int program = int(entry.indexOf(" q6snfixer: "));
        messages << entry.mid(entry.lastIndexOf(' ', program - 1) + 1);
    }
    return messages;
}

// The line held the way a second program of the device library holds it: open, with the
// library's exclusive lock. -1 when it cannot be.
inline int holdLine(const SimHarness::SimRun &sim)
{
    const int fd = ::open(QFile::encodeName(sim.linkPath()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The console after the banner, line by line.
inline QList<QByteArray> consoleLines(const Run &run)
{
    return run.err.mid(kFixerBanner.size()).split('\n');
}

// The transcript's frames that the module received with this Hecr command.
inline QList<QByteArray> receivedCommand(const SimHarness::SimRun &sim, const QByteArray &command)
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

inline const QByteArray kSetMacId("\x50\x20", 2);

// The text of a console line "LABEL "TEXT"", its quotes and escapes undone; a null text
// when no line has that label.
inline QString consoleText(const QList<QByteArray> &lines, const QByteArray &label)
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
inline const QByteArray kOldSerial("OLDSN00000001");
inline const QByteArray kNewSerial("ABCDE12345678");

inline const QByteArray kWritten =
    "Result: serial number " + kNewSerial + " written and read back.";

inline const QByteArray kNoAnswer(
    "Result: not provisioned, no answer from the module on /dev/ttyS1. Nothing was sent.");

// The serial number the simulator keeps in its state file; one it never stored there is the
// number it was started with.
inline QByteArray moduleSerial(const QString &stateFile)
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

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The line's settings as the module's end sees them, through the simulator's link.
inline bool lineSettings(const SimHarness::SimRun &sim, termios &settings)
{
    const int fd = ::open(QFile::encodeName(sim.linkPath()).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool read = tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return read;
}

inline bool sameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b);
}

#endif // E2EFIXERSUPPORT_H
