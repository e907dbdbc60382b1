#ifndef TSXSIM_HECRCODEC_H
#define TSXSIM_HECRCODEC_H

#include "SimTypes.h"

#include <optional>

namespace tsxsim {

// The Hecr frame as the module reads and writes it:
//   0      start byte: 0xAA main controller (option 0), 0xAB weighing unit (option 1)
//   1..4   address, the module's identifier (0 from a host that has not asked for it)
//   5..6   command
//   7..8   parameter
//   9      extra byte
//   10..11 data length n
//   12     header sum: bytes 0..11 added, the carry dropped
//   13..   n data bytes, then their CRC-16 (two bytes), present only when n > 0
// Every number is big-endian.
namespace HecrCodec {

constexpr std::size_t kHeaderLength = 13;
constexpr std::size_t kAddressOffset = 1;
constexpr std::size_t kCommandOffset = 5;
constexpr std::size_t kParameterOffset = 7;
constexpr std::size_t kExtraOffset = 9;
constexpr std::size_t kLengthOffset = 10;
constexpr std::size_t kHeaderSumOffset = 12;
constexpr std::size_t kCrcLength = 2;
constexpr std::size_t kMaxDataLength = 0xFFFF;
constexpr std::uint8_t kMainControllerStart = 0xAA;
constexpr std::uint8_t kWeighingUnitStart = 0xAB;

struct Header
{
    std::uint8_t option = 0;
    std::uint32_t address = 0;
    std::uint16_t command = 0;
    std::uint16_t parameter = 0;
    std::uint8_t extra = 0;
};

std::size_t frameLength(std::size_t dataLength);
std::optional<std::uint8_t> startByteOf(int option);
std::optional<std::uint8_t> optionOf(std::uint8_t startByte);

// The whole frame; empty for an option other than 0 and 1, or more data than the length
// field can announce.
Bytes pack(const Header &header, const std::uint8_t *data, std::size_t count);
Bytes pack(const Header &header, const Bytes &data);

struct Start
{
    std::size_t offset = 0;
    std::uint8_t option = 0;
};
// The first offset where a start byte of either option begins 13 bytes whose first 12 add
// up to the 13th: a header. The data after it may not have arrived yet.
std::optional<Start> findHeader(const std::uint8_t *bytes, std::size_t count);
// The data length a header announces; header holds at least kHeaderLength bytes.
std::size_t announcedDataLength(const std::uint8_t *header);

enum class Fault
{
    None,
    NoStartByte,
    Truncated, // fewer bytes than the header, or than its data and CRC
    HeaderSum,
    DataCrc
};

struct Frame
{
    Fault fault = Fault::None;
    Header header; // as far as it was read before a fault
    Bytes data;    // only when fault is None
};

// Reads the frame that starts at bytes[0].
Frame unpack(const std::uint8_t *bytes, std::size_t count);

} // namespace HecrCodec
} // namespace tsxsim

#endif // TSXSIM_HECRCODEC_H
