/*
 * Records each provisioning run as a row of the journal's runs table and guards serial numbers
 * through the claims table, on whichever store MJournalStore::forLocation picks. A run is begun by
 * claimAndBegin or begin, which insert a started row, and ended by finish, which fills in the
 * outcome and lets go of the run's claim; writes that must agree are made inside one write
 * transaction from the store. Whether a started run is still alive is judged from the process id
 * and kernel boot id saved with it: takeAbandonedRuns marks dead ones unfinished, history shows
 * them as unfinished, and takeClaim lets their claims be taken over. Every read goes through
 * selectRuns and runFrom with the shared column list, and a failing step leaves its text for
 * errorText(). Every call after opening uses the connection that open, initialise or
 * openForReading made.
 */
#include "RunJournal.h"

#include "SysRoot.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QVariant>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

// Shared by the insert and by every select: insertRun's VALUES follow this list position by
// position, so a column added here needs its value at the same position there; runFrom reads by
// name, so the order does not matter to it.
const QString kColumns = QStringLiteral(
    "run_id, state, started_at, finished_at, host, port, baud_rate, tool_version, device_id, "
    "model, serial_before, serial_requested, read_back, verdict, exit_code, process_id, boot_id, "
    "reassigned");

// A null text goes in as NULL, an empty one as ''.
QVariant textValue(const QString &text)
{
    // Used for read_back in finish: a null read-back is stored as NULL, which no read_back =
    // :value comparison matches, so such a run never counts as a confirmed write.
    return text.isNull() ? QVariant() : QVariant(text);
}

// Builds a run from the current row by looking each column up by name. Rows written before later
// schema steps hold NULL in the added columns (baud_rate, tool_version, reassigned), and these
// come back as empty text or zero.
MJournalRun runFrom(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    const auto text = [&](const char *column) {
        return query.value(record.indexOf(QLatin1String(column))).toString();
    };
    MJournalRun run;
    run.runId = text("run_id");
    run.state = MJournalRunText::stateFromName(text("state"));
    run.startedAt = MJournalRunText::timeFromText(text("started_at"));
    run.finishedAt = MJournalRunText::timeFromText(text("finished_at"));
    run.hostName = text("host");
    run.port = text("port");
    run.baudRate = text("baud_rate");
    run.toolVersion = text("tool_version");
    run.deviceId = text("device_id");
    run.model = text("model");
    run.serialBefore = text("serial_before");
    run.serialRequested = text("serial_requested");
    run.readBack = text("read_back");
    run.verdict = text("verdict");
    const QVariant exitCode = query.value(record.indexOf(QLatin1String("exit_code")));
    // A NULL exit code, as on a row that never finished, reads as -1, so it cannot be taken for an
    // exit code of 0.
    run.exitCode = exitCode.isNull() ? -1 : exitCode.toInt();
    // A NULL process id reads as 0, which isGoingOn treats as no running process.
    run.processId = query.value(record.indexOf(QLatin1String("process_id"))).toLongLong();
    run.bootId = text("boot_id");
    // A NULL reassigned, as on rows from before that column existed, reads as false.
    run.reassigned = query.value(record.indexOf(QLatin1String("reassigned"))).toInt() != 0;
    return run;
}

} // namespace

MRunJournal::MRunJournal(const QString &location) : fStore(MJournalStore::forLocation(location)) {}

MRunJournal::MRunJournal(const MJournalLocation &location)
    : fStore(MJournalStore::forLocation(location))
{}

MRunJournal::~MRunJournal() = default;

// For a provisioning run: a file journal gets its tables created or upgraded, while a shared
// server is only connected to and must already be at the current version. The store's error text
// is copied so that callers read one errorText().
bool MRunJournal::open()
{
    if (fStore->open(MJournalStore::omCreate))
        return true;
    setError(fStore->errorText());
    return false;
}

// Creates or upgrades the tables wherever the store lives, shared server included.
bool MRunJournal::initialise()
{
    if (fStore->open(MJournalStore::omInitialise))
        return true;
    setError(fStore->errorText());
    return false;
}

// A missing store still returns true but leaves no open connection; history() sees that and reads
// as empty.
bool MRunJournal::openForReading()
{
    if (fStore->open(MJournalStore::omExisting))
        return true;
    setError(fStore->errorText());
    return false;
}

QString MRunJournal::location() const
{
    return fStore->location();
}

QString MRunJournal::errorText() const
{
    return fErrorText;
}

void MRunJournal::setError(const QString &text)
{
    fErrorText = text;
}

// Returns only the runs this call actually marked unfinished, oldest first. On any failure it
// rolls back and returns an empty list.
QList<MJournalRun> MRunJournal::takeAbandonedRuns()
{
    // Looked at and marked in one write transaction: two runs starting at once report a
    // lost run once between them.
    if (!fStore->beginWrite()) {
        setError(fStore->errorText());
        return {};
    }
    QList<MJournalRun> started, abandoned;
    // Runs sharing a start time fall back to the store's insertion order, so the oldest-first
    // order is stable on both kinds of store.
    const bool selected = selectRuns(
        QStringLiteral("state = :state ORDER BY started_at, %1").arg(fStore->insertionOrder()),
        {{QStringLiteral(":state"), MJournalRunText::stateName(MJournalRun::rsStarted)}}, started);
    for (const MJournalRun &run : started) {
        if (isAbandoned(run))
            abandoned << run;
    }
    QList<MJournalRun> marked;
    // A failed select skips the marking (short-circuit) and goes straight to the rollback.
    if (!selected || !markUnfinished(abandoned, marked) || !fStore->commit()) {
        fStore->rollback();
        return {};
    }
    return marked;
}

// Only a row still started is marked: on a shared server another board's transaction does
// not wait for this one, and a run that finished and ended between the look and the mark
// keeps its finished row.
bool MRunJournal::markUnfinished(const QList<MJournalRun> &runs, QList<MJournalRun> &marked)
{
    for (const MJournalRun &run : runs) {
        QSqlQuery query(fStore->database());
        query.prepare(QStringLiteral(
            "UPDATE runs SET state = :state WHERE run_id = :run_id AND state = :started"));
        query.bindValue(QStringLiteral(":state"),
                        MJournalRunText::stateName(MJournalRun::rsUnfinished));
        query.bindValue(QStringLiteral(":run_id"), run.runId);
        query.bindValue(QStringLiteral(":started"),
                        MJournalRunText::stateName(MJournalRun::rsStarted));
        if (!query.exec()) {
            setError(query.lastError().text());
            return false;
        }
        // Zero rows means the row was no longer started when the update ran; such a run is left
        // out of what is reported.
        if (query.numRowsAffected() == 1)
            marked << run;
    }
    return true;
}

// Finished runs that both asked for and read back serialNumber on a known module, newest first
// (device_id <> '' also drops NULL device ids).
QList<MJournalRun> MRunJournal::confirmedOnOtherModules(const QString &serialNumber,
                                                        const QString &deviceId)
{
    QList<MJournalRun> confirmed;
    selectRuns(
        QStringLiteral("state = :state AND serial_requested = :serial AND read_back = :read_back "
                       "AND device_id <> '' ORDER BY started_at DESC, %1 DESC")
            .arg(fStore->insertionOrder()),
        {{QStringLiteral(":state"), MJournalRunText::stateName(MJournalRun::rsFinished)},
         {QStringLiteral(":serial"), serialNumber},
         {QStringLiteral(":read_back"), serialNumber}},
        confirmed);
    QList<MJournalRun> newestPerModule;
    QStringList modules{deviceId};
    // A confirmed write of the number on deviceId itself empties the result, wherever it falls in
    // the list. Otherwise each other module keeps only its newest run: for deviceId Z and rows
    // newest-first A on X, B on Y, C on X, the result is A, B; for deviceId Y it is empty as soon
    // as B is reached.
    for (const MJournalRun &run : confirmed) {
        if (run.deviceId == deviceId)
            return {};
        if (modules.contains(run.deviceId))
            continue;
        modules << run.deviceId;
        newestPerModule << run;
    }
    return newestPerModule;
}

bool MRunJournal::begin(const MJournalRun &run)
{
    // Outside an explicit transaction the insert is its own, committed (and with
    // synchronous FULL on the disk) before exec() returns.
    return insertRun(run);
}

bool MRunJournal::insertRun(const MJournalRun &run)
{
    QSqlQuery query(fStore->database());
    // The row always starts as started, whatever run.state says, with finished_at, read_back,
    // verdict and exit_code NULL until finish() fills them.
    query.prepare(QStringLiteral("INSERT INTO runs (%1) VALUES (:run_id, :state, :started_at, "
                                 "NULL, :host, :port, :baud_rate, :tool_version, :device_id, "
                                 ":model, :serial_before, :serial_requested, NULL, NULL, NULL, "
                                 ":process_id, :boot_id, :reassigned)")
                      .arg(kColumns));
    query.bindValue(QStringLiteral(":run_id"), run.runId);
    query.bindValue(QStringLiteral(":state"), MJournalRunText::stateName(MJournalRun::rsStarted));
    query.bindValue(QStringLiteral(":started_at"), MJournalRunText::timeText(run.startedAt));
    query.bindValue(QStringLiteral(":host"), run.hostName);
    query.bindValue(QStringLiteral(":port"), run.port);
    query.bindValue(QStringLiteral(":baud_rate"), run.baudRate);
    query.bindValue(QStringLiteral(":tool_version"), run.toolVersion);
    query.bindValue(QStringLiteral(":device_id"), run.deviceId);
    query.bindValue(QStringLiteral(":model"), run.model);
    query.bindValue(QStringLiteral(":serial_before"), run.serialBefore);
    query.bindValue(QStringLiteral(":serial_requested"), run.serialRequested);
    // Process and boot id come from this process rather than from run, so later liveness checks
    // judge the process that wrote the row.
    query.bindValue(QStringLiteral(":process_id"), qint64(::getpid()));
    query.bindValue(QStringLiteral(":boot_id"), currentBootId());
    query.bindValue(QStringLiteral(":reassigned"), run.reassigned ? 1 : 0);
    if (!query.exec()) {
        setError(query.lastError().text());
        return false;
    }
    return true;
}

bool MRunJournal::finish(const MJournalRun &run)
{
    // The row and the claim together: a run that reads the claim let go finds the row
    // that tells whether the number was confirmed.
    if (!fStore->beginWrite()) {
        setError(fStore->errorText());
        return false;
    }
    QSqlQuery query(fStore->database());
    query.prepare(QStringLiteral(
        "UPDATE runs SET state = :state, finished_at = :finished_at, read_back = :read_back, "
        "verdict = :verdict, exit_code = :exit_code WHERE run_id = :run_id"));
    query.bindValue(QStringLiteral(":state"), MJournalRunText::stateName(MJournalRun::rsFinished));
    query.bindValue(QStringLiteral(":finished_at"), MJournalRunText::timeText(run.finishedAt));
    query.bindValue(QStringLiteral(":read_back"), textValue(run.readBack));
    query.bindValue(QStringLiteral(":verdict"), run.verdict);
    query.bindValue(QStringLiteral(":exit_code"), run.exitCode);
    query.bindValue(QStringLiteral(":run_id"), run.runId);
    if (!query.exec()) {
        setError(query.lastError().text());
        fStore->rollback();
        return false;
    }
    // A run id with no row fails here, so finishing a run that was never inserted is reported
    // rather than passing silently.
    if (query.numRowsAffected() != 1) {
        setError(QStringLiteral("the run %1 is not in the journal").arg(run.runId));
        fStore->rollback();
        return false;
    }
    QSqlQuery release(fStore->database());
    // A run begun without a claim, or whose claim another run has since taken over, updates no
    // claim row, and that is not an error.
    release.prepare(QStringLiteral("UPDATE claims SET finished = 1 WHERE run_id = :run_id"));
    release.bindValue(QStringLiteral(":run_id"), run.runId);
    if (!release.exec()) {
        setError(release.lastError().text());
        fStore->rollback();
        return false;
    }
    if (!commitWrite()) {
        fStore->rollback();
        return false;
    }
    return true;
}

bool MRunJournal::commitWrite()
{
    if (fStore->commit())
        return true;
    setError(fStore->errorText());
    return false;
}

// The claim and the started row are committed together or not at all. On coRefused, holder names
// the run that holds or last confirmed the number, and nothing is written; coFailed writes nothing
// either.
MRunJournal::ClaimOutcome MRunJournal::claimAndBegin(const MJournalRun &run, bool moduleHoldsSerial,
                                                     MJournalRun &holder)
{
    if (!fStore->beginWrite()) {
        setError(fStore->errorText());
        return coFailed;
    }
    const ClaimOutcome outcome = takeClaim(run, moduleHoldsSerial, holder);
    if (outcome != coClaimed) {
        fStore->rollback();
        return outcome;
    }
    if (insertRun(run) && commitWrite())
        return coClaimed;
    fStore->rollback();
    return coFailed;
}

MRunJournal::ClaimOutcome MRunJournal::takeClaim(const MJournalRun &run, bool moduleHoldsSerial,
                                                 MJournalRun &holder)
{
    // Each pass judges what is there now; a claim that changed between the look and the
    // write is judged again. Another run taking it every time is a run going on.
    for (int pass = 0; pass < kClaimPasses; ++pass) {
        MJournalRun claim, confirmed;
        if (!readClaim(run.serialRequested, claim) ||
            !lastConfirmedWrite(run.serialRequested, confirmed))
            return coFailed;
        // A reassigned run, or a module that already holds the number, skips both refusals and
        // only has to win the write. The second refusal uses the newest run that read the number
        // back: with the number confirmed on module A and later on module B, a run on B passes and
        // a run on A is refused.
        if (!run.reassigned && !moduleHoldsSerial) {
            // A run still writing the number, here or on another board.
            if (!claim.runId.isEmpty() && claim.state == MJournalRun::rsStarted &&
                !isAbandoned(claim)) {
                holder = claim;
                return coRefused;
            }
            // The number confirmed on another module, and not written back to this one
            // since.
            if (!confirmed.runId.isEmpty() && confirmed.deviceId != run.deviceId) {
                holder = confirmed;
                return coRefused;
            }
        }
        bool written = false;
        if (!writeClaim(run, claim, written))
            return coFailed;
        if (written)
            return coClaimed;
    }
    // After kClaimPasses lost writes, the claim as it stands now is reported as the holder without
    // being judged.
    if (!readClaim(run.serialRequested, holder))
        return coFailed;
    return coRefused;
}

// Returns true with an empty claim when the serial has none. The claim is turned into a run
// carrying only the fields that the refusal and liveness checks use.
bool MRunJournal::readClaim(const QString &serialNumber, MJournalRun &claim)
{
    claim = MJournalRun();
    QSqlQuery query(fStore->database());
    query.prepare(QStringLiteral("SELECT run_id, device_id, host, claimed_at, process_id, "
                                 "boot_id, finished FROM claims WHERE serial = :serial"));
    query.bindValue(QStringLiteral(":serial"), serialNumber);
    if (!query.exec()) {
        setError(query.lastError().text());
        return false;
    }
    if (!query.next())
        return true;
    claim.runId = query.value(0).toString();
    claim.serialRequested = serialNumber;
    claim.deviceId = query.value(1).toString();
    claim.hostName = query.value(2).toString();
    claim.startedAt = MJournalRunText::timeFromText(query.value(3).toString());
    claim.processId = query.value(4).toLongLong();
    claim.bootId = query.value(5).toString();
    // The finished flag stands in for the run's state: 0 reads as started, so an open claim whose
    // process is gone is judged by isAbandoned like any started run.
    claim.state = query.value(6).toInt() != 0 ? MJournalRun::rsFinished : MJournalRun::rsStarted;
    return true;
}

// Matches on read_back alone, whatever number was asked for, and keeps only the newest match by
// finish time.
bool MRunJournal::lastConfirmedWrite(const QString &serialNumber, MJournalRun &confirmed)
{
    confirmed = MJournalRun();
    QList<MJournalRun> runs;
    if (!selectRuns(
            QStringLiteral("state = :state AND read_back = :read_back ORDER BY "
                           "finished_at DESC, %1 DESC")
                .arg(fStore->insertionOrder()),
            {{QStringLiteral(":state"), MJournalRunText::stateName(MJournalRun::rsFinished)},
             {QStringLiteral(":read_back"), serialNumber}},
            runs))
        return false;
    if (!runs.isEmpty())
        confirmed = runs.first();
    return true;
}

bool MRunJournal::writeClaim(const MJournalRun &run, const MJournalRun &previous, bool &written)
{
    // The claim read a moment ago is replaced only if it is still that one, in the state it
    // was judged in (a run that finished since, and ended, may have confirmed the number);
    // an insert that meets a claim where there was none replaces nothing. The key decides
    // between two boards that looked at once.
    QSqlQuery query(fStore->database());
    // When the WHERE of DO UPDATE is false, the conflicting row is left unchanged and the
    // statement changes no row.
    query.prepare(QStringLiteral(
        "INSERT INTO claims (serial, run_id, device_id, host, claimed_at, process_id, boot_id, "
        "finished) VALUES (:serial, :run_id, :device_id, :host, :claimed_at, :process_id, "
        ":boot_id, 0) ON CONFLICT (serial) DO UPDATE SET run_id = excluded.run_id, "
        "device_id = excluded.device_id, host = excluded.host, "
        "claimed_at = excluded.claimed_at, process_id = excluded.process_id, "
        "boot_id = excluded.boot_id, finished = 0 WHERE claims.run_id = :previous AND "
        "claims.finished = :previous_finished"));
    query.bindValue(QStringLiteral(":serial"), run.serialRequested);
    query.bindValue(QStringLiteral(":run_id"), run.runId);
    query.bindValue(QStringLiteral(":device_id"), run.deviceId);
    query.bindValue(QStringLiteral(":host"), run.hostName);
    query.bindValue(QStringLiteral(":claimed_at"), MJournalRunText::timeText(run.startedAt));
    query.bindValue(QStringLiteral(":process_id"), qint64(::getpid()));
    query.bindValue(QStringLiteral(":boot_id"), currentBootId());
    // Never null: a null would compare unknown, and no claim would ever be replaced.
    query.bindValue(QStringLiteral(":previous"),
                    previous.runId.isNull() ? QString(QLatin1String("")) : previous.runId);
    query.bindValue(QStringLiteral(":previous_finished"),
                    previous.state == MJournalRun::rsFinished ? 1 : 0);
    if (!query.exec()) {
        setError(query.lastError().text());
        return false;
    }
    // One row means the claim was inserted or replaced; zero means another run's claim stood in
    // the way.
    written = query.numRowsAffected() == 1;
    return true;
}

// An empty serialNumber lists every run; otherwise it lists runs in which the number was the old,
// the asked-for or the read-back serial, newest first.
bool MRunJournal::history(QList<MJournalRun> &runs, const QString &serialNumber)
{
    runs.clear();
    // After openForReading on a missing store there is no connection: the result is an empty
    // history and success.
    if (!fStore->database().isOpen())
        return true;
    const QString order =
        QStringLiteral(" ORDER BY started_at DESC, %1 DESC").arg(fStore->insertionOrder());
    const bool selected =
        serialNumber.isEmpty()
            ? selectRuns(QStringLiteral("1 = 1") + order, {}, runs)
            : selectRuns(QStringLiteral("(serial_before = :before OR serial_requested = :asked "
                                        "OR read_back = :read_back)") +
                             order,
                         {{QStringLiteral(":before"), serialNumber},
                          {QStringLiteral(":asked"), serialNumber},
                          {QStringLiteral(":read_back"), serialNumber}},
                         runs);
    // Dead started runs are shown as unfinished without changing the stored row; only
    // takeAbandonedRuns writes that state.
    for (MJournalRun &run : runs) {
        if (run.state == MJournalRun::rsStarted && isAbandoned(run))
            run.state = MJournalRun::rsUnfinished;
    }
    return selected;
}

// The condition is spliced into the SQL text, so only fixed text and the store's column name go
// into it, while values are bound through placeholders. Rows are appended to runs, not put in
// place of what it held.
bool MRunJournal::selectRuns(const QString &condition, const QVariantMap &values,
                             QList<MJournalRun> &runs)
{
    QSqlQuery query(fStore->database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM runs WHERE %2").arg(kColumns, condition));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(it.key(), it.value());
    if (!query.exec()) {
        setError(query.lastError().text());
        return false;
    }
    while (query.next())
        runs << runFrom(query);
    return true;
}

bool MRunJournal::isGoingOn(const MJournalRun &run)
{
    // A row from another boot cannot be running, since its process ended with that boot.
    if (run.processId <= 0 || run.bootId != currentBootId())
        return false;
    // EPERM: a process of that id lives, under another user.
    return ::kill(pid_t(run.processId), 0) == 0 || errno == EPERM;
}

// On a shared store, a run written under another host name is never abandoned, because its process
// and boot cannot be checked from here. A file journal judges every run on this machine.
bool MRunJournal::isAbandoned(const MJournalRun &run) const
{
    if (fStore->isShared() && run.hostName != QSysInfo::machineHostName())
        return false;
    return !isGoingOn(run);
}

// Returns an empty string when the file cannot be read.
QString MRunJournal::currentBootId()
{
    QFile file(MSysRoot::path(QStringLiteral("/proc/sys/kernel/random/boot_id")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll().trimmed());
}
