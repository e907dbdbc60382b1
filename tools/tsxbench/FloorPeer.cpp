/*
 * Plays the module on the master side of a pseudo-terminal pair, as a process of its own.
 * FloorPeer::start builds a board tree, opens the pty, makes its slave raw, links the slave into
 * the tree and forks a child. The child re-executes this program with --module-peer and the two
 * descriptor numbers. runModulePeer gathers bytes, cuts them into Hecr frames by their header
 * length or Pecr requests by their fixed length, and answers each one with hecrAnswer's frame, the
 * device information or a one-byte acknowledgement. stop, also run by the destructor, ends the
 * child and removes the tree.
 */
#include "FloorPeer.h"

#include "DazovCommands.h"
#include "FloorWire.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace tsxbench {

namespace {

// The address every Hecr answer carries and the identifier written into the device information, so
// the two agree.
constexpr unsigned long kDeviceId = 1;
constexpr char kSerial[] = "SIM0000000001";

// Writes the low bytes of value most significant first: value 1 over 4 bytes gives 00 00 00 01.
void putBigEndian(unsigned char *at, unsigned long value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

// The device information's data bytes (the payload from offset 3): identifier, model,
// firmware 5.150, info byte, address and settings, enough for the library to read it all.
Bytes deviceInformation()
{
    // 256 data bytes, the most pecrFrame copies; every byte not set below stays zero.
    Bytes data(256, 0);
    putBigEndian(data.data() + 3, kDeviceId, 4);
    std::memcpy(data.data() + 7, "VE515", 5);
    data[23] = 0x51;
    data[24] = 0x50;
    const unsigned char settings[] = {192, 168, 1, 100, 2, 2, 3, 2, 0, 0, 0, 0};
    std::memcpy(data.data() + 26, settings, sizeof settings);
    return pecrFrame(0x02, DAZOV_TSXLIB::kCmdPecrSetup, 3, data.data(),
                     static_cast<int>(data.size()));
}

Bytes hecrAnswer(const unsigned char *request)
{
    // The command sits big-endian in bytes 5 and 6 of the request header, where hecrFrame writes
    // it.
    const unsigned short command = static_cast<unsigned short>((request[5] << 8) | request[6]);
    // Sixteen bytes hold the largest answer below, the serial with its zero, 14 bytes.
    unsigned char data[16] = {};
    int length = 0;
    switch (command) {
    case DAZOV_TSXLIB::kCmdEcrId: // serial number, with its terminating zero
        std::memcpy(data, kSerial, sizeof kSerial);
        length = sizeof kSerial;
        break;
    case DAZOV_TSXLIB::kCmdOpBoxVersion:
        data[0] = 0x01;
        data[1] = 0x02;
        length = 2;
        break;
    case DAZOV_TSXLIB::kCmdOpBoxStatus:
        length = 12;
        break;
    // Any other command gets a header alone, with length 0 and so no CRC.
    default:
        break;
    }
    // The answer repeats the request's start byte, so a weighing-unit request gets a weighing-unit
    // answer.
    return hecrFrame(request[0], kDeviceId, command, 0, data, length);
}

// Continues after partial writes, waits for room without limit on EAGAIN, retries after a signal,
// and gives false on a zero-byte write or any other error.
bool writeAll(int fd, const Bytes &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd watch = {fd, POLLOUT, 0};
            ::poll(&watch, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

} // namespace

int runModulePeer(int masterFd, int slaveFd)
{
    (void)slaveFd; // held open only
    // Both fixed answers are built once, before the loop, so each request costs only its write.
    const Bytes info = deviceInformation();
    const Bytes ack = {0x02};
    unsigned char buffer[8192];
    // Counts the bytes read but not yet consumed, kept at the front of buffer across reads.
    int have = 0;
    for (;;) {
        pollfd watch = {masterFd, POLLIN, 0};
        if (::poll(&watch, 1, -1) < 0 && errno != EINTR)
            return 1;
        const ssize_t n =
            ::read(masterFd, buffer + have, sizeof buffer - static_cast<size_t>(have));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // End of file or a read error ends the peer with 1; apart from a failed write, this is the
        // only way out of the loop.
        if (n <= 0)
            return 1;
        have += static_cast<int>(n);
        int at = 0;
        while (at < have) {
            const unsigned char first = buffer[at];
            const int left = have - at;
            if (first == 0xAA || first == 0xAB) {
                if (left < kHecrHeaderLength)
                    break;
                const int length = hecrFrameLength(buffer + at);
                // A header whose sum fails gives length 0: step one byte and look for the next
                // start byte.
                if (length == 0) {
                    ++at;
                    continue;
                }
                // A partial frame waits for the next read.
                if (left < length)
                    break;
                if (!writeAll(masterFd, hecrAnswer(buffer + at)))
                    return 1;
                at += length;
            } else if (first == 0x03) {
                if (left < kPecrFrameLength)
                    break;
                unsigned char command = 0;
                unsigned short parameter = 0;
                // Only the setup command with parameter 3, the device-information query of
                // openExchanges, gets the 301-byte frame; every other Pecr request, the handshake
                // among them, gets the one acknowledgement byte.
                pecrCommand(buffer + at, command, parameter);
                if (!writeAll(masterFd, command == DAZOV_TSXLIB::kCmdPecrSetup && parameter == 3
                                            ? info
                                            : ack))
                    return 1;
                at += kPecrFrameLength;
            } else {
                ++at;
            }
        }
        // The unconsumed tail, a partial frame or nothing, moves to the front for the next read.
        std::memmove(buffer, buffer + at, static_cast<size_t>(have - at));
        have -= at;
    }
}

FloorPeer::~FloorPeer()
{
    stop();
}

bool FloorPeer::start(const char *self, std::string &error)
{
    // Ends any earlier peer and tree first, so start can be called again.
    stop();
    if (!fTree.create(error))
        return false;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = std::string("pty: ") + std::strerror(errno);
        if (master >= 0)
            ::close(master);
        return false;
    }
    const std::string slavePath = ::ptsname(master);
    // The slave opened here goes to the child, which keeps the line from hanging up while no host
    // has it open.
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    struct termios settings;
    if (slave < 0 || tcgetattr(slave, &settings) != 0) {
        error = slavePath + ": " + std::strerror(errno);
        ::close(master);
        if (slave >= 0)
            ::close(slave);
        return false;
    }
    // Raw from the start: a cooked line would echo the first host's bytes back to it.
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
    // Hosts open the tree's dev/ttyS1, a symlink to the slave's path.
    if (::symlink(slavePath.c_str(), linePath().c_str()) != 0) {
        error = std::string("symlink: ") + std::strerror(errno);
        ::close(master);
        ::close(slave);
        return false;
    }
    fPid = ::fork();
    // The child re-executes this binary through /proc/self/exe and passes the descriptor numbers
    // as text; the pty descriptors carry no close-on-exec flag, so they survive the exec under
    // those numbers.
    if (fPid == 0) {
        const std::string masterArg = std::to_string(master);
        const std::string slaveArg = std::to_string(slave);
        char *argv[] = {const_cast<char *>(self), const_cast<char *>("--module-peer"),
                        const_cast<char *>(masterArg.c_str()), const_cast<char *>(slaveArg.c_str()),
                        nullptr};
        ::execv("/proc/self/exe", argv);
        _exit(127);
    }
    ::close(master);
    ::close(slave);
    // The parent's copies are closed before the fork result is checked, so a failed fork leaves no
    // descriptors open; the tree stays until stop.
    if (fPid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void FloorPeer::stop()
{
    // endChild does nothing when no child runs, so stop may be called twice.
    endChild(fPid);
    fTree.remove();
}

} // namespace tsxbench
