#ifndef TSXSIM_HEX_H
#define TSXSIM_HEX_H

#include "SimTypes.h"

#include <string>

namespace tsxsim {

// "AA 00 1F": upper-case pairs separated by one space, the transcript's form.
std::string toHexLine(const std::uint8_t *bytes, std::size_t count);
std::string toHexLine(const Bytes &bytes);

// Reads pairs of hexadecimal digits; spaces between pairs are allowed.
bool parseHexBytes(const std::string &text, Bytes &out);

// A decimal or 0x-prefixed hexadecimal number no larger than max.
bool parseNumber(const std::string &text, unsigned long max, unsigned long &out);

} // namespace tsxsim

#endif // TSXSIM_HEX_H
