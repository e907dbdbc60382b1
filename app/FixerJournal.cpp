#include "FixerJournal.h"

#include "ConsoleText.h"
#include "ProjectDate.h"
#include "RunJournal.h"

#include <QDebug>
#include <QSysInfo>
#include <QUuid>

#include <syslog.h>

MFixerJournal::MFixerJournal(const QString &location)
    : fLocation(location.isEmpty() ? MJournalStore::defaultLocation() : location)
{}

MFixerJournal::~MFixerJournal() = default;

void MFixerJournal::beforeWrite(const MFixerOptions &options, const MFixerResult &result,
                                const QString &deviceId)
{
    fJournal = std::make_unique<MRunJournal>(fLocation);
    if (!fJournal->open()) {
        giveUp();
        return;
    }
    reportAbandonedRuns();
    reportConfirmedElsewhere(result.serialRequested, deviceId);

    fRun.runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    fRun.startedAt = QDateTime::currentDateTimeUtc();
    fRun.hostName = QSysInfo::machineHostName();
    fRun.port = result.port;
    fRun.baudRate = options.baudRate;
    fRun.toolVersion = QString::fromLatin1(PROJECT_COMPILE_VERSION);
    fRun.deviceId = deviceId;
    fRun.model = result.model;
    fRun.serialBefore = result.serialBefore;
    fRun.serialRequested = result.serialRequested;
    if (!fJournal->begin(fRun)) {
        giveUp();
        return;
    }
    fBegun = true;
}

void MFixerJournal::afterRun(const MFixerResult &result)
{
    if (!fBegun)
        return;
    fRun.finishedAt = QDateTime::currentDateTimeUtc();
    fRun.readBack = result.readBack;
    fRun.verdict = result.verdict;
    fRun.exitCode = result.exitCode;
    if (!fJournal->finish(fRun))
        giveUp();
}

QString MFixerJournal::status() const
{
    if (fUnavailable)
        return QStringLiteral("unavailable");
    return fBegun ? QStringLiteral("recorded") : QString();
}

// A run cut short leaves its row started: the number may be in the module although no
// verdict says so.
void MFixerJournal::reportAbandonedRuns()
{
    for (const MJournalRun &run : fJournal->takeAbandonedRuns())
        warn(QStringLiteral("Warning: an earlier run (%1, %2) did not finish; the module may "
                            "hold %3.")
                 .arg(run.runId, MJournalRunText::timeText(run.startedAt),
                      MConsoleText::escaped(run.serialRequested)));
}

// Two modules with one serial number are the costliest slip of a service station; the
// run still goes on, the operator decides.
void MFixerJournal::reportConfirmedElsewhere(const QString &serialNumber, const QString &deviceId)
{
    if (deviceId.isEmpty())
        return;
    for (const MJournalRun &run : fJournal->confirmedOnOtherModules(serialNumber, deviceId))
        warn(QStringLiteral("Warning: %1 was written to module %2 on %3 at %4 (run %5).")
                 .arg(serialNumber, MConsoleText::escaped(run.deviceId),
                      MConsoleText::escaped(run.hostName), MJournalRunText::timeText(run.startedAt),
                      run.runId));
}

// One warning, whatever failed first; the rest of the run keeps no journal.
void MFixerJournal::giveUp()
{
    const QString reason = fJournal->errorText();
    fJournal.reset();
    fBegun = false;
    if (fUnavailable)
        return;
    fUnavailable = true;
    warn(QStringLiteral("Warning: the journal %1 cannot be used (%2); this run is not recorded.")
             .arg(MConsoleText::escaped(fLocation), MConsoleText::escaped(reason.simplified())));
}

void MFixerJournal::warn(const QString &text)
{
    qDebug().noquote() << text;
    syslog(LOG_WARNING, "%s", text.toLocal8Bit().constData());
}
