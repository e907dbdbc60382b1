#ifndef TSXSIM_PECRCODEC_H
#define TSXSIM_PECRCODEC_H

#include "SimTypes.h"

#include <optional>

namespace tsxsim {

// The Pecr frame: 301 bytes that carry a 261-byte payload over a line that reserves the
// bytes below 0x80 for the frame's ends.
//   0        0x03 from the host, 0x02 or 0x03 from the module
//   1..296   37 groups of 8 bytes: bytes 0..6 of group g hold the low 7 bits of payload
//            bytes 7g..7g+6, byte 7 holds their top bits (bit k for byte 7g+k)
//   297, 298 the low 7 bits of the two checksum bytes
//   299      their top bits (bit 0 and bit 1)
//   300      0x04
// Bit 7 is set in every byte from 1 to 299.
// The payload: command (1 byte), parameter (2 bytes, low byte first), 256 data bytes
// (zero-padded), then the 16-bit sum of those 259 bytes, low byte first.
namespace PecrCodec {

constexpr std::size_t kFrameLength = 301;
constexpr std::size_t kPayloadLength = 261;
constexpr std::size_t kParameterOffset = 1;
constexpr std::size_t kDataOffset = 3;
constexpr std::size_t kDataLength = 256;
constexpr std::size_t kChecksumOffset = 259; // in the payload
constexpr std::size_t kFrameChecksumOffset = 297;
constexpr std::size_t kFrameChecksumTopBits = 299;
constexpr std::uint8_t kAnswerStart = 0x02;
constexpr std::uint8_t kRequestStart = 0x03;
constexpr std::uint8_t kEnd = 0x04;

// A payload with its checksum; data beyond 256 bytes is cut.
Bytes payload(std::uint8_t command, std::uint16_t parameter, const Bytes &data);
// The sum over payload bytes 0..258.
std::uint16_t checksumOf(const std::uint8_t *payload);

// The frame around a 261-byte payload (whose checksum is taken as it stands); empty for
// any other length.
Bytes pack(const Bytes &payload, std::uint8_t startByte);
// The payload of the frame that starts at bytes[0]; none when fewer than 301 bytes came or
// the checksum does not match.
std::optional<Bytes> unpack(const std::uint8_t *bytes, std::size_t count);

std::uint8_t commandOf(const Bytes &payload);
std::uint16_t parameterOf(const Bytes &payload);
Bytes dataOf(const Bytes &payload);

} // namespace PecrCodec
} // namespace tsxsim

#endif // TSXSIM_PECRCODEC_H
