#ifndef RUNJOURNAL_H
#define RUNJOURNAL_H

#include "JournalRun.h"
#include "JournalStore.h"

#include <QList>
#include <QVariantMap>

#include <memory>

// The journal of provisioning runs: a row is committed before the serial number goes out
// and completed when the run ends, so a run cut short by a power cut or a kill leaves a
// trace that the module may hold the number. Every value reaches the database as a bound
// parameter.
class MRunJournal
{
public:
    explicit MRunJournal(const QString &location = MJournalStore::defaultLocation());
    ~MRunJournal();

    // For recording: creates the journal when missing and upgrades an older one.
    bool open();
    // For the history: an existing journal, left as it is; a missing one reads as empty.
    bool openForReading();
    QString location() const;
    QString errorText() const;

    // Rows left started by runs that are no longer going on, oldest first. They are marked
    // unfinished, so that only the next run reports them.
    QList<MJournalRun> takeAbandonedRuns();
    // The newest confirmed write of serialNumber to each module whose identifier is not
    // deviceId, newest first; none when the journal holds it confirmed on deviceId already
    // (the module has it, and a duplicate was reported when the second module got it).
    QList<MJournalRun> confirmedOnOtherModules(const QString &serialNumber,
                                               const QString &deviceId);
    // Inserts the run as started, with this process as its writer, and commits.
    bool begin(const MJournalRun &run);
    // Completes the run's row: state finished, end time, read-back, verdict, exit code.
    bool finish(const MJournalRun &run);
    // The runs, newest first; only those whose number before, asked for or read back is
    // serialNumber when one is given. A started row whose run is gone reads unfinished.
    // A journal that openForReading() did not find holds no runs.
    bool history(QList<MJournalRun> &runs, const QString &serialNumber = QString());

    // True while the run that wrote a started row is still going on: the same boot, and a
    // process of its id alive.
    static bool isGoingOn(const MJournalRun &run);
    static QString currentBootId();

private:
    bool markUnfinished(const QList<MJournalRun> &runs);
    // The rows WHERE condition (with its ORDER BY) holds, values bound by name; false with
    // errorText() when the query fails.
    bool selectRuns(const QString &condition, const QVariantMap &values, QList<MJournalRun> &runs);
    void setError(const QString &text);

    std::unique_ptr<MJournalStore> fStore;
    QString fErrorText;
};

#endif // RUNJOURNAL_H
