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

DazovOpBoxData::DazovOpBoxData()
{
    setFlags(fRecord);
}

void DazovOpBoxData::setFlags(stDazovOpBoxData &record)
{
    record.isZero = record.status & 0x80;
    record.isFirmWeight = record.status & 0x01;
    record.isOverFlow = record.status & 0x02;
    record.isCanSale = (record.status & 0x0E) == 0;
    record.isTare = record.tareMode == 1 || record.tareMode == 2;
}

int DazovOpBoxData::Execute(const unsigned char *data, int len)
{
    if (!data || len < kMinLength)
        return 0;
    stDazovOpBoxData read;
    read.status = data[0];
    read.tareMode = data[1];
    read.byte2 = data[2];
    read.decimals = data[3];
    setFlags(read);
    read.netWeight = signedWeight(data + 4, read.decimals);
    if (read.isTare) {
        if (len >= 12)
            read.tareWeight = signedWeight(data + 8, read.decimals);
        if (len >= 16)
            read.thirdWeight = signedWeight(data + 12, read.decimals);
    } else if (read.tareMode == kTareModeRawValues) {
        for (int i = 0; i < 4 && 8 + 2 * i + 2 <= len; ++i)
            read.rawValues[i] = static_cast<int>(ReadBigEndian(data + 8 + 2 * i, 2));
    }
    fRecord = read;
    return 1;
}

stDazovOpBoxData DazovOpBoxData::record(bool withOverflow) const
{
    stDazovOpBoxData data = fRecord;
    data.isOverFlow = withOverflow && fRecord.isOverFlow;
    return data;
}

} // namespace DAZOV_TSXLIB
