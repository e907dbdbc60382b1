#ifndef PECRPROTOCOL_H
#define PECRPROTOCOL_H

// The framing of the start-up handshake, the device-information query and firmware
// download: a fixed 301-byte block carrying a 261-byte payload in which every byte between
// the first and the last has bit 7 set.
//
// Payload: 0 command, 1..2 parameter (low byte first), 3..258 data (zero-padded),
// 259..260 additive checksum of bytes 0..258 (low byte first).
// Frame: 0 start (0x03 in requests, 0x02 or 0x03 in answers); 1..296 37 groups of 8
// bytes, 7 low halves of payload bytes and one byte of their top bits; 297..298 the low
// halves of the checksum bytes; 299 their top bits; 300 0x04.
// A lone 0x02 or 0x03 is an acknowledgement without data.

#include "Protocol.h"

namespace DAZOV_TSXLIB {

class PecrProtocol : public Protocol
{
public:
    static constexpr int kFrameLength = 301;
    static constexpr int kPayloadLength = 261;
    static constexpr int kDataOffset = 3;
    static constexpr int kDataLength = 256;
    static constexpr int kChecksumOffset = 259;
    static constexpr unsigned char kRequestStart = 0x03;
    static constexpr unsigned char kAnswerStart = 0x02;
    static constexpr unsigned char kEnd = 0x04;

    PecrProtocol();

    // The offset of a lone acknowledgement, also one among Hecr frames (see
    // LoneAcknowledgementAt); otherwise -1 for 1 to 300 bytes, or an offset from which a
    // whole frame's worth of bytes remains.
    int checkProtocol(const unsigned char *buf, int len) override;
    // data is a ready payload of kPayloadLength bytes (checksum in place); out holds
    // kFrameLength bytes. Returns kFrameLength, or -1 for any other length.
    int packData(const unsigned char *data, int len, unsigned char *out) override;
    // Writes the kPayloadLength payload bytes to out and returns their count; 0 for a lone
    // acknowledgement (also one among Hecr frames); -2 for a checksum mismatch, -1 for anything
    // else too short.
    int unpackData(const unsigned char *buf, int len, unsigned char *out) override;

    // Sum of payload bytes 0..258 as unsigned 16 bits.
    static unsigned short payloadChecksum(const unsigned char *payload);
    // Stores payloadChecksum at its place in the payload.
    static void setPayloadChecksum(unsigned char *payload);
};

} // namespace DAZOV_TSXLIB

#endif // PECRPROTOCOL_H
