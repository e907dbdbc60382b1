/*
 * Converts a weight reading between its in-memory form and the packed raw form other programs
 * exchange, compares readings, and renders them as text. toWeightInfoData and fromWeightInfoData
 * copy the same eleven fields in the raw form's order. A reading sent and read back therefore
 * keeps those fields, while the target's other fields stay as they were. Weights pass through
 * MNumbersWorks::weightToLocale for display.
 */
#include "WeightInfo.h"

#include "NumbersWorks.h"

#include <QtEndian>

// The raw form's multi-byte fields are assigned straight from native ints and doubles, so the
// native byte order must match the little-endian external form; a big-endian build stops here
// instead of producing byte-swapped readings.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "the raw reading is little-endian and copied field by field");

bool MWeightInfo::operator==(const MWeightInfo &other) const
{
    return weight == other.weight && isZero == other.isZero && isTare == other.isTare &&
           isCanSale == other.isCanSale && grossWeight == other.grossWeight &&
           isStable == other.isStable && isOverflow == other.isOverflow &&
           rawFlag2 == other.rawFlag2 && rawFlag3 == other.rawFlag3;
}

QString MWeightInfo::weightToLocale() const
{
    return MNumbersWorks::weightToLocale(weight);
}

QString MWeightInfo::tareToLocale() const
{
    return MNumbersWorks::weightToLocale(tareWeight);
}

namespace {

QString boolText(bool value)
{
    // Fixed English words, not tr(), so the service output reads the same in every locale.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QStringList MWeightInfo::printAllInfo() const
{
    // Sixteen label/value pairs, 32 entries; weight, tare and gross weight go through the locale
    // formatter, the rest are plain numbers or true/false.
    return {QStringLiteral("Weight: "),        MNumbersWorks::weightToLocale(weight),
            QStringLiteral("Int weight: "),    QString::number(intWeight),
            QStringLiteral("Is stable: "),     boolText(isStable),
            QStringLiteral("Tare weight: "),   MNumbersWorks::weightToLocale(tareWeight),
            QStringLiteral("Is overflow: "),   boolText(isOverflow),
            QStringLiteral("Decimal digit: "), QString::number(decimalDigit),
            QStringLiteral("Is zero: "),       boolText(isZero),
            QStringLiteral("Is tare: "),       boolText(isTare),
            QStringLiteral("Is can sale: "),   boolText(isCanSale),
            QStringLiteral("Flag: "),          QString::number(flag),
            QStringLiteral("Mode: "),          QString::number(mode),
            QStringLiteral("Unit: "),          QString::number(unit),
            QStringLiteral("Gross weight: "),  MNumbersWorks::weightToLocale(grossWeight),
            QStringLiteral("Old AD: "),        QString::number(oldAD),
            QStringLiteral("Filter AD: "),     QString::number(filterAD),
            QStringLiteral("Zero AD: "),       QString::number(zeroAD)};
}

MWeightInfo::MWeightInfoRAWData MWeightInfo::toWeightInfoData() const
{
    // Starts from the struct's defaults, so the 'P' and 'S' frame bytes and the zeroed reserved
    // block are already in place and only the payload is copied.
    MWeightInfoRAWData data;
    data.rawNumber = rawNumber;
    data.weight = weight;
    data.rawValue = rawValue;
    data.tareWeight = tareWeight;
    data.isStable = isStable;
    data.isOverflow = isOverflow;
    data.isZero = isZero;
    data.rawFlag1 = rawFlag1;
    data.isTare = isTare;
    data.rawFlag2 = rawFlag2;
    data.rawFlag3 = rawFlag3;
    return data;
}

void MWeightInfo::fromWeightInfoData(const MWeightInfoRAWData &data)
{
    rawNumber = data.rawNumber;
    weight = data.weight;
    rawValue = data.rawValue;
    tareWeight = data.tareWeight;
    // Any non-zero byte reads as true, so a flag byte of 2 gives true just like 1.
    isStable = data.isStable != 0;
    isOverflow = data.isOverflow != 0;
    isZero = data.isZero != 0;
    rawFlag1 = data.rawFlag1 != 0;
    isTare = data.isTare != 0;
    rawFlag2 = data.rawFlag2 != 0;
    rawFlag3 = data.rawFlag3 != 0;
}
