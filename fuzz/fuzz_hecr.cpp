// Hecr unpacking of arbitrary received bytes, the way the parser walks a burst: find a
// frame, unpack it, step past it, for both start bytes. The error callback formats every
// message, so the message arguments are exercised too.

#include "DazovCommands.h"
#include "HecrProtocol.h"
#include "LibGlobals.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

size_t gTextLength = 0;

void takeError(int, const char *text)
{
    gTextLength += std::strlen(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace DAZOV_TSXLIB;
    if (size > 4096)
        return 0;
    gOnError = takeError;
    const int len = static_cast<int>(size);
    std::vector<unsigned char> out(size + 1);
    for (ProtocolOption option : {poMainBoard, poOpBox}) {
        HecrProtocol protocol(option);
        protocol.setAwaitedCommand(kCmdSetMacId);
        int offset = 0;
        while (offset < len) {
            const int start = protocol.checkProtocol(data + offset, len - offset);
            if (start < 0)
                break;
            const int result = protocol.unpackData(data + offset, len - offset, out.data());
            if (result < 0)
                break;
            offset += start + HecrProtocol::frameLength(protocol.dataLength());
        }
    }
    return 0;
}
