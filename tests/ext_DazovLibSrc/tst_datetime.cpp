// DateTime: Julian-day arithmetic and the fixed text formats of the module's clock.

#include "DateTime.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

// Each slot checks DateTime either against Qt's own QDate and QDateTime or against fixed expected
// text and day numbers.
class tst_DateTime : public QObject
{
    Q_OBJECT

private slots:
    void defaultIsFirstOf2015();
    void julianDay_data();
    void julianDay();
    void everyDayRoundTrips();
    void toString_data();
    void toString();
    void settersKeepTheOtherHalf();
    void totalSecondsDoNotOverflow();
    void nowIsLocalTime();
};

// A DateTime built with no arguments must read as 2015-01-01 00:00:00 with zero microseconds, both
// as text and as a Julian day.
void tst_DateTime::defaultIsFirstOf2015()
{
    const DateTime value;
    QCOMPARE(QString::fromStdString(value.toString(dfYYYYMMDD, tfHHMMSS, ' ')),
             QString("20150101 000000"));
    QCOMPARE(value.julianDay(), julianDayFromDate(2015, 1, 1));
    QCOMPARE(value.microseconds(), 0);
}

// The rows pin known Julian day numbers, including a leap day. Years of 21 and 99 are read as 1921
// and 1999.
void tst_DateTime::julianDay_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("julianDay");
    QTest::newRow("2000-01-01") << 2000 << 1 << 1 << 2451545;
    QTest::newRow("1858-11-17") << 1858 << 11 << 17 << 2400001;
    QTest::newRow("2021-04-26") << 2021 << 4 << 26 << 2459331;
    QTest::newRow("leap day 2020") << 2020 << 2 << 29 << 2458909;
    QTest::newRow("two-digit year is 19xx") << 21 << 1 << 5 << julianDayFromDate(1921, 1, 5);
    QTest::newRow("year 99 is 1999") << 99 << 12 << 31 << 2451544;
}

void tst_DateTime::julianDay()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, julianDay);
    QCOMPARE(julianDayFromDate(year, month, day), julianDay);
    // QDate takes years below 100 literally, so the two-digit rows are checked only against the
    // fixed numbers above.
    if (year > 99) // the same day number as Qt's own calendar
        QCOMPARE(qint64(julianDay), QDate(year, month, day).toJulianDay());
}

// Walks every day from 1900-03-01 to 2100-12-31 (about 73,000 days). Each day is built from the
// total seconds at its midnight and split back by getDate, and the result must match QDate for the
// same Julian day.
void tst_DateTime::everyDayRoundTrips()
{
    const int first = julianDayFromDate(1900, 3, 1);
    const int last = julianDayFromDate(2100, 12, 31);
    for (int jd = first; jd <= last; ++jd) {
        // Time() counts seconds from Julian day 0 (see totalSecondsDoNotOverflow), so midnight of
        // day jd is jd times kSecondsPerDay.
        DateTime value(jd * DateTime::kSecondsPerDay);
        int year = 0, month = 0, day = 0;
        value.getDate(year, month, day);
        const QDate expected = QDate::fromJulianDay(jd);
        // The test stops at the first mismatch and reports the day number together with the date
        // getDate gave for it.
        if (year != expected.year() || month != expected.month() || day != expected.day())
            QFAIL(
                qPrintable(QString("day %1 gave %2-%3-%4").arg(jd).arg(year).arg(month).arg(day)));
    }
}

// The formats are passed as ints, so the rows can use 42 and 9, which are not listed formats. A
// zero separator adds nothing between date and time. For example, format 5 with 3 gives
// "210105080706", with the date as yymmdd and the time as hhmmss.
void tst_DateTime::toString_data()
{
    QTest::addColumn<int>("dateFormat");
    QTest::addColumn<int>("timeFormat");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("text");
    QTest::newRow("module clock") << 5 << 3 << char(0) << "210105080706";
    QTest::newRow("printer date") << 6 << 3 << ' ' << "20210105 080706";
    QTest::newRow("day") << 0 << 0 << char(0) << "05";
    QTest::newRow("month") << 1 << 0 << char(0) << "01";
    QTest::newRow("ddmmyy") << 2 << 0 << char(0) << "050121";
    QTest::newRow("ddmmyyyy") << 3 << 0 << char(0) << "05012021";
    QTest::newRow("mmdd") << 4 << 0 << char(0) << "0105";
    // An unlisted date format falls back to the same text as format 3, ddmmyyyy.
    QTest::newRow("unlisted date format") << 42 << 0 << char(0) << "05012021";
    QTest::newRow("hours") << 5 << 1 << '-' << "210105-08";
    QTest::newRow("hours, minutes") << 5 << 2 << '-' << "210105-0807";
    QTest::newRow("milliseconds") << 5 << 4 << '-' << "210105-080706123";
    // An unlisted time format writes no time at all, only the date.
    QTest::newRow("unlisted time format") << 5 << 9 << char(0) << "210105";
}

void tst_DateTime::toString()
{
    QFETCH(int, dateFormat);
    QFETCH(int, timeFormat);
    QFETCH(char, separator);
    QFETCH(QString, text);
    DateTime value(2021, 1, 5);
    value.setTime(8, 7, 6);
    // The 123 ms set here is what the "milliseconds" row shows after the seconds.
    value.setMsTime(123);
    QCOMPARE(QString::fromStdString(
                 value.toString(DateFormat(dateFormat), TimeFormat(timeFormat), separator)),
             text);
}

// setDate must leave the time of day alone, and setTime must leave the date alone.
void tst_DateTime::settersKeepTheOtherHalf()
{
    DateTime value(2021, 1, 5);
    value.setTime(23, 59, 58);
    value.setDate(2020, 2, 29);
    QCOMPARE(QString::fromStdString(value.toString(dfYYYYMMDD, tfHHMMSS, ' ')),
             QString("20200229 235958"));
    value.setTime(1, 2, 3);
    QCOMPARE(QString::fromStdString(value.toString(dfYYYYMMDD, tfHHMMSS, ' ')),
             QString("20200229 010203"));
    // Whole seconds carry over midnight; the rest becomes the sub-second part.
    value.setTime(23, 59, 59);
    // Worked example: 23:59:59 plus 2500 ms carries 2 whole seconds over midnight, so 2020-02-29
    // becomes 2020-03-01 00:00:01, and 500 ms remain as 500000 µs.
    value.setMsTime(2500);
    QCOMPARE(QString::fromStdString(value.toString(dfYYYYMMDD, tfHHMMSSZZZ, ' ')),
             QString("20200301 000001500"));
    long long seconds = 0;
    int microseconds = 0;
    // getTimeVal splits the value into whole seconds, equal to Time(), and the microseconds left
    // over.
    value.getTimeVal(seconds, microseconds);
    QCOMPARE(seconds, value.Time());
    QCOMPARE(microseconds, 500000);
}

void tst_DateTime::totalSecondsDoNotOverflow()
{
    // The product 2459331 × 86400 = 212,486,198,400 is far beyond 32 bits, so Time() must carry a
    // 64-bit count. Adding 3661 s (1 h 1 min 1 s) must stay within the same day.
    const DateTime value(2021, 4, 26);
    QCOMPARE(value.Time(), 2459331LL * 86400);
    const DateTime back(value.Time() + 3661);
    QCOMPARE(back.julianDay(), 2459331);
    QCOMPARE(back.secondsOfDay(), 3661);
}

// Now() must fall between two local-time readings taken by Qt around it. The library's reading may
// be up to one millisecond before the earlier of the two.
void tst_DateTime::nowIsLocalTime()
{
    const QDateTime before = QDateTime::currentDateTime();
    const DateTime now = DateTime::Now();
    const QDateTime after = QDateTime::currentDateTime();
    // The pattern matches the dfYYYYMMDD, tfHHMMSSZZZ, ' ' layout. If the text does not fit it,
    // the parse gives an invalid QDateTime and the isValid check fails.
    const QDateTime library =
        QDateTime::fromString(QString::fromStdString(now.toString(dfYYYYMMDD, tfHHMMSSZZZ, ' ')),
                              QStringLiteral("yyyyMMdd HHmmsszzz"));
    QVERIFY(library.isValid());
    QVERIFY2(library >= before.addMSecs(-1) && library <= after,
             qPrintable(library.toString(Qt::ISODateWithMs)));
}

QTEST_APPLESS_MAIN(tst_DateTime)
#include "tst_datetime.moc"
