#ifndef ABSTRACTCOMMPARSER_H
#define ABSTRACTCOMMPARSER_H

// The command parser: it owns the line once it is open. A reader thread collects the bytes
// the module sends, cuts them into frames with the registered protocols, hands unsolicited
// weight and status reports to the event callbacks, and passes the answer of the one
// pending request to the waiting caller. Its sources, by concern: AbstractCommParser.cpp
// (the base class), _Reader.cpp (start, close, the reader thread and the line),
// _Frames.cpp (cutting frames, answers and reports), _Requests.cpp (the request cycle).
//
// Threading contract: requests (sendCmdData and the senders of CommSenders.h) come from one
// caller thread at a time; a second request while one waits fails with kErrorBusy. The reader
// thread is the only one that reads the line, touches the receive buffer and runs the
// report callbacks. The mutex behind lock() is held around each read and write of the line
// and around the result buffer. The answer goes from the reader to the caller through
// AnswerHandOff.h: the reader stores it, completes the request, and wakes the caller only
// once it holds none of the parser's locks, so the woken caller never blocks on one.
//
// A Hecr answer completes the waiting request only when it answers one of that request's
// tries (AnswerExpectations.h): a late answer to a request that has ended is used up
// there, on this connection or the next one of the same line. A Pecr answer completes only
// a Pecr request.
//
// The reader sleeps in poll() on the line and on a wake-up pipe of its own; it wakes only
// for bytes, for a close or abort, and, while bytes of an unfinished burst wait, once
// the line has been quiet for the line's gap (SerialLineKind.h). A lone acknowledgement byte
// is taken at once when the waiting request can be answered by nothing else (the
// handshake); where a whole Pecr frame may follow it, only the gap tells the two apart.

#include "AnswerExpectations.h"
#include "AnswerHandOff.h"
#include "CommDevice.h"
#include "DazovErrors.h"
#include "DazovRecords.h"
#include "HecrProtocol.h"
#include "Protocol.h"
#include "SerialLineKind.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace DAZOV_TSXLIB {

class AbstractCommParser
{
public:
    static constexpr int kBufferSize = 4096;

    explicit AbstractCommParser(CommDevice *device);
    virtual ~AbstractCommParser();

    AbstractCommParser(const AbstractCommParser &) = delete;
    AbstractCommParser &operator=(const AbstractCommParser &) = delete;

    // Clears both buffers, prepares the lock; 0.
    virtual int start();
    virtual int close();
    // One read of the line under the lock, with the device's 10 tries of 1 ms; -1 when there
    // is no open line. CommParser's reader does not use it (see the source).
    virtual int readData(unsigned char *buf, int len);
    // Copies the last answer's data to out (kBufferSize bytes) and empties the result;
    // returns the number of bytes copied.
    virtual int getResultData(unsigned char *out);
    // The same, copying at most capacity bytes.
    int getResultData(unsigned char *out, int capacity);
    // The parameter field of the last Hecr answer.
    virtual int getRetPara();
    // One write of the line under the lock, then its drain; -1 when there is no open line.
    virtual int sendData(const unsigned char *buf, int len);
    virtual int sendCmdData(unsigned short cmd, const unsigned char *data, int len) = 0;
    virtual void msleep(int ms);
    // The lock around the line and the result; no-ops in this class, which has no thread.
    virtual int initLock();
    virtual int lock();
    virtual int unlock();
    virtual int destroylock();
    virtual int parseData();

    const std::string &name() const { return fName; }
    // The module's error number when an error response answered the last request, else 0.
    int deviceError() const { return fDeviceError; }
    CommDevice *device() const { return fDevice; }
    bool isRunning() const { return fRunning.load() != 0; }

protected:
    bool lineOpen() const { return fDevice && fDevice->isOpen(); }
    // The result as the reader publishes it: n data bytes, or -1 with nothing new.
    void publishResult(const unsigned char *data, int n);
    int resultLength();
    void clearResult();

    CommDevice *fDevice;
    std::string fName = "CommParser";
    unsigned char fRecvBuf[kBufferSize] = {};
    int fRecvLen = 0;
    unsigned char fResultBuf[kBufferSize] = {};
    int fResultLen = 0; // under the lock
    std::atomic<int> fRetPara{0};
    std::atomic<int> fRunning{0};
    // The base class's record of a write under way; the reader needs no look at it, since
    // the lock keeps a read off the line while a write runs.
    std::atomic<bool> fSending{false};
    std::atomic<int> fDeviceError{0};
};

class CommParser : public AbstractCommParser
{
public:
    static constexpr int kDefaultRetryCount = 3;
    static constexpr int kDefaultTimeout = 1000;

    explicit CommParser(CommDevice *device);
    ~CommParser() override;

    // Takes ownership. Protocols are tried in the order they were added.
    void addProtocol(Protocol *protocol);

    // Starts the reader thread (stopping one left from before); -1 when it cannot start.
    int start() override;
    // Stops and joins the reader thread; a request still waiting fails with kErrorLineClosed.
    int close() override;
    // Forgets the answers still owed to tries of ended requests: they are owed by the
    // module on the line the tries went out on, not by one on another line.
    void forgetExpectedAnswers();
    // Makes the reader look at the line again: after the line was closed under it (the
    // device's abort), so that it never polls or reads that descriptor again.
    void wakeReader();
    // Sends a ready frame and waits for the answer to cmd: the answer's data length, or a
    // negative error number (also left in gLastErrorNo, except a module error response,
    // which the reader reported as its positive number).
    int sendCmdData(unsigned short cmd, const unsigned char *data, int len) override;
    // What a request waits for: a Hecr answer of its command, which is paired with the try
    // it answers (AnswerExpectations.h), or any Pecr answer.
    enum class AnswerKind
    {
        Hecr,
        Pecr,
        // A Pecr request that the module answers with a lone acknowledgement only.
        Acknowledgement
    };
    // The request cycle with any awaited value (a Pecr request awaits its mode). Each try
    // waits the time-out plus the wire time of the frame and of longestAnswer bytes. A
    // frame only partly written is not sent again: the request fails with kErrorNotWritten.
    // A Hecr request takes only an answer to one of its own tries.
    int request(const unsigned char *frame, int len, int awaited, int longestAnswer = kBufferSize,
                AnswerKind kind = AnswerKind::Hecr);
    void msleep(int ms) override;
    int initLock() override;
    int lock() override;
    int unlock() override;
    int destroylock() override;
    // Cuts the collected bytes into frames; -1 when no frame was found.
    int parseData() override;
    using TimePoint = std::chrono::steady_clock::time_point;
    // Takes len bytes as one burst from the line and parses them, as the reader thread does
    // with what it read. For tests and fuzzing, and only while no reader thread runs.
    void takeBurst(const unsigned char *data, int len);
    // The reader's steps with the time given instead of read from the clock, for tests and
    // only while no reader thread runs: len bytes as one read of the line at `at`, and the
    // line found quiet at `at` (which takes an unfinished burst as it is once its gap is up).
    void takeReadAt(const unsigned char *data, int len, TimePoint at);
    void takeQuietAt(TimePoint at);
    // When the reader takes the unfinished burst as it is; false when nothing waits for the
    // gap (the reader then sleeps until something happens).
    bool gapDeadline(TimePoint &deadline) const;

    void setRetryCount(int count) { fRetryCount = count; }
    int retryCount() const { return fRetryCount; }
    void setTimeout(int ms) { fTimeout = ms; }
    int timeout() const { return fTimeout; }
    // The wait for a module's restart after an upgrade, which its next status report ends.
    // Armed before the request that starts the restart (the firmware's end, the weighing
    // unit's upgrade), it becomes pending only when the module answers that request, on the
    // reader thread before any later frame is looked at: a status report that came earlier
    // (paper out during the transfer) is no sign of the restart and leaves it armed, one
    // right behind the answer is not missed. An error response does not make it pending.
    void armRestartWait() { fRestartWait = rwArmed; }
    // Pending now (true), or no wait at all (false).
    void setUpgradePending(bool pending) { fRestartWait = pending ? rwPending : rwNone; }
    bool upgradePending() const { return fRestartWait == rwPending; }
    bool isBusy() const { return fHandOff.isPending(); }
    bool isThreadActive() const { return fThreadActive; }
    // The last reports the reader decoded.
    stDazovVEZStatus lastStatus();
    stDazovOpBoxData lastWeight();

    // The quiet time after which the reader takes an unfinished burst as it is: a lone
    // acknowledgement byte, garbage, or the start of a frame whose rest is late. Kept frame
    // starts survive the gap anyway; what it decides is whether a lone 0x02 or 0x03 is an
    // acknowledgement or the first byte of a Pecr frame still on its way. It follows what
    // carries the line (SerialLineKind.h); this is the gap of a line of unknown kind, the
    // longest.
    static int burstGapMs(int baudRate) { return BurstGapMs(SerialLineFacts(), baudRate); }
    static constexpr int kGapFloorMs = kAdapterGapFloorMs;
    // The gap of the line the parser reads now.
    int lineGapMs() const;

private:
    static void *readerEntry(void *parser);
    void readerLoop();
    bool openWakePipe();
    void drainWakePipe();
    int lineHandle() const;
    int gapTimeoutMs() const;
    // Bytes newly read at `at`: kept, and parsed when they hold a whole frame, fill the
    // buffer or are the lone acknowledgement the waiting request needs.
    void takeLineBytesAt(int got, TimePoint at);
    // The line was quiet at `at`: an unfinished burst whose gap is up is taken as it is.
    void takeQuiet(TimePoint at);
    bool holdsAwaitedAcknowledgement() const;
    // One wait of the reader: false when it is to end.
    bool waitForLine();
    // The bytes read, or the failed read's result with errno kept.
    int takeLineBytes();
    bool holdsCompleteFrame() const;
    void dropStaleBytes();
    // One read of the line under the lock; errno is the read's.
    int readBurstBytes();
    void settleBurst();
    void keepFramePrefix();
    void emptyReceiveBuffer();
    // Makes ready for a try of request and records it; false when an answer to an earlier
    // try has completed the request meanwhile.
    bool beginTry(int awaited, std::uint32_t request, AnswerKind kind,
                  std::chrono::steady_clock::time_point sentAt,
                  std::chrono::steady_clock::duration wait);
    // The outcome of a request that its answer (or a close) let go.
    int answeredResult();
    // Whether a Hecr answer of command (-1: an error response, which names none) that
    // arrives now completes the waiting request: it answers one of that request's tries.
    // Uses up the try it answers either way. The reader calls it under fPairingMutex.
    bool answersActiveRequest(int command);
    // The Hecr frames parseData has taken from the buffer so far, by their byte ranges.
    void noteParsedFrame(int start, int end);
    // The end of the taken frame that holds position; -1 when none does.
    int endOfParsedFrameAt(int position) const;
    // A Hecr frame whose data CRC failed: the try it answered expects nothing more.
    void dropDamagedAnswer(int command);
    // True when the frame completed the waiting request.
    bool handleHecrFrame(Protocol *protocol, const unsigned char *data, int n);
    void handleReport(const HecrProtocol *hecr, const unsigned char *data, int n);
    // Stores the answer, then lets the caller go.
    void completeRequest(const unsigned char *data, int n);
    void handleWeightReport(const unsigned char *data, int n);
    void handleStatusReport(const unsigned char *data, int n);
    void endRequest();

    std::atomic<bool> fStop{false};
    pthread_t fThread{};
    bool fThreadStarted = false;
    pthread_mutex_t fMutex = PTHREAD_MUTEX_INITIALIZER;
    bool fLockReady = false;
    std::vector<Protocol *> fProtocols;
    std::atomic<int> fAwaitedCommand{0};
    stDazovVEZStatus fLastStatus; // under the lock
    stDazovOpBoxData fLastWeight; // under the lock
    std::atomic<int> fRetryCount{kDefaultRetryCount};
    std::atomic<int> fTimeout{kDefaultTimeout};
    std::atomic<bool> fThreadActive{false};
    enum RestartWait
    {
        rwNone,
        rwArmed,
        rwPending
    };
    std::atomic<int> fRestartWait{rwNone};

    // Reader thread only: the kept start of a frame at the front of the receive buffer,
    // the end of the last frame parseData consumed, and the unpacked frame data.
    int fKeptLen = 0;
    int fParsedEnd = 0;
    unsigned char fFrameData[kBufferSize] = {};
    struct FrameRange
    {
        int start;
        int end;
    };
    // As many frames as the buffer holds at the shortest Hecr frame's length.
    static constexpr int kMaxParsedFrames = kBufferSize / HecrProtocol::kHeaderLength + 1;
    FrameRange fParsedFrames[kMaxParsedFrames] = {};
    int fParsedFrameCount = 0;
    // Set by a starting request; the reader empties the receive buffer before its next read.
    std::atomic<bool> fClearReceive{false};
    // Set by close(), cleared by start(): a request released by close() failed.
    std::atomic<bool> fClosed{false};

    // The reader's wait: the wake-up pipe (read end, write end), whether the line is still
    // worth watching (a hang-up or error is not polled again until the next start), and
    // when the last bytes came.
    int fWakePipe[2] = {-1, -1};
    bool fWatchLine = true;
    std::chrono::steady_clock::time_point fLastBytesAt{};

    // Hecr tries sent and the request each belongs to, kept across close and start; the
    // request waiting now (0: none) and the number the last request was given. The mutex
    // guards the record and the active request, and is held by the reader from matching an
    // answer through handing it over, so a request that ends meanwhile never gets it.
    std::mutex fPairingMutex;
    AnswerExpectations fExpectations;
    std::uint32_t fActiveRequest = 0;
    // Written under the mutex; read by the reader also without it, to decide whether a
    // lone acknowledgement byte can be taken at once.
    std::atomic<AnswerKind> fActiveKind{AnswerKind::Hecr};
    std::uint32_t fLastRequest = 0; // caller's thread only

    // The request's busy state and the caller's wait for its answer. fWakePending: the
    // reader completed the request and wakes the caller once it holds no lock.
    AnswerHandOff fHandOff;
    bool fWakePending = false;
};

} // namespace DAZOV_TSXLIB

#endif // ABSTRACTCOMMPARSER_H
