#include "OPBoxStatusInfo.h"

#include "ByteOrder.h"

namespace DAZOV_TSXLIB {

int OPBoxStatusInfo::Execute(const unsigned char *data, int len, int flag)
{
    if (!data || len < kMinLength) {
        fInfo.valid = 0;
        return 0;
    }
    fInfo.valid = flag;
    fInfo.byte1 = data[1];
    fInfo.byte2 = data[2];
    fInfo.byte3 = data[3];
    fInfo.byte4 = data[4];
    fInfo.value = static_cast<int>(static_cast<uint32_t>(ReadBigEndian(data + 5, 4)));
    return 1;
}

} // namespace DAZOV_TSXLIB
