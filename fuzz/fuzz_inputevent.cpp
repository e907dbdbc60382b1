// Power-device input events from arbitrary bytes, cut into events of both layouts the
// kernel uses (16 bytes for a 32-bit program, 24 for a 64-bit one; an incomplete tail is
// never read as an event). Each event lies in a block of exactly its size; a power-key
// report carries the event's own value, and only a key event of the power key reports
// one. Any other size is refused.

#include "powerfunction.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kLayouts[] = {16, 24};
constexpr size_t kLargestEvent = 24;

int gReports = 0;
int gLastState = 0;

// A field of the given width, in this machine's byte order, as the kernel writes it.
template <class T> T field(const uint8_t *bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void decode(MPowerThread *thread, const uint8_t *event, size_t size)
{
    const std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), event, size);
    gReports = 0;
    const bool known = size == 16 || size == 24;
    if (thread->handleInputEvent(exact.get(), int(size)) != known)
        std::abort();
    // Type, code and value are the event's last 8 bytes in both layouts.
    const uint8_t *fields = event + size - 8;
    const bool powerKey =
        known && field<uint16_t>(fields) == 1 && field<uint16_t>(fields + 2) == 116;
    if (gReports != (powerKey ? 1 : 0))
        std::abort();
    if (powerKey && gLastState != field<int32_t>(fields + 4))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * kLargestEvent)
        return 0;
    static MPowerThread *thread = [] {
        auto *powerThread = new MPowerThread;
        QObject::connect(powerThread, &MPowerThread::powerKeyStateChanged, [](int state) {
            ++gReports;
            gLastState = state;
        });
        return powerThread;
    }();

    for (const size_t eventSize : kLayouts) {
        for (size_t at = 0; at + eventSize <= size; at += eventSize)
            decode(thread, data + at, eventSize);
    }
    // Sizes of neither layout, the input's first bytes taken as one block.
    if (size >= 8 && size != 16 && size != 24 && size <= kLargestEvent + 8)
        decode(thread, data, size);
    return 0;
}
