#ifndef ANSWERFUZZ_H
#define ANSWERFUZZ_H

// What every answer-parser target checks: on any bytes the parser reads only the bytes it
// was given (AddressSanitizer watches that) and accepts an answer exactly when the answer
// has the length its record needs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

enum class AnswerLength
{
    AtLeast,
    Exactly
};

// parse(data, len) runs the parser and returns its result (1 accepted, 0 refused).
template <typename Parse>
int fuzzAnswerParser(const uint8_t *bytes, size_t size, AnswerLength rule, int length, Parse parse)
{
    if (size > 4096)
        return 0;
    const int len = static_cast<int>(size);
    const bool accepted = rule == AnswerLength::Exactly ? len == length : len >= length;
    if (parse(bytes, len) != (accepted ? 1 : 0))
        std::abort();
    return 0;
}

#endif // ANSWERFUZZ_H
