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
    case kErrorFileNotRegular:
        return "file to download is no regular file";
    case kErrorFileEmpty:
        return "file to download is empty";
    case kErrorFileSize:
        return "file size the transfer cannot take";
    case kErrorNotBmpImage:
        return "file is no BMP image";
    case kErrorFontCode:
        return "font code refused";
    case kErrorFrameChecksum:
        return "frame checksum mismatch";
    case kErrorFrameLength:
        return "frame length fault";
    default:
        return "the module's error response";
    }
}

} // namespace DAZOV_TSXLIB
