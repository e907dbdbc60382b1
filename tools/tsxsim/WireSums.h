#ifndef TSXSIM_WIRESUMS_H
#define TSXSIM_WIRESUMS_H

#include <cstddef>
#include <cstdint>

namespace tsxsim {

// The three sums the module's frames carry. Written here from the wire's own description,
// not taken from the device library, so that a wrong sum on either side shows as a frame
// the other side refuses.
namespace WireSums {

// Hecr header sum: the bytes added, the carry dropped.
std::uint8_t byteSum(const std::uint8_t *bytes, std::size_t count);

// Hecr data CRC: polynomial 0x1021, most significant bit first, no reflection, no final
// XOR, starting at 0 ("123456789" gives 0x31C3).
std::uint16_t crc16(const std::uint8_t *bytes, std::size_t count);

// Pecr payload checksum: the bytes added as unsigned 16-bit, the carry dropped.
std::uint16_t wordSum(const std::uint8_t *bytes, std::size_t count);

} // namespace WireSums
} // namespace tsxsim

#endif // TSXSIM_WIRESUMS_H
