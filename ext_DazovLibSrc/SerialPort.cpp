#include "SerialPort.h"

#include "BoardPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace DAZOV_TSXLIB {

namespace {

struct SpeedRow
{
    int rate;
    speed_t speed;
};

// Searched top to bottom; every row is visited.
const SpeedRow kSpeedTable[] = {
    {2500000, B2500000}, {2000000, B2000000}, {1500000, B1500000}, {1152000, B1152000},
    {1000000, B1000000}, {921600, B921600},   {576000, B576000},   {500000, B500000},
    {460800, B460800},   {230400, B230400},   {115200, B115200},   {57600, B57600},
    {38400, B38400},     {19200, B19200},     {9600, B9600},       {4800, B4800},
    {2400, B2400},       {1200, B1200},
};

void sleepOneMs()
{
    usleep(1000);
}

void makeRaw(struct termios &settings)
{
    // IGNCR is cleared as well: a line left with it set would drop every 0x0D byte of the
    // binary frames. A break (the module's power glitch) is ignored: with BRKINT the
    // terminal would flush the bytes already received.
    settings.c_iflag &= ~static_cast<tcflag_t>(BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                               IGNCR | ICRNL | IXON | IXANY | IXOFF);
    settings.c_iflag |= IGNBRK;
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL);
    settings.c_cc[VINTR] = 0;
    settings.c_cc[VQUIT] = 0;
    settings.c_cc[VSTART] = 0;
    settings.c_cc[VSTOP] = 0;
    settings.c_cc[VSUSP] = 0;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 1;
}

} // namespace

SerialPort::SerialPort(CommunicationMode mode) : CommDevice(mode) {}

SerialPort::~SerialPort()
{
    if (fOpen) {
        int ignored = 0;
        restoreAndClose(ignored);
    }
}

void SerialPort::restoreAndClose(int &closeResult)
{
    std::lock_guard<std::mutex> draining(fDrainMutex);
    const int fd = fFd;
    tcsetattr(fd, TCSANOW, &fSavedSettings);
    releaseLine(fd);
    closeResult = close(fd);
    fFd = 0;
    fOpen = false;
    fLineKind = SerialLineKind::Unknown;
    fLatencyTimerMs = -1;
}

int SerialPort::closeDev()
{
    if (!fOpen) {
        fOpen = false;
        return fFd;
    }
    int result = 0;
    restoreAndClose(result);
    return result;
}

int SerialPort::claimLine(int fd)
{
    // The lock keeps a second program (or a second copy of this one) from opening the line
    // while it is ours; TIOCEXCL refuses even the open() of programs that do not lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? kErrorLineInUse : kErrorOpenRefused;
    // Without the flag the line would be ours only against programs that lock it too. A
    // regular file or a FIFO opens like a tty but has no such flag: it ends here (ENOTTY).
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        flock(fd, LOCK_UN);
        errno = error;
        return kErrorOpenRefused;
    }
    return 0;
}

void SerialPort::releaseLine(int fd)
{
    // The exclusive flag belongs to the terminal, not to this descriptor: left set it would
    // shut out the next program for as long as any other descriptor keeps the line open.
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
}

int SerialPort::failOpen(int error)
{
    // A failed open never leaves a descriptor behind.
    fOpenErrno = error;
    int ignored = 0;
    restoreAndClose(ignored);
    return kErrorOpenRefused;
}

int SerialPort::openDev()
{
    if (fOpen)
        closeDev();
    fOpenErrno = 0;
    if (fDevName.empty() || fMode != cmSerialPort) {
        fOpenErrno = ENOENT;
        return kErrorOpenRefused;
    }
    fReadMode = 0;

    // O_NOCTTY: a session leader must not take the module's line as its controlling
    // terminal (a hang-up would then signal the process). O_CLOEXEC: programs this process
    // starts must not inherit the module's line.
    const int fd = open(BoardPath(fDevName).c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 1) {
        const int openError = errno;
        if (fd == 0)
            close(fd);
        if (openError == EBUSY)
            return kErrorLineInUse;
        fOpenErrno = fd == 0 ? EBADF : openError;
        return kErrorOpenRefused;
    }
    const int claimed = claimLine(fd);
    if (claimed != 0) {
        fOpenErrno = claimed == kErrorLineInUse ? 0 : errno;
        close(fd);
        return claimed;
    }
    fFd = fd;
    // The settings the line gets back at close.
    if (tcgetattr(fd, &fSavedSettings) != 0) {
        fOpenErrno = errno;
        releaseLine(fd);
        close(fd);
        fFd = 0;
        return kErrorOpenRefused;
    }
    // A line left cooked would echo the module's bytes back to it and mangle the frames.
    struct termios raw = fSavedSettings;
    makeRaw(raw);
    if (tcsetattr(fd, TCSANOW, &raw) != 0)
        return failOpen(errno);

    if (applySpeed() != 0 || applyFraming() != 0)
        return failOpen(errno);
    fLineSpeed = currentSpeed();
    const SerialLineFacts facts = ProbeSerialLine(fDevName, fd);
    fLineKind = facts.kind;
    fLatencyTimerMs = facts.latencyTimerMs;
    fOpen = true;
    return 0;
}

SerialLineFacts SerialPort::lineFacts() const
{
    return {fLineKind, fLatencyTimerMs};
}

int SerialPort::currentSpeed() const
{
    struct termios settings;
    if (tcgetattr(fFd, &settings) != 0)
        return 0;
    const speed_t speed = cfgetospeed(&settings);
    for (const SpeedRow &row : kSpeedTable) {
        if (row.speed == speed)
            return row.rate;
    }
    return 0;
}

bool SerialPort::isSupportedBaudRate(int baudRate)
{
    for (const SpeedRow &row : kSpeedTable) {
        if (row.rate == baudRate)
            return true;
    }
    return false;
}

std::vector<int> SerialPort::supportedBaudRates()
{
    std::vector<int> rates;
    for (const SpeedRow &row : kSpeedTable)
        rates.insert(rates.begin(), row.rate);
    return rates;
}

int SerialPort::changeSpeed(int baudRate)
{
    fBaudRate = baudRate;
    if (!isOpen())
        return -1;
    const int result = applySpeed();
    fLineSpeed = currentSpeed();
    return result;
}

int SerialPort::applySpeed()
{
    const int fd = fFd;
    struct termios settings;
    tcgetattr(fd, &settings);
    for (const SpeedRow &row : kSpeedTable) {
        if (row.rate != fBaudRate)
            continue;
        tcflush(fd, TCIOFLUSH);
        cfsetispeed(&settings, row.speed);
        cfsetospeed(&settings, row.speed);
        if (tcsetattr(fd, TCSANOW, &settings) != 0)
            return -1;
        tcflush(fd, TCIOFLUSH);
    }
    return 0;
}

int SerialPort::applyFraming()
{
    const int fd = fFd;
    struct termios settings;
    if (tcgetattr(fd, &settings) != 0)
        return -1;
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB);
    settings.c_cflag |= CS8;
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    tcflush(fd, TCIFLUSH);
    return tcsetattr(fd, TCSANOW, &settings) != 0 ? -1 : 0;
}

int SerialPort::readData(unsigned char *buf, int len, int timeout)
{
    const int fd = fFd;
    if (fd < 1)
        return -1;
    if (!buf || len < 0)
        return -1;
    if (timeout == 0)
        return static_cast<int>(read(fd, buf, static_cast<size_t>(len)));
    if (fReadMode == 0)
        return readPolled(buf, len, timeout);
    return readSelect(buf, len, timeout);
}

int SerialPort::readPolled(unsigned char *buf, int len, int tries)
{
    const int fd = fFd;
    int got = 0;
    for (;;) {
        const ssize_t result = read(fd, buf + got, static_cast<size_t>(len - got));
        if (result > 0) {
            got += static_cast<int>(result);
            if (got >= len)
                return got;
            sleepOneMs();
            continue;
        }
        --tries;
        if (got > 0 || result < 0)
            return got;
        if (tries <= 0)
            return 0;
        sleepOneMs();
    }
}

int SerialPort::readSelect(unsigned char *buf, int len, int timeoutMs)
{
    const int fd = fFd;
    // poll rather than select: select cannot watch a descriptor above FD_SETSIZE.
    struct pollfd watch = {fd, POLLIN, 0};
    const int ready = poll(&watch, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready == 0)
        return 0;
    if (ready < 0) {
        perror("SerialPort read select error!");
        return 0;
    }
    return static_cast<int>(read(fd, buf, static_cast<size_t>(len)));
}

int SerialPort::writeData(const unsigned char *buf, int len)
{
    if (fFd < 1 || len <= 0 || !buf)
        return -1;
    // A write that failed part-way is drained too: what went out is still on its way.
    const int result = writeUndrained(buf, len);
    drain();
    return result;
}

void SerialPort::drain()
{
    std::lock_guard<std::mutex> draining(fDrainMutex);
    const int fd = fFd;
    if (fd >= 1 && fOpen)
        tcdrain(fd);
}

int SerialPort::writeUndrained(const unsigned char *buf, int len)
{
    const int fd = fFd;
    if (fd < 1 || len == 0 || !buf || len < 0)
        return -1;
    // A full output queue (EAGAIN on the non-blocking descriptor) is waited out up to the
    // time-out plus the bytes' own time on the wire; only then the count so far is returned.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(0, writeTimeout()) + wireTimeMs(len));
    int sent = 0;
    while (sent < len) {
        const ssize_t result = write(fd, buf + sent, static_cast<size_t>(len - sent));
        if (result > 0) {
            sent += static_cast<int>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(fd, deadline))
            continue;
        return result < 0 && sent == 0 ? static_cast<int>(result) : sent;
    }
    return sent;
}

bool SerialPort::waitWritable(int fd, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    for (;;) {
        // Rounded up: poll must not wake just short of the deadline and give up early.
        const long long leftUs =
            duration_cast<microseconds>(deadline - steady_clock::now()).count();
        if (leftUs <= 0)
            return false;
        const long long left = (leftUs + 999) / 1000;
        struct pollfd watch = {fd, POLLOUT, 0};
        const int ready = poll(&watch, 1, static_cast<int>(std::min(left, 1000LL)));
        if (ready > 0)
            return (watch.revents & POLLOUT) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace DAZOV_TSXLIB
