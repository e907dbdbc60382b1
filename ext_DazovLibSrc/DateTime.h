#ifndef DATETIME_H
#define DATETIME_H

// The library's calendar value: a Julian day number and the seconds of that day, with the
// fixed text formats of the module's clock ("%02d" pieces, no locale).

#include <string>

namespace DAZOV_TSXLIB {

// Date part of DateTime::toString.
enum DateFormat : int
{
    dfDay = 0,      // dd
    dfMonth = 1,    // mm
    dfDDMMYY = 2,   // ddmmyy
    dfDDMMYYYY = 3, // ddmmyyyy, also every value not listed here
    dfMMDD = 4,     // mmdd
    dfYYMMDD = 5,   // yymmdd, the module's clock
    dfYYYYMMDD = 6, // yyyymmdd
};

// Time part of DateTime::toString.
enum TimeFormat : int
{
    tfNone = 0,      // no time; also every value not listed here
    tfHH = 1,        // hh
    tfHHMM = 2,      // hhmm
    tfHHMMSS = 3,    // hhmmss, the module's clock
    tfHHMMSSZZZ = 4, // hhmmsszzz (milliseconds)
};

// Day number of a calendar date; a year of 99 or less is taken as 1900 + year.
int julianDayFromDate(int year, int month, int day);

class DateTime
{
public:
    static constexpr long long kSecondsPerDay = 86400;

    DateTime(); // 1 January 2015, 00:00:00
    explicit DateTime(long long totalSeconds);
    DateTime(int year, int month, int day);

    // Total seconds: Julian day x 86400 + seconds since midnight. Kept in 64 bits: the
    // product does not fit an int.
    void setTime(long long totalSeconds);
    // Keeps the time of day.
    void setDate(int year, int month, int day);
    // Keeps the day.
    void setTime(int hours, int minutes, int seconds);
    // Adds the whole seconds of ms and takes its remainder as the sub-second part.
    void setMsTime(long long ms);

    long long Time() const { return fTotalSeconds; }
    void getTimeVal(long long &seconds, int &microseconds) const;
    int julianDay() const { return fJulianDay; }
    int secondsOfDay() const { return fSecondsOfDay; }
    int microseconds() const { return fMicroseconds; }
    void getDate(int &year, int &month, int &day) const;

    // Local time from the system clock, whole milliseconds.
    static DateTime Now();
    // Milliseconds from this value to now.
    long long elapsedms() const;

    // Date text, the separator when it is not 0, then the time text.
    std::string toString(DateFormat dateFormat, TimeFormat timeFormat, char separator) const;

private:
    int fJulianDay = 0;
    int fSecondsOfDay = 0;
    long long fTotalSeconds = 0;
    int fMicroseconds = 0; // whole milliseconds x 1000
};

} // namespace DAZOV_TSXLIB

#endif // DATETIME_H
