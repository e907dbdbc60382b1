#include "DazovLimits.h"

namespace DAZOV_TSXLIB {

int MacIdFaultPosition(const char *serial, int length)
{
    if (!serial)
        return 1;
    const int checked = length < 0 ? 0 : (length < kMacIdLength ? length : kMacIdLength);
    for (int i = 0; i < checked; ++i) {
        const char c = serial[i];
        const bool digitPlace = i + 1 >= kMacIdDigitsFrom;
        if (c == '\0' || (digitPlace && (c < '0' || c > '9')))
            return i + 1;
    }
    // The text ends where its length says: a longer one fails at its surplus character.
    if (length != kMacIdLength || serial[kMacIdLength] != '\0')
        return checked + 1;
    return 0;
}

} // namespace DAZOV_TSXLIB
