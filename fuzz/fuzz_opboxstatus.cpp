// OPBoxStatusInfo on arbitrary answer bytes: it must accept exactly the answers long enough and
// never read past the bytes it was given.

#include "OPBoxStatusInfo.h"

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
    OPBoxStatusInfo parser;
    // Accepted exactly when long enough.
    if (parser.Execute(data, len, 1) != (len >= OPBoxStatusInfo::kMinLength ? 1 : 0))
        std::abort();
    return 0;
}
