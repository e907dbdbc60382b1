#ifndef DAZOVOPBOXDATA_H
#define DAZOVOPBOXDATA_H

// One weighing reading of the weighing unit, from the weight answer (0x8002) and the
// unsolicited weight report (0x8300):
//   0 status (bit 7 zero, bit 0 firm, bit 1 overflow; can sale when bits 1..3 are clear)
//   1 tare mode (1 or 2: tare active, then tare and third weight follow; 127: four raw
//     16-bit values follow)   2 byte 2   3 decimals   4..7 net weight
//   8..11 tare weight, 12..15 third weight (tare modes 1, 2) or 8..15 raw values (127)
// Weights: bit 31 the sign, the other 31 bits the count, scaled by the decimals.

#include "DazovRecords.h"

namespace DAZOV_TSXLIB {

class DazovOpBoxData
{
public:
    static constexpr int kMinLength = 8;

    DazovOpBoxData();

    // 1 when read; 0 for fewer than kMinLength bytes, changing nothing. Values that the
    // tare mode announces but the answer is too short to hold are 0.
    int Execute(const unsigned char *data, int len);

    bool IsZero() const { return fRecord.isZero; }
    bool IsFirmWeight() const { return fRecord.isFirmWeight; }
    bool IsOverFlow() const { return fRecord.isOverFlow; }
    bool IsCanSale() const { return fRecord.isCanSale; }
    bool IsTare() const { return fRecord.isTare; }

    // The public record; the overflow flag only for reports handed to the event callback.
    stDazovOpBoxData record(bool withOverflow = false) const;

private:
    // The flags the status byte and the tare mode give.
    static void setFlags(stDazovOpBoxData &record);

    stDazovOpBoxData fRecord;
};

} // namespace DAZOV_TSXLIB

#endif // DAZOVOPBOXDATA_H
