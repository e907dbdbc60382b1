/*
 * Builds and reads Pecr payloads and frames. payload lays out the command, the parameter and the
 * data and appends their 16-bit sum. pack spreads payload bytes 0..258 over 37 groups, each of
 * seven 7-bit bytes plus a top-bits byte, and puts the two checksum bytes in three more. unpack
 * reverses this and checks the sum, and the accessors read fields back from a payload.
 */
#include "PecrCodec.h"

#include "WireSums.h"

#include <algorithm>

namespace tsxsim {
namespace PecrCodec {

namespace {

constexpr std::size_t kGroupCount = 37;
constexpr std::size_t kGroupPayloadBytes = 7;
constexpr std::size_t kGroupLength = 8;
constexpr std::size_t kGroupsOffset = 1;
constexpr std::size_t kEndOffset = 300;
constexpr std::uint8_t kHighBit = 0x80;
constexpr std::uint8_t kLowBits = 0x7F;

} // namespace

std::uint16_t checksumOf(const std::uint8_t *payload)
{
    // The sum covers bytes 0..258, everything before the checksum itself.
    return WireSums::wordSum(payload, kChecksumOffset);
}

Bytes payload(std::uint8_t command, std::uint16_t parameter, const Bytes &data)
{
    Bytes bytes(kPayloadLength, 0);
    bytes[0] = command;
    bytes[kParameterOffset] = static_cast<std::uint8_t>(parameter & 0xFF);
    bytes[kParameterOffset + 1] = static_cast<std::uint8_t>(parameter >> 8);
    // Shorter data leaves the rest of the 256 bytes zero, and longer data is cut at 256.
    std::copy_n(data.begin(), std::min(data.size(), kDataLength), bytes.begin() + kDataOffset);
    // The checksum is computed only after the data is in place, because the sum covers it.
    const std::uint16_t checksum = checksumOf(bytes.data());
    bytes[kChecksumOffset] = static_cast<std::uint8_t>(checksum & 0xFF);
    bytes[kChecksumOffset + 1] = static_cast<std::uint8_t>(checksum >> 8);
    return bytes;
}

Bytes pack(const Bytes &payload, std::uint8_t startByte)
{
    if (payload.size() != kPayloadLength)
        return Bytes();
    // Every byte starts at 0x80, so bit 7 is set in each inner byte, and the loops only OR in low
    // bits and top-bit flags. Bytes 0 and 300 are then overwritten.
    Bytes frame(kFrameLength, kHighBit);
    frame[0] = startByte;
    for (std::size_t g = 0; g < kGroupCount; ++g) {
        const std::size_t group = kGroupsOffset + g * kGroupLength;
        for (std::size_t k = 0; k < kGroupPayloadBytes; ++k) {
            // Group g carries payload bytes 7g..7g+6. For example, payload byte 10 is group 1,
            // slot 3, frame byte 12, and its bit 7 goes into bit 3 of frame byte 16.
            const std::uint8_t byte = payload[g * kGroupPayloadBytes + k];
            frame[group + k] |= byte & kLowBits;
            if (byte & kHighBit)
                frame[group + kGroupPayloadBytes] |= static_cast<std::uint8_t>(1u << k);
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const std::uint8_t byte = payload[kChecksumOffset + i];
        frame[kFrameChecksumOffset + i] |= byte & kLowBits;
        if (byte & kHighBit)
            frame[kFrameChecksumTopBits] |= static_cast<std::uint8_t>(1u << i);
    }
    frame[kEndOffset] = kEnd;
    return frame;
}

std::optional<Bytes> unpack(const std::uint8_t *bytes, std::size_t count)
{
    // Only the count is checked; the start and end bytes are not examined here.
    if (count < kFrameLength)
        return std::nullopt;
    Bytes out(kPayloadLength, 0);
    for (std::size_t g = 0; g < kGroupCount; ++g) {
        const std::uint8_t *group = bytes + kGroupsOffset + g * kGroupLength;
        for (std::size_t k = 0; k < kGroupPayloadBytes; ++k) {
            // Bit 7 of each inner byte is masked off, so only the top-bits byte decides each
            // decoded byte's high bit.
            const bool top = (group[kGroupPayloadBytes] >> k) & 1;
            out[g * kGroupPayloadBytes + k] =
                static_cast<std::uint8_t>((group[k] & kLowBits) | (top ? kHighBit : 0));
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const bool top = (bytes[kFrameChecksumTopBits] >> i) & 1;
        out[kChecksumOffset + i] = static_cast<std::uint8_t>(
            (bytes[kFrameChecksumOffset + i] & kLowBits) | (top ? kHighBit : 0));
    }
    const std::uint16_t carried =
        static_cast<std::uint16_t>(out[kChecksumOffset] | out[kChecksumOffset + 1] << 8);
    // The sum is recomputed from the decoded bytes and compared with the carried one; a mismatch
    // gives no payload.
    if (checksumOf(out.data()) != carried)
        return std::nullopt;
    return out;
}

std::uint8_t commandOf(const Bytes &payload)
{
    // at throws on an empty payload instead of reading past it.
    return payload.at(0);
}

std::uint16_t parameterOf(const Bytes &payload)
{
    return static_cast<std::uint16_t>(payload.at(kParameterOffset) |
                                      payload.at(kParameterOffset + 1) << 8);
}

Bytes dataOf(const Bytes &payload)
{
    // A payload too short to reach the checksum gives no data; a full one gives exactly 256 bytes,
    // zero padding included.
    if (payload.size() < kChecksumOffset)
        return Bytes();
    return Bytes(payload.begin() + kDataOffset, payload.begin() + kChecksumOffset);
}

} // namespace PecrCodec
} // namespace tsxsim
