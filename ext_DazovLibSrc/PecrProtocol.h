#ifndef PECRPROTOCOL_H
#define PECRPROTOCOL_H

// The framing of the start-up handshake, the device-information query and firmware
// download (its layout in PecrFrame.h).

#include "PecrFrame.h"
#include "Protocol.h"

namespace DAZOV_TSXLIB {

// The frame's sizes and marker bytes come from PecrFrame, which the burst reader's frame
// finder uses too without depending on this codec.
class PecrProtocol : public Protocol, public PecrFrame
{
public:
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
