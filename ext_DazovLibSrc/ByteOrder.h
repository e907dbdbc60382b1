#ifndef BYTEORDER_H
#define BYTEORDER_H

// Big-endian numbers of the module's Hecr frames and records, width bytes wide (0..8).

#include <cstdint>

namespace DAZOV_TSXLIB {

inline uint64_t ReadBigEndian(const unsigned char *buf, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | buf[i];
    return value;
}

inline void WriteBigEndian(uint64_t value, unsigned char *buf, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

} // namespace DAZOV_TSXLIB

#endif // BYTEORDER_H
