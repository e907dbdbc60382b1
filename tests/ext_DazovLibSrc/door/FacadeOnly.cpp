// A caller of the library as a program outside it sees it: the facade's header alone, which
// brings the records, the error numbers, the callback types, the size limits and the label
// texts. It returns 0 when the pieces it reaches agree with each other.
#include "libDazovVEZ.h"

#include <cstring>

namespace {

void onError(int, const char *) {}
void onProgress(int, int) {}
void onOpbox(DAZOV_TSXLIB::stDazovOpBoxData) {}
void onReceiptInfo(DAZOV_TSXLIB::stDazovVEZStatus) {}

} // namespace

int main()
{
    using namespace DAZOV_TSXLIB;
    InitOnErrorCallBack(onError);
    InitOnProgressCallBack(onProgress);
    InitOnOpboxCallBack(onOpbox);
    InitOnReceiptInfoCallBack(onReceiptInfo);

    LabelPluInfo texts;
    texts.group1[0] = "Apple";
    const bool textsReached = texts.Text(1, 1) == "Apple";
    const bool limitsReached = kMaxDownloadFileSize > kMaxFirmwareFileSize &&
                               kMaxFirmwareFileSize > kFirmwareBootAreaSize &&
                               kMaxLabelItemsLength > 0 && kMaxLabelFormatFileLength > 0;
    const bool errorsReached = std::strlen(ErrorText(kErrorTimeout)) > 0;
    const bool unopened = !Active() && GetLastError() == kErrorNone;
    return textsReached && limitsReached && errorsReached && unopened ? 0 : 1;
}
