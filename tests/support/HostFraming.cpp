/*
 * Builds host-side request frames with the device library's own codecs and reads a Pecr answer
 * back through them. Hecr requests are packed straight from command, parameter and data. Pecr
 * requests are first laid into a fixed payload of command, little-endian parameter and data, given
 * their checksum, then framed. hostPecrPayload runs the reverse and gives an empty array whenever
 * the library refuses.
 */
#include "HostFraming.h"

#include "HecrProtocol.h"
#include "PecrProtocol.h"

using DAZOV_TSXLIB::HecrProtocol;
using DAZOV_TSXLIB::PecrProtocol;

namespace SimHarness {

QByteArray hecrRequest(int option, int command, int parameter, const QByteArray &data)
{
    // An option of 1 selects the OpBox address; any other value selects the main board.
    HecrProtocol protocol(option == 1 ? DAZOV_TSXLIB::poOpBox : DAZOV_TSXLIB::poMainBoard);
    protocol.setCommand(command);
    protocol.setParameter(parameter);
    // The buffer is sized by frameLength for this data length before packing, then cut to what
    // packData reports; a zero or negative result leaves an empty frame.
    QByteArray frame(HecrProtocol::frameLength(static_cast<int>(data.size())), '\0');
    const int length = protocol.packData(reinterpret_cast<const unsigned char *>(data.constData()),
                                         static_cast<int>(data.size()),
                                         reinterpret_cast<unsigned char *>(frame.data()));
    frame.resize(length > 0 ? length : 0);
    return frame;
}

QByteArray pecrRequest(int command, int parameter, const QByteArray &data)
{
    unsigned char payload[PecrProtocol::kPayloadLength] = {};
    payload[0] = static_cast<unsigned char>(command);
    // The parameter goes in low byte first, e.g. 0x0123 gives 0x23 then 0x01; bits above the
    // sixteenth are dropped.
    payload[1] = static_cast<unsigned char>(parameter & 0xFF);
    payload[2] = static_cast<unsigned char>(parameter >> 8);
    // Data longer than kDataLength is cut off silently; unused data bytes stay zero from the
    // initialiser.
    for (int i = 0; i < data.size() && i < PecrProtocol::kDataLength; ++i)
        payload[PecrProtocol::kDataOffset + i] = static_cast<unsigned char>(data[i]);
    // Called only after command, parameter and data are written, so the checksum is taken over the
    // finished payload.
    PecrProtocol::setPayloadChecksum(payload);
    PecrProtocol protocol;
    QByteArray frame(PecrProtocol::kFrameLength, '\0');
    protocol.packData(payload, PecrProtocol::kPayloadLength,
                      reinterpret_cast<unsigned char *>(frame.data()));
    return frame;
}

QByteArray handshakeRequest()
{
    // Handshake number 8461, 26 April 2021 14:05:09, baud code 4.
    return pecrRequest(0x0E, 1,
                       QByteArray::fromHex("0000210d210426140509"
                                           "04"));
}

QByteArray deviceInformationRequest()
{
    return pecrRequest(0x0E, 3, QByteArray::fromHex("ff0f00"));
}

QByteArray hostPecrPayload(const QByteArray &frame)
{
    // A frame shorter than a full Pecr frame is refused before the library sees it.
    if (frame.size() < PecrProtocol::kFrameLength)
        return QByteArray();
    PecrProtocol protocol;
    QByteArray payload(PecrProtocol::kPayloadLength, '\0');
    const int length = protocol.unpackData(
        reinterpret_cast<const unsigned char *>(frame.constData()), static_cast<int>(frame.size()),
        reinterpret_cast<unsigned char *>(payload.data()));
    // Any length other than a full payload counts as a refusal.
    return length == PecrProtocol::kPayloadLength ? payload : QByteArray();
}

} // namespace SimHarness
