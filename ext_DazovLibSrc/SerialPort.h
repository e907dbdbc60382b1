#ifndef SERIALPORT_H
#define SERIALPORT_H

// A tty in raw 8N1 mode at one of the speeds of the table below, read without blocking
// and written with a drain. The settings the line had before the open come back at close.
// While open the line is ours alone: an exclusive flock() and the terminal's TIOCEXCL keep
// other programs off it, and children of this process do not inherit it.

#include "CommDevice.h"
#include "SerialLineKind.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <termios.h>
#include <vector>

namespace DAZOV_TSXLIB {

class SerialPort : public CommDevice
{
public:
    explicit SerialPort(CommunicationMode mode = cmSerialPort);
    ~SerialPort() override;

    // Closes first when open. The name is opened with Q6_SYSROOT in front when that is set.
    // A speed not in the table leaves the line's speed as it was. kErrorLineInUse, with
    // nothing sent and the line's settings untouched, when another program holds the line;
    // kErrorOpenRefused when the system refuses the device, its exclusive use or any of
    // its settings (the reason in openErrno()).
    int openDev() override;
    // Why the last openDev failed: the system's error number of the step that refused the
    // device (ENOENT for an empty name); 0 after a successful open and for a line in use.
    int openErrno() const { return fOpenErrno; }
    // timeout 0: one plain read (the command parser's reader, which waits in poll() itself).
    // Read mode 0 (the mode of an opened port): timeout counts tries of 1 ms, spent only
    // while nothing comes; an empty line returns 0 at once since the descriptor is
    // non-blocking. Other read modes wait up to timeout ms for readability. -1 when not
    // open.
    int readData(unsigned char *buf, int len, int timeout) override;
    // Writes all bytes and drains. -1 when not open or len is 0; a failed write returns its
    // negative result (or the count so far once bytes went out). A full output queue is
    // waited for up to writeTimeout() plus the bytes' wire time; then the count so far.
    int writeData(const unsigned char *buf, int len) override;
    // writeData without its drain, and the drain: a close waits for a drain in progress, so
    // the descriptor is never closed (and perhaps reused) under it.
    int writeUndrained(const unsigned char *buf, int len) override;
    void drain() override;
    // Restores the saved settings and closes; the result of close, or the descriptor value
    // when nothing was open.
    int closeDev() override;

    void setDevName(const std::string &name) { fDevName = name; }
    // The name as given, without any Q6_SYSROOT prefix.
    const std::string &devName() const { return fDevName; }
    // True for the speeds of the table; any other speed leaves the line as it is.
    static bool isSupportedBaudRate(int baudRate);
    // The speeds of the table, slowest first.
    static std::vector<int> supportedBaudRates();
    void setBaudRate(int baudRate) { fBaudRate = baudRate; }
    // Switches the open line to another speed of the table at once (both directions
    // flushed); the speed is kept for later opens too. 0 on success, -1 when not open or
    // the line refuses the setting.
    int changeSpeed(int baudRate);
    int baudRate() const { return fBaudRate; }
    // 0 = tries of 1 ms, other = reads that wait for readability. openDev resets it to 0;
    // kept for callers of readData with a time-out, which the command parser is not.
    void setReadMode(unsigned char readMode) { fReadMode = readMode; }
    unsigned char readMode() const { return fReadMode; }
    // -1 before the first open, 0 after a close.
    int handle() const { return fFd; }
    // The speed the open line runs at when it is one of the table's, else 0.
    int lineSpeed() const override { return fLineSpeed; }
    // What carries the line, learnt at each open (SerialLineKind.h); unknown while closed
    // and before the first open.
    SerialLineFacts lineFacts() const;
    // The quiet time after which a burst on this line is over, at the set speed.
    int burstGapMs() const { return BurstGapMs(lineFacts(), fBaudRate); }

private:
    int applySpeed();
    int applyFraming();
    int claimLine(int fd);
    static void releaseLine(int fd);
    int currentSpeed() const;
    static bool waitWritable(int fd, std::chrono::steady_clock::time_point deadline);
    int failOpen(int error);
    int readPolled(unsigned char *buf, int len, int tries);
    int readSelect(unsigned char *buf, int len, int timeoutMs);
    void restoreAndClose(int &closeResult);

    std::atomic<int> fFd{-1};
    std::string fDevName;
    // Atomic: the reader reads the speed for its quiet gap while the line is open.
    std::atomic<int> fBaudRate{115200};
    unsigned char fReadMode = 0;
    std::atomic<int> fLineSpeed{0};
    // Atomic: the reader reads them for its quiet gap.
    std::atomic<SerialLineKind> fLineKind{SerialLineKind::Unknown};
    std::atomic<int> fLatencyTimerMs{-1};
    struct termios fSavedSettings = {};
    int fOpenErrno = 0;
    std::mutex fDrainMutex;
};

} // namespace DAZOV_TSXLIB

#endif // SERIALPORT_H
