#include "FramePrefix.h"

#include "ByteOrder.h"
#include "HecrProtocol.h"
#include "PecrProtocol.h"

#include <algorithm>

namespace DAZOV_TSXLIB {

namespace {

constexpr unsigned char kHecrMainStart = 0xAA;
constexpr unsigned char kHecrOpBoxStart = 0xAB;
constexpr int kHecrLengthOffset = 10;

bool isHecrStart(unsigned char byte)
{
    return byte == kHecrMainStart || byte == kHecrOpBoxStart;
}

bool isPecrStart(unsigned char byte)
{
    return byte == PecrProtocol::kAnswerStart || byte == PecrProtocol::kRequestStart;
}

FrameState hecrState(const unsigned char *buf, int len, int capacity)
{
    if (len < HecrProtocol::kHeaderLength)
        return FrameState::Prefix;
    // The protocol object of the frame's own option decides whether the header holds.
    HecrProtocol protocol(buf[0] == kHecrOpBoxStart ? poOpBox : poMainBoard);
    if (protocol.checkProtocol(buf, HecrProtocol::kHeaderLength) != 0)
        return FrameState::Broken;
    const int dataLength = static_cast<int>(ReadBigEndian(buf + kHecrLengthOffset, 2));
    const int frameLength = HecrProtocol::frameLength(dataLength);
    if (frameLength > capacity)
        return FrameState::Broken;
    return len < frameLength ? FrameState::Prefix : FrameState::Complete;
}

FrameState pecrState(const unsigned char *buf, int len)
{
    // Between the start byte and the end byte every byte of a Pecr frame has bit 7 set.
    const int checked = std::min(len, PecrProtocol::kFrameLength - 1);
    for (int i = 1; i < checked; ++i) {
        if (!(buf[i] & 0x80))
            return FrameState::Broken;
    }
    return len < PecrProtocol::kFrameLength ? FrameState::Prefix : FrameState::Complete;
}

} // namespace

FrameState FrameStateAt(const unsigned char *buf, int len, int capacity)
{
    if (!buf || len < 1)
        return FrameState::Broken;
    if (isHecrStart(buf[0]))
        return hecrState(buf, len, capacity);
    if (isPecrStart(buf[0]))
        return pecrState(buf, len);
    return FrameState::Broken;
}

int FramePrefixStart(const unsigned char *buf, int from, int len, int capacity)
{
    for (int i = std::max(from, 0); i < len; ++i) {
        if (FrameStateAt(buf + i, len - i, capacity) == FrameState::Prefix)
            return i;
    }
    return -1;
}

bool ContinuesFrame(const unsigned char *buf, int keptLen, int len, int capacity)
{
    const FrameState state = FrameStateAt(buf, len, capacity);
    if (state == FrameState::Complete)
        return true;
    if (state == FrameState::Broken)
        return false;
    const bool loneAcknowledgement = len - keptLen == 1 && isPecrStart(buf[keptLen]);
    return !loneAcknowledgement;
}

} // namespace DAZOV_TSXLIB
