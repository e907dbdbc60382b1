#include "cpustat.h"

#include "davizazovedov.h"

#include "SysRoot.h"

#include <QFile>
#include <QStringList>

namespace {

const int kDefaultRefreshMs = 1500;
const int kCounterCount = 8;

} // namespace

CPUStat::CPUStat(QObject *parent)
    : QObject(parent), fStatPath(MSysRoot::path(QLatin1String(CPU_USE_PATH)))
{
    readSample(fStatPath, &fCurrent);
    connect(&fTimer, &QTimer::timeout, this, &CPUStat::refresh);
    fTimer.start(kDefaultRefreshMs);
}

void CPUStat::setRefreshTime(int ms)
{
    fTimer.start(ms);
}

void CPUStat::refresh()
{
    fPrevious = fCurrent;
    readSample(fStatPath, &fCurrent);
    fTotalDifference = fCurrent.total - fPrevious.total;
}

bool CPUStat::readSample(const QString &path, Sample *sample)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const QStringList fields =
        QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
    if (fields.size() < kCounterCount + 1 || fields.first() != QLatin1String("cpu"))
        return false;
    quint64 counters[kCounterCount];
    for (int i = 0; i < kCounterCount; ++i) {
        bool ok = false;
        counters[i] = fields.at(i + 1).toULongLong(&ok, 10);
        if (!ok)
            return false;
    }
    Sample read;
    read.user = counters[0];
    read.nice = counters[1];
    read.system = counters[2];
    read.idle = counters[3];
    read.iowait = counters[4];
    read.irq = counters[5];
    read.softirq = counters[6];
    read.steal = counters[7];
    for (quint64 counter : counters)
        read.total += counter;
    *sample = read;
    return true;
}

quint64 CPUStat::busyOf(const Sample &sample)
{
    return sample.user + sample.nice + sample.system + sample.irq + sample.softirq + sample.steal;
}

unsigned int CPUStat::shareOfInterval(quint64 current, quint64 previous) const
{
    // Two samples with the same total (read within one clock tick) have no interval to
    // share out; a counter that went backwards (iowait does on some kernels) has no share.
    if (fTotalDifference == 0 || current < previous)
        return 0;
    return static_cast<unsigned int>(100 * (current - previous) / fTotalDifference);
}

unsigned int CPUStat::busy() const
{
    return shareOfInterval(busyOf(fCurrent), busyOf(fPrevious));
}

unsigned int CPUStat::user() const
{
    return shareOfInterval(fCurrent.user, fPrevious.user);
}

unsigned int CPUStat::nice() const
{
    return shareOfInterval(fCurrent.nice, fPrevious.nice);
}

unsigned int CPUStat::system() const
{
    return shareOfInterval(fCurrent.system, fPrevious.system);
}

unsigned int CPUStat::idle() const
{
    return shareOfInterval(fCurrent.idle, fPrevious.idle);
}

unsigned int CPUStat::iowait() const
{
    return shareOfInterval(fCurrent.iowait, fPrevious.iowait);
}

unsigned int CPUStat::irq() const
{
    return shareOfInterval(fCurrent.irq, fPrevious.irq);
}

unsigned int CPUStat::softirq() const
{
    return shareOfInterval(fCurrent.softirq, fPrevious.softirq);
}

unsigned int CPUStat::steal() const
{
    return shareOfInterval(fCurrent.steal, fPrevious.steal);
}

unsigned int CPUStat::average() const
{
    if (fCurrent.total == 0)
        return 0;
    return static_cast<unsigned int>(100 * busyOf(fCurrent) / fCurrent.total);
}
