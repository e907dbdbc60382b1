#ifndef PECRFRAME_H
#define PECRFRAME_H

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

namespace DAZOV_TSXLIB {

// The frame's constants, apart from its codec (PecrProtocol) so that code which only looks
// for frames in a burst (FramePrefix) needs no codec.
struct PecrFrame
{
    static constexpr int kFrameLength = 301;
    static constexpr int kPayloadLength = 261;
    static constexpr int kDataOffset = 3;
    static constexpr int kDataLength = 256;
    static constexpr int kChecksumOffset = 259;
    static constexpr unsigned char kRequestStart = 0x03;
    static constexpr unsigned char kAnswerStart = 0x02;
    static constexpr unsigned char kEnd = 0x04;
};

} // namespace DAZOV_TSXLIB

#endif // PECRFRAME_H
