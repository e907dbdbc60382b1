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
    // The journal a URL chose; location.kind must not be jkNone.
    explicit MRunJournal(const MJournalLocation &location);
    ~MRunJournal();

    // For recording: creates the journal when missing and upgrades an older one; a shared
    // server's tables must be there, at this program's version.
    bool open();
    // For the database's owner: creates or upgrades the tables, a shared server's too.
    bool initialise();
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

    enum ClaimOutcome
    {
        coClaimed, // the run holds the claim on its number; its row is inserted as by begin()
        coRefused, // another module or another run holds the number: nothing was written
        coFailed   // the journal could not be asked: errorText()
    };
    // The guard, in one write transaction with begin(): claims run.serialRequested for the
    // run unless the module on the line does not report it already (moduleHoldsSerial)
    // and either its last confirmed write went to a module whose identifier is not
    // run.deviceId, or a run that has not finished holds the claim. run.reassigned passes
    // the claim whatever holds it. On coRefused, holder says who has the number.
    ClaimOutcome claimAndBegin(const MJournalRun &run, bool moduleHoldsSerial, MJournalRun &holder);
    // Completes the run's row: state finished, end time, read-back, verdict, exit code;
    // and lets its claim go, in the same transaction.
    bool finish(const MJournalRun &run);
    // The runs, newest first; only those whose number before, asked for or read back is
    // serialNumber when one is given. A started row whose run is gone reads unfinished.
    // A journal that openForReading() did not find holds no runs.
    bool history(QList<MJournalRun> &runs, const QString &serialNumber = QString());

    // True while the run that wrote a started row is still going on: the same boot, and a
    // process of its id alive.
    static bool isGoingOn(const MJournalRun &run);
    // A started row whose run is gone, as far as this board can tell: a shared journal's
    // rows of other hosts are never taken for lost.
    bool isAbandoned(const MJournalRun &run) const;
    static QString currentBootId();

private:
    // How often a claim that changed under the guard is judged again.
    static constexpr int kClaimPasses = 3;

    // Marks the runs unfinished; marked: those that were still started.
    bool markUnfinished(const QList<MJournalRun> &runs, QList<MJournalRun> &marked);
    bool insertRun(const MJournalRun &run);
    bool commitWrite();
    // The claim on serialNumber as a run's fields (runId empty when there is none); state
    // rsFinished once its run has finished.
    bool readClaim(const QString &serialNumber, MJournalRun &claim);
    // The newest finished run that read serialNumber back; runId empty when there is none.
    bool lastConfirmedWrite(const QString &serialNumber, MJournalRun &confirmed);
    // Decides and takes the claim; holder set when refused.
    ClaimOutcome takeClaim(const MJournalRun &run, bool moduleHoldsSerial, MJournalRun &holder);
    // Replaces the claim that was read (none: inserts one) with the run's; false in written
    // when another run took it, or its run finished, in between.
    bool writeClaim(const MJournalRun &run, const MJournalRun &previous, bool &written);
    // The rows WHERE condition (with its ORDER BY) holds, values bound by name; false with
    // errorText() when the query fails.
    bool selectRuns(const QString &condition, const QVariantMap &values, QList<MJournalRun> &runs);
    void setError(const QString &text);

    std::unique_ptr<MJournalStore> fStore;
    QString fErrorText;
};

#endif // RUNJOURNAL_H
