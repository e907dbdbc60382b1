/*
 * Queues transmissions by due time and writes them to a file descriptor one at a time. service
 * starts the next due transmission once the line is free and writes its log lines to the
 * transcript. It then writes each burst after that burst's gap, paced at byteTime per byte when
 * pacing is on. nextWake tells when service next has work, and fBlocked records that a write would
 * block.
 */
#include "LineWriter.h"

#include "Transcript.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tsxsim {

// Ten bits go out per byte. At 9600 baud a byte takes 10e9 / 9600 ≈ 1041666 ns; a baud rate below
// 1 is treated as 1.
LineWriter::LineWriter(int baudRate, bool pace)
    : fByteTime(std::chrono::nanoseconds(10'000'000'000LL / std::max(baudRate, 1))), fPace(pace)
{}

void LineWriter::schedule(Transmission transmission)
{
    // Keeps the queue ordered by due time; equal times keep their order.
    auto at = std::upper_bound(
        fQueue.begin(), fQueue.end(), transmission.due,
        [](const TimePoint &due, const Transmission &queued) { return due < queued.due; });
    fQueue.insert(at, std::move(transmission));
}

void LineWriter::dropAll()
{
    fQueue.clear();
    fActive.reset();
    fBlocked = false;
}

bool LineWriter::startNext(TimePoint now, Transcript &transcript)
{
    // A transmission waits both for its due time and for the previous transmission to clear the
    // line.
    if (fQueue.empty() || fQueue.front().due > now || fLineFree > now)
        return false;
    fActive = Active{std::move(fQueue.front()), 0, 0, now};
    fQueue.pop_front();
    // The log lines are written as the transmission starts, before any of its bytes, even when the
    // first burst has a gap.
    for (const Transmission::LogLine &line : fActive->transmission.log)
        transcript.write(line.tag, line.bytes);
    if (!fActive->transmission.bursts.empty())
        fActive->burstStart = now + Millis(fActive->transmission.bursts.front().gapBeforeMs);
    return true;
}

std::size_t LineWriter::bytesDueBy(TimePoint now) const
{
    const Bytes &bytes = fActive->transmission.bursts[fActive->burst].bytes;
    if (now < fActive->burstStart)
        return 0;
    if (!fPace)
        return bytes.size();
    const auto elapsed = now - fActive->burstStart;
    // The first byte is due at once, so floor(elapsed / byteTime) + 1 bytes are due. For example,
    // 2.5 byte times in, 3 bytes may be written.
    const auto due = static_cast<std::size_t>(elapsed / fByteTime) + 1;
    return std::min(due, bytes.size());
}

bool LineWriter::writeDue(TimePoint now, int fd)
{
    const Bytes &bytes = fActive->transmission.bursts[fActive->burst].bytes;
    const std::size_t due = bytesDueBy(now);
    while (fActive->offset < due) {
        // Asks to write every due byte in one call; after a partial write the loop continues with
        // the rest.
        const ssize_t n = ::write(fd, bytes.data() + fActive->offset, due - fActive->offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // Leaves offset where it stopped and sets fBlocked, so a later service resumes from
            // the same byte.
            fBlocked = true;
            return false;
        }
        if (n <= 0) {
            // The line is gone; what is left of this transmission cannot be delivered.
            fActive->offset = bytes.size();
            break;
        }
        fActive->offset += static_cast<std::size_t>(n);
    }
    return fActive->offset >= bytes.size();
}

void LineWriter::service(TimePoint now, int fd, Transcript &transcript)
{
    // Cleared on each call, so nextWake reports a time again unless this round blocks.
    fBlocked = false;
    for (;;) {
        if (!fActive && !startNext(now, transcript))
            return;
        if (!writeDue(now, fd))
            return;
        // This burst is out; on a paced line it ends when its last byte has been carried.
        const std::size_t count = fActive->transmission.bursts[fActive->burst].bytes.size();
        const TimePoint burstEnd =
            fPace ? fActive->burstStart + fByteTime * static_cast<long>(count) : now;
        ++fActive->burst;
        fActive->offset = 0;
        if (fActive->burst < fActive->transmission.bursts.size()) {
            fActive->burstStart =
                burstEnd + Millis(fActive->transmission.bursts[fActive->burst].gapBeforeMs);
            continue;
        }
        // The next transmission cannot start before this time, as startNext checks fLineFree.
        fLineFree = burstEnd;
        fActive.reset();
    }
}

std::optional<TimePoint> LineWriter::nextWake() const
{
    if (fBlocked)
        return std::nullopt;
    if (fActive) {
        if (!fPace)
            return fActive->burstStart;
        // On a paced line the next byte is due offset byte times after the burst start; for
        // example, offset 3 wakes 3 byte times in.
        return fActive->burstStart + fByteTime * static_cast<long>(fActive->offset);
    }
    if (fQueue.empty())
        return std::nullopt;
    // When idle, wake for the front entry once it is due and the line is free, whichever is later.
    return std::max(fQueue.front().due, fLineFree);
}

} // namespace tsxsim
