// CommParser: parseData, the Hecr answers paired with their tries, the Pecr answers, and
// the weight and status reports.

#include "AbstractCommParser.h"

#include "DazovCommands.h"
#include "DazovOpBoxData.h"
#include "DazovVEZStatus.h"
#include "FramePrefix.h"
#include "HecrProtocol.h"
#include "LibGlobals.h"
#include "PecrProtocol.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace DAZOV_TSXLIB {

namespace {

// A frame start found this far into the searched bytes makes the next protocol search from
// where that search began rather than from the beginning.
constexpr int kFarFrameStart = 300;

// The error callback alone: the last-error number was set where the fault was found.
void notifyError(const char *format, int errorNo, int command)
{
    OnErrorCallBack callback = gOnError;
    if (!callback)
        return;
    char text[kErrorTextMax + 1];
    snprintf(text, sizeof text, format, errorNo, command);
    callback(errorNo, text);
}

bool isHecr(const Protocol *protocol)
{
    return protocol->protocolType() == ptHecr;
}

} // namespace

int CommParser::parseData()
{
    fParsedEnd = 0;
    fParsedFrameCount = 0;
    if (fRecvLen == 0)
        return 0;
    if (fProtocols.empty())
        return -1;
    int frames = 0;
    int carriedOffset = -1;
    // Only the frame that completes the waiting request is stored as its answer; every
    // other frame of the burst, before or after it, is read for its reports only, so the
    // answer's data, parameter and error number stay as the caller finds them.
    for (Protocol *protocol : fProtocols) {
        int offset = carriedOffset >= 0 ? carriedOffset : 0;
        carriedOffset = -1;
        int consumed = 0;
        while (offset < fRecvLen) {
            const int found = protocol->checkProtocol(fRecvBuf + offset, fRecvLen - offset);
            if (found < 0)
                break;
            if (found > kFarFrameStart)
                carriedOffset = offset;
            const int start = offset + found;
            // A start byte inside a frame already taken (a 0x02 in a report's data) starts
            // nothing: the search goes on behind that frame.
            const int frameEnd = endOfParsedFrameAt(start);
            if (frameEnd > start) {
                offset = frameEnd;
                continue;
            }
            // The rest of this frame is still on its way; it is kept for the next burst.
            if (isHecr(protocol) &&
                FrameStateAt(fRecvBuf + start, fRecvLen - start, kBufferSize) == FrameState::Prefix)
                break;
            if (isHecr(protocol))
                static_cast<HecrProtocol *>(protocol)->setAwaitedCommand(fAwaitedCommand);
            const int n = protocol->unpackData(fRecvBuf + offset, fRecvLen - offset, fFrameData);
            if (n == HecrProtocol::kDataCrcFault)
                dropDamagedAnswer(static_cast<const HecrProtocol *>(protocol)->commandReceived());
            if (n < 0)
                break;
            ++frames;
            if (!isHecr(protocol)) {
                fParsedEnd =
                    std::max(fParsedEnd, n > 0 ? start + PecrProtocol::kFrameLength : start + 1);
                // A Pecr answer is no answer to a Hecr request: a late handshake
                // acknowledgement would end an identification query with nothing in it.
                std::lock_guard<std::mutex> guard(fPairingMutex);
                if (fActiveRequest != 0 && fActiveKind != AnswerKind::Hecr && fHandOff.isPending())
                    completeRequest(fFrameData, n);
                return frames;
            }
            const int hecrEnd = start + HecrProtocol::frameLength(n);
            fParsedEnd = std::max(fParsedEnd, hecrEnd);
            noteParsedFrame(start, hecrEnd);
            handleHecrFrame(protocol, fFrameData, n);
            consumed += hecrEnd - start;
            offset = hecrEnd;
            if (offset >= fRecvLen) {
                if (consumed == fRecvLen)
                    return frames;
                break;
            }
        }
    }
    return frames > 0 ? frames : -1;
}

void CommParser::noteParsedFrame(int start, int end)
{
    if (fParsedFrameCount < kMaxParsedFrames)
        fParsedFrames[fParsedFrameCount++] = {start, end};
}

int CommParser::endOfParsedFrameAt(int position) const
{
    for (int i = 0; i < fParsedFrameCount; ++i) {
        if (position >= fParsedFrames[i].start && position < fParsedFrames[i].end)
            return fParsedFrames[i].end;
    }
    return -1;
}

void CommParser::dropDamagedAnswer(int command)
{
    // Its header holds, so it is the answer to the oldest try of its command, damaged on
    // the way: that try will get no other, and the next answer of the command is not its.
    std::lock_guard<std::mutex> guard(fPairingMutex);
    fExpectations.match(command, std::chrono::steady_clock::now());
}

void CommParser::forgetExpectedAnswers()
{
    std::lock_guard<std::mutex> guard(fPairingMutex);
    fExpectations = AnswerExpectations();
}

bool CommParser::handleHecrFrame(Protocol *protocol, const unsigned char *data, int n)
{
    const HecrProtocol *hecr = static_cast<const HecrProtocol *>(protocol);
    const int command = hecr->commandReceived();
    const int awaited = fAwaitedCommand;
    const bool errorResponse = command == kCmdErrorResponse;
    if (errorResponse)
        notifyError("Get error response: %d. While process command: 0x%04X.", hecr->errorCode(),
                    awaited);
    handleReport(hecr, data, n);
    // Only the frame that completes the waiting request becomes its answer; with no request
    // waiting, the last answer stays as its caller left it. An answer is paired with the
    // try it answers even when that try's request has ended, so that it is used up there
    // and never taken by the request that waits now. An error response names no command:
    // it answers the oldest try still expecting an answer, of any command, so one owed to
    // an ended request of another command does not fail the request waiting now.
    const bool refusal = errorResponse || command == kCmdErrorResponse2;
    std::lock_guard<std::mutex> guard(fPairingMutex);
    if (!answersActiveRequest(refusal ? -1 : command))
        return false;
    fRetPara = hecr->parameter();
    if (errorResponse)
        fDeviceError = hecr->errorCode();
    completeRequest(data, n);
    return true;
}

void CommParser::handleReport(const HecrProtocol *hecr, const unsigned char *data, int n)
{
    const int command = hecr->commandReceived();
    const bool mainBoard = hecr->option() == poMainBoard;
    if (hecr->option() == poOpBox && command == kCmdWeightReport)
        handleWeightReport(data, n);
    // A status answer nobody asked for is a report too.
    if ((mainBoard && command == kCmdStatusReport) ||
        (command == kCmdQueryStatus && fAwaitedCommand != kCmdQueryStatus))
        handleStatusReport(data, n);
}

void CommParser::completeRequest(const unsigned char *data, int n)
{
    publishResult(data, n);
    // Before the caller is let go, so the waiting starts with the answer itself.
    int armed = rwArmed;
    if (fDeviceError == 0)
        fRestartWait.compare_exchange_strong(armed, rwPending);
    fHandOff.complete();
    fWakePending = true;
}

void CommParser::handleWeightReport(const unsigned char *data, int n)
{
    DazovOpBoxData weight;
    if (!weight.Execute(data, n))
        return;
    const stDazovOpBoxData record = weight.record(true);
    stDazovVEZStatus overload;
    bool overloadFirstSeen = false;
    lock();
    fLastWeight = record;
    // An overload is reported once as a status; the next status report replaces it.
    if (record.isOverFlow && !fLastStatus.isOverweight) {
        fLastStatus.isOverweight = true;
        fLastStatus.isAllOk = false;
        overload = fLastStatus;
        overloadFirstSeen = true;
    }
    unlock();
    if (OnOpboxCallBack callback = gOnOpboxEvent)
        callback(record);
    if (overloadFirstSeen) {
        if (OnReceiptInfoCallBack callback = gOnReceiptInfo)
            callback(overload);
    }
}

void CommParser::handleStatusReport(const unsigned char *data, int n)
{
    DazovVEZStatus status;
    if (!status.execute(data, n))
        return;
    int pending = rwPending;
    fRestartWait.compare_exchange_strong(pending, rwNone);
    lock();
    fLastStatus = status.record();
    unlock();
    if (OnReceiptInfoCallBack callback = gOnReceiptInfo)
        callback(status.record());
}

stDazovVEZStatus CommParser::lastStatus()
{
    lock();
    const stDazovVEZStatus status = fLastStatus;
    unlock();
    return status;
}

stDazovOpBoxData CommParser::lastWeight()
{
    lock();
    const stDazovOpBoxData weight = fLastWeight;
    unlock();
    return weight;
}

} // namespace DAZOV_TSXLIB
