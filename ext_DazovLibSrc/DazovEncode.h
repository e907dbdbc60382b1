#ifndef DAZOVENCODE_H
#define DAZOVENCODE_H

// Wire fields of the module <-> program values: big-endian binary numbers, decimal-scaled
// numbers, text, BCD and BCD dates. Every converter works at buf + pos on len bytes that
// the caller's buffer must hold; it returns 1 on success and 0 for a combination it does
// not support, leaving the value as it was.

#include "DateTime.h"

#include <string>

namespace DAZOV_TSXLIB {

enum ConvertType : int
{
    ctToBuffer = 0,
    ctFromBuffer = 1,
};

enum DataType : int
{
    dtBin = 0,        // big-endian binary number
    dtAsc = 1,        // text
    dtBcd = 2,        // pairs of hexadecimal characters, one byte each
    dtDate = 3,       // BCD yymmdd to the buffer; binary year-100, month, day from it
    dtDateTime = 4,   // yymmddhhmm, 5 bytes
    dtTime = 5,       // hhmm, 2 bytes
    dtBcdE = 6,       // BCD with leading zeros as F nibbles
    dtIp = 7,         // not supported
    dtDateTimeSS = 8, // yymmddhhmmss, 6 bytes
    dtBinDecimal = 9, // binary number read as a decimal fraction (double, from buffer)
};

class DazovEncode
{
public:
    static int ConvertData(ConvertType convertType, DataType dataType, long long &value,
                           unsigned char *buf, int pos, int len, int decimals);
    static int ConvertData(ConvertType convertType, DataType dataType, double &value,
                           unsigned char *buf, int pos, int len, int decimals);
    static int ConvertData(ConvertType convertType, DataType dataType, std::string &value,
                           unsigned char *buf, int pos, int len, int decimals);
    static int ConvertData(ConvertType convertType, DataType dataType, DateTime &value,
                           unsigned char *buf, int pos, int len, int decimals);

    // The lowest len bytes of value, most significant first; len above 8 or negative
    // means 8, 0 writes nothing.
    static int DataToBufferBin(long long value, unsigned char *buf, int pos, int len);
    // len bytes big-endian; len outside 0..7 means 8, 0 gives 0.
    static int BufferToDataBin(long long &value, const unsigned char *buf, int pos, int len);
    // The text in len bytes, zero-padded; not terminated when it fills them.
    static int DataToBufferAsc(const std::string &value, unsigned char *buf, int pos, int len);
    // Appends the text of len bytes up to its end: a zero byte, or 0xFF (erased memory).
    static int BufferToDataAsc(std::string &value, const unsigned char *buf, int pos, int len);
    // Two characters per byte read as hexadecimal, at most len bytes; a single last
    // character makes a byte of its own.
    static int DataToBufferBcd(const std::string &value, unsigned char *buf, int pos, int len);
    // Appends two uppercase hexadecimal digits per byte.
    static int BufferToDataBcd(std::string &value, const unsigned char *buf, int pos, int len);
    // As DataToBufferBcd after every leading '0' became 'F' ("001234" gives FF 12 34).
    static int DataBufferBCDE(const std::string &value, unsigned char *buf, int pos, int len);

    static int DataToBufferDate(const DateTime &value, unsigned char *buf, int pos, int len);
    static int DataToBufferTime(const DateTime &value, unsigned char *buf, int pos, int len);
    static int DataToBufferDateTime(const DateTime &value, unsigned char *buf, int pos, int len);
    static int DataToBufferDateTimeSS(const DateTime &value, unsigned char *buf, int pos, int len);
    // Dates from the buffer are binary bytes: the year byte counts from 100 (see
    // julianDayFromDate). Each needs its exact length: date 3, time 2, date and time 5,
    // with seconds 6.
    static int BufferToData(DateTime &value, const unsigned char *buf, int pos, int len);
    static int DataBufferTime(DateTime &value, const unsigned char *buf, int pos, int len);
    static int DataBufferDateTime(DateTime &value, const unsigned char *buf, int pos, int len);
    static int DataBufferDateTimeSS(DateTime &value, const unsigned char *buf, int pos, int len);

    static int GetStringLength(const std::string &value);
};

// A raw weight count scaled by its decimal-point position (1..5); other positions leave
// the count as it is.
double CountWeight(unsigned int raw, int decimals);

// Decimal text ("-12.345") times 10^decimals, rounded down, computed on the digits so that
// no binary fraction creeps in ("0.29" with 2 decimals is 29) and no locale applies.
long long ScaledDecimal(const std::string &text, int decimals);

} // namespace DAZOV_TSXLIB

#endif // DAZOVENCODE_H
