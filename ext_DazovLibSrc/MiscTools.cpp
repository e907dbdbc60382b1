#include "MiscTools.h"

#include "ByteOrder.h"

#include <cstdio>
#include <cstring>

namespace DAZOV_TSXLIB {

int StrToBcd(const char *text, unsigned char *out, int size)
{
    if (!text || !out)
        return -1;
    const size_t digits = std::strlen(text);
    const size_t needed = (digits + 1) / 2;
    if (size < 0 || needed > static_cast<size_t>(size))
        return -1;
    for (size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
    }
    for (size_t i = 0; i < digits; i += 2) {
        const int high = text[i] - '0';
        const int low = i + 1 < digits ? text[i + 1] - '0' : 0;
        out[i / 2] = static_cast<unsigned char>(high << 4 | low);
    }
    return static_cast<int>(needed);
}

std::string BcdToStr(const unsigned char *bcd, int len)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; bcd && i < len && bcd[i] != 0; ++i) {
        text += kDigits[bcd[i] >> 4];
        text += kDigits[bcd[i] & 0x0F];
    }
    return text;
}

bool make2hex(uint64_t value, int width, std::string &out)
{
    out.clear();
    char text[32];
    snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    if (width < 1 || width > 8 || std::strlen(text) > static_cast<size_t>(2 * width)) {
        fprintf(stderr, "make2hex : %s\n", text);
        return false;
    }
    out.assign(static_cast<size_t>(2 * width) - std::strlen(text), '0');
    out += text;
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PrintableText(const std::string &text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            printable += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            printable += "\\x";
            printable += digits[byte >> 4];
            printable += digits[byte & 0x0F];
        } else {
            printable += c;
        }
    }
    return printable;
}

uint32_t BigEndingBuf_To_U32(const unsigned char *buf)
{
    return static_cast<uint32_t>(ReadBigEndian(buf, 4));
}

void U32_To_BigEndingBuf(uint32_t value, unsigned char *buf)
{
    WriteBigEndian(value, buf, 4);
}

} // namespace DAZOV_TSXLIB
