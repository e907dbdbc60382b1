#ifndef SENSORSCHECK_H
#define SENSORSCHECK_H

// The printer sensor readings (0xA080): a 12-byte answer of four 16-bit values, low byte
// first; the first four bytes are also kept as one little-endian 32-bit number.

#include "DazovRecords.h"

namespace DAZOV_TSXLIB {

class SensorsCheck
{
public:
    static constexpr int kLength = 12;

    // 1 for a 12-byte answer; 0 for any other length, changing nothing.
    int Execute(const unsigned char *data, int len);

    const stSensorsCheck &record() const { return fSensors; }

private:
    stSensorsCheck fSensors;
};

} // namespace DAZOV_TSXLIB

#endif // SENSORSCHECK_H
