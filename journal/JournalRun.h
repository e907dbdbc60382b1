#ifndef JOURNALRUN_H
#define JOURNALRUN_H

#include <QDateTime>
#include <QString>

// One provisioning run as the journal keeps it: the texts are those the run's console
// showed, the times are UTC.
struct MJournalRun
{
    enum State
    {
        rsStarted,   // inserted before the write; still so while the run goes on
        rsFinished,  // completed with its verdict and exit code
        rsUnfinished // left started by a run that ended without completing it
    };

    QString runId; // a UUID without braces
    State state = rsStarted;
    QDateTime startedAt;
    QDateTime finishedAt; // null until the run is finished
    QString hostName;
    QString port;
    QString baudRate;
    QString toolVersion;
    QString deviceId; // the module's device identifier, empty when none was read
    QString model;
    QString serialBefore;
    QString serialRequested;
    QString readBack;
    QString verdict;
    int exitCode = -1;
    bool reassigned = false; // --reassign: written although the guard would have refused
    // Who wrote a started row, so that a run still going on is not taken for a lost one.
    qint64 processId = 0;
    QString bootId;
};

namespace MJournalRunText {

// "started", "finished", "unfinished": the state column's texts.
QString stateName(MJournalRun::State state);
// rsStarted for a text it does not know: a row of unknown state was never completed.
MJournalRun::State stateFromName(const QString &name);

// ISO 8601 in UTC with milliseconds ("2026-12-13T18:00:00.123Z"), which sorts as it reads.
QString timeText(const QDateTime &time);
QDateTime timeFromText(const QString &text);

} // namespace MJournalRunText

#endif // JOURNALRUN_H
