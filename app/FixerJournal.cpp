#include "FixerJournal.h"

#include "ConsoleText.h"
#include "ProjectDate.h"
#include "RunJournal.h"

#include <QDebug>
#include <QSysInfo>
#include <QUuid>

#include <cstdio>
#include <syslog.h>

MFixerJournal::MFixerJournal(const MFixerOptions &options)
    : fLocation(MJournalStore::defaultLocation()), fChosen(options.journal),
      fGuards(options.journalChosen)
{
    if (fGuards)
        fLocation = fChosen.displayText();
}

MFixerJournal::~MFixerJournal() = default;

std::unique_ptr<MRunJournal> MFixerJournal::makeJournal() const
{
    return fGuards ? std::make_unique<MRunJournal>(fChosen)
                   : std::make_unique<MRunJournal>(fLocation);
}

bool MFixerJournal::beforeWrite(const MFixerOptions &options, const MFixerResult &result,
                                const QString &deviceId)
{
    if (fGuards && fChosen.kind == MJournalLocation::jkNone)
        return true;
    if (fGuards && fChosen.isWeakTls())
        warn(QStringLiteral("Warning: the journal %1 is reached with sslmode=%2: the server's "
                            "identity is not verified.")
                 .arg(MConsoleText::escaped(fLocation), fChosen.effectiveSslMode()));
    fJournal = makeJournal();
    if (!fJournal->open()) {
        // The operator asked for the guard: a run it cannot ask is not made.
        if (fGuards)
            return refuseUnusable();
        giveUp();
        return true;
    }
    reportAbandonedRuns();
    // A guard that refuses names the holder in its verdict; one told to write anyway
    // still warns.
    if (!fGuards || options.reassign)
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
    fRun.reassigned = fGuards && options.reassign;
    if (fGuards)
        return guardedBegin(result);
    if (!fJournal->begin(fRun)) {
        giveUp();
        return true;
    }
    fBegun = true;
    return true;
}

bool MFixerJournal::guardedBegin(const MFixerResult &result)
{
    MJournalRun holder;
    switch (fJournal->claimAndBegin(fRun, result.serialBefore == result.serialRequested, holder)) {
    case MRunJournal::coClaimed:
        fBegun = true;
        return true;
    case MRunJournal::coRefused:
        return refuse(
            QStringLiteral("Result: refused by the journal, %1 was written to module %2 on %3 at "
                           "%4 (run %5); --reassign writes it again.")
                .arg(result.serialRequested, MConsoleText::escaped(holder.deviceId),
                     MConsoleText::escaped(holder.hostName),
                     MJournalRunText::timeText(holder.startedAt), holder.runId));
    case MRunJournal::coFailed:
        break;
    }
    return refuseUnusable();
}

// The location is the URL as shown, without a password; libpq's reasons name none either.
bool MFixerJournal::refuseUnusable()
{
    return refuse(QStringLiteral("Result: refused, the journal %1 cannot be used (%2). Nothing "
                                 "was sent.")
                      .arg(MConsoleText::escaped(fLocation),
                           MConsoleText::escaped(fJournal->errorText().simplified())));
}

bool MFixerJournal::refuse(const QString &verdict)
{
    fRefusal = verdict;
    fJournal.reset();
    return false;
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
    if (!fRefusal.isEmpty())
        return QStringLiteral("refused");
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

int MFixerJournal::initialise(const MJournalLocation &location)
{
    const QString shown = MConsoleText::escaped(location.displayText());
    MRunJournal journal(location);
    if (!journal.initialise()) {
        qDebug().noquote() << QStringLiteral("The journal %1 cannot be initialised (%2).")
                                  .arg(shown,
                                       MConsoleText::escaped(journal.errorText().simplified()));
        return 1;
    }
    QString text = QStringLiteral("The journal %1 is ready.\n").arg(shown);
    if (location.kind == MJournalLocation::jkPostgresql)
        // Rows only: a board's role neither creates nor alters the tables, and reads the
        // version it checks.
        text += QStringLiteral("A board's role needs these rights (BOARD_ROLE: its name):\n"
                               "GRANT SELECT ON journal_version TO BOARD_ROLE;\n"
                               "GRANT SELECT, INSERT, UPDATE ON runs, claims TO BOARD_ROLE;\n");
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

void MFixerJournal::warn(const QString &text)
{
    qDebug().noquote() << text;
    syslog(LOG_WARNING, "%s", text.toLocal8Bit().constData());
}
