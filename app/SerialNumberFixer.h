#ifndef SERIALNUMBERFIXER_H
#define SERIALNUMBERFIXER_H

#include "CommandLine.h"
#include "FixerJournal.h"
#include "FixerResult.h"
#include "FixerVerdict.h"

class MRunInterrupt;
class VEzDriver;

// The provisioning run: identify the module, write the serial number, read it back
// through a fresh connection, sound the buzzer; or, with --read, only identify it. One
// straight pass on the main thread; the application object must exist.
class MSerialNumberFixer
{
public:
    // run() returns one of MFixerExitCode (FixerVerdict.h).
    // interrupt: the watcher of SIGINT and SIGTERM the run stops for, none when null.
    explicit MSerialNumberFixer(const MFixerOptions &options,
                                const MRunInterrupt *interrupt = nullptr);

    int run();
    // What the run found out; complete once run() has returned.
    const MFixerResult &result() const { return fResult; }

private:
    void logStart() const;
    void logVerdict() const;
    void logEnd() const;
    void setApplicationIdentity() const;
    int refuseSerialNumber();
    int provision();
    int identifyOnly();
    VEzDriver *connectDriver(bool *ready = nullptr);
    void noteBoardCopy();
    void identify(VEzDriver *driver);
    void writeSerialNumber(const QString &serialNumber, MWriteOutcome &write);
    void printVerdict(const QString &text);
    void printBoardCopyWarning() const;
    static void signalOutcome(bool provisioned);
    int reportVerdict(const MFixerVerdict &verdict);
    int refuseByJournal();
    bool interrupted() const;
    int reportInterrupted(bool serialNumberSent);
    void completeJournal(const QString &verdict, int exitCode);

    // The tone of the closing three beeps.
    static constexpr int kBuzzerFrequency = 2000;

    MFixerOptions fOptions;
    const MRunInterrupt *fInterrupt;
    MFixerResult fResult;
    // Why the board's copy could not be rewritten; empty while it could or need not be.
    QString fBoardCopyFailure;
    MFixerJournal fJournal;
};

#endif // SERIALNUMBERFIXER_H
