#include "JournalRun.h"

namespace MJournalRunText {

QString stateName(MJournalRun::State state)
{
    switch (state) {
    case MJournalRun::rsFinished:
        return QStringLiteral("finished");
    case MJournalRun::rsUnfinished:
        return QStringLiteral("unfinished");
    case MJournalRun::rsStarted:
        break;
    }
    return QStringLiteral("started");
}

MJournalRun::State stateFromName(const QString &name)
{
    if (name == QLatin1String("finished"))
        return MJournalRun::rsFinished;
    if (name == QLatin1String("unfinished"))
        return MJournalRun::rsUnfinished;
    return MJournalRun::rsStarted;
}

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFromText(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

} // namespace MJournalRunText
