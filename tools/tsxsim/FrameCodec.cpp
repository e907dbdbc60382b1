/*
 * Turns an OutFrame into the bytes the module sends, with the encoding chosen by the frame's kind.
 * A Hecr frame gets a header carrying the given address, a Pecr frame gets a payload wrapped after
 * the answer start byte, and an acknowledgement is one byte.
 */
#include "FrameCodec.h"

#include "HecrCodec.h"
#include "PecrCodec.h"

namespace tsxsim {
namespace FrameCodec {

static Bytes packHecr(const OutFrame &frame, std::uint32_t address)
{
    HecrCodec::Header header;
    header.option = frame.option;
    header.address = address;
    header.command = frame.command;
    header.parameter = frame.parameter;
    header.extra = 0;
    return HecrCodec::pack(header, frame.data);
}

static Bytes packPecr(const OutFrame &frame)
{
    // The Pecr payload has one command byte, so only the command's low byte is kept; for example
    // 0x0123 goes out as 0x23.
    const Bytes payload = PecrCodec::payload(static_cast<std::uint8_t>(frame.command & 0xFF),
                                             frame.parameter, frame.data);
    return PecrCodec::pack(payload, PecrCodec::kAnswerStart);
}

Bytes pack(const OutFrame &frame, std::uint32_t address)
{
    switch (frame.kind) {
    case OutFrame::Kind::Hecr:
        return packHecr(frame, address);
    case OutFrame::Kind::Pecr:
        return packPecr(frame);
    case OutFrame::Kind::Ack:
        return Bytes{kAcknowledgement};
    }
    // Reached only for a kind value outside the three cases, and then the result is empty.
    return Bytes();
}

} // namespace FrameCodec
} // namespace tsxsim
