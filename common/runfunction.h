#ifndef RUNFUNCTION_H
#define RUNFUNCTION_H

#include "QtCompat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// A program started as the leader of a process group of its own, so that everything it
// starts in turn (a shell's background job, a daemon's helper) can be ended with it. A
// program that outlives its time-out is ended through its group; one that ends in time
// keeps whatever it left running on purpose.
class MGroupProcess : public MChildSetupProcess
{
public:
    explicit MGroupProcess(QObject *parent = nullptr);
    ~MGroupProcess() override;

    // Sends the signal to every process of the group while its leader runs; false when it
    // does not run or the signal could not be sent.
    bool signalGroup(int signalNumber);
    // SIGKILL to the group, then waits up to waitMs for the leader's end, so no zombie
    // stays behind.
    void killGroupAndWait(int waitMs);
};

// Starting external programs. Programs are started directly with an argument list, never
// through a shell, so no argument text is ever interpreted. A program waited for runs in a
// process group of its own (MGroupProcess), and a time-out ends the whole group.
class MRunFunction : public QObject
{
    Q_OBJECT
public:
    // Waits up to timeoutMs for the start and again for the end. Returns the exit code;
    // -1 when the program did not start or outlived the time-out (it is killed then),
    // -2 when it crashed.
    static int runSimpleExtProgramm(const QString &program, const QStringList &args,
                                    int timeoutMs = 15000, const QString &workDir = QString());
    // As runSimpleExtProgramm, with input written to the program's standard input (then
    // closed). Secrets go this way so that they never appear in a command line.
    static int runSimpleExtProgrammWithInput(const QString &program, const QStringList &args,
                                             const QByteArray &input, int timeoutMs = 15000,
                                             const QString &workDir = QString());
    // Runs the program, writes input to its standard input (then closed) and collects what
    // it prints: standard output in *output and standard error in *errorOutput, or both
    // merged in *output when errorOutput is null. Returns the exit code as
    // runSimpleExtProgramm does.
    static int runExtProgrammAndRead(const QString &program, const QStringList &args,
                                     QByteArray *output, QByteArray *errorOutput = nullptr,
                                     const QByteArray &input = QByteArray(), int timeoutMs = 15000);
    // Waits up to timeoutMs for the program's end while the caller's event loop keeps
    // serving events. Returns the exit code as runSimpleExtProgramm does.
    static int runExtProgrammServingEvents(const QString &program, const QStringList &args,
                                           int timeoutMs);
    // Process id of the detached program, -1 when it did not start.
    static qint64 runSimpleDeatachExtProgramm(const QString &program, const QStringList &args);
    static bool runSyncToDisk();
    // Standard output and error of the program, trimmed and split at blanks; empty when it
    // did not finish within timeoutMs.
    static QStringList getReturnTextFromExtProgramm(const QString &program, const QStringList &args,
                                                    int timeoutMs);

    // The directory of the maker's tools: $ETIMDIR, or the program's directory.
    static QString getToolsPath();
    static bool verExtProgramm(const QString &name);
    // Starts a tool of the tools directory. argsText holds one argument per line; an
    // empty text passes "run-from". A detached start with delaySec above 0 goes through
    // the script /tmp/run_prog.sh, which sleeps first.
    static bool runExtProgramm(const QString &program, const QString &argsText, bool detached,
                               int delaySec, int timeoutMs);
    static bool runQ6Sensor();
    static bool runQ6ScaleTester();
    static bool runQ6SettingsEditor();

    // text as one word of a POSIX shell line, whatever characters it holds.
    static QString shellQuote(const QString &text);
};

#endif // RUNFUNCTION_H
