#include "CRC16.h"

namespace DAZOV_TSXLIB {

unsigned short CRC16(unsigned short crc, unsigned char byte)
{
    crc ^= static_cast<unsigned short>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 0x8000) ? static_cast<unsigned short>((crc << 1) ^ 0x1021)
                             : static_cast<unsigned short>(crc << 1);
    return crc;
}

unsigned short CRC16Of(const unsigned char *data, int len)
{
    unsigned short crc = 0;
    for (int i = 0; i < len; ++i)
        crc = CRC16(crc, data[i]);
    return crc;
}

} // namespace DAZOV_TSXLIB
