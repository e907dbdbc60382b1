// The command parser's cutting of received bytes into frames, with bursts of any length:
// frame search over all three protocols, the kept start of a frame between bursts, and the
// decoding of unsolicited reports.

#include "AbstractCommParser.h"
#include "HecrProtocol.h"
#include "PecrProtocol.h"
#include "SerialPort.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace DAZOV_TSXLIB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SerialPort port;
    static CommParser *parser = [] {
        CommParser *made = new CommParser(&port);
        made->addProtocol(new HecrProtocol(poMainBoard));
        made->addProtocol(new HecrProtocol(poOpBox));
        made->addProtocol(new PecrProtocol);
        return made;
    }();
    parser->start(); // no line: the reader ends at once, the buffers are empty
    FuzzedDataProvider input(data, size);
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, 5000);
        const std::vector<uint8_t> burst = input.ConsumeBytes<uint8_t>(length);
        parser->takeBurst(burst.data(), static_cast<int>(burst.size()));
    }
    parser->close();
    return 0;
}
