#ifndef CRC16_H
#define CRC16_H

// The data checksum of Hecr frames: polynomial 0x1021, most significant bit first, no
// reflection, no final XOR, started at 0 (the XMODEM variant).

namespace DAZOV_TSXLIB {

// The CRC after feeding one more byte.
unsigned short CRC16(unsigned short crc, unsigned char byte);

// The CRC of len bytes, started at 0.
unsigned short CRC16Of(const unsigned char *data, int len);

} // namespace DAZOV_TSXLIB

#endif // CRC16_H
