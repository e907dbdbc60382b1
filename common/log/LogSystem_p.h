#ifndef LOGSYSTEM_P_H
#define LOGSYSTEM_P_H

// Shared by the source files of MLogSystem: the writer runnable, the helpers both halves
// use, and the Qt headers that the public LogSystem.h keeps away from its many includers.

#include "LogSystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRunnable>
#include <QSettings>
#include <QString>
#include <QThreadPool>

// One queued event, written by the pool's single thread.
class MLogWriterRunnable : public QRunnable
{
public:
    MLogWriterRunnable(MLogSystem *log, const QString &mes, MLogSystem::MLogSystem_EventLevel lev,
                       const QDateTime &time, qint64 uptimeMs);
    void run() override;

private:
    MLogSystem *fLog;
    QString fMessage;
    MLogSystem::MLogSystem_EventLevel fLevel;
    QDateTime fTime;
    qint64 fUptimeMs;
};

namespace MLogSystemPrivate {

inline QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

// "<name>: <message>", the shape of the log system's own lines.
inline QString classMessage(const QString &name, const QString &message)
{
    return QStringLiteral("%1: %2").arg(name, message);
}

} // namespace MLogSystemPrivate

#endif // LOGSYSTEM_P_H
