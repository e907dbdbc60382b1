#ifndef TSXSIM_LINEWRITER_H
#define TSXSIM_LINEWRITER_H

#include "SimTypes.h"

#include <deque>
#include <optional>
#include <string>

namespace tsxsim {

class Transcript;

// What goes out for one answer or report: one or more bursts, each after a gap, and the
// transcript lines written when its first byte goes out.
struct Transmission
{
    struct Burst
    {
        Bytes bytes;
        int gapBeforeMs = 0;
    };
    struct LogLine
    {
        std::string tag;
        Bytes bytes;
    };
    TimePoint due{};
    std::vector<Burst> bursts;
    std::vector<LogLine> log;
};

// Sends transmissions in the order they fall due, one at a time, so the bursts of one are
// never interleaved with another. With pacing each byte leaves no earlier than a real line
// of the baud rate (8N1, ten bits a byte) would carry it.
class LineWriter
{
public:
    LineWriter(int baudRate, bool pace);

    void schedule(Transmission transmission);
    void dropAll();

    // Writes what is due at now to fd.
    void service(TimePoint now, int fd, Transcript &transcript);
    // When service has something to do next; empty when idle or waiting for room (see below).
    std::optional<TimePoint> nextWake() const;
    // The host has not read enough for more to fit: wait until fd is writable.
    bool waitingForRoom() const { return fBlocked; }
    // The time a byte takes on the paced line.
    std::chrono::nanoseconds byteTime() const { return fByteTime; }

private:
    struct Active
    {
        Transmission transmission;
        std::size_t burst = 0;
        std::size_t offset = 0;
        TimePoint burstStart{};
    };

    bool startNext(TimePoint now, Transcript &transcript);
    // Writes the bytes of the current burst that are due; false when it has to wait.
    bool writeDue(TimePoint now, int fd);
    std::size_t bytesDueBy(TimePoint now) const;

    std::deque<Transmission> fQueue;
    std::optional<Active> fActive;
    TimePoint fLineFree{};
    std::chrono::nanoseconds fByteTime;
    bool fPace;
    bool fBlocked = false;
};

} // namespace tsxsim

#endif // TSXSIM_LINEWRITER_H
