// CommParser: start and close, the reader thread, its wait on the line and the quiet gap,
// and what it does with the bytes it reads.

#include "AbstractCommParser.h"

#include "FramePrefix.h"
#include "SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace DAZOV_TSXLIB {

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
    fHandOff.complete();
    fHandOff.wakeCaller();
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
        !fHandOff.isPending())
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
        fHandOff.wakeCaller();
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

} // namespace DAZOV_TSXLIB
