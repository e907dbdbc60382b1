#include "FrameCodec.h"

#include "HecrProtocol.h"
#include "PecrProtocol.h"

#include <algorithm>
#include <string>

namespace tsxsim {
namespace FrameCodec {

using DAZOV_TSXLIB::HecrProtocol;
using DAZOV_TSXLIB::PecrProtocol;

static Bytes packHecr(const OutFrame &frame, std::uint32_t address)
{
    HecrProtocol protocol(frame.option == 1 ? DAZOV_TSXLIB::poOpBox : DAZOV_TSXLIB::poMainBoard);
    protocol.setCommand(frame.command);
    protocol.setParameter(frame.parameter);
    protocol.setExtraByte(0);
    protocol.setAddress(std::to_string(address));
    const int dataLength = static_cast<int>(frame.data.size());
    Bytes packed(static_cast<std::size_t>(HecrProtocol::frameLength(dataLength)));
    const int length = protocol.packData(frame.data.data(), dataLength, packed.data());
    packed.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return packed;
}

static Bytes packPecr(const OutFrame &frame)
{
    Bytes payload(PecrProtocol::kPayloadLength, 0);
    payload[0] = static_cast<std::uint8_t>(frame.command & 0xFF);
    payload[1] = static_cast<std::uint8_t>(frame.parameter & 0xFF);
    payload[2] = static_cast<std::uint8_t>(frame.parameter >> 8);
    const std::size_t dataLength =
        std::min<std::size_t>(frame.data.size(), PecrProtocol::kDataLength);
    std::copy_n(frame.data.begin(), dataLength, payload.begin() + PecrProtocol::kDataOffset);
    PecrProtocol::setPayloadChecksum(payload.data());
    PecrProtocol protocol;
    Bytes packed(PecrProtocol::kFrameLength);
    if (protocol.packData(payload.data(), PecrProtocol::kPayloadLength, packed.data()) !=
        PecrProtocol::kFrameLength)
        return Bytes();
    packed[0] = PecrProtocol::kAnswerStart;
    return packed;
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
    return Bytes();
}

} // namespace FrameCodec
} // namespace tsxsim
