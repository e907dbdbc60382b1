#include "AbstractCommParser.h"

#include "DazovCommands.h"
#include "DazovOpBoxData.h"
#include "DazovVEZStatus.h"
#include "FramePrefix.h"
#include "HecrProtocol.h"
#include "LibGlobals.h"
#include "PecrProtocol.h"
#include "SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace DAZOV_TSXLIB {

namespace {

// A frame start found this far into the searched bytes makes the next protocol search from
// where that search began rather than from the beginning.
constexpr int kFarFrameStart = 300;

// The caller's time-out counts whole checks of this length.
constexpr int kAnswerPollMs = 5;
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

// The futex calls on a word of an atomic int, which is one plain int in memory.
int *futexWord(std::atomic<int> &word)
{
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "an atomic int is a plain int");
    return reinterpret_cast<int *>(&word);
}

void futexWait(std::atomic<int> &word, int expected, const struct timespec *relative)
{
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, expected, relative, nullptr, 0);
}

void futexWakeAll(std::atomic<int> &word)
{
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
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
    const int result = fDevice->writeUndrained(buf, len);
    unlock();
    // The drain outside the lock: a quick module's answer can come while the last bytes
    // are still being sent, and the reader then need not wait for them.
    fDevice->drain();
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
    for (int &fd : fWakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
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

bool CommParser::openWakePipe()
{
    if (fWakePipe[0] >= 0)
        return true;
    return pipe2(fWakePipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void CommParser::drainWakePipe()
{
    unsigned char sink[64];
    while (read(fWakePipe[0], sink, sizeof sink) > 0) {
    }
}

void CommParser::wakeReader()
{
    if (fWakePipe[1] < 0)
        return;
    const unsigned char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this write fails.
    while (write(fWakePipe[1], &byte, 1) < 0 && errno == EINTR) {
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
    fWatchLine = true;
    // Cleared here rather than in the thread, so that a close() right after start() is
    // never undone by a thread that starts late.
    fStop = false;
    if (!openWakePipe()) {
        perror("CommParser error: Creat read thread failed!");
        return -1;
    }
    drainWakePipe();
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
    wakeReader();
    // Joined whenever a thread was started, running or not yet: a thread that had not
    // reached its loop would otherwise outlive the close.
    if (fThreadStarted) {
        pthread_join(fThread, nullptr);
        fThreadStarted = false;
    }
    AbstractCommParser::close();
    // A request still waiting is let go as failed: stored before the caller is released,
    // so the waiter that sees busy cleared also sees why.
    fClosed.store(true, std::memory_order_relaxed);
    releaseCaller();
    wakeCaller();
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
    if (!lineOpen() || lineHandle() < 1) {
        fThreadActive = false;
        return;
    }
    fRunning = 1;
    while (!fStop && waitForLine()) {
    }
    fRunning = 0;
    fThreadActive = false;
}

int CommParser::lineHandle() const
{
    const SerialPort *port = dynamic_cast<const SerialPort *>(fDevice);
    return port ? port->handle() : -1;
}

bool CommParser::gapDeadline(TimePoint &deadline) const
{
    if (fRecvLen <= fKeptLen)
        return false; // nothing unfinished
    deadline = fLastBytesAt + std::chrono::milliseconds(lineGapMs());
    return true;
}

int CommParser::lineGapMs() const
{
    const SerialPort *port = dynamic_cast<const SerialPort *>(fDevice);
    return port ? port->burstGapMs() : burstGapMs(0);
}

int CommParser::gapTimeoutMs() const
{
    TimePoint deadline;
    if (!gapDeadline(deadline))
        return -1; // sleep until something happens
    const auto left = deadline - std::chrono::steady_clock::now();
    return std::max(0,
                    static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

bool CommParser::waitForLine()
{
    // The line is looked at only while it is open: a close or abort writes the pipe after
    // closing it, so a descriptor number taken before that is never used once we woke.
    const int line = fWatchLine && lineOpen() ? lineHandle() : -1;
    if (line < 1 && !lineOpen())
        return false; // closed under us: nothing is left to read
    pollfd watch[2] = {{fWakePipe[0], POLLIN, 0}, {line, POLLIN, 0}};
    const int ready = poll(watch, line >= 1 ? 2 : 1, gapTimeoutMs());
    if (ready < 0 && errno != EINTR)
        return false;
    if (watch[0].revents & POLLIN) {
        drainWakePipe();
        return true;
    }
    const short events = watch[1].revents;
    const int got = (events & POLLIN) ? takeLineBytes() : 0;
    // A hung-up or failed line stays readable for ever; once what it still held is read, it
    // is left alone until the next start.
    const bool failedRead = got < 0 && errno != EAGAIN && errno != EINTR;
    if (failedRead || (got <= 0 && (events & (POLLERR | POLLHUP | POLLNVAL))))
        fWatchLine = false;
    if (got <= 0)
        takeQuiet(std::chrono::steady_clock::now());
    return true;
}

int CommParser::takeLineBytes()
{
    if (fRecvLen >= kBufferSize)
        settleBurst();
    const int got = readBurstBytes();
    if (got > 0)
        takeLineBytesAt(got, std::chrono::steady_clock::now());
    return got;
}

void CommParser::takeLineBytesAt(int got, TimePoint at)
{
    fRecvLen += got;
    fLastBytesAt = at;
    if (fRecvLen >= kBufferSize || holdsCompleteFrame() || holdsAwaitedAcknowledgement())
        settleBurst();
}

void CommParser::takeQuiet(TimePoint at)
{
    TimePoint deadline;
    if (!gapDeadline(deadline) || at < deadline)
        return;
    dropStaleBytes();
    if (fRecvLen > fKeptLen)
        settleBurst();
}

bool CommParser::holdsAwaitedAcknowledgement() const
{
    // Only a request that nothing but a lone acknowledgement answers may take one before
    // the gap: for any other, the byte may be the first of a whole frame.
    if (fActiveKind.load(std::memory_order_relaxed) != AnswerKind::Acknowledgement ||
        !fBusy.load(std::memory_order_acquire))
        return false;
    return LoneAcknowledgementAt(fRecvBuf, fRecvLen) >= 0;
}

void CommParser::takeReadAt(const unsigned char *data, int len, TimePoint at)
{
    if (!data || len <= 0)
        return;
    if (fRecvLen >= kBufferSize)
        settleBurst();
    dropStaleBytes();
    const int taken = std::min(len, kBufferSize - fRecvLen);
    std::memcpy(fRecvBuf + fRecvLen, data, static_cast<size_t>(taken));
    takeLineBytesAt(taken, at);
}

void CommParser::takeQuietAt(TimePoint at)
{
    takeQuiet(at);
}

bool CommParser::holdsCompleteFrame() const
{
    // Bytes that cannot start a frame are stepped over; an unfinished frame start means
    // more is on its way (or the gap will tell it was not a frame after all).
    for (int i = 0; i < fRecvLen; ++i) {
        const FrameState state = FrameStateAt(fRecvBuf + i, fRecvLen - i, kBufferSize);
        if (state == FrameState::Complete)
            return true;
        if (state == FrameState::Prefix)
            return false;
    }
    return false;
}

void CommParser::dropStaleBytes()
{
    // Nothing was read since a request started, so what waits here came before it and is no
    // answer to it.
    if (fClearReceive.exchange(false))
        emptyReceiveBuffer();
}

int CommParser::readBurstBytes()
{
    if (!lineOpen())
        return -1;
    lock();
    // A request started: what came before it is no answer to it. Checked under the same
    // lock as the read, so bytes read after the request was written are never dropped.
    dropStaleBytes();
    // The descriptor is non-blocking and poll() said it is readable: one plain read.
    const int got =
        lineOpen() ? fDevice->readData(fRecvBuf + fRecvLen, kBufferSize - fRecvLen, 0) : -1;
    const int readError = errno;
    unlock();
    errno = readError;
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
    // The caller is woken only now that the reader holds no lock: woken earlier it would
    // run straight into one.
    if (fWakePending) {
        fWakePending = false;
        wakeCaller();
    }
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
    fParsedFrameCount = 0;
    if (fRecvLen == 0)
        return 0;
    if (fProtocols.empty())
        return -1;
    int frames = 0;
    int carriedOffset = -1;
    // Only the frame that completes the waiting request is stored as its answer; every
    // other frame of the burst, before or after it, is read for its reports only, so the
    // answer's data, parameter and error number stay as the caller finds them. (The reports
    // were once dropped after the answer, and a weight report before it too, as the
    // weighing unit's frames are looked for after the main controller's.)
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
                if (fActiveRequest != 0 && fActiveKind != AnswerKind::Hecr &&
                    fBusy.load(std::memory_order_acquire))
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
    releaseCaller();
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

// ---------------------------------------------------------------------------------------
// CommParser: the request cycle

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
    bool idle = false;
    if (!fBusy.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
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

    // Each try waits the time-out (in whole 5 ms checks) on top of the time the request and
    // its longest answer take on the wire, so that a slow line can still carry them.
    const int tryMs = std::max(0, static_cast<int>(fTimeout)) / kAnswerPollMs * kAnswerPollMs +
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
        if (waitForAnswer(deadline))
            return answeredResult();
    }
    endRequest();
    gLastErrorNo = written ? kErrorTimeout : kErrorNotWritten;
    return gLastErrorNo;
}

bool CommParser::waitForAnswer(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Read before busy: a release after this read changes the word, so the sleep below
        // returns at once instead of missing it.
        const int signal = fAnswerSignal.load(std::memory_order_seq_cst);
        if (!fBusy.load(std::memory_order_acquire))
            return true;
        const long long leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     deadline - std::chrono::steady_clock::now())
                                     .count();
        if (leftNs <= 0)
            return !fBusy.load(std::memory_order_acquire);
        const struct timespec left = {static_cast<time_t>(leftNs / 1000000000LL),
                                      static_cast<long>(leftNs % 1000000000LL)};
        // Announced before the last look at busy: the reader either sees us asleep and
        // wakes us, or cleared busy before that look.
        fCallerAsleep.store(true, std::memory_order_seq_cst);
        if (fBusy.load(std::memory_order_seq_cst))
            futexWait(fAnswerSignal, signal, &left);
        fCallerAsleep.store(false, std::memory_order_relaxed);
    }
}

bool CommParser::beginTry(int awaited, std::uint32_t request, AnswerKind kind,
                          std::chrono::steady_clock::time_point sentAt,
                          std::chrono::steady_clock::duration wait)
{
    // Under the lock the reader holds while it hands an answer over, so an answer to an
    // earlier try is either all there or not begun, never half overwritten here.
    std::lock_guard<std::mutex> guard(fPairingMutex);
    if (!fBusy.load(std::memory_order_acquire))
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
           fBusy.load(std::memory_order_acquire);
}

void CommParser::endRequest()
{
    // A late answer must not be taken for a later request's, and an unasked status answer
    // after a failed status query is a report again. The answers still owed to this
    // request's tries stay expected, so that they are used up when they come.
    std::lock_guard<std::mutex> guard(fPairingMutex);
    fActiveRequest = 0;
    fAwaitedCommand = 0;
    fBusy.store(false, std::memory_order_release);
}

void CommParser::releaseCaller()
{
    fBusy.store(false, std::memory_order_seq_cst);
    fAnswerSignal.fetch_add(1, std::memory_order_seq_cst);
}

void CommParser::wakeCaller()
{
    // No system call while the caller is awake: it finds busy cleared on its next look.
    if (fCallerAsleep.load(std::memory_order_seq_cst))
        futexWakeAll(fAnswerSignal);
}

} // namespace DAZOV_TSXLIB
