#include "SensorsCheck.h"

#include <cstdint>

namespace DAZOV_TSXLIB {

int SensorsCheck::Execute(const unsigned char *data, int len)
{
    if (!data || len != kLength)
        return 0;
    for (int i = 0; i < 4; ++i)
        fSensors.values[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const uint32_t firstWord =
        static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
        static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    fSensors.firstWord = static_cast<int>(firstWord);
    return 1;
}

} // namespace DAZOV_TSXLIB
