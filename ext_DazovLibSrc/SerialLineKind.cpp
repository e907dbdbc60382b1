// The kind of a serial line: sysfs walk, pseudo-terminal by major number, the burst gap.

#include "SerialLineKind.h"

#include "BoardPath.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace DAZOV_TSXLIB {

namespace {

// Bits a byte takes on the line: start bit, 8 data bits, stop bit.
constexpr int kBitsPerByte = 10;

// Unix98 pseudo-terminal slaves take eight majors from 136 on; the old BSD ones major 3.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;
constexpr unsigned kLegacyPtySlaveMajor = 3;

// The highest value an adapter's latency timer takes.
constexpr int kLatencyTimerMaxMs = 255;

std::string lastPart(const std::string &path)
{
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string &path)
{
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool resolvePath(const std::string &path, std::string &resolved)
{
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer))
        return false;
    resolved = buffer;
    return true;
}

// The bus or class a sysfs device belongs to: the name its subsystem link points at.
std::string subsystemOf(const std::string &deviceDir)
{
    char target[PATH_MAX];
    const ssize_t length = readlink((deviceDir + "/subsystem").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return std::string();
    target[length] = '\0';
    return lastPart(target);
}

int latencyTimerOf(const std::string &deviceDir)
{
    std::FILE *file = std::fopen((deviceDir + "/latency_timer").c_str(), "re");
    if (!file)
        return -1;
    int value = -1;
    const bool read = std::fscanf(file, "%d", &value) == 1;
    std::fclose(file);
    return read && value >= 0 && value <= kLatencyTimerMaxMs ? value : -1;
}

bool isUsb(const std::string &subsystem)
{
    return subsystem == "usb" || subsystem == "usb-serial";
}

// Buses a UART of the board itself sits on.
bool isNativeBus(const std::string &subsystem)
{
    return subsystem == "platform" || subsystem == "serial-base" || subsystem == "pnp" ||
           subsystem == "amba" || subsystem == "pci";
}

// The kind sysfs gives the tty named ttyName: a USB device anywhere above it makes it an
// adapter; otherwise the nearest device with a subsystem decides.
bool kindFromSysfs(const std::string &ttyName, SerialLineFacts &facts)
{
    std::string device;
    std::string sysRoot;
    if (ttyName.empty() ||
        !resolvePath(BoardPath("/sys/class/tty/" + ttyName + "/device"), device) ||
        !resolvePath(BoardPath("/sys"), sysRoot))
        return false;
    std::string nearest;
    for (std::string dir = device; dir.size() > sysRoot.size() && dir.rfind(sysRoot, 0) == 0;
         dir = parentOf(dir)) {
        const std::string subsystem = subsystemOf(dir);
        if (isUsb(subsystem)) {
            facts = {SerialLineKind::UsbAdapter, latencyTimerOf(device)};
            return true;
        }
        if (nearest.empty())
            nearest = subsystem;
    }
    facts = {isNativeBus(nearest) ? SerialLineKind::NativeUart : SerialLineKind::Unknown, -1};
    return true;
}

bool isPseudoTerminal(int fd)
{
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const unsigned deviceMajor = major(status.st_rdev);
    return (deviceMajor >= kPtySlaveMajorFirst && deviceMajor <= kPtySlaveMajorLast) ||
           deviceMajor == kLegacyPtySlaveMajor;
}

int gapFloorMs(const SerialLineFacts &line)
{
    switch (line.kind) {
    case SerialLineKind::UsbAdapter:
        return line.latencyTimerMs >= 0 ? line.latencyTimerMs + kAdapterGapMarginMs
                                        : kAdapterGapFloorMs;
    case SerialLineKind::NativeUart:
    case SerialLineKind::PseudoTerminal:
        return kNativeGapFloorMs;
    case SerialLineKind::Unknown:
        break;
    }
    return kAdapterGapFloorMs;
}

} // namespace

SerialLineFacts ProbeSerialLine(const std::string &name, int fd)
{
    SerialLineFacts facts;
    // The name as given first (/dev/ttyS1); a link to the line (/dev/serial/by-id/...) by
    // the name of the node it leads to.
    std::string node;
    if (kindFromSysfs(lastPart(name), facts) ||
        (resolvePath(BoardPath(name), node) && kindFromSysfs(lastPart(node), facts)))
        return facts;
    if (isPseudoTerminal(fd))
        facts.kind = SerialLineKind::PseudoTerminal;
    return facts;
}

int BurstGapMs(const SerialLineFacts &line, int baudRate)
{
    const int baud = baudRate > 0 ? baudRate : 1200;
    const int byteTimesMs = (kGapByteTimes * kBitsPerByte * 1000 + baud - 1) / baud;
    return std::max(gapFloorMs(line), byteTimesMs);
}

} // namespace DAZOV_TSXLIB
