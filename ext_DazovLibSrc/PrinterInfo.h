#ifndef PRINTERINFO_H
#define PRINTERINFO_H

// The printer counters answer (0x5013): byte 0 and the counters' date-time text.

#include "DazovRecords.h"

namespace DAZOV_TSXLIB {

class PrinterInfo
{
public:
    static constexpr int kMinLength = 7;

    // 1 when read; 0 for 6 bytes or fewer, changing nothing.
    int Execute(const unsigned char *data, int len);

    const stPrinterInfo &record() const { return fInfo; }

private:
    stPrinterInfo fInfo;
};

} // namespace DAZOV_TSXLIB

#endif // PRINTERINFO_H
