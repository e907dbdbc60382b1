#include "DateTime.h"

#include "LibGlobals.h"

#include <cstdio>
#include <ctime>

namespace DAZOV_TSXLIB {

namespace {

constexpr int kJulianDayOffset = 1721119;

// Division that rounds towards minus infinity, so that times before day 0 still split
// into a day and a non-negative second of that day.
long long floorDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string datePart(DateFormat format, int year, int month, int day)
{
    char text[32];
    switch (format) {
    case dfDay:
        snprintf(text, sizeof text, "%02d", day);
        break;
    case dfMonth:
        snprintf(text, sizeof text, "%02d", month);
        break;
    case dfDDMMYY:
        snprintf(text, sizeof text, "%02d%02d%02d", day, month, year % 100);
        break;
    case dfMMDD:
        snprintf(text, sizeof text, "%02d%02d", month, day);
        break;
    case dfYYMMDD:
        snprintf(text, sizeof text, "%02d%02d%02d", year % 100, month, day);
        break;
    case dfYYYYMMDD:
        snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
        break;
    default:
        snprintf(text, sizeof text, "%02d%02d%04d", day, month, year);
        break;
    }
    return text;
}

std::string timePart(TimeFormat format, int secondsOfDay, int milliseconds)
{
    const int hours = secondsOfDay / 3600;
    const int minutes = secondsOfDay / 60 % 60;
    const int seconds = secondsOfDay % 60;
    char text[32];
    switch (format) {
    case tfHH:
        snprintf(text, sizeof text, "%02d", hours);
        break;
    case tfHHMM:
        snprintf(text, sizeof text, "%02d%02d", hours, minutes);
        break;
    case tfHHMMSS:
        snprintf(text, sizeof text, "%02d%02d%02d", hours, minutes, seconds);
        break;
    case tfHHMMSSZZZ:
        snprintf(text, sizeof text, "%02d%02d%02d%03d", hours, minutes, seconds, milliseconds);
        break;
    default:
        return std::string();
    }
    return text;
}

} // namespace

int julianDayFromDate(int year, int month, int day)
{
    if (year <= 99)
        year += 1900;
    if (month > 2) {
        month -= 3;
    } else {
        month += 9;
        --year;
    }
    const long long century = year / 100;
    const long long yearOfCentury = year % 100;
    return static_cast<int>(146097 * century / 4 + 1461 * yearOfCentury / 4 +
                            (153LL * month + 2) / 5 + day + kJulianDayOffset);
}

DateTime::DateTime() : DateTime(2015, 1, 1) {}

DateTime::DateTime(long long totalSeconds)
{
    setTime(totalSeconds);
}

DateTime::DateTime(int year, int month, int day)
{
    setTime(julianDayFromDate(year, month, day) * kSecondsPerDay);
}

void DateTime::setTime(long long totalSeconds)
{
    fTotalSeconds = totalSeconds;
    fJulianDay = static_cast<int>(floorDiv(totalSeconds, kSecondsPerDay));
    fSecondsOfDay = static_cast<int>(totalSeconds - fJulianDay * kSecondsPerDay);
}

void DateTime::setDate(int year, int month, int day)
{
    setTime(julianDayFromDate(year, month, day) * kSecondsPerDay + fSecondsOfDay);
}

void DateTime::setTime(int hours, int minutes, int seconds)
{
    setTime(fJulianDay * kSecondsPerDay + hours * 3600LL + minutes * 60LL + seconds);
}

void DateTime::setMsTime(long long ms)
{
    setTime(fTotalSeconds + ms / 1000);
    fMicroseconds = static_cast<int>(ms % 1000) * 1000;
}

void DateTime::getTimeVal(long long &seconds, int &microseconds) const
{
    seconds = fTotalSeconds;
    microseconds = fMicroseconds;
}

void DateTime::getDate(int &year, int &month, int &day) const
{
    // The inverse of julianDayFromDate (civil date from day number), in 64 bits so that
    // no day number can overflow it.
    long long j = static_cast<long long>(fJulianDay) - kJulianDayOffset;
    long long y = floorDiv(4 * j - 1, 146097);
    j = 4 * j - 1 - 146097 * y;
    long long d = j / 4;
    j = (4 * d + 3) / 1461;
    d = 4 * d + 3 - 1461 * j;
    d = (d + 4) / 4;
    long long m = (5 * d - 3) / 153;
    d = 5 * d - 3 - 153 * m;
    d = (d + 5) / 5;
    y = 100 * y + j;
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        ++y;
    }
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

DateTime DateTime::Now()
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local = {};
    localtime_r(&now.tv_sec, &local);
    DateTime value(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    value.setTime(local.tm_hour, local.tm_min, local.tm_sec);
    value.fMicroseconds = static_cast<int>(now.tv_nsec / 1000000) * 1000;
    return value;
}

long long DateTime::elapsedms() const
{
    const DateTime now = Now();
    const long long oldMs = fTotalSeconds * 1000 + fMicroseconds / 1000;
    const long long newMs = now.fTotalSeconds * 1000 + now.fMicroseconds / 1000;
    ConsolePrint("DateTime: old:%ul new:%ul\n", static_cast<unsigned>(oldMs),
                 static_cast<unsigned>(newMs));
    return newMs - oldMs;
}

std::string DateTime::toString(DateFormat dateFormat, TimeFormat timeFormat, char separator) const
{
    int year = 0;
    int month = 0;
    int day = 0;
    getDate(year, month, day);
    std::string text = datePart(dateFormat, year, month, day);
    if (separator != 0 && !text.empty())
        text += separator;
    return text + timePart(timeFormat, fSecondsOfDay, fMicroseconds / 1000);
}

} // namespace DAZOV_TSXLIB
