#include "DazovEncode.h"

#include "ByteOrder.h"
#include "MiscTools.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace DAZOV_TSXLIB {

namespace {

int binaryWidthToBuffer(int len)
{
    return (len > 8 || len < 0) ? 8 : len;
}

int binaryWidthFromBuffer(int len)
{
    return (len < 0 || len > 7) ? 8 : len;
}

// The leading hexadecimal digits of count characters as a number (what strtol with base 16
// makes of them).
unsigned char hexValue(const char *text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return static_cast<unsigned char>(value);
}

// Two characters per byte, at most len bytes; returns the bytes written.
int packHexPairs(const std::string &text, unsigned char *out, int len)
{
    int written = 0;
    for (size_t i = 0; i < text.size() && written < len; i += 2) {
        const int count = i + 1 < text.size() ? 2 : 1;
        out[written++] = hexValue(text.data() + i, count);
    }
    return written;
}

// Date texts fill the whole field; bytes the text does not reach are 0.
int packDateText(const std::string &text, unsigned char *buf, int pos, int len)
{
    if (len < 0)
        return 0;
    const int written = packHexPairs(text, buf + pos, len);
    std::memset(buf + pos + written, 0, static_cast<size_t>(len - written));
    return 1;
}

void setDayAndSeconds(DateTime &value, int julianDay, int secondsOfDay)
{
    value.setTime(julianDay * DateTime::kSecondsPerDay + secondsOfDay);
}

int julianDayFromBytes(const unsigned char *date)
{
    return julianDayFromDate(date[0] + 100, date[1], date[2]);
}

} // namespace

long long ScaledDecimal(const std::string &text, int decimals)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    unsigned long long magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    bool dropped = false; // a non-zero digit beyond the decimals was cut off
    if (i < text.size() && text[i] == '.')
        ++i;
    for (int place = 0; place < decimals; ++place) {
        unsigned digit = 0;
        if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            digit = static_cast<unsigned>(text[i++] - '0');
        magnitude = magnitude * 10 + digit;
    }
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        dropped = dropped || text[i] != '0';
    for (int place = 0; place > decimals; --place) {
        dropped = dropped || magnitude % 10 != 0;
        magnitude /= 10;
    }
    // Rounding down: towards minus infinity for negative numbers. Negated in unsigned
    // arithmetic, so that even an absurdly long number cannot overflow.
    if (negative)
        magnitude = 0 - magnitude - (dropped ? 1 : 0);
    return static_cast<long long>(magnitude);
}

double CountWeight(unsigned int raw, int decimals)
{
    static const double kDivisors[] = {10.0, 100.0, 1000.0, 10000.0, 100000.0};
    if (decimals < 1 || decimals > 5)
        return raw;
    return raw / kDivisors[decimals - 1];
}

int DazovEncode::DataToBufferBin(long long value, unsigned char *buf, int pos, int len)
{
    WriteBigEndian(static_cast<uint64_t>(value), buf + pos, binaryWidthToBuffer(len));
    return 1;
}

int DazovEncode::BufferToDataBin(long long &value, const unsigned char *buf, int pos, int len)
{
    value = static_cast<long long>(ReadBigEndian(buf + pos, binaryWidthFromBuffer(len)));
    return 1;
}

int DazovEncode::DataToBufferAsc(const std::string &value, unsigned char *buf, int pos, int len)
{
    if (len < 0)
        return 0;
    const size_t copied = std::min(value.size(), static_cast<size_t>(len));
    std::memcpy(buf + pos, value.data(), copied);
    std::memset(buf + pos + copied, 0, static_cast<size_t>(len) - copied);
    return 1;
}

int DazovEncode::BufferToDataAsc(std::string &value, const unsigned char *buf, int pos, int len)
{
    for (int i = 0; i < len; ++i) {
        const unsigned char byte = buf[pos + i];
        if (byte == 0 || byte == 0xFF)
            break;
        value += static_cast<char>(byte);
    }
    return 1;
}

int DazovEncode::DataToBufferBcd(const std::string &value, unsigned char *buf, int pos, int len)
{
    packHexPairs(value, buf + pos, len);
    return 1;
}

int DazovEncode::BufferToDataBcd(std::string &value, const unsigned char *buf, int pos, int len)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < len; ++i) {
        value += kDigits[buf[pos + i] >> 4];
        value += kDigits[buf[pos + i] & 0x0F];
    }
    return 1;
}

int DazovEncode::DataBufferBCDE(const std::string &value, unsigned char *buf, int pos, int len)
{
    std::string text = value;
    for (char &c : text) {
        if (c != '0')
            break;
        c = 'F';
    }
    return DataToBufferBcd(text, buf, pos, len);
}

int DazovEncode::DataToBufferDate(const DateTime &value, unsigned char *buf, int pos, int len)
{
    return packDateText(value.toString(dfYYMMDD, tfNone, ' '), buf, pos, len);
}

int DazovEncode::DataToBufferTime(const DateTime &value, unsigned char *buf, int pos, int len)
{
    // The time of day alone, hhmm: what DataBufferTime reads back.
    char text[16];
    snprintf(text, sizeof text, "%02d%02d", value.secondsOfDay() / 3600,
             value.secondsOfDay() / 60 % 60);
    return packDateText(text, buf, pos, len);
}

int DazovEncode::DataToBufferDateTime(const DateTime &value, unsigned char *buf, int pos, int len)
{
    return packDateText(value.toString(dfYYMMDD, tfHHMMSS, 0), buf, pos, len);
}

int DazovEncode::DataToBufferDateTimeSS(const DateTime &value, unsigned char *buf, int pos, int len)
{
    return DataToBufferDateTime(value, buf, pos, len);
}

int DazovEncode::BufferToData(DateTime &value, const unsigned char *buf, int pos, int len)
{
    if (len != 3)
        return 0;
    setDayAndSeconds(value, julianDayFromBytes(buf + pos), 0);
    return 1;
}

int DazovEncode::DataBufferTime(DateTime &value, const unsigned char *buf, int pos, int len)
{
    if (len != 2)
        return 0;
    setDayAndSeconds(value, DateTime::Now().julianDay(), buf[pos] * 3600 + buf[pos + 1] * 60);
    return 1;
}

int DazovEncode::DataBufferDateTime(DateTime &value, const unsigned char *buf, int pos, int len)
{
    if (len != 5)
        return 0;
    const unsigned char *field = buf + pos;
    setDayAndSeconds(value, julianDayFromBytes(field), field[3] * 3600 + field[4] * 60);
    return 1;
}

int DazovEncode::DataBufferDateTimeSS(DateTime &value, const unsigned char *buf, int pos, int len)
{
    if (len != 6)
        return 0;
    const unsigned char *field = buf + pos;
    setDayAndSeconds(value, julianDayFromBytes(field), field[3] * 3600 + field[4] * 60 + field[5]);
    return 1;
}

int DazovEncode::GetStringLength(const std::string &value)
{
    return static_cast<int>(value.size());
}

int DazovEncode::ConvertData(ConvertType convertType, DataType dataType, long long &value,
                             unsigned char *buf, int pos, int len, int decimals)
{
    if (dataType != dtBin)
        return 0;
    if (convertType == ctToBuffer)
        return DataToBufferBin(value, buf, pos, len);
    if (convertType == ctFromBuffer && decimals < 1)
        return BufferToDataBin(value, buf, pos, len);
    return 0;
}

int DazovEncode::ConvertData(ConvertType convertType, DataType dataType, double &value,
                             unsigned char *buf, int pos, int len, int decimals)
{
    const bool scaled = (dataType == dtBin && decimals >= 1) || dataType == dtBinDecimal;
    if (convertType != ctFromBuffer || !scaled)
        return 0;
    long long raw = 0;
    BufferToDataBin(raw, buf, pos, len);
    value = static_cast<double>(raw) / std::pow(10.0, decimals);
    return 1;
}

int DazovEncode::ConvertData(ConvertType convertType, DataType dataType, std::string &value,
                             unsigned char *buf, int pos, int len, int decimals)
{
    if (convertType == ctToBuffer) {
        switch (dataType) {
        case dtBin:
            return DataToBufferBin(ScaledDecimal(value, decimals), buf, pos, len);
        case dtAsc:
            return DataToBufferAsc(value, buf, pos, len);
        case dtBcd:
        case dtDateTimeSS: // a ready yymmddhhmmss text
            return DataToBufferBcd(value, buf, pos, len);
        case dtBcdE:
            return DataBufferBCDE(value, buf, pos, len);
        default:
            return 0;
        }
    }
    if (convertType == ctFromBuffer) {
        switch (dataType) {
        case dtAsc:
            return BufferToDataAsc(value, buf, pos, len);
        case dtBcd:
            return BufferToDataBcd(value, buf, pos, len);
        default:
            return 0;
        }
    }
    return 0;
}

int DazovEncode::ConvertData(ConvertType convertType, DataType dataType, DateTime &value,
                             unsigned char *buf, int pos, int len, int)
{
    if (convertType == ctToBuffer) {
        switch (dataType) {
        case dtDate:
            return DataToBufferDate(value, buf, pos, len);
        case dtDateTime:
            return DataToBufferDateTime(value, buf, pos, len);
        case dtDateTimeSS:
            return DataToBufferDateTimeSS(value, buf, pos, len);
        case dtTime:
            return DataToBufferTime(value, buf, pos, len);
        default:
            return 0;
        }
    }
    if (convertType == ctFromBuffer) {
        switch (dataType) {
        case dtDate:
            return BufferToData(value, buf, pos, len);
        case dtDateTime:
            return DataBufferDateTime(value, buf, pos, len);
        case dtDateTimeSS:
            return DataBufferDateTimeSS(value, buf, pos, len);
        case dtTime:
            return DataBufferTime(value, buf, pos, len);
        default:
            return 0;
        }
    }
    return 0;
}

} // namespace DAZOV_TSXLIB
