#include "ElapseTimer.h"

#include "LibGlobals.h"

#include <cstdio>
#include <ctime>

namespace DAZOV_TSXLIB {

namespace {

bool monotonicMs(long long &ms)
{
    struct timespec now = {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        ConsolePrint("GetTimeOfDay failed!\n");
        return false;
    }
    ms = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
    return true;
}

} // namespace

ElapseTimer::ElapseTimer()
{
    reset();
}

void ElapseTimer::reset()
{
    monotonicMs(fStartMs);
}

unsigned int ElapseTimer::elapsed() const
{
    long long now = fStartMs;
    monotonicMs(now);
    const unsigned int ms = static_cast<unsigned int>(now - fStartMs);
    ConsolePrint("ElapseTimer:elapsed:%u\n", ms);
    return ms;
}

} // namespace DAZOV_TSXLIB
