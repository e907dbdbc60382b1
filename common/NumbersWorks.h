#ifndef NUMBERSWORKS_H
#define NUMBERSWORKS_H

#include <QChar>
#include <QObject>
#include <QString>

// Number formatting for weights and prices. Rounding is done in single precision, as the
// scale module computes: x is scaled by 10^decimals and rounded to floor(x + 0.5). A scaled
// value that is not finite or does not fit 64 bits counts as 0. At most 18 decimals are
// kept (10^18 is the largest power of ten 64 bits hold): more are taken as 18, in the
// numbers and in the texts.
class MNumbersWorks : public QObject
{
    Q_OBJECT
public:
    static QString weightToLocale(double value);
    static QString priceToLocale(double value);

    static double roundToFractSize(double value, int decimals);
    static qint64 getIntPart(double value, int decimals);
    static qint64 getFractPart(double value, int decimals);

    // The last width digits of the number's absolute value, right-aligned with fill; the
    // whole number, sign included, for width 0.
    static QString getFixedNumberToString(qint64 number, int width, QChar fill);
    static QString getFractPartToString(double value, int decimals);
    static QString getFractPartNotNullToString(double value, int decimals);
    static QString getIntPartToString(double value, int decimals, int width, QChar fill);
    // Sign of the rounded value, integer part as getIntPartToString with '0' fill, point
    // and decimals; no point for 0 decimals.
    static QString getFloatNumberToString(double value, int decimals, int width);

    // Accepts "1 234,5" as well as "1234.5"; 0 with *ok false when it is no number.
    static double setDoubleFromString(const QString &text, bool *ok = nullptr);
    static bool getSign(double value);
    static QString getSignToString(double value);
};

#endif // NUMBERSWORKS_H
