#include "NumbersWorks.h"

#include <QLocale>

#include <cmath>

namespace {

// 10^18 is the largest power of ten a qint64 holds: wider fields need no cut, and a value
// is scaled by at most 10^18, so more decimals than 18 are taken as 18.
constexpr int kLargestTenExponent = 18;

// 10^exponent, held at 10^18: one power more would overflow.
qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    for (int i = 0; i < qMin(exponent, kLargestTenExponent); ++i)
        result *= 10;
    return result;
}

// 2^23: below it a float holds every half unit, so the single-precision step is exact.
constexpr float kSinglePrecisionUnits = 8388608.0f;
// 2^63, exact in double precision: every integral double of smaller magnitude fits a qint64.
constexpr double kQint64Limit = 9223372036854775808.0;

// floor(value × 10^decimals + 0.5) for the value as the double holds it. The whole part is
// scaled in integers and only the fraction in floating point, so a large value loses no
// digit to the product's rounding. 0 when the result's magnitude does not stay below 2^63
// or the value is not finite.
qint64 wholeAndFractionRounded(double value, int decimals)
{
    if (!std::isfinite(value))
        return 0;
    double whole = 0;
    const double fraction = std::modf(value, &whole);
    if (!(std::fabs(whole) < kQint64Limit))
        return 0;
    const qint64 scale = powerOfTen(decimals);
    // The fraction has the whole part's sign, so its rounded units have it too (or are 0):
    // -2.5 gives -2 and a fraction of -0.5 units, which rounds to 0.
    const qint64 fractionUnits = qint64(std::floor(fraction * double(scale) + 0.5));
    const quint64 wholeMagnitude = whole < 0 ? 0 - quint64(qint64(whole)) : quint64(whole);
    const quint64 fractionMagnitude =
        fractionUnits < 0 ? 0 - quint64(fractionUnits) : quint64(fractionUnits);
    const quint64 largest = (quint64(1) << 63) - 1;
    if (wholeMagnitude > (largest - fractionMagnitude) / quint64(scale))
        return 0;
    return qint64(whole) * scale + fractionUnits;
}

// The value in units of its last decimal, rounded half up. Labels printed so far rounded
// in single precision (1.2345 kg shows as 1.235 because the float nearest to it lies just
// above the half), so values of fewer than 2^23 units keep that step. From 2^23 units on a
// float no longer holds the half unit, its "+0.5" lands on the next even number and a price
// such as 99 999.99 came out as 10 000 000 units; those are rounded in double precision.
// A value beyond 64 bits, infinite or not a number counts as 0, so its field is filled with
// zeros; the open bound on both sides keeps qAbs of the result defined.
qint64 scaledRounded(double value, int decimals)
{
    const float scaled = float(value) * float(powerOfTen(decimals));
    if (std::fabs(scaled) < kSinglePrecisionUnits)
        return qint64(std::floor(scaled + 0.5f));
    return wholeAndFractionRounded(value, decimals);
}

} // namespace

QString MNumbersWorks::weightToLocale(double value)
{
    return QLocale().toString(value, 'f', 3);
}

QString MNumbersWorks::priceToLocale(double value)
{
    return QLocale().toString(value, 'f', 2);
}

double MNumbersWorks::roundToFractSize(double value, int decimals)
{
    return double(scaledRounded(value, decimals)) / double(powerOfTen(decimals));
}

qint64 MNumbersWorks::getIntPart(double value, int decimals)
{
    return qAbs(scaledRounded(value, decimals)) / powerOfTen(decimals);
}

qint64 MNumbersWorks::getFractPart(double value, int decimals)
{
    return qAbs(scaledRounded(value, decimals)) % powerOfTen(decimals);
}

QString MNumbersWorks::getFixedNumberToString(qint64 number, int width, QChar fill)
{
    if (width <= 0)
        return QString::number(number);
    // A field of width digits has no room for a sign: a negative number is written from
    // its absolute value, taken unsigned so that the smallest qint64 has one too.
    quint64 magnitude = number < 0 ? 0 - quint64(number) : quint64(number);
    if (width <= kLargestTenExponent)
        magnitude %= quint64(powerOfTen(width));
    return QString::fromLatin1("%1").arg(magnitude, width, 10, fill);
}

QString MNumbersWorks::getFractPartToString(double value, int decimals)
{
    if (decimals <= 0)
        return QString();
    // As many digits as the fraction was scaled to.
    return getFixedNumberToString(getFractPart(value, decimals),
                                  qMin(decimals, kLargestTenExponent), QLatin1Char('0'));
}

QString MNumbersWorks::getFractPartNotNullToString(double value, int decimals)
{
    if (decimals <= 0)
        return QString();
    return QString::number(getFractPart(value, decimals));
}

QString MNumbersWorks::getIntPartToString(double value, int decimals, int width, QChar fill)
{
    return getFixedNumberToString(getIntPart(value, decimals), width, fill);
}

QString MNumbersWorks::getFloatNumberToString(double value, int decimals, int width)
{
    // The sign follows the rounded value, so -0.001 with two decimals is "0.00".
    const bool negative = scaledRounded(value, decimals) < 0;
    const QString integer = QString::fromLatin1("%1%2").arg(
        QLatin1String(negative ? "-" : ""),
        getIntPartToString(value, decimals, width, QLatin1Char('0')));
    if (decimals <= 0)
        return integer;
    return QString::fromLatin1("%1%2").arg(integer, QLatin1Char('.') +
                                                        getFractPartToString(value, decimals));
}

double MNumbersWorks::setDoubleFromString(const QString &text, bool *ok)
{
    QString normalized;
    for (const QChar c : text) {
        if (!c.isSpace())
            normalized += c;
    }
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    return QLocale::c().toDouble(normalized, ok);
}

bool MNumbersWorks::getSign(double value)
{
    return value < 0;
}

QString MNumbersWorks::getSignToString(double value)
{
    return getSign(value) ? QStringLiteral("-") : QString();
}
