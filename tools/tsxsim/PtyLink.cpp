/*
 * Gives the simulator its serial line. open creates a pseudo-terminal, switches its slave to raw
 * 8N1 at the requested speed and keeps a slave descriptor of its own. It then watches the slave
 * node with inotify, so takeWatchEvents can count the host's opens and closes. createLink needs
 * the slave path that open records; it publishes that path under a chosen name, and removeLink
 * takes it away again. A table turns bit rates into termios speed constants and back, and the
 * destructor removes the link and closes every descriptor.
 */
#include "PtyLink.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tsxsim {

namespace {

struct SpeedRow
{
    int baud;
    speed_t speed;
};

// Both lookups scan this table from the start, so a rate or constant missing here maps to 0 in
// either direction.
const SpeedRow kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

std::string errnoText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// Resetting to -1 lets closeAll run again without closing a number twice, as the destructor does
// after a failed open.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

int baudFromSpeed(unsigned int speed)
{
    for (const SpeedRow &row : kSpeeds) {
        if (row.speed == speed)
            return row.baud;
    }
    return 0;
}

unsigned int speedFromBaud(int baudRate)
{
    for (const SpeedRow &row : kSpeeds) {
        if (row.baud == baudRate)
            return row.speed;
    }
    return 0;
}

PtyLink::~PtyLink()
{
    removeLink();
    closeAll();
}

void PtyLink::closeAll()
{
    closeFd(fWatchFd);
    closeFd(fSlaveFd);
    closeFd(fMasterFd);
}

bool PtyLink::open(int baudRate, std::string &error)
{
    // O_NOCTTY keeps the new terminal from becoming the simulator's controlling terminal.
    fMasterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fMasterFd < 0) {
        error = errnoText("posix_openpt");
        return false;
    }
    char name[PATH_MAX];
    if (grantpt(fMasterFd) != 0 || unlockpt(fMasterFd) != 0 ||
        ptsname_r(fMasterFd, name, sizeof(name)) != 0) {
        error = errnoText("pseudo-terminal setup");
        closeAll();
        return false;
    }
    fSlavePath = name;
    // With the master non-blocking, a read with nothing from the host returns at once instead of
    // stalling the caller.
    const int flags = fcntl(fMasterFd, F_GETFL);
    if (flags < 0 || fcntl(fMasterFd, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = errnoText("master non-blocking");
        closeAll();
        return false;
    }
    fSlaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (fSlaveFd < 0 || tcgetattr(fSlaveFd, &settings) != 0) {
        error = errnoText(std::string("open ") + name);
        closeAll();
        return false;
    }
    // Raw 8N1, as a serial line between two devices: no echo, no line editing, no
    // translation, no flow control, no signals from bytes.
    cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver, so bytes flow with no
    // carrier signal.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    // An unlisted rate such as 12345 gives 0, and the line keeps the speed it was opened with.
    const speed_t speed = speedFromBaud(baudRate);
    if (speed != 0) {
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
    }
    if (tcsetattr(fSlaveFd, TCSANOW, &settings) != 0) {
        error = errnoText("raw mode");
        closeAll();
        return false;
    }
    // Watched after our own open, so only the host's opens and closes are counted.
    fWatchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fWatchFd < 0 || inotify_add_watch(fWatchFd, name, IN_OPEN | IN_CLOSE) < 0) {
        error = errnoText("watching the terminal");
        closeAll();
        return false;
    }
    return true;
}

bool PtyLink::createLink(const std::string &path, std::string &error)
{
    struct stat linkStat
    {
    };
    if (lstat(path.c_str(), &linkStat) == 0) {
        struct stat targetStat
        {
        };
        // lstat succeeded, so something is at path. It is replaced only when it is a symlink whose
        // target stat cannot reach, such as a pts node that no longer exists.
        const bool dangling = S_ISLNK(linkStat.st_mode) && stat(path.c_str(), &targetStat) != 0;
        if (!dangling) {
            error = path + " already exists";
            return false;
        }
        if (unlink(path.c_str()) != 0) {
            error = errnoText("remove stale link " + path);
            return false;
        }
    }
    if (symlink(fSlavePath.c_str(), path.c_str()) != 0) {
        error = errnoText("link " + path);
        return false;
    }
    // Recorded only on success, so removeLink never touches a path this object did not create.
    fLinkPath = path;
    return true;
}

void PtyLink::removeLink()
{
    if (fLinkPath.empty())
        return;
    char target[PATH_MAX];
    // readlink adds no terminator, so the returned length bounds the comparison instead.
    const ssize_t length = readlink(fLinkPath.c_str(), target, sizeof(target) - 1);
    // A link that now points elsewhere, for example one recreated by another simulator, is left in
    // place.
    if (length > 0 && fSlavePath == std::string(target, static_cast<std::size_t>(length)))
        unlink(fLinkPath.c_str());
    fLinkPath.clear();
}

bool PtyLink::takeWatchEvents()
{
    const bool wasConnected = connected();
    // Cleared on each call, so hostLeft describes only this batch of events.
    fHostLeft = false;
    // Aligned so the event headers can be read in place through reinterpret_cast.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(fWatchFd, buffer, sizeof(buffer));
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_OPEN)
                ++fHostOpens;
            // Closes that arrive with the count already at zero are ignored, so the count stays
            // non-negative. Trace: an open, a close and an open in one batch give 1, then 0 (host
            // left), then 1. connected() is unchanged, yet the call still returns true.
            if ((event->mask & IN_CLOSE) && fHostOpens > 0 && --fHostOpens == 0)
                fHostLeft = true;
            // Each record is the fixed header followed by len bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return wasConnected != connected() || fHostLeft;
}

void PtyLink::discardUnreadOutput()
{
    // TCIFLUSH on the slave drops bytes written on the master that no slave reader has taken.
    tcflush(fSlaveFd, TCIFLUSH);
}

int PtyLink::hostBaudRate() const
{
    termios settings{};
    // Read through the master. Returns 0 when tcgetattr fails or the output speed is not in the
    // table.
    if (tcgetattr(fMasterFd, &settings) != 0)
        return 0;
    return baudFromSpeed(cfgetospeed(&settings));
}

} // namespace tsxsim
