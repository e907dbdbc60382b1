#include "NumbersWorks.h"

#include <QLocale>

#include <cmath>

namespace {

// 10^18 is the largest power of ten a qint64 holds, so wider fields need no cut.
constexpr int kWidestCutWidth = 18;
// 2^63, exact in single precision: every float of smaller magnitude fits a qint64.
constexpr float kQint64Limit = 9223372036854775808.0f;

qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// The value in units of its last decimal, rounded in single precision. A value beyond 64
// bits, infinite or not a number counts as 0, so its field is filled with zeros; the open
// bound on both sides keeps qAbs of the result defined.
qint64 scaledRounded(double value, int decimals)
{
    const float scaled = float(value) * float(powerOfTen(decimals));
    const float rounded = std::floor(scaled + 0.5f);
    if (!(std::fabs(rounded) < kQint64Limit))
        return 0;
    return qint64(rounded);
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
    if (width <= kWidestCutWidth)
        magnitude %= quint64(powerOfTen(width));
    return QString::fromLatin1("%1").arg(magnitude, width, 10, fill);
}

QString MNumbersWorks::getFractPartToString(double value, int decimals)
{
    if (decimals <= 0)
        return QString();
    return getFixedNumberToString(getFractPart(value, decimals), decimals, QLatin1Char('0'));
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
