// Pecr unpacking of arbitrary received bytes, and the packing of any payload: a payload
// packed with its own checksum must unpack to itself with bit 7 set in every inner byte.

#include "PecrProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace DAZOV_TSXLIB;
    if (size > 4096)
        return 0;
    PecrProtocol protocol;
    unsigned char out[PecrProtocol::kPayloadLength];
    protocol.checkProtocol(data, static_cast<int>(size));
    protocol.unpackData(data, static_cast<int>(size), out);

    if (size < PecrProtocol::kPayloadLength)
        return 0;
    unsigned char payload[PecrProtocol::kPayloadLength];
    std::memcpy(payload, data, sizeof payload);
    PecrProtocol::setPayloadChecksum(payload);
    unsigned char frame[PecrProtocol::kFrameLength];
    if (protocol.packData(payload, sizeof payload, frame) != PecrProtocol::kFrameLength)
        std::abort();
    for (int i = 1; i < PecrProtocol::kFrameLength - 1; ++i) {
        if (!(frame[i] & 0x80))
            std::abort();
    }
    if (protocol.unpackData(frame, sizeof frame, out) != PecrProtocol::kPayloadLength ||
        std::memcmp(out, payload, sizeof payload) != 0)
        std::abort();
    return 0;
}
