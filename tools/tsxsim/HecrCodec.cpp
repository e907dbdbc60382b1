/*
 * Builds and reads Hecr frames. pack lays out the big-endian header fields and the header byte
 * sum, and, when there is data, the data and its CRC-16. findHeader scans for a start byte whose
 * following header sum holds. unpack checks the start byte, the length, the header sum and the
 * data CRC in that order and stops at the first fault. frameLength and announcedDataLength tell a
 * reader how many bytes a header promises.
 */
#include "HecrCodec.h"

#include "WireSums.h"

#include <algorithm>

namespace tsxsim {
namespace HecrCodec {

namespace {

void putBigEndian(Bytes &out, std::size_t at, std::uint32_t value, int width)
{
    // Fills from the last byte backwards, so width 2 with 0x1234 writes 0x12 and then 0x34; bits
    // above the width are dropped.
    for (int i = width - 1; i >= 0; --i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

std::uint32_t readBigEndian(const std::uint8_t *bytes, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

bool headerSumHolds(const std::uint8_t *header)
{
    // Compares the sum over bytes 0..11 with byte 12; only the first kHeaderLength bytes are read.
    return WireSums::byteSum(header, kHeaderSumOffset) == header[kHeaderSumOffset];
}

} // namespace

std::size_t frameLength(std::size_t dataLength)
{
    // A frame without data also has no CRC: 0 data bytes give 13 bytes, and 1 data byte gives 16.
    return dataLength == 0 ? kHeaderLength : kHeaderLength + dataLength + kCrcLength;
}

std::optional<std::uint8_t> startByteOf(int option)
{
    switch (option) {
    case 0:
        return kMainControllerStart;
    case 1:
        return kWeighingUnitStart;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint8_t> optionOf(std::uint8_t startByte)
{
    switch (startByte) {
    case kMainControllerStart:
        return 0;
    case kWeighingUnitStart:
        return 1;
    default:
        return std::nullopt;
    }
}

Bytes pack(const Header &header, const std::uint8_t *data, std::size_t count)
{
    const std::optional<std::uint8_t> start = startByteOf(header.option);
    // An empty result marks a refusal; 0xFFFF is the largest count the two-byte length field can
    // hold.
    if (!start || count > kMaxDataLength)
        return Bytes();
    Bytes frame(frameLength(count), 0);
    frame[0] = *start;
    putBigEndian(frame, kAddressOffset, header.address, 4);
    putBigEndian(frame, kCommandOffset, header.command, 2);
    putBigEndian(frame, kParameterOffset, header.parameter, 2);
    frame[kExtraOffset] = header.extra;
    putBigEndian(frame, kLengthOffset, static_cast<std::uint32_t>(count), 2);
    // The sum is taken only after every header field is in place, because it covers bytes 0..11.
    frame[kHeaderSumOffset] = WireSums::byteSum(frame.data(), kHeaderSumOffset);
    if (count > 0) {
        std::copy(data, data + count, frame.begin() + kHeaderLength);
        // The CRC covers only the data bytes, not the header, and follows the data directly.
        putBigEndian(frame, kHeaderLength + count, WireSums::crc16(data, count), 2);
    }
    return frame;
}

Bytes pack(const Header &header, const Bytes &data)
{
    return pack(header, data.data(), data.size());
}

std::optional<Start> findHeader(const std::uint8_t *bytes, std::size_t count)
{
    // The scan stops 13 bytes short of the end, so a start byte among the last 12 is not reported
    // until its whole header has arrived.
    for (std::size_t i = 0; i + kHeaderLength <= count; ++i) {
        const std::optional<std::uint8_t> option = optionOf(bytes[i]);
        if (option && headerSumHolds(bytes + i))
            return Start{i, *option};
    }
    return std::nullopt;
}

std::size_t announcedDataLength(const std::uint8_t *header)
{
    return readBigEndian(header + kLengthOffset, 2);
}

Frame unpack(const std::uint8_t *bytes, std::size_t count)
{
    Frame frame;
    // An empty input counts as truncated, and a wrong first byte as a missing start byte.
    if (count == 0 || !optionOf(bytes[0])) {
        frame.fault = count == 0 ? Fault::Truncated : Fault::NoStartByte;
        return frame;
    }
    if (count < kHeaderLength) {
        frame.fault = Fault::Truncated;
        return frame;
    }
    // The header fields are filled before the sum is checked, so a HeaderSum fault still returns
    // the values read.
    frame.header.option = *optionOf(bytes[0]);
    frame.header.address = readBigEndian(bytes + kAddressOffset, 4);
    frame.header.command = static_cast<std::uint16_t>(readBigEndian(bytes + kCommandOffset, 2));
    frame.header.parameter = static_cast<std::uint16_t>(readBigEndian(bytes + kParameterOffset, 2));
    frame.header.extra = bytes[kExtraOffset];
    if (!headerSumHolds(bytes)) {
        frame.fault = Fault::HeaderSum;
        return frame;
    }
    const std::size_t dataLength = announcedDataLength(bytes);
    // A header-only frame is complete, since with no data there is no CRC to read.
    if (dataLength == 0)
        return frame;
    if (count < frameLength(dataLength)) {
        frame.fault = Fault::Truncated;
        return frame;
    }
    const std::uint8_t *data = bytes + kHeaderLength;
    // The stored CRC is read big-endian from the two bytes right after the data.
    if (WireSums::crc16(data, dataLength) != readBigEndian(data + dataLength, 2)) {
        frame.fault = Fault::DataCrc;
        return frame;
    }
    frame.data.assign(data, data + dataLength);
    return frame;
}

} // namespace HecrCodec
} // namespace tsxsim
