/*
 * Decodes the joined temperature table into a fresh fTable: bytes 0 and 1, then whole 8-byte
 * entries from offset 8, each two 16-bit numbers and a 32-bit value divided by 100.
 */
#include "TemperatureExpiation.h"

#include "ByteOrder.h"

#include <algorithm>

namespace DAZOV_TSXLIB {

namespace {

constexpr int kEntriesOffset = 8;
constexpr int kEntryLength = 8;

} // namespace

int TemperatureExpiation::Execute(const unsigned char *data, int len)
{
    if (!data || len < kMinLength)
        return 0;
    fTable = stTemperatureExpiation();
    fTable.byte0 = data[0];
    fTable.byte1 = data[1];
    // 36 bytes give (36-8)/8 = 3 entries; 12 to 15 bytes give none, and a partial last entry is
    // dropped.
    fEntryCount = std::min((len - kEntriesOffset) / kEntryLength, kMaxEntries);
    for (int i = 0; i < fEntryCount; ++i) {
        const unsigned char *entry = data + kEntriesOffset + i * kEntryLength;
        fTable.entries[i].first = static_cast<int>(ReadBigEndian(entry, 2));
        fTable.entries[i].second = static_cast<int>(ReadBigEndian(entry + 2, 2));
        fTable.entries[i].value = static_cast<double>(ReadBigEndian(entry + 4, 4)) / 100.0;
    }
    return 1;
}

} // namespace DAZOV_TSXLIB
