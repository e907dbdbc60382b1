#include "PrinterInfo.h"

#include "DateTime.h"

#include <cstdio>

namespace DAZOV_TSXLIB {

int PrinterInfo::Execute(const unsigned char *data, int len)
{
    if (!data || len < kMinLength)
        return 0;
    fInfo.counter = data[0];
    // Which answer bytes carry the counters' date is not known, so the date stays the
    // library's default date rather than a guess from the answer.
    const DateTime stamp;
    snprintf(fInfo.dateTime, sizeof fInfo.dateTime, "%s",
             stamp.toString(dfYYYYMMDD, tfHHMMSS, ' ').c_str());
    return 1;
}

} // namespace DAZOV_TSXLIB
