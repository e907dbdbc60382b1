// CommParser: the request cycle, its tries, and the wait for the answer.

#include "AbstractCommParser.h"

#include "LibGlobals.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace DAZOV_TSXLIB {

namespace {

// Time-outs count in steps of 5 ms: the part of a time-out below a step is not waited.
constexpr int kTimeoutStepMs = 5;

} // namespace

int CommParser::sendCmdData(unsigned short cmd, const unsigned char *data, int len)
{
    return request(data, len, cmd);
}

int CommParser::request(const unsigned char *frame, int len, int awaited, int longestAnswer,
                        AnswerKind kind)
{
    if (!lineOpen()) {
        gLastErrorNo = kErrorLineClosed;
        return kErrorLineClosed;
    }
    if (!fHandOff.begin()) {
        gLastErrorNo = kErrorBusy;
        return kErrorBusy;
    }
    gLastErrorNo = kErrorNone;
    fClearReceive = true;
    clearResult();
    // Request numbers only tell requests apart; 0 stands for none.
    if (++fLastRequest == 0)
        ++fLastRequest;
    const std::uint32_t request = fLastRequest;
    {
        std::lock_guard<std::mutex> guard(fPairingMutex);
        fActiveRequest = request;
        fActiveKind.store(kind, std::memory_order_relaxed);
    }

    // Each try waits the time-out on top of the time the request and its longest answer
    // take on the wire, so that a slow line can still carry them.
    const int tryMs = std::max(0, static_cast<int>(fTimeout)) / kTimeoutStepMs * kTimeoutStepMs +
                      fDevice->wireTimeMs(len + std::max(0, longestAnswer));
    // A retry count below 1 still sends the request once.
    const int tries = std::max(1, static_cast<int>(fRetryCount));
    bool written = false;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const std::chrono::steady_clock::time_point sentAt = std::chrono::steady_clock::now();
        const std::chrono::steady_clock::time_point deadline =
            sentAt + std::chrono::milliseconds(tryMs);
        // The answer to the last try may have come since its wait ended: it completes the
        // request, and nothing is sent again.
        if (!beginTry(awaited, request, kind, sentAt, std::chrono::milliseconds(tryMs)))
            return answeredResult();
        const int sent = sendData(frame, len);
        if (sent != len && kind == AnswerKind::Hecr) {
            std::lock_guard<std::mutex> guard(fPairingMutex);
            fExpectations.withdraw(awaited, request);
        }
        if (sent > 0 && sent < len) {
            // Part of the frame is out: the module may still be reading it, and a second
            // copy would be taken for the rest of the first.
            written = false;
            break;
        }
        if (sent < 1)
            continue;
        written = true;
        if (fHandOff.waitUntil(deadline))
            return answeredResult();
    }
    endRequest();
    gLastErrorNo = written ? kErrorTimeout : kErrorNotWritten;
    return gLastErrorNo;
}

bool CommParser::beginTry(int awaited, std::uint32_t request, AnswerKind kind,
                          std::chrono::steady_clock::time_point sentAt,
                          std::chrono::steady_clock::duration wait)
{
    // Under the lock the reader holds while it hands an answer over, so an answer to an
    // earlier try is either all there or not begun, never half overwritten here.
    std::lock_guard<std::mutex> guard(fPairingMutex);
    if (!fHandOff.isPending())
        return false;
    // Set before the frame goes out: a quick module may answer before the write call has
    // even returned.
    fAwaitedCommand = awaited;
    fRetPara = 0;
    fDeviceError = 0;
    if (kind == AnswerKind::Hecr)
        fExpectations.expect(awaited, request, sentAt, wait);
    return true;
}

int CommParser::answeredResult()
{
    {
        std::lock_guard<std::mutex> guard(fPairingMutex);
        fActiveRequest = 0;
        fAwaitedCommand = 0;
    }
    if (fClosed.load(std::memory_order_relaxed)) {
        gLastErrorNo = kErrorLineClosed;
        return kErrorLineClosed;
    }
    const int deviceError = fDeviceError;
    return deviceError != 0 ? -deviceError : resultLength();
}

bool CommParser::answersActiveRequest(int command)
{
    const auto now = std::chrono::steady_clock::now();
    const std::uint32_t request =
        command < 0 ? fExpectations.matchOldest(now) : fExpectations.match(command, now);
    return request != 0 && request == fActiveRequest && fActiveKind == AnswerKind::Hecr &&
           fHandOff.isPending();
}

void CommParser::endRequest()
{
    // A late answer must not be taken for a later request's, and an unasked status answer
    // after a failed status query is a report again. The answers still owed to this
    // request's tries stay expected, so that they are used up when they come.
    std::lock_guard<std::mutex> guard(fPairingMutex);
    fActiveRequest = 0;
    fAwaitedCommand = 0;
    fHandOff.release();
}

} // namespace DAZOV_TSXLIB
