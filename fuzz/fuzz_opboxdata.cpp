// DazovOpBoxData on arbitrary answer bytes: it must accept exactly the answers long enough and
// never read past the bytes it was given.

#include "AnswerFuzz.h"
#include "DazovOpBoxData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    using namespace DAZOV_TSXLIB;
    return fuzzAnswerParser(bytes, size, AnswerLength::AtLeast, DazovOpBoxData::kMinLength,
                            [](const unsigned char *data, int len) {
                                DazovOpBoxData parser;
                                const int result = parser.Execute(data, len);
                                parser.record(true);
                                return result;
                            });
}
