#include "FramePrefix.h"

#include "ByteOrder.h"
#include "HecrProtocol.h"
#include "PecrFrame.h"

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
    return byte == PecrFrame::kAnswerStart || byte == PecrFrame::kRequestStart;
}

// The length a Hecr header announces for its frame.
int hecrFrameLength(const unsigned char *header)
{
    return HecrProtocol::frameLength(
        static_cast<int>(ReadBigEndian(header + kHecrLengthOffset, 2)));
}

FrameState hecrState(const unsigned char *buf, int len, int capacity)
{
    if (len < HecrProtocol::kHeaderLength)
        return FrameState::Prefix;
    // The protocol object of the frame's own option decides whether the header holds.
    HecrProtocol protocol(buf[0] == kHecrOpBoxStart ? poOpBox : poMainBoard);
    if (protocol.checkProtocol(buf, HecrProtocol::kHeaderLength) != 0)
        return FrameState::Broken;
    const int frameLength = hecrFrameLength(buf);
    if (frameLength > capacity)
        return FrameState::Broken;
    return len < frameLength ? FrameState::Prefix : FrameState::Complete;
}

FrameState pecrState(const unsigned char *buf, int len)
{
    // Between the start byte and the end byte every byte of a Pecr frame has bit 7 set.
    const int checked = std::min(len, PecrFrame::kFrameLength - 1);
    for (int i = 1; i < checked; ++i) {
        if (!(buf[i] & 0x80))
            return FrameState::Broken;
    }
    return len < PecrFrame::kFrameLength ? FrameState::Prefix : FrameState::Complete;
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

int LoneAcknowledgementAt(const unsigned char *buf, int len)
{
    // Any length a Hecr header can announce: only whole frames are passed over.
    const int anyLength = HecrProtocol::frameLength(0xFFFF);
    int i = 0;
    while (buf && i < len) {
        if (isHecrStart(buf[i])) {
            const FrameState state = FrameStateAt(buf + i, len - i, anyLength);
            if (state == FrameState::Complete) {
                i += hecrFrameLength(buf + i);
                continue;
            }
            // The rest of the burst belongs to a frame still on its way.
            if (state == FrameState::Prefix)
                return -1;
        }
        if (isPecrStart(buf[i])) {
            const bool last = i + 1 == len;
            // Only a whole report after it: the inner bytes of a Pecr answer have bit 7 set,
            // so an answer can open with what looks like the first bytes of a Hecr header.
            const bool beforeHecr =
                !last && isHecrStart(buf[i + 1]) &&
                FrameStateAt(buf + i + 1, len - i - 1, anyLength) == FrameState::Complete;
            return last || beforeHecr ? i : -1;
        }
        // Junk: bytes that start no frame. An acknowledgement after them is no answer, as
        // it is not when it follows junk on its own.
        return -1;
    }
    return -1;
}

} // namespace DAZOV_TSXLIB
