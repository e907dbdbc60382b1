// DazovVEZStatus on arbitrary answer bytes: it must accept exactly the answers long enough and
// never read past the bytes it was given.

#include "AnswerFuzz.h"
#include "DazovVEZStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    using namespace DAZOV_TSXLIB;
    return fuzzAnswerParser(bytes, size, AnswerLength::AtLeast, DazovVEZStatus::kMinLength,
                            [](const unsigned char *data, int len) {
                                DazovVEZStatus parser;
                                return parser.execute(data, len);
                            });
}
