#ifndef TSXSIM_FRAMEREADER_H
#define TSXSIM_FRAMEREADER_H

#include "SimTypes.h"

#include <optional>

namespace tsxsim {

// Cuts the byte stream from the host into requests, as the module's receiver does: Hecr
// frames of either start byte, recognised by their header sum, and 301-byte Pecr frames.
// Frames are found and unpacked with the simulator's own codec. Bytes that belong to no
// frame, and frames whose data CRC or Pecr checksum fails, are handed out as such (they get
// no answer). A partial frame that stops arriving is given up after a quiet gap.
class FrameReader
{
public:
    struct Item
    {
        enum class Kind
        {
            Request,
            BadFrame,
            Raw
        };
        Kind kind = Kind::Raw;
        Bytes bytes; // as received
        Request request;
    };

    static constexpr int kQuietGapMs = 200;

    void feed(const std::uint8_t *bytes, std::size_t count, TimePoint now);
    // The next complete item, in stream order.
    std::optional<Item> next();
    // What is still pending after a quiet gap, as raw bytes.
    std::optional<Item> takeStale(TimePoint now);
    std::optional<TimePoint> staleDeadline() const;
    void reset();

private:
    struct Start
    {
        std::size_t offset;
        bool pecr;
        std::uint8_t option;
    };
    std::optional<Start> findStart() const;
    std::optional<std::size_t> findPecrStart() const;
    std::optional<Item> cutHecr(const Start &start);
    std::optional<Item> cutPecr();
    Item takeRaw(std::size_t count);

    Bytes fBuffer;
    TimePoint fLastByte{};
};

} // namespace tsxsim

#endif // TSXSIM_FRAMEREADER_H
