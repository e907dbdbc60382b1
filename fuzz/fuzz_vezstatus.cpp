// DazovVEZStatus on arbitrary answer bytes: it must accept exactly the answers long enough and
// never read past the bytes it was given.

#include "DazovVEZStatus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    using namespace DAZOV_TSXLIB;
    if (size > 4096)
        return 0;
    const unsigned char *data = bytes;
    const int len = static_cast<int>(size);
    DazovVEZStatus parser;
    // Accepted exactly when long enough.
    if (parser.execute(data, len) != (len >= DazovVEZStatus::kMinLength ? 1 : 0))
        std::abort();
    return 0;
}
