#include "DazovOpBoxData.h"

#include "ByteOrder.h"
#include "DazovEncode.h"

namespace DAZOV_TSXLIB {

namespace {

constexpr int kTareModeRawValues = 127;

double signedWeight(const unsigned char *field, int decimals)
{
    const uint32_t word = static_cast<uint32_t>(ReadBigEndian(field, 4));
    const double weight = CountWeight(word & 0x7FFFFFFFu, decimals);
    return (word & 0x80000000u) ? -weight : weight;
}

} // namespace

int DazovOpBoxData::Execute(const unsigned char *data, int len)
{
    if (!data || len < kMinLength)
        return 0;
    *this = DazovOpBoxData();
    fStatus = data[0];
    fTareMode = data[1];
    fByte2 = data[2];
    fDecimals = data[3];
    fNetWeight = signedWeight(data + 4, fDecimals);
    if (IsTare()) {
        if (len >= 12)
            fTareWeight = signedWeight(data + 8, fDecimals);
        if (len >= 16)
            fThirdWeight = signedWeight(data + 12, fDecimals);
    } else if (fTareMode == kTareModeRawValues) {
        for (int i = 0; i < 4 && 8 + 2 * i + 2 <= len; ++i)
            fRawValues[i] = static_cast<int>(ReadBigEndian(data + 8 + 2 * i, 2));
    }
    return 1;
}

stDazovOpBoxData DazovOpBoxData::record(bool withOverflow) const
{
    stDazovOpBoxData data;
    data.isZero = IsZero();
    data.isTare = IsTare();
    data.isFirmWeight = IsFirmWeight();
    data.isCanSale = IsCanSale();
    data.isOverFlow = withOverflow && IsOverFlow();
    data.status = fStatus;
    data.tareMode = fTareMode;
    data.byte2 = fByte2;
    data.decimals = fDecimals;
    data.netWeight = fNetWeight;
    data.tareWeight = fTareWeight;
    data.thirdWeight = fThirdWeight;
    for (int i = 0; i < 4; ++i)
        data.rawValues[i] = fRawValues[i];
    return data;
}

} // namespace DAZOV_TSXLIB
