#include "DazovErrors.h"

namespace DAZOV_TSXLIB {

const char *ErrorText(int errorNo)
{
    switch (errorNo) {
    case kErrorNone:
        return "no error";
    case kErrorOpenRefused:
        return "the system refused the device or its settings";
    case kErrorLineClosed:
        return "line not open";
    case kErrorNotWritten:
        return "request not written";
    case kErrorBusy:
        return "another request waiting";
    case kErrorTimeout:
        return "no answer in time";
    case kErrorLineInUse:
        return "line in use by another program";
    case kErrorDownload:
        return "download failed";
    case kErrorOpenFile:
        return "file to download not opened";
    case kErrorFrameChecksum:
        return "frame checksum mismatch";
    case kErrorFrameLength:
        return "frame length fault";
    default:
        return "the module's error response";
    }
}

} // namespace DAZOV_TSXLIB
