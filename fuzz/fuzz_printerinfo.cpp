// PrinterInfo on arbitrary answer bytes: it must accept exactly the answers long enough and never
// read past the bytes it was given.

#include "AnswerFuzz.h"
#include "PrinterInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    using namespace DAZOV_TSXLIB;
    return fuzzAnswerParser(bytes, size, AnswerLength::AtLeast, PrinterInfo::kMinLength,
                            [](const unsigned char *data, int len) {
                                PrinterInfo parser;
                                return parser.Execute(data, len);
                            });
}
