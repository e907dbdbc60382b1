#include "AnswerExpectations.h"

#include <algorithm>

namespace DAZOV_TSXLIB {

void AnswerExpectations::expect(int command, std::uint32_t request, Clock::time_point sentAt,
                                Clock::duration wait)
{
    dropExpired(sentAt);
    // Only a flood of tries fills the table; the oldest is the first to be given up.
    if (fCount == kCapacity)
        removeAt(0);
    const Clock::duration lifetime = std::max<Clock::duration>(kLifetime, wait);
    fEntries[fCount++] = {command, request, sentAt + lifetime};
}

void AnswerExpectations::withdraw(int command, std::uint32_t request)
{
    for (int i = fCount - 1; i >= 0; --i) {
        if (fEntries[i].command == command && fEntries[i].request == request) {
            removeAt(i);
            return;
        }
    }
}

std::uint32_t AnswerExpectations::match(int command, Clock::time_point now)
{
    dropExpired(now);
    for (int i = 0; i < fCount; ++i) {
        if (fEntries[i].command == command) {
            const std::uint32_t request = fEntries[i].request;
            removeAt(i);
            return request;
        }
    }
    return 0;
}

std::uint32_t AnswerExpectations::matchOldest(Clock::time_point now)
{
    dropExpired(now);
    if (fCount == 0)
        return 0;
    const std::uint32_t request = fEntries[0].request;
    removeAt(0);
    return request;
}

int AnswerExpectations::pending(Clock::time_point now)
{
    dropExpired(now);
    return fCount;
}

void AnswerExpectations::dropExpired(Clock::time_point now)
{
    int kept = 0;
    for (int i = 0; i < fCount; ++i) {
        if (fEntries[i].expires > now)
            fEntries[kept++] = fEntries[i];
    }
    fCount = kept;
}

void AnswerExpectations::removeAt(int index)
{
    for (int i = index + 1; i < fCount; ++i)
        fEntries[i - 1] = fEntries[i];
    --fCount;
}

} // namespace DAZOV_TSXLIB
