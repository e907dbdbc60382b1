/*
 * Data-driven Qt tests for the number helpers: fixed-width integer text, rounding to a number of
 * decimals and the split into integer and fraction parts, float text, parsing under the default
 * locale, and the delay and sleep helpers. Each *_data slot builds a table of rows, and its
 * partner slot fetches one row at a time and compares each helper's result with it. Two functions
 * set the process-wide default locale to German, and cleanup, which the framework runs after every
 * test function, puts back the C locale so no later function sees it.
 */
#include "DelaysWorks.h"
#include "NumbersWorks.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QtTest>

#include <limits>

class tst_NumbersWorks : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void fixedNumberToString_data();
    void fixedNumberToString();
    void roundingAndParts_data();
    void roundingAndParts();
    void floatNumberToString_data();
    void floatNumberToString();
    void setDoubleFromString_data();
    void setDoubleFromString();
    void localeTexts();
    void delayMsServesEvents();
    void sleepMsBlocks();
};

void tst_NumbersWorks::cleanup()
{
    // The C locale uses a point as decimal separator and no grouping, the same form in which the
    // other tables write their expected texts.
    QLocale::setDefault(QLocale::c());
}

// These rows set the width rule. A positive width keeps only the last width digits of the absolute
// value and pads on the left with the fill character. Width 0 prints the number whole, sign
// included. For example, 98765 at width 3 keeps "765" and 7 at width 3 becomes "007".
void tst_NumbersWorks::fixedNumberToString_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<int>("width");
    QTest::addColumn<QChar>("fill");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cut to width") << qint64(98765) << 3 << QChar('0') << "765";
    QTest::newRow("filled") << qint64(7) << 3 << QChar('0') << "007";
    QTest::newRow("blank fill") << qint64(42) << 5 << QChar(' ') << "   42";
    QTest::newRow("width 0 keeps all")
        << qint64(1234567890123) << 0 << QChar('0') << "1234567890123";
    QTest::newRow("leading zero cut away") << qint64(1005) << 3 << QChar('0') << "005";
    // At a positive width the sign is dropped, so -5 at width 2 is written from the digits of 5
    // and padded to "05".
    QTest::newRow("negative written from its absolute value")
        << qint64(-5) << 2 << QChar('0') << "05";
    QTest::newRow("negative cut to width") << qint64(-98765) << 3 << QChar('0') << "765";
    // The magnitude of the smallest qint64, 9223372036854775808, is one more than the largest
    // qint64, yet the row expects its last three digits "808" and not an overflowed value.
    QTest::newRow("smallest number cut")
        << std::numeric_limits<qint64>::min() << 3 << QChar('0') << "808";
    QTest::newRow("negative keeps its sign at width 0") << qint64(-5) << 0 << QChar('0') << "-5";
    // Width 18 on this 19-digit number drops only the leading 1.
    QTest::newRow("widest cut") << qint64(1234567890123456789) << 18 << QChar('0')
                                << "234567890123456789";
    // 19 is the digit count of the largest qint64, so nothing is cut.
    QTest::newRow("width 19 keeps all")
        << std::numeric_limits<qint64>::max() << 19 << QChar('0') << "9223372036854775807";
    // Widths above 19 only pad: 21 at width 20 is 18 fill characters followed by "21".
    QTest::newRow("width 20 pads")
        << qint64(21) << 20 << QChar('0') << QString(18, QChar('0')) + "21";
    QTest::newRow("width 99 pads")
        << qint64(-7) << 99 << QChar('0') << QString(98, QChar('0')) + "7";
    // Padding the smallest qint64 to width 20 adds a single fill character before its 19 digits.
    QTest::newRow("smallest number padded")
        << std::numeric_limits<qint64>::min() << 20 << QChar('0') << "09223372036854775808";
}

void tst_NumbersWorks::fixedNumberToString()
{
    QFETCH(qint64, number);
    QFETCH(int, width);
    QFETCH(QChar, fill);
    QFETCH(QString, expected);
    QCOMPARE(MNumbersWorks::getFixedNumberToString(number, width, fill), expected);
}

// Each row gives a value and a decimal count. It then gives the expected rounded double and the
// integer and fraction parts as positive magnitudes. Next comes the fraction as zero-padded text
// of exactly decimals digits. Last is the same fraction written as a plain number, so "05" becomes
// "5" and "000" becomes "0".
void tst_NumbersWorks::roundingAndParts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<qint64>("intPart");
    QTest::addColumn<qint64>("fractPart");
    QTest::addColumn<QString>("fractText");
    QTest::addColumn<QString>("fractNotNullText");
    QTest::newRow("half up") << 2.345 << 2 << 2.35 << qint64(2) << qint64(35) << "35"
                             << "35";
    QTest::newRow("small fraction") << 1.05 << 2 << 1.05 << qint64(1) << qint64(5) << "05"
                                    << "5";
    // Negative values still give positive parts: -12.344 rounds to -12.34 and splits into 12 and
    // 34.
    QTest::newRow("negative") << -12.344 << 2 << -12.34 << qint64(12) << qint64(34) << "34"
                              << "34";
    // Rounding carries into the integer part: 0.9996 at three decimals becomes 1.000, so the
    // integer part is 1 and the padded fraction is "000".
    QTest::newRow("carry into integer") << 0.9996 << 3 << 1.0 << qint64(1) << qint64(0) << "000"
                                        << "0";
    // With no decimals, 7.5 rounds half up to 8, and both fraction texts are empty.
    QTest::newRow("no decimals") << 7.5 << 0 << 8.0 << qint64(8) << qint64(0) << ""
                                 << "";
    QTest::newRow("weight") << 1.2345 << 3 << 1.235 << qint64(1) << qint64(235) << "235"
                            << "235";
    // The rows around 2^23 = 8388608 units check that rounding keeps double precision. 838860.75
    // is 8388607.5 tenths, just below 2^23, and must round to 838860.8.
    QTest::newRow("last single-precision half below 2^23 units")
        << 838860.75 << 1 << 838860.8 << qint64(838860) << qint64(8) << "8"
        << "8";
    QTest::newRow("price of 9 999 999 units keeps its last digit")
        << 99999.99 << 2 << 99999.99 << qint64(99999) << qint64(99) << "99"
        << "99";
    QTest::newRow("2^23 units and one")
        << 83886.09 << 2 << 83886.09 << qint64(83886) << qint64(9) << "09"
        << "9";
    QTest::newRow("weight above 2^23 units")
        << 8388.609 << 3 << 8388.609 << qint64(8388) << qint64(609) << "609"
        << "609";
    // 83886.125 is exact in binary, 8388612.5 hundredths, and rounds up to .13.
    QTest::newRow("exact half above 2^23 units rounds up")
        << 83886.125 << 2 << 83886.13 << qint64(83886) << qint64(13) << "13"
        << "13";
    // A negative half rounds toward plus infinity: -8388612.5 hundredths becomes -8388612, that is
    // -83886.12, while the parts stay positive.
    QTest::newRow("negative exact half above 2^23 units rounds toward plus")
        << -83886.125 << 2 << -83886.12 << qint64(83886) << qint64(12) << "12"
        << "12";
    QTest::newRow("fifteen digits")
        << 123456789012.345 << 3 << 123456789012.345 << qint64(123456789012) << qint64(345) << "345"
        << "345";
    // 9223372036854774 times 10^3 is 9223372036854774000, still under the qint64 maximum
    // 9223372036854775807. The next row's extra decimal multiplies by 10^4 and no longer fits, so
    // every result there is 0.
    QTest::newRow("largest whole number with decimals")
        << 9223372036854774.0 << 3 << 9223372036854774.0 << qint64(9223372036854774) << qint64(0)
        << "000"
        << "0";
    QTest::newRow("one decimal more leaves 64 bits")
        << 9223372036854774.0 << 4 << 0.0 << qint64(0) << qint64(0) << "0000"
        << "0";
    // 1e19 exceeds the qint64 maximum of about 9.22e18, and 1e17 scaled by 10^3 is 1e20. Such
    // values, like infinity and NaN below, give 0 everywhere and an all-zero fraction text of the
    // requested width.
    QTest::newRow("beyond 64 bits counts as 0") << 1e19 << 0 << 0.0 << qint64(0) << qint64(0) << ""
                                                << "";
    QTest::newRow("scaled beyond 64 bits counts as 0")
        << 1e17 << 3 << 0.0 << qint64(0) << qint64(0) << "000"
        << "0";
    QTest::newRow("negative beyond 64 bits counts as 0")
        << -1e30 << 2 << 0.0 << qint64(0) << qint64(0) << "00"
        << "0";
    // 2^62 is exactly representable and below the limit, so it passes through whole.
    QTest::newRow("2^62 fits") << 4611686018427387904.0 << 0 << 4611686018427387904.0
                               << qint64(4611686018427387904) << qint64(0) << ""
                               << "";
    QTest::newRow("infinity counts as 0")
        << std::numeric_limits<double>::infinity() << 3 << 0.0 << qint64(0) << qint64(0) << "000"
        << "0";
    // 10^19 does not fit 64 bits: more than 18 decimals are held at 18.
    const QString eighteen = QStringLiteral("250000000000000000");
    // 0.25 at 18 decimals gives the fraction 25 followed by 16 zeros. The next two rows ask for 19
    // and 400 decimals and expect exactly the same parts.
    QTest::newRow("18 decimals") << 0.25 << 18 << 0.25 << qint64(0) << qint64(250000000000000000)
                                 << eighteen << eighteen;
    QTest::newRow("19 decimals are 18")
        << 0.25 << 19 << 0.25 << qint64(0) << qint64(250000000000000000) << eighteen << eighteen;
    QTest::newRow("400 decimals are 18")
        << 1.25 << 400 << 1.25 << qint64(1) << qint64(250000000000000000) << eighteen << eighteen;
    QTest::newRow("not a number counts as 0")
        << std::numeric_limits<double>::quiet_NaN() << 1 << 0.0 << qint64(0) << qint64(0) << "0"
        << "0";
}

// Every helper gets the raw value and decimal count, not the rounded value. So each row checks
// that all five helpers round the same way on their own.
void tst_NumbersWorks::roundingAndParts()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, rounded);
    QFETCH(qint64, intPart);
    QFETCH(qint64, fractPart);
    QFETCH(QString, fractText);
    QFETCH(QString, fractNotNullText);
    QCOMPARE(MNumbersWorks::roundToFractSize(value, decimals), rounded);
    QCOMPARE(MNumbersWorks::getIntPart(value, decimals), intPart);
    QCOMPARE(MNumbersWorks::getFractPart(value, decimals), fractPart);
    QCOMPARE(MNumbersWorks::getFractPartToString(value, decimals), fractText);
    QCOMPARE(MNumbersWorks::getFractPartNotNullToString(value, decimals), fractNotNullText);
}

// The width pads or cuts only the integer digits, and a minus sign goes before the padding. Zero
// decimals leave out the point. For example, -1.5 at width 3 is "-001.5" and 12345.6 at width 3 is
// "345.6".
void tst_NumbersWorks::floatNumberToString_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("price") << 12.5 << 2 << 0 << "12.50";
    QTest::newRow("width fills integer part") << 3.14159 << 3 << 4 << "0003.142";
    QTest::newRow("negative") << -1.5 << 1 << 3 << "-001.5";
    // -0.001 rounds to zero at two decimals, and the zero is expected without a minus sign.
    QTest::newRow("negative rounding to zero has no sign") << -0.001 << 2 << 0 << "0.00";
    QTest::newRow("no decimals, no point") << 41.6 << 0 << 0 << "42";
    QTest::newRow("integer part cut to width") << 12345.6 << 1 << 3 << "345.6";
    // -1e300 lies beyond 64 bits, so both parts are 0 and the sign is dropped too, giving
    // "000.00".
    QTest::newRow("beyond 64 bits gives zeros") << -1e300 << 2 << 3 << "000.00";
    // Decimals above 18 are held at 18, so -2.5 prints 18 fraction digits.
    QTest::newRow("19 decimals print 18") << -2.5 << 19 << 0 << "-2.500000000000000000";
}

void tst_NumbersWorks::floatNumberToString()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(MNumbersWorks::getFloatNumberToString(value, decimals, width), expected);
}

// These rows are parsed under the German default that the test sets. A comma is the decimal
// separator, and blanks around or inside the digits are accepted. Text with a unit fails and
// yields 0.
void tst_NumbersWorks::setDoubleFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("comma and blanks") << " 1 234,5 " << true << 1234.5;
    QTest::newRow("point") << "-0.125" << true << -0.125;
    QTest::newRow("not a number") << "12kg" << false << 0.0;
}

void tst_NumbersWorks::setDoubleFromString()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Starting the flag at the opposite of ok shows that the helper writes it on every row rather
    // than leaving it as it was.
    bool parsed = !ok;
    QCOMPARE(MNumbersWorks::setDoubleFromString(text, &parsed), value);
    QCOMPARE(parsed, ok);
}

// Under German, weights get three decimals with a point for grouping and a comma for decimals, and
// prices get two decimals. The sign text is "-" only for negative values, and getSign counts even
// -1e-9 as negative but not 0.0.
void tst_NumbersWorks::localeTexts()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(MNumbersWorks::weightToLocale(1234.5), QStringLiteral("1.234,500"));
    QCOMPARE(MNumbersWorks::priceToLocale(0.5), QStringLiteral("0,50"));
    QCOMPARE(MNumbersWorks::getSignToString(-0.5), QStringLiteral("-"));
    QCOMPARE(MNumbersWorks::getSignToString(0.0), QString());
    QVERIFY(MNumbersWorks::getSign(-1e-9));
    QVERIFY(!MNumbersWorks::getSign(0.0));
}

void tst_NumbersWorks::delayMsServesEvents()
{
    bool served = false;
    // This single shot can fire within the 100 ms only if delayMs runs the event loop while it
    // waits.
    QTimer::singleShot(10, this, [&served] { served = true; });
    QElapsedTimer timer;
    timer.start();
    MDelayWorks::delayMs(100);
    QVERIFY(served);
    // Never shorter than asked.
    QVERIFY(timer.elapsed() >= 100);

    // A negative time is no time: the wait serves what is queued and ends (a timer with a
    // negative time would never fire and the call would never return).
    bool servedAgain = false;
    QTimer::singleShot(0, this, [&servedAgain] { servedAgain = true; });
    MDelayWorks::delayMs(-5);
    QVERIFY(servedAgain);
}

// The three sleeps ask for 50 ms, 20000 us and 10000000 ns, 80 ms in all, and the elapsed check
// needs at least 78 ms. The zero-time single shot staying unserved shows that these sleeps block
// without running the event loop.
void tst_NumbersWorks::sleepMsBlocks()
{
    bool served = false;
    QTimer::singleShot(0, this, [&served] { served = true; });
    QElapsedTimer timer;
    timer.start();
    MDelayWorks::sleepMs(50);
    MDelayWorks::sleepUs(20000);
    MDelayWorks::sleepNs(10000000L);
    QVERIFY(timer.elapsed() >= 78);
    QVERIFY(!served);
}

// Generates a main that runs the test object with a non-GUI application.
QTEST_GUILESS_MAIN(tst_NumbersWorks)
#include "tst_numbersworks.moc"
