#include "DazovVEZStatus.h"

#include "ByteOrder.h"

namespace DAZOV_TSXLIB {

namespace {

constexpr unsigned char kAllOk = 0x10;

} // namespace

void DazovVEZStatus::readFlags(unsigned char flags)
{
    if (flags == kAllOk) {
        fStatus.isAllOk = true;
        return;
    }
    fStatus.isBusy = flags & 0x01;
    fStatus.isLabelTaken = !(flags & 0x02);
    fStatus.isSideCanCopy = flags & 0x04;
    fStatus.isOverweight = flags & 0x08;
    fStatus.isOPBoxError = !(flags & 0x10);
    fStatus.isStatusBit5 = flags & 0x20;
    fStatus.isNoPaper = flags & 0x40;
}

int DazovVEZStatus::execute(const unsigned char *data, int len)
{
    if (!data || len < kMinLength)
        return 0;
    fStatus = stDazovVEZStatus();
    readFlags(data[0]);
    fStatus.labelType = data[1];
    fStatus.printerErrorNo = data[2];
    if (len >= 8 && (data[7] & 0x04)) {
        fStatus.isNoPaper = true;
        fStatus.isPaperFlag = true;
        fStatus.isAllOk = false;
    }
    if (len >= 10)
        fStatus.cassetteType = data[9];
    if (len >= kFullLength) {
        fStatus.isExtraFlag1 = data[10] == 1;
        fStatus.isExtraFlag2 = data[11] == 1;
        for (int i = 0; i < 4; ++i)
            fStatus.counters[i] = static_cast<uint16_t>(ReadBigEndian(data + 12 + 2 * i, 2));
        fStatus.lastByte = data[20];
        fStatus.answerLength = static_cast<uint8_t>(len);
    }
    return 1;
}

} // namespace DAZOV_TSXLIB
