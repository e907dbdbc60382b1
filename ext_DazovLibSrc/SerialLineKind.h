#ifndef SERIALLINEKIND_H
#define SERIALLINEKIND_H

// What carries a serial line, as far as it decides how long the reader waits before it
// takes a pause as the end of a burst: the bytes of one frame can reach us split only
// where something between the wire and the tty holds them back.
//
// A USB serial adapter collects received bytes and hands them on when its latency timer
// runs out (16 ms unless set lower), so a frame's first byte can come that long before the
// rest. A native UART raises its interrupt at its FIFO's trigger level or after four quiet
// byte times, and a pseudo-terminal carries what its writer wrote in one piece: on both a
// pause of a few byte times is the sender's own. A line of a kind not known here is taken
// as the slowest, an adapter at its default latency.
//
// The kind is read from sysfs (/sys/class/tty/NAME/device and the devices above it), with
// Q6_SYSROOT in front as for every board path, so tests build the tree they need. A
// pseudo-terminal has no sysfs entry; it is known by the major number of the open
// descriptor's device.

#include <string>

namespace DAZOV_TSXLIB {

enum class SerialLineKind
{
    Unknown,
    UsbAdapter,
    NativeUart,
    PseudoTerminal
};

struct SerialLineFacts
{
    SerialLineKind kind = SerialLineKind::Unknown;
    // The adapter's latency timer in ms where the kernel shows it, else -1.
    int latencyTimerMs = -1;
};

// The line opened under name (as given, without the Q6_SYSROOT prefix) as descriptor fd.
SerialLineFacts ProbeSerialLine(const std::string &name, int fd);

// The quiet time in ms after which a burst on such a line at baudRate is over: kGapByteTimes
// byte times, never less than the floor of the line's kind. A baud rate of 0 or less is
// counted as 1200, the slowest of the speed table.
int BurstGapMs(const SerialLineFacts &line, int baudRate);

// A sender pauses within a frame for less than a byte or two: four byte times of quiet are
// an end, as a slow line's only measure once they exceed the floor.
constexpr int kGapByteTimes = 4;
// An adapter whose latency timer is not shown, or a line of unknown kind: the default
// 16 ms latency, a 1 ms USB frame and 7 ms for the kernel to hand the second burst on.
constexpr int kAdapterGapFloorMs = 24;
// What an adapter's gap adds to its latency timer: the USB frame and the hand-on above.
constexpr int kAdapterGapMarginMs = 8;
// A native UART or a pseudo-terminal: a frame's first byte is handed on alone only by a
// UART that interrupts for every byte (with a FIFO, the first interrupt comes at its trigger
// level), and then the next byte follows one byte time later, once the kernel's work item
// has passed it to the tty layer. 1 ms, the reader's clock step, is more than ten byte times
// at 115200 baud; slower lines get their four byte times anyway.
constexpr int kNativeGapFloorMs = 1;

} // namespace DAZOV_TSXLIB

#endif // SERIALLINEKIND_H
