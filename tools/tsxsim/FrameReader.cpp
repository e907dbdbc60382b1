/*
 * Splits the bytes from the host into items. feed appends bytes to a buffer and stamps the time.
 * next finds the earliest Hecr header or Pecr start and hands out any bytes before it as raw; once
 * the frame there is complete, it cuts and unpacks it. An incomplete frame stays buffered until
 * more bytes arrive, the buffer grows past kMaxPending, or takeStale flushes it after kQuietGapMs
 * without new bytes. next returns one item per call, so draining the buffer takes repeated calls.
 */
#include "FrameReader.h"

#include "HecrCodec.h"
#include "PecrCodec.h"

namespace tsxsim {

namespace {

constexpr std::size_t kHeaderLength = HecrCodec::kHeaderLength;
constexpr std::size_t kPecrLength = PecrCodec::kFrameLength;
// The longest Hecr frame and then some: beyond this nothing pending can still be a frame.
constexpr std::size_t kMaxPending = 0x10000 + 64;

} // namespace

void FrameReader::feed(const std::uint8_t *bytes, std::size_t count, TimePoint now)
{
    fBuffer.insert(fBuffer.end(), bytes, bytes + count);
    // The quiet gap counts from the last feed that actually delivered bytes; an empty feed does
    // not extend it.
    if (count > 0)
        fLastByte = now;
}

void FrameReader::reset()
{
    // fLastByte is left as it is, because staleDeadline ignores it while the buffer is empty.
    fBuffer.clear();
}

// A Pecr request starts with 0x03 followed by bytes with bit 7 set and ends with 0x04; a
// start whose bytes so far fit is a candidate until they stop fitting.
std::optional<std::size_t> FrameReader::findPecrStart() const
{
    for (std::size_t i = 0; i < fBuffer.size(); ++i) {
        if (fBuffer[i] != PecrCodec::kRequestStart)
            continue;
        bool fits = true;
        // Only the bytes that have arrived are checked, so a start with a short tail still counts.
        // Offsets 1..299 must have bit 7 set, and offset 300 must be the end byte.
        for (std::size_t k = 1; k < kPecrLength && i + k < fBuffer.size() && fits; ++k) {
            const std::uint8_t byte = fBuffer[i + k];
            fits = k == kPecrLength - 1 ? byte == PecrCodec::kEnd : (byte & 0x80) != 0;
        }
        if (fits)
            return i;
    }
    return std::nullopt;
}

std::optional<FrameReader::Start> FrameReader::findStart() const
{
    std::optional<Start> best;
    if (const auto hecr = HecrCodec::findHeader(fBuffer.data(), fBuffer.size()))
        best = Start{hecr->offset, false, hecr->option};
    if (const auto pecr = findPecrStart()) {
        // When both kinds of start are found, the earlier offset wins; on a tie the Hecr header is
        // kept.
        if (!best || *pecr < best->offset)
            best = Start{*pecr, true, 0};
    }
    return best;
}

FrameReader::Item FrameReader::takeRaw(std::size_t count)
{
    Item item;
    item.kind = Item::Kind::Raw;
    // count never exceeds the buffer size here. Callers pass an offset inside the buffer, a frame
    // length already checked against it, or the buffer's full size.
    item.bytes.assign(fBuffer.begin(), fBuffer.begin() + static_cast<long>(count));
    fBuffer.erase(fBuffer.begin(), fBuffer.begin() + static_cast<long>(count));
    return item;
}

std::optional<FrameReader::Item> FrameReader::cutHecr(const Start &start)
{
    // The length comes from a header whose sum findHeader has already checked. For example, an
    // announced 5 data bytes means waiting for 13 + 5 + 2 = 20 bytes.
    const std::size_t frameLength =
        HecrCodec::frameLength(HecrCodec::announcedDataLength(fBuffer.data() + start.offset));
    if (fBuffer.size() - start.offset < frameLength)
        return std::nullopt;
    // The bytes are removed before unpacking, so a frame with a bad data CRC is consumed and
    // handed out as BadFrame instead of being scanned again.
    Item item = takeRaw(frameLength);
    HecrCodec::Frame frame = HecrCodec::unpack(item.bytes.data(), item.bytes.size());
    if (frame.fault != HecrCodec::Fault::None) {
        item.kind = Item::Kind::BadFrame;
        return item;
    }
    item.kind = Item::Kind::Request;
    item.request.option = frame.header.option;
    item.request.command = frame.header.command;
    item.request.parameter = frame.header.parameter;
    item.request.extra = frame.header.extra;
    item.request.data = std::move(frame.data);
    return item;
}

std::optional<FrameReader::Item> FrameReader::cutPecr()
{
    // cutPecr is reached only when the candidate sits at offset 0, so the first 301 buffered bytes
    // are the frame.
    if (fBuffer.size() < kPecrLength)
        return std::nullopt;
    Item item = takeRaw(kPecrLength);
    const std::optional<Bytes> payload = PecrCodec::unpack(item.bytes.data(), item.bytes.size());
    if (!payload) {
        item.kind = Item::Kind::BadFrame;
        return item;
    }
    item.kind = Item::Kind::Request;
    // A Pecr request has no option or extra byte, so those request fields are not set here.
    item.request.pecr = true;
    item.request.command = PecrCodec::commandOf(*payload);
    item.request.parameter = PecrCodec::parameterOf(*payload);
    item.request.data = PecrCodec::dataOf(*payload);
    return item;
}

std::optional<FrameReader::Item> FrameReader::next()
{
    if (fBuffer.empty())
        return std::nullopt;
    const std::optional<Start> start = findStart();
    if (!start) {
        // Only a start byte among the last bytes may still begin a header.
        const std::size_t tail =
            fBuffer.size() >= kHeaderLength ? fBuffer.size() - (kHeaderLength - 1) : 0;
        std::size_t keep = tail;
        while (keep < fBuffer.size() && !HecrCodec::optionOf(fBuffer[keep]))
            ++keep;
        if (keep > 0)
            return takeRaw(keep);
        return std::nullopt;
    }
    // Bytes before the earliest start go out first as one raw item, and the frame itself is cut on
    // the next call.
    if (start->offset > 0)
        return takeRaw(start->offset);
    const std::optional<Item> item = start->pecr ? cutPecr() : cutHecr(*start);
    // If a candidate is still waiting for bytes once more than kMaxPending are buffered, the whole
    // buffer is dropped as raw.
    if (!item && fBuffer.size() > kMaxPending)
        return takeRaw(fBuffer.size());
    return item;
}

std::optional<TimePoint> FrameReader::staleDeadline() const
{
    if (fBuffer.empty())
        return std::nullopt;
    // The deadline moves with each non-empty feed, so a partial frame is kept as long as its bytes
    // arrive less than kQuietGapMs apart.
    return fLastByte + Millis(kQuietGapMs);
}

std::optional<FrameReader::Item> FrameReader::takeStale(TimePoint now)
{
    const std::optional<TimePoint> deadline = staleDeadline();
    if (!deadline || now < *deadline)
        return std::nullopt;
    // Everything pending, including any partial frame, is released as one raw item.
    return takeRaw(fBuffer.size());
}

} // namespace tsxsim
