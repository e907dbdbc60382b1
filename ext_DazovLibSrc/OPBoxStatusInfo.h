#ifndef OPBOXSTATUSINFO_H
#define OPBOXSTATUSINFO_H

// The weighing unit's status answer (0x9116): bytes 1..4 and the 32-bit number at 5..8.

#include "DazovRecords.h"

namespace DAZOV_TSXLIB {

class OPBoxStatusInfo
{
public:
    static constexpr int kMinLength = 9;

    // With more than 8 bytes: reads them, valid becomes flag, returns 1. Otherwise valid
    // becomes 0, the values stay, returns 0.
    int Execute(const unsigned char *data, int len, int flag);

    const stOPBoxStatusInfo &record() const { return fInfo; }

private:
    stOPBoxStatusInfo fInfo;
};

} // namespace DAZOV_TSXLIB

#endif // OPBOXSTATUSINFO_H
