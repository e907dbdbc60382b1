#include "AnswerHandOff.h"

namespace DAZOV_TSXLIB {

bool AnswerHandOff::begin()
{
    std::lock_guard<std::mutex> guard(fMutex);
    if (fPending)
        return false;
    fPending = true;
    return true;
}

bool AnswerHandOff::isPending() const
{
    std::lock_guard<std::mutex> guard(fMutex);
    return fPending;
}

bool AnswerHandOff::complete()
{
    std::lock_guard<std::mutex> guard(fMutex);
    const bool wasPending = fPending;
    fPending = false;
    return wasPending;
}

void AnswerHandOff::wakeCaller()
{
    fCompleted.notify_all();
}

bool AnswerHandOff::waitUntil(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(fMutex);
    return fCompleted.wait_until(lock, deadline, [this] { return !fPending; });
}

void AnswerHandOff::release()
{
    std::lock_guard<std::mutex> guard(fMutex);
    fPending = false;
}

} // namespace DAZOV_TSXLIB
