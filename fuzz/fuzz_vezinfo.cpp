// DazovVEZInfo on arbitrary answer bytes: it must accept exactly the answers long enough and never
// read past the bytes it was given.

#include "AnswerFuzz.h"
#include "DazovVEZInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    using namespace DAZOV_TSXLIB;
    return fuzzAnswerParser(bytes, size, AnswerLength::AtLeast, DazovVEZInfo::kMinLength,
                            [](const unsigned char *data, int len) {
                                DazovVEZInfo info;
                                const int result = info.Execute(data, len);
                                info.toDeviceInfo("0000");
                                return result;
                            });
}
