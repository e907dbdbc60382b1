#ifndef DAZOVVEZSTATUS_H
#define DAZOVVEZSTATUS_H

// The main controller's printer status, from the status answer (0x5007) and the
// unsolicited status report (0x5008):
//   0 flags (exactly 0x10: all ok), 1 label type, 2 printer error number,
//   7 bit 2 out of paper (8 bytes), 9 cassette type (10 bytes),
//   10..11 extra flags, 12..19 four counters, 20 last byte (21 bytes).

#include "DazovRecords.h"

namespace DAZOV_TSXLIB {

class DazovVEZStatus
{
public:
    static constexpr int kMinLength = 3;
    static constexpr int kFullLength = 21;

    // 1 when read; 0 for fewer than kMinLength bytes, changing nothing.
    int execute(const unsigned char *data, int len);

    const stDazovVEZStatus &record() const { return fStatus; }

private:
    void readFlags(unsigned char flags);

    stDazovVEZStatus fStatus;
};

} // namespace DAZOV_TSXLIB

#endif // DAZOVVEZSTATUS_H
