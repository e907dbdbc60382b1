#include "RunJournal.h"

#include "SysRoot.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kColumns = QStringLiteral(
    "run_id, state, started_at, finished_at, host, port, baud_rate, tool_version, device_id, "
    "model, serial_before, serial_requested, read_back, verdict, exit_code, process_id, boot_id");

// A null text goes in as NULL, an empty one as ''.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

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
    run.exitCode = exitCode.isNull() ? -1 : exitCode.toInt();
    run.processId = query.value(record.indexOf(QLatin1String("process_id"))).toLongLong();
    run.bootId = text("boot_id");
    return run;
}

} // namespace

MRunJournal::MRunJournal(const QString &location) : fStore(MJournalStore::forLocation(location)) {}

MRunJournal::~MRunJournal() = default;

bool MRunJournal::open()
{
    if (fStore->open(MJournalStore::omCreate))
        return true;
    setError(fStore->errorText());
    return false;
}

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

QList<MJournalRun> MRunJournal::takeAbandonedRuns()
{
    // Looked at and marked in one write transaction: two runs starting at once report a
    // lost run once between them.
    if (!fStore->beginWrite()) {
        setError(fStore->errorText());
        return {};
    }
    QList<MJournalRun> started, abandoned;
    const bool selected = selectRuns(
        QStringLiteral("state = :state ORDER BY started_at, rowid"),
        {{QStringLiteral(":state"), MJournalRunText::stateName(MJournalRun::rsStarted)}}, started);
    for (const MJournalRun &run : started) {
        if (!isGoingOn(run))
            abandoned << run;
    }
    if (!selected || !markUnfinished(abandoned) || !fStore->commit()) {
        fStore->rollback();
        return {};
    }
    return abandoned;
}

bool MRunJournal::markUnfinished(const QList<MJournalRun> &runs)
{
    for (const MJournalRun &run : runs) {
        QSqlQuery query(fStore->database());
        query.prepare(QStringLiteral("UPDATE runs SET state = :state WHERE run_id = :run_id"));
        query.bindValue(QStringLiteral(":state"),
                        MJournalRunText::stateName(MJournalRun::rsUnfinished));
        query.bindValue(QStringLiteral(":run_id"), run.runId);
        if (!query.exec()) {
            setError(query.lastError().text());
            return false;
        }
    }
    return true;
}

QList<MJournalRun> MRunJournal::confirmedOnOtherModules(const QString &serialNumber,
                                                        const QString &deviceId)
{
    QList<MJournalRun> confirmed;
    selectRuns(
        QStringLiteral("state = :state AND serial_requested = :serial AND read_back = :read_back "
                       "AND device_id <> '' ORDER BY started_at DESC, rowid DESC"),
        {{QStringLiteral(":state"), MJournalRunText::stateName(MJournalRun::rsFinished)},
         {QStringLiteral(":serial"), serialNumber},
         {QStringLiteral(":read_back"), serialNumber}},
        confirmed);
    QList<MJournalRun> newestPerModule;
    QStringList modules{deviceId};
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
    QSqlQuery query(fStore->database());
    query.prepare(QStringLiteral("INSERT INTO runs (%1) VALUES (:run_id, :state, :started_at, "
                                 "NULL, :host, :port, :baud_rate, :tool_version, :device_id, "
                                 ":model, :serial_before, :serial_requested, NULL, NULL, NULL, "
                                 ":process_id, :boot_id)")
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
    query.bindValue(QStringLiteral(":process_id"), qint64(::getpid()));
    query.bindValue(QStringLiteral(":boot_id"), currentBootId());
    // Outside an explicit transaction the insert is its own, committed (and with
    // synchronous FULL on the disk) before exec() returns.
    if (!query.exec()) {
        setError(query.lastError().text());
        return false;
    }
    return true;
}

bool MRunJournal::finish(const MJournalRun &run)
{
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
        return false;
    }
    if (query.numRowsAffected() != 1) {
        setError(QStringLiteral("the run %1 is not in the journal").arg(run.runId));
        return false;
    }
    return true;
}

bool MRunJournal::history(QList<MJournalRun> &runs, const QString &serialNumber)
{
    runs.clear();
    if (!fStore->database().isOpen())
        return true;
    const QString order = QStringLiteral(" ORDER BY started_at DESC, rowid DESC");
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
    for (MJournalRun &run : runs) {
        if (run.state == MJournalRun::rsStarted && !isGoingOn(run))
            run.state = MJournalRun::rsUnfinished;
    }
    return selected;
}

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
    if (run.processId <= 0 || run.bootId != currentBootId())
        return false;
    // EPERM: a process of that id lives, under another user.
    return ::kill(pid_t(run.processId), 0) == 0 || errno == EPERM;
}

QString MRunJournal::currentBootId()
{
    QFile file(MSysRoot::path(QStringLiteral("/proc/sys/kernel/random/boot_id")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll().trimmed());
}
