/*
 * Converts between bytes and spaced hexadecimal text, and reads bounded decimal or hexadecimal
 * numbers from text.
 */
#include "Hex.h"

#include <cerrno>
#include <cstdlib>

namespace tsxsim {

static int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string toHexLine(const std::uint8_t *bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string line;
    // Reserves two digits and one separator per byte, which is one more than the count - 1
    // separators need.
    line.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            line += ' ';
        line += digits[bytes[i] >> 4];
        line += digits[bytes[i] & 0x0F];
    }
    return line;
}

std::string toHexLine(const Bytes &bytes)
{
    return toHexLine(bytes.data(), bytes.size());
}

bool parseHexBytes(const std::string &text, Bytes &out)
{
    Bytes bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // A pair must be two adjacent digits, so both "A B" and a lone digit at the end fail.
        if (i + 1 >= text.size())
            return false;
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    // out is replaced only on success, so a failed parse leaves it untouched.
    out = bytes;
    return true;
}

bool parseNumber(const std::string &text, unsigned long max, unsigned long &out)
{
    // strtoul would skip leading spaces and accept a sign (negating the value), so these are
    // refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    // A bare "0x" is read as decimal and fails at the x, because only "0" is consumed.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
    // end must reach the terminator, so trailing characters fail; errno catches a value too large
    // for unsigned long.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value > max)
        return false;
    out = value;
    return true;
}

} // namespace tsxsim
