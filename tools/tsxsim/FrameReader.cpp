#include "FrameReader.h"

#include "HecrProtocol.h"
#include "PecrProtocol.h"

namespace tsxsim {

using DAZOV_TSXLIB::HecrProtocol;
using DAZOV_TSXLIB::PecrProtocol;

namespace {

constexpr std::size_t kHeaderLength = HecrProtocol::kHeaderLength;
constexpr std::size_t kPecrLength = PecrProtocol::kFrameLength;
constexpr std::size_t kLengthOffset = 10;
constexpr std::uint8_t kMainControllerStart = 0xAA;
constexpr std::uint8_t kWeighingUnitStart = 0xAB;
// The longest Hecr frame and then some: beyond this nothing pending can still be a frame.
constexpr std::size_t kMaxPending = 0x10000 + 64;

} // namespace

FrameReader::FrameReader()
{
    fHecr[0] = std::make_unique<HecrProtocol>(DAZOV_TSXLIB::poMainBoard);
    fHecr[1] = std::make_unique<HecrProtocol>(DAZOV_TSXLIB::poOpBox);
    fPecr = std::make_unique<PecrProtocol>();
}

FrameReader::~FrameReader() = default;

void FrameReader::feed(const std::uint8_t *bytes, std::size_t count, TimePoint now)
{
    fBuffer.insert(fBuffer.end(), bytes, bytes + count);
    if (count > 0)
        fLastByte = now;
}

void FrameReader::reset()
{
    fBuffer.clear();
}

// A Pecr request starts with 0x03 followed by bytes with bit 7 set and ends with 0x04; a
// start whose bytes so far fit is a candidate until they stop fitting.
std::optional<std::size_t> FrameReader::findPecrStart() const
{
    for (std::size_t i = 0; i < fBuffer.size(); ++i) {
        if (fBuffer[i] != PecrProtocol::kRequestStart)
            continue;
        bool fits = true;
        for (std::size_t k = 1; k < kPecrLength && i + k < fBuffer.size() && fits; ++k) {
            const std::uint8_t byte = fBuffer[i + k];
            fits = k == kPecrLength - 1 ? byte == PecrProtocol::kEnd : (byte & 0x80) != 0;
        }
        if (fits)
            return i;
    }
    return std::nullopt;
}

std::optional<FrameReader::Start> FrameReader::findStart() const
{
    std::optional<Start> best;
    const int length = static_cast<int>(fBuffer.size());
    for (int option = 0; option < 2; ++option) {
        const int offset = fHecr[option]->checkProtocol(fBuffer.data(), length);
        if (offset >= 0 && (!best || static_cast<std::size_t>(offset) < best->offset))
            best = Start{static_cast<std::size_t>(offset), false, option};
    }
    if (const auto pecr = findPecrStart()) {
        if (!best || *pecr < best->offset)
            best = Start{*pecr, true, 0};
    }
    return best;
}

FrameReader::Item FrameReader::takeRaw(std::size_t count)
{
    Item item;
    item.kind = Item::Kind::Raw;
    item.bytes.assign(fBuffer.begin(), fBuffer.begin() + static_cast<long>(count));
    fBuffer.erase(fBuffer.begin(), fBuffer.begin() + static_cast<long>(count));
    return item;
}

std::optional<FrameReader::Item> FrameReader::cutHecr(const Start &start)
{
    const std::size_t dataLength = static_cast<std::size_t>(fBuffer[start.offset + kLengthOffset])
                                       << 8 |
                                   fBuffer[start.offset + kLengthOffset + 1];
    const std::size_t frameLength = HecrProtocol::frameLength(static_cast<int>(dataLength));
    if (fBuffer.size() - start.offset < frameLength)
        return std::nullopt;
    Item item = takeRaw(frameLength);
    HecrProtocol &protocol = *fHecr[start.option];
    Bytes data(frameLength);
    const int unpacked =
        protocol.unpackData(item.bytes.data(), static_cast<int>(frameLength), data.data());
    if (unpacked < 0) {
        item.kind = Item::Kind::BadFrame;
        return item;
    }
    item.kind = Item::Kind::Request;
    item.request.option = static_cast<std::uint8_t>(start.option);
    item.request.command = static_cast<std::uint16_t>(protocol.commandReceived());
    item.request.parameter = static_cast<std::uint16_t>(protocol.parameter());
    item.request.extra = protocol.extraByte();
    item.request.data.assign(data.begin(), data.begin() + unpacked);
    return item;
}

std::optional<FrameReader::Item> FrameReader::cutPecr()
{
    if (fBuffer.size() < kPecrLength)
        return std::nullopt;
    Item item = takeRaw(kPecrLength);
    Bytes payload(kPecrLength);
    if (fPecr->unpackData(item.bytes.data(), static_cast<int>(kPecrLength), payload.data()) !=
        PecrProtocol::kPayloadLength) {
        item.kind = Item::Kind::BadFrame;
        return item;
    }
    item.kind = Item::Kind::Request;
    item.request.pecr = true;
    item.request.command = payload[0];
    item.request.parameter = static_cast<std::uint16_t>(payload[1] | payload[2] << 8);
    item.request.data.assign(payload.begin() + PecrProtocol::kDataOffset,
                             payload.begin() + PecrProtocol::kChecksumOffset);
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
        while (keep < fBuffer.size() && fBuffer[keep] != kMainControllerStart &&
               fBuffer[keep] != kWeighingUnitStart)
            ++keep;
        if (keep > 0)
            return takeRaw(keep);
        return std::nullopt;
    }
    if (start->offset > 0)
        return takeRaw(start->offset);
    const std::optional<Item> item = start->pecr ? cutPecr() : cutHecr(*start);
    if (!item && fBuffer.size() > kMaxPending)
        return takeRaw(fBuffer.size());
    return item;
}

std::optional<TimePoint> FrameReader::staleDeadline() const
{
    if (fBuffer.empty())
        return std::nullopt;
    return fLastByte + Millis(kQuietGapMs);
}

std::optional<FrameReader::Item> FrameReader::takeStale(TimePoint now)
{
    const std::optional<TimePoint> deadline = staleDeadline();
    if (!deadline || now < *deadline)
        return std::nullopt;
    return takeRaw(fBuffer.size());
}

} // namespace tsxsim
