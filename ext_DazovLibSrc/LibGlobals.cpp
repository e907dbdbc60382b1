#include "LibGlobals.h"

#include <cstdarg>
#include <cstdio>

namespace DAZOV_TSXLIB {

std::atomic<int> gLastErrorNo{0};

OnErrorCallBack gOnError = nullptr;
OnProgressCallBack gOnProgress = nullptr;
OnOpboxCallBack gOnOpboxEvent = nullptr;
OnReceiptInfoCallBack gOnReceiptInfo = nullptr;

void ReportError(int errorNo, const char *format, ...)
{
    gLastErrorNo = errorNo;
    OnErrorCallBack callback = gOnError;
    if (!callback)
        return;
    char text[kErrorTextMax + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    callback(errorNo, text);
}

void ReportProgress(int total, int done)
{
    OnProgressCallBack callback = gOnProgress;
    if (callback)
        callback(total, done);
}

} // namespace DAZOV_TSXLIB
