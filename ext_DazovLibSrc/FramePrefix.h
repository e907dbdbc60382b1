#ifndef FRAMEPREFIX_H
#define FRAMEPREFIX_H

// Bytes at the end of a burst that may be the first part of a frame whose rest comes in
// the next burst. The module pauses inside a frame now and then (a busy weighing unit, a
// slow line), and the reader takes a burst as it is once the line has been quiet for a
// short gap; without this the first part would be thrown away with the burst and the
// frame lost.
//
// A Hecr prefix starts with 0xAA or 0xAB; once its 13 header bytes are there, the header
// sum holds and the announced frame fits the receive buffer. A Pecr prefix starts with
// 0x02 or 0x03 and every later byte has bit 7 set, fewer than 301 bytes in all.

namespace DAZOV_TSXLIB {

enum class FrameState
{
    Broken,   // not the start of a frame
    Prefix,   // the start of a frame whose end has not come yet
    Complete, // a whole frame's worth of bytes with a sound start (checksums not checked)
};

// What the len bytes from buf are, taking buf[0] as the frame's first byte. capacity is
// the size of the receive buffer: a Hecr frame longer than that can never be collected.
FrameState FrameStateAt(const unsigned char *buf, int len, int capacity);

// The smallest offset from `from` on at which the rest of the len bytes is a frame prefix,
// or -1 when there is none.
int FramePrefixStart(const unsigned char *buf, int from, int len, int capacity);

// Whether the len bytes from buf, of which the first keptLen were kept from the previous
// burst, still make one frame. A burst that is a lone acknowledgement byte stands on its
// own unless it completes the frame.
bool ContinuesFrame(const unsigned char *buf, int keptLen, int len, int capacity);

// The offset of a Pecr acknowledgement that came in one burst with Hecr frames (reports
// the module sends by itself), before or after them: the first Pecr start byte outside
// the whole Hecr frames of the len bytes, when it ends them or a whole Hecr frame follows
// it. -1 when there is none, or when junk (bytes that start no frame) comes before it. A
// start byte followed by anything else may begin a Pecr frame and is no acknowledgement.
int LoneAcknowledgementAt(const unsigned char *buf, int len);

} // namespace DAZOV_TSXLIB

#endif // FRAMEPREFIX_H
