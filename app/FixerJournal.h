#ifndef FIXERJOURNAL_H
#define FIXERJOURNAL_H

#include "CommandLine.h"
#include "FixerResult.h"
#include "JournalRun.h"

#include <memory>

class MRunJournal;

// The provisioning run's row in the board's journal, and the warnings the journal gives:
// an earlier run that did not finish, and the number already confirmed on another module.
// A journal that cannot be used costs one warning; the run goes on as without it.
class MFixerJournal
{
public:
    // location: the journal's file; the board's own one when empty.
    explicit MFixerJournal(const QString &location = QString());
    ~MFixerJournal();

    // Right before the write: reports what the journal knows and commits the run's row as
    // started. deviceId: the module's identifier, empty when it reported none.
    void beforeWrite(const MFixerOptions &options, const MFixerResult &result,
                     const QString &deviceId);
    // At the end of a run that began its row, before its verdict is printed: completes the
    // row with the outcome (read-back, verdict, exit code).
    void afterRun(const MFixerResult &result);
    // "recorded", "unavailable", or empty before beforeWrite().
    QString status() const;

private:
    void reportAbandonedRuns();
    void reportConfirmedElsewhere(const QString &serialNumber, const QString &deviceId);
    void giveUp();
    static void warn(const QString &text);

    QString fLocation;
    std::unique_ptr<MRunJournal> fJournal;
    MJournalRun fRun;
    bool fBegun = false;
    bool fUnavailable = false;
};

#endif // FIXERJOURNAL_H
