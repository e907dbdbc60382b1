// Power-device input events from arbitrary bytes, cut into the 16-byte events the power
// thread reads (an incomplete tail is never read as an event). Each event lies in a block of
// exactly its size; a power-key report carries the event's own value, and only a key event
// of the power key reports one.

#include "powerfunction.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kEventSize = 16;

int gReports = 0;
int gLastState = 0;

// Little-endian fields of the board's event layout: type at 8, code at 10, value at 12.
uint32_t littleEndian(const uint8_t *bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * kEventSize)
        return 0;
    static MPowerThread *thread = [] {
        auto *powerThread = new MPowerThread;
        QObject::connect(powerThread, &MPowerThread::powerKeyStateChanged, [](int state) {
            ++gReports;
            gLastState = state;
        });
        return powerThread;
    }();

    for (size_t at = 0; at + kEventSize <= size; at += kEventSize) {
        const uint8_t *event = data + at;
        const std::unique_ptr<char[]> exact(new char[kEventSize]);
        std::memcpy(exact.get(), event, kEventSize);
        gReports = 0;
        thread->handleInputEvent(exact.get());
        const bool powerKey = littleEndian(event + 8, 2) == 1 && littleEndian(event + 10, 2) == 116;
        if (gReports != (powerKey ? 1 : 0))
            std::abort();
        if (powerKey && gLastState != static_cast<int32_t>(littleEndian(event + 12, 4)))
            std::abort();
    }
    return 0;
}
