#ifndef VEZDRIVERHARNESS_H
#define VEZDRIVERHARNESS_H

// What the driver tests share: the driver's log lines, read back from a log file of the
// test's own.

#include "LogSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

class DriverLog
{
public:
    DriverLog()
    {
        MLogSystem::instance()->setLogFileName(fDir.filePath(QStringLiteral("driver.log")));
    }

    // Everything logged so far, once the log's worker has written it.
    QByteArray text() const
    {
        for (int i = 0; i < 400 && !MLogSystem::instance()->sync(); ++i)
            QThread::msleep(5);
        QFile file(fDir.filePath(QStringLiteral("driver.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir fDir;
};

#endif // VEZDRIVERHARNESS_H
