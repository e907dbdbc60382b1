#include "uptime.h"

#include "SysRoot.h"

#include <QFile>
#include <QStringList>

namespace {

const quint64 kSecondsPerMinute = 60;
const quint64 kSecondsPerHour = 3600;
const quint64 kSecondsPerDay = 86400;

} // namespace

MUpTime::MUpTime(QObject *parent) : QObject(parent) {}

bool MUpTime::refreshUpTimeData()
{
    QFile file(MSysRoot::path(QStringLiteral("/proc/uptime")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList parts =
        QString::fromLatin1(file.readLine()).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return false;

    // The kernel writes "12345.67": the hundredths are dropped with the point.
    QString seconds = parts.at(0);
    if (seconds.contains(QLatin1Char('.')) && seconds.size() > 3)
        seconds.chop(3);
    bool secondsOk = false;
    bool idleOk = false;
    const quint64 upTime = seconds.toULongLong(&secondsOk, 10);
    const double idle = parts.at(1).toDouble(&idleOk);
    if (!secondsOk || !idleOk)
        return false;

    fUpTimeSeconds = upTime;
    fIdleSeconds = idle;
    fDays = upTime / kSecondsPerDay;
    fHours = int((upTime % kSecondsPerDay) / kSecondsPerHour);
    fMinutes = int((upTime % kSecondsPerHour) / kSecondsPerMinute);
    fSeconds = int(upTime % kSecondsPerMinute);
    return true;
}
