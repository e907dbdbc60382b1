#ifndef WEIGHTINFO_H
#define WEIGHTINFO_H

#include <QObject>
#include <QStringList>

#include <cstdint>

// One weight reading as every scale driver hands it out.
class MWeightInfo
{
    Q_GADGET

public:
    // The packed 51-byte external form of a reading: little-endian, no gaps, framed by
    // 'P' and 'S'. Other programs of the scale exchange readings in this form.
#pragma pack(push, 1)
    struct MWeightInfoRAWData
    {
        char start = 'P';
        int32_t rawNumber = 0;
        double weight = 0;
        double rawValue = 0;
        double tareWeight = 0;
        uint8_t isStable = 0;
        uint8_t isOverflow = 0;
        uint8_t isZero = 0;
        uint8_t rawFlag1 = 0;
        uint8_t isTare = 0;
        uint8_t rawFlag2 = 0;
        uint8_t rawFlag3 = 0;
        uint8_t reserved[14] = {};
        char end = 'S';
    };
#pragma pack(pop)

    MWeightInfo() = default;
    MWeightInfo(const MWeightInfo &) = default;
    MWeightInfo &operator=(const MWeightInfo &) = default;
    virtual ~MWeightInfo() = default;

    // Compares what a sale depends on; converter values, numbers, the tare, rawValue
    // and rawFlag1 are left out on purpose.
    bool operator==(const MWeightInfo &other) const;
    bool operator!=(const MWeightInfo &other) const
    {
        return !(*this == other);
    }

    // Kept for the callers of the older interface; no reading is ever "the same but for
    // the converter values".
    bool compareNoADWeight(const MWeightInfo &) const
    {
        return false;
    }

    // Weight and tare in the display form of the scale's locale.
    QString weightToLocale() const;
    QString tareToLocale() const;
    // Label and value alternately, for service screens and logs.
    QStringList printAllInfo() const;

    MWeightInfoRAWData toWeightInfoData() const;
    // Sets only the fields the raw form carries.
    void fromWeightInfoData(const MWeightInfoRAWData &data);

    bool isCanSale = false;
    int32_t flag = 0;
    int32_t mode = 0;
    int32_t unit = 0;
    double grossWeight = 0;
    int32_t oldAD = 0;
    int32_t filterAD = 0;
    int32_t zeroAD = 0;
    uint32_t intWeight = 0;
    int32_t decimalDigit = 0;
    int32_t rawNumber = 0;
    double weight = 0;
    double rawValue = 0;
    double tareWeight = 0;
    bool isStable = false;
    bool isOverflow = false;
    bool isZero = false;
    bool rawFlag1 = false;
    bool isTare = false;
    bool rawFlag2 = false;
    bool rawFlag3 = false;
};

static_assert(sizeof(MWeightInfo::MWeightInfoRAWData) == 51, "the raw reading is 51 bytes");

#endif // WEIGHTINFO_H
