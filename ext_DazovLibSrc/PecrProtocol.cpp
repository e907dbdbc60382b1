#include "PecrProtocol.h"

#include "FramePrefix.h"

#include <cstring>

namespace DAZOV_TSXLIB {

namespace {

constexpr int kGroups = 37;
constexpr int kGroupBytes = 7;
constexpr int kGroupedPayload = kGroups * kGroupBytes; // payload bytes 0..258
constexpr int kChecksumLowOffset = 1 + kGroups * 8;    // 297
constexpr int kChecksumFlagsOffset = kChecksumLowOffset + 2;
constexpr unsigned char kHighBit = 0x80;

bool isStartByte(unsigned char byte)
{
    return byte == PecrProtocol::kAnswerStart || byte == PecrProtocol::kRequestStart;
}

unsigned char withHighBit(unsigned char lowHalf, bool highBit)
{
    return static_cast<unsigned char>((lowHalf & 0x7F) | (highBit ? kHighBit : 0));
}

void decodePayload(const unsigned char *frame, unsigned char *payload)
{
    for (int g = 0; g < kGroups; ++g) {
        const unsigned char *group = frame + 1 + 8 * g;
        for (int k = 0; k < kGroupBytes; ++k)
            payload[kGroupBytes * g + k] = withHighBit(group[k], (group[7] >> k) & 1);
    }
    const unsigned char flags = frame[kChecksumFlagsOffset];
    payload[PecrProtocol::kChecksumOffset] = withHighBit(frame[kChecksumLowOffset], flags & 1);
    payload[PecrProtocol::kChecksumOffset + 1] =
        withHighBit(frame[kChecksumLowOffset + 1], (flags >> 1) & 1);
}

} // namespace

PecrProtocol::PecrProtocol() : Protocol(ptPecr, kFrameLength) {}

unsigned short PecrProtocol::payloadChecksum(const unsigned char *payload)
{
    unsigned short sum = 0;
    for (int i = 0; i < kChecksumOffset; ++i)
        sum = static_cast<unsigned short>(sum + payload[i]);
    return sum;
}

void PecrProtocol::setPayloadChecksum(unsigned char *payload)
{
    const unsigned short sum = payloadChecksum(payload);
    payload[kChecksumOffset] = static_cast<unsigned char>(sum & 0xFF);
    payload[kChecksumOffset + 1] = static_cast<unsigned char>(sum >> 8);
}

int PecrProtocol::checkProtocol(const unsigned char *buf, int len)
{
    if (!buf || len < 1)
        return -1;
    const int acknowledgement = LoneAcknowledgementAt(buf, len);
    if (acknowledgement >= 0)
        return acknowledgement;
    if (len < kFrameLength)
        return -1;
    for (int i = 0; i <= len - kFrameLength - 1; ++i) {
        if (isStartByte(buf[i]))
            return i;
    }
    return len - kFrameLength;
}

int PecrProtocol::packData(const unsigned char *data, int len, unsigned char *out)
{
    if (!data || !out || len != kPayloadLength)
        return -1;
    out[0] = kRequestStart;
    for (int g = 0; g < kGroups; ++g) {
        unsigned char *group = out + 1 + 8 * g;
        unsigned char topBits = kHighBit;
        for (int k = 0; k < kGroupBytes; ++k) {
            const unsigned char byte = data[kGroupBytes * g + k];
            group[k] = withHighBit(byte, true);
            topBits |= static_cast<unsigned char>((byte >> 7) << k);
        }
        group[7] = topBits;
    }
    const unsigned char low = data[kChecksumOffset];
    const unsigned char high = data[kChecksumOffset + 1];
    out[kChecksumLowOffset] = withHighBit(low, true);
    out[kChecksumLowOffset + 1] = withHighBit(high, true);
    out[kChecksumFlagsOffset] =
        static_cast<unsigned char>(kHighBit | (low >> 7) | ((high >> 7) << 1));
    out[kFrameLength - 1] = kEnd;
    return kFrameLength;
}

int PecrProtocol::unpackData(const unsigned char *buf, int len, unsigned char *out)
{
    if (!buf)
        return -1;
    if (LoneAcknowledgementAt(buf, len) >= 0)
        return 0;
    if (len < kFrameLength)
        return -1;
    const int start = checkProtocol(buf, len);
    unsigned char payload[kPayloadLength];
    decodePayload(buf + start, payload);
    const unsigned short received =
        static_cast<unsigned short>(payload[kChecksumOffset] | (payload[kChecksumOffset + 1] << 8));
    if (payloadChecksum(payload) != received)
        return -2;
    std::memcpy(out, payload, kPayloadLength);
    return kPayloadLength;
}

static_assert(kGroupedPayload == PecrProtocol::kChecksumOffset, "groups carry bytes 0..258");

} // namespace DAZOV_TSXLIB
