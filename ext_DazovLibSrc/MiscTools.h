#ifndef MISCTOOLS_H
#define MISCTOOLS_H

// Small conversions of the library's interface: decimal text to BCD and back, hexadecimal
// text of a number, 32-bit big-endian buffers, module text fit for a terminal.

#include <cstdint>
#include <string>

namespace DAZOV_TSXLIB {

// Packs decimal digits two per byte, high nibble first; an odd count leaves the last digit
// in a high nibble. Returns the bytes written, or -1 when the text needs more than size
// bytes or holds anything but digits.
int StrToBcd(const char *text, unsigned char *out, int size);

// Two digit characters per byte of the len bytes, up to the first zero byte.
std::string BcdToStr(const unsigned char *bcd, int len);

// value in lowercase hexadecimal, left-padded with '0' to 2 x width characters. false (and
// an empty text, with a message on the error stream) when width is not 1..8 or the value
// needs more digits.
bool make2hex(uint64_t value, int width, std::string &out);

// The value of one hexadecimal digit of either letter case, -1 for any other character.
int HexDigitValue(char c);

// The text with its control bytes (0x00 to 0x1F and DEL) written as \xNN and a backslash
// as \\, so that text from the module cannot move a terminal's cursor, start an escape
// sequence or split a line. Other bytes, those of multi-byte characters too, stay as they are.
std::string PrintableText(const std::string &text);

uint32_t BigEndingBuf_To_U32(const unsigned char *buf);
void U32_To_BigEndingBuf(uint32_t value, unsigned char *buf);

} // namespace DAZOV_TSXLIB

#endif // MISCTOOLS_H
