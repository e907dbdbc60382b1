#ifndef TEMPERATUREEXPIATION_H
#define TEMPERATUREEXPIATION_H

// The weighing unit's temperature compensation table (0xA000, four blocks joined):
// bytes 0 and 1, then from offset 8 entries of 8 bytes: two 16-bit numbers and a 32-bit
// value in hundredths.

#include "DazovRecords.h"

namespace DAZOV_TSXLIB {

class TemperatureExpiation
{
public:
    static constexpr int kMinLength = 12;
    static constexpr int kMaxEntries = 15;

    // 1 when read; 0 for fewer than kMinLength bytes, changing nothing. Entries beyond the
    // record's 15 are cut off.
    int Execute(const unsigned char *data, int len);

    const stTemperatureExpiation &record() const { return fTable; }
    int entryCount() const { return fEntryCount; }

private:
    stTemperatureExpiation fTable;
    int fEntryCount = 0;
};

} // namespace DAZOV_TSXLIB

#endif // TEMPERATUREEXPIATION_H
