#include "DelaysWorks.h"

#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <ctime>

namespace {

const long kNsPerSecond = 1000000000L;

// Sleeps the whole time even when a signal handler interrupts nanosleep.
void sleepFor(long seconds, long nanoseconds)
{
    timespec remaining{seconds, nanoseconds};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace

void MDelayWorks::sleepMs(long ms)
{
    if (ms > 0)
        sleepFor(ms / 1000, (ms % 1000) * 1000000L);
}

void MDelayWorks::sleepUs(long us)
{
    if (us > 0)
        sleepFor(us / 1000000L, (us % 1000000L) * 1000L);
}

void MDelayWorks::sleepNs(long ns)
{
    if (ns > 0)
        sleepFor(ns / kNsPerSecond, ns % kNsPerSecond);
}

void MDelayWorks::delayMs(int ms)
{
    // A negative time would never fire and leave the loop running for good. A precise
    // timer: a coarse one may end the wait up to 5 % early, and callers rely on the whole
    // time (a USB port kept off for its 3 s).
    QEventLoop loop;
    QTimer::singleShot(qMax(ms, 0), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
