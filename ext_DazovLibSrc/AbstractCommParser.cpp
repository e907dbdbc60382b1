#include "AbstractCommParser.h"

#include "DazovOpBoxData.h"
#include "DazovVEZStatus.h"
#include "FramePrefix.h"
#include "HecrProtocol.h"
#include "LibGlobals.h"
#include "PecrProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace DAZOV_TSXLIB {

namespace {

constexpr int kCommandErrorResponse = 0x800D;
constexpr int kCommandErrorResponse2 = 0x800E;
constexpr int kCommandWeightReport = 0x8300;
constexpr int kCommandStatusReport = 0x5008;
constexpr int kCommandStatusQuery = 0x5007;

// A frame start found this far into the searched bytes makes the next protocol search from
// where that search began rather than from the beginning.
constexpr int kFarFrameStart = 300;

constexpr int kAnswerPollMs = 5;
constexpr int kReaderIdleMs = 10;
constexpr int kReaderPendingMs = 5;
constexpr int kReadTries = 10;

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

// ---------------------------------------------------------------------------------------
// AbstractCommParser

AbstractCommParser::AbstractCommParser(CommDevice *device) : fDevice(device) {}

AbstractCommParser::~AbstractCommParser() = default;

int AbstractCommParser::start()
{
    fRecvLen = 0;
    std::memset(fRecvBuf, 0, sizeof fRecvBuf);
    initLock();
    clearResult();
    fSending = false;
    return 0;
}

int AbstractCommParser::close()
{
    fRunning = 0;
    return 0;
}

int AbstractCommParser::readData(unsigned char *buf, int len)
{
    if (!lineOpen())
        return -1;
    lock();
    const int result = fDevice->readData(buf, len, kReadTries);
    unlock();
    return result;
}

int AbstractCommParser::getResultData(unsigned char *out)
{
    return getResultData(out, kBufferSize);
}

int AbstractCommParser::getResultData(unsigned char *out, int capacity)
{
    lock();
    const int copied = out ? std::min(std::max(fResultLen, 0), std::max(capacity, 0)) : 0;
    if (copied > 0)
        std::memcpy(out, fResultBuf, static_cast<size_t>(copied));
    std::memset(fResultBuf, 0, sizeof fResultBuf);
    fResultLen = 0;
    unlock();
    return copied;
}

int AbstractCommParser::getRetPara()
{
    return fRetPara;
}

int AbstractCommParser::sendData(const unsigned char *buf, int len)
{
    if (!lineOpen())
        return -1;
    fSending = true;
    lock();
    const int result = fDevice->writeData(buf, len);
    unlock();
    fSending = false;
    return result;
}

void AbstractCommParser::msleep(int) {}

int AbstractCommParser::initLock()
{
    return 1;
}

int AbstractCommParser::lock()
{
    return 1;
}

int AbstractCommParser::unlock()
{
    return 1;
}

int AbstractCommParser::destroylock()
{
    return 1;
}

int AbstractCommParser::parseData()
{
    return 0;
}

void AbstractCommParser::publishResult(const unsigned char *data, int n)
{
    lock();
    if (n > 0)
        std::memcpy(fResultBuf, data, static_cast<size_t>(std::min(n, kBufferSize)));
    fResultLen = n;
    unlock();
}

int AbstractCommParser::resultLength()
{
    lock();
    const int length = fResultLen;
    unlock();
    return length;
}

void AbstractCommParser::clearResult()
{
    lock();
    std::memset(fResultBuf, 0, sizeof fResultBuf);
    fResultLen = 0;
    unlock();
}

// ---------------------------------------------------------------------------------------
// CommParser: set-up and the reader thread

CommParser::CommParser(CommDevice *device) : AbstractCommParser(device)
{
    initLock();
}

CommParser::~CommParser()
{
    close();
    for (Protocol *protocol : fProtocols)
        delete protocol;
    fProtocols.clear();
    destroylock();
}

void CommParser::addProtocol(Protocol *protocol)
{
    if (protocol)
        fProtocols.push_back(protocol);
}

int CommParser::initLock()
{
    if (fLockReady)
        return 1;
    errno = pthread_mutex_init(&fMutex, nullptr);
    if (errno != 0) {
        perror("CommParser Init mutex failed!");
        return 0;
    }
    fLockReady = true;
    return 1;
}

int CommParser::lock()
{
    errno = pthread_mutex_lock(&fMutex);
    if (errno != 0) {
        perror("CommParser lock mutex failed!");
        return 0;
    }
    return 1;
}

int CommParser::unlock()
{
    errno = pthread_mutex_unlock(&fMutex);
    if (errno != 0) {
        perror("CommParser unlock mutex failed!");
        return 0;
    }
    return 1;
}

int CommParser::destroylock()
{
    if (!fLockReady)
        return 1;
    errno = pthread_mutex_destroy(&fMutex);
    if (errno != 0) {
        perror("CommParser destroy mutex failed!");
        return 0;
    }
    fLockReady = false;
    return 1;
}

void CommParser::msleep(int ms)
{
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

int CommParser::start()
{
    // One reader per parser: a thread left from an earlier start is stopped first.
    close();
    AbstractCommParser::start();
    fKeptLen = 0;
    fClearReceive = false;
    fClosed = false;
    // Cleared here rather than in the thread, so that a close() right after start() is
    // never undone by a thread that starts late.
    fStop = false;
    errno = pthread_create(&fThread, nullptr, readerEntry, this);
    if (errno != 0) {
        perror("CommParser error: Creat read thread failed!");
        return -1;
    }
    fThreadStarted = true;
    return 0;
}

int CommParser::close()
{
    fStop = true;
    // Joined whenever a thread was started, running or not yet: a thread that had not
    // reached its loop would otherwise outlive the close.
    if (fThreadStarted) {
        pthread_join(fThread, nullptr);
        fThreadStarted = false;
    }
    AbstractCommParser::close();
    // A request still waiting is let go as failed: stored before busy is released, so the
    // waiter that sees busy cleared also sees why.
    fClosed.store(true, std::memory_order_relaxed);
    fBusy.store(false, std::memory_order_release);
    return 0;
}

void *CommParser::readerEntry(void *parser)
{
    static_cast<CommParser *>(parser)->readerLoop();
    return nullptr;
}

void CommParser::readerLoop()
{
    fThreadActive = true;
    if (!lineOpen()) {
        fThreadActive = false;
        return;
    }
    fRunning = 1;
    int idle = 0;
    while (!fStop) {
        if (fSending) {
            msleep(fRecvLen > fKeptLen && idle != 0 ? kReaderPendingMs : kReaderIdleMs);
            continue;
        }
        if (fRecvLen >= kBufferSize) {
            settleBurst();
            msleep(kReaderIdleMs);
            continue;
        }
        const int got = readBurstBytes();
        const bool pending = fRecvLen > fKeptLen;
        if (got > 0) {
            fRecvLen += got;
            idle = 0;
            msleep(kReaderIdleMs);
        } else if (pending && idle >= 1) {
            settleBurst();
            idle = 0;
            msleep(kReaderIdleMs);
        } else {
            ++idle;
            msleep(pending ? kReaderPendingMs : kReaderIdleMs);
        }
    }
    fRunning = 0;
    fThreadActive = false;
}

int CommParser::readBurstBytes()
{
    if (!lineOpen())
        return -1;
    lock();
    // A request started: what came before it is no answer to it. Checked under the same
    // lock as the read, so bytes read after the request was written are never dropped.
    if (fClearReceive.exchange(false))
        emptyReceiveBuffer();
    const int got = fDevice->readData(fRecvBuf + fRecvLen, kBufferSize - fRecvLen, kReadTries);
    unlock();
    return got;
}

void CommParser::emptyReceiveBuffer()
{
    fRecvLen = 0;
    fKeptLen = 0;
}

void CommParser::takeBurst(const unsigned char *data, int len)
{
    while (data && len > 0) {
        const int room = kBufferSize - fRecvLen;
        const int taken = std::min(room, len);
        std::memcpy(fRecvBuf + fRecvLen, data, static_cast<size_t>(taken));
        fRecvLen += taken;
        data += taken;
        len -= taken;
        if (fRecvLen >= kBufferSize)
            settleBurst();
    }
    if (fRecvLen > fKeptLen)
        settleBurst();
}

void CommParser::settleBurst()
{
    if (fKeptLen > 0 && !ContinuesFrame(fRecvBuf, fKeptLen, fRecvLen, kBufferSize)) {
        std::memmove(fRecvBuf, fRecvBuf + fKeptLen, static_cast<size_t>(fRecvLen - fKeptLen));
        fRecvLen -= fKeptLen;
    }
    fKeptLen = 0;
    parseData();
    keepFramePrefix();
}

void CommParser::keepFramePrefix()
{
    const int start = FramePrefixStart(fRecvBuf, fParsedEnd, fRecvLen, kBufferSize);
    if (start < 0) {
        emptyReceiveBuffer();
        return;
    }
    fKeptLen = fRecvLen - start;
    std::memmove(fRecvBuf, fRecvBuf + start, static_cast<size_t>(fKeptLen));
    fRecvLen = fKeptLen;
}

// ---------------------------------------------------------------------------------------
// CommParser: cutting frames

int CommParser::parseData()
{
    fParsedEnd = 0;
    if (fRecvLen == 0)
        return 0;
    if (fProtocols.empty())
        return -1;
    int frames = 0;
    int carriedOffset = -1;
    for (Protocol *protocol : fProtocols) {
        int offset = carriedOffset >= 0 ? carriedOffset : 0;
        carriedOffset = -1;
        // A Pecr frame is looked for after the frames already found: a bare acknowledgement
        // that ends a burst of reports is then the burst's last byte, as it is on its own.
        if (!isHecr(protocol))
            offset = std::max(offset, fParsedEnd);
        int consumed = 0;
        while (offset < fRecvLen) {
            const int found = protocol->checkProtocol(fRecvBuf + offset, fRecvLen - offset);
            if (found < 0)
                break;
            if (found > kFarFrameStart)
                carriedOffset = offset;
            const int start = offset + found;
            // The rest of this frame is still on its way; it is kept for the next burst.
            if (isHecr(protocol) &&
                FrameStateAt(fRecvBuf + start, fRecvLen - start, kBufferSize) == FrameState::Prefix)
                break;
            if (isHecr(protocol))
                static_cast<HecrProtocol *>(protocol)->setAwaitedCommand(fAwaitedCommand);
            const int n = protocol->unpackData(fRecvBuf + offset, fRecvLen - offset, fFrameData);
            if (n < 0)
                break;
            ++frames;
            if (!isHecr(protocol)) {
                fParsedEnd =
                    std::max(fParsedEnd, n > 0 ? start + PecrProtocol::kFrameLength : start + 1);
                if (fBusy.load(std::memory_order_acquire))
                    completeRequest(fFrameData, n);
                return frames;
            }
            const int frameEnd = start + HecrProtocol::frameLength(n);
            fParsedEnd = std::max(fParsedEnd, frameEnd);
            // The frames after the answer are read for their reports as well.
            handleHecrFrame(protocol, fFrameData, n);
            consumed += frameEnd - start;
            offset = frameEnd;
            if (offset >= fRecvLen) {
                if (consumed == fRecvLen)
                    return frames;
                break;
            }
        }
    }
    return frames > 0 ? frames : -1;
}

bool CommParser::handleHecrFrame(Protocol *protocol, const unsigned char *data, int n)
{
    const HecrProtocol *hecr = static_cast<const HecrProtocol *>(protocol);
    const int command = hecr->commandReceived();
    const int awaited = fAwaitedCommand;
    const bool errorResponse = command == kCommandErrorResponse;
    if (errorResponse)
        notifyError("Get error response: %d. While process command: 0x%04X.", hecr->errorCode(),
                    awaited);
    handleReport(hecr, data, n);
    // Only the frame that completes the waiting request becomes its answer; with no request
    // waiting, the last answer stays as its caller left it.
    if (!fBusy.load(std::memory_order_acquire))
        return false;
    if (command != awaited && !errorResponse && command != kCommandErrorResponse2)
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
    if (hecr->option() == poOpBox && command == kCommandWeightReport)
        handleWeightReport(data, n);
    // A status answer nobody asked for is a report too.
    if ((mainBoard && command == kCommandStatusReport) ||
        (command == kCommandStatusQuery && fAwaitedCommand != kCommandStatusQuery))
        handleStatusReport(data, n);
}

void CommParser::completeRequest(const unsigned char *data, int n)
{
    publishResult(data, n);
    fBusy.store(false, std::memory_order_release);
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
    fUpgradePending = false;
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

// ---------------------------------------------------------------------------------------
// CommParser: the request cycle

int CommParser::sendCmdData(unsigned short cmd, const unsigned char *data, int len)
{
    return request(data, len, cmd);
}

int CommParser::request(const unsigned char *frame, int len, int awaited, int longestAnswer)
{
    if (!lineOpen()) {
        gLastErrorNo = kErrorLineClosed;
        return kErrorLineClosed;
    }
    bool idle = false;
    if (!fBusy.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
        gLastErrorNo = kErrorBusy;
        return kErrorBusy;
    }
    gLastErrorNo = 0;
    fClearReceive = true;
    clearResult();

    // Each try waits the time-out on top of the time the request and its longest answer
    // take on the wire, so that a slow line can still carry them.
    const int tryMs = std::max(0, static_cast<int>(fTimeout)) +
                      fDevice->wireTimeMs(len + std::max(0, longestAnswer));
    // A retry count below 1 still sends the request once.
    const int tries = std::max(1, static_cast<int>(fRetryCount));
    bool written = false;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const std::chrono::steady_clock::time_point deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(tryMs);
        // Set before the frame goes out: a quick module may answer before the write call
        // has even returned.
        fAwaitedCommand = awaited;
        fRetPara = 0;
        fDeviceError = 0;
        const int sent = sendData(frame, len);
        if (sent > 0 && sent < len) {
            // Part of the frame is out: the module may still be reading it, and a second
            // copy would be taken for the rest of the first.
            written = false;
            break;
        }
        if (sent < 1)
            continue;
        written = true;
        if (waitForAnswer(deadline)) {
            fAwaitedCommand = 0;
            if (fClosed.load(std::memory_order_relaxed)) {
                gLastErrorNo = kErrorLineClosed;
                return kErrorLineClosed;
            }
            const int deviceError = fDeviceError;
            return deviceError != 0 ? -deviceError : resultLength();
        }
    }
    endRequest();
    gLastErrorNo = written ? kErrorTimeout : kErrorNotWritten;
    return gLastErrorNo;
}

bool CommParser::waitForAnswer(std::chrono::steady_clock::time_point deadline)
{
    // A deadline on the monotonic clock keeps a loaded machine's longer sleeps from
    // stretching the wait.
    for (;;) {
        if (!fBusy.load(std::memory_order_acquire))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        msleep(kAnswerPollMs);
    }
}

void CommParser::endRequest()
{
    // A late answer must not be taken for a later request's, and an unasked status answer
    // after a failed status query is a report again.
    fAwaitedCommand = 0;
    fBusy.store(false, std::memory_order_release);
}

} // namespace DAZOV_TSXLIB
