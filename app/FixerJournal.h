#ifndef FIXERJOURNAL_H
#define FIXERJOURNAL_H

#include "CommandLine.h"
#include "FixerResult.h"
#include "JournalRun.h"

#include <memory>

class MRunJournal;

// The provisioning run's row in the journal, and the warnings the journal gives: an
// earlier run that did not finish, and the number already confirmed on another module.
// The board's own journal is a record: when it cannot be used that costs one warning, and
// the run goes on as without it. A journal the operator chose (--journal or
// Q6SNFIXER_JOURNAL) is also a guard: it refuses a number that another module holds or
// another run is writing, and a run it cannot be asked is refused before the write.
class MFixerJournal
{
public:
    // The journal options chose; the board's own one when they chose none.
    explicit MFixerJournal(const MFixerOptions &options);
    ~MFixerJournal();

    // Right before the write: reports what the journal knows and commits the run's row as
    // started. deviceId: the module's identifier, empty when it reported none. False when
    // the chosen journal refuses the write: refusal() is the verdict.
    bool beforeWrite(const MFixerOptions &options, const MFixerResult &result,
                     const QString &deviceId);
    QString refusal() const { return fRefusal; }
    // At the end of a run that began its row, before its verdict is printed: completes the
    // row with the outcome (read-back, verdict, exit code).
    void afterRun(const MFixerResult &result);
    // "recorded", "unavailable", "refused", or empty before beforeWrite() and without a
    // journal.
    QString status() const;

    // --journal-init: creates or upgrades the tables of the chosen journal and prints the
    // rights a board's role needs on a server. The program's exit code.
    static int initialise(const MJournalLocation &location);

private:
    std::unique_ptr<MRunJournal> makeJournal() const;
    bool guardedBegin(const MFixerResult &result);
    bool refuse(const QString &verdict);
    bool refuseUnusable();
    void reportAbandonedRuns();
    void reportConfirmedElsewhere(const QString &serialNumber, const QString &deviceId);
    void giveUp();
    static void warn(const QString &text);

    QString fLocation; // as shown: the board's file, or the chosen URL without its password
    MJournalLocation fChosen;
    bool fGuards = false; // the operator chose the journal: it guards the write
    std::unique_ptr<MRunJournal> fJournal;
    MJournalRun fRun;
    QString fRefusal;
    bool fBegun = false;
    bool fUnavailable = false;
};

#endif // FIXERJOURNAL_H
