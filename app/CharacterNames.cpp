/*
 * Turns a code point into the text an operator sees for it: "U+" with at least four upper-case hex
 * digits, followed by a name when one is known. described formats the code and asks tableName,
 * which binary-searches the kNames table and, on a miss, falls back to fullWidthName, which builds
 * names for two full-width ranges by arithmetic. When both give an empty name, only the code is
 * returned.
 */
#include "CharacterNames.h"

#include <algorithm>
#include <iterator>

namespace MCharacterNames {

namespace {

struct NamedCharacter
{
    // The search key: entries must ascend by it, or the lower_bound search can pass over an entry
    // that is present.
    uint codePoint;
    const char *name;
};

// Sorted by code point: looked up by binary search.
const NamedCharacter kNames[] = {
    {0x00A0, "NO-BREAK SPACE"},
    {0x00AD, "SOFT HYPHEN"},
    {0x0391, "GREEK CAPITAL LETTER ALPHA"},
    {0x0392, "GREEK CAPITAL LETTER BETA"},
    {0x0395, "GREEK CAPITAL LETTER EPSILON"},
    {0x0396, "GREEK CAPITAL LETTER ZETA"},
    {0x0397, "GREEK CAPITAL LETTER ETA"},
    {0x0399, "GREEK CAPITAL LETTER IOTA"},
    {0x039A, "GREEK CAPITAL LETTER KAPPA"},
    {0x039C, "GREEK CAPITAL LETTER MU"},
    {0x039D, "GREEK CAPITAL LETTER NU"},
    {0x039F, "GREEK CAPITAL LETTER OMICRON"},
    {0x03A1, "GREEK CAPITAL LETTER RHO"},
    {0x03A4, "GREEK CAPITAL LETTER TAU"},
    {0x03A5, "GREEK CAPITAL LETTER UPSILON"},
    {0x03A7, "GREEK CAPITAL LETTER CHI"},
    {0x0405, "CYRILLIC CAPITAL LETTER DZE"},
    {0x0406, "CYRILLIC CAPITAL LETTER BYELORUSSIAN-UKRAINIAN I"},
    {0x0408, "CYRILLIC CAPITAL LETTER JE"},
    {0x0410, "CYRILLIC CAPITAL LETTER A"},
    {0x0412, "CYRILLIC CAPITAL LETTER VE"},
    {0x0415, "CYRILLIC CAPITAL LETTER IE"},
    {0x0417, "CYRILLIC CAPITAL LETTER ZE"},
    {0x041A, "CYRILLIC CAPITAL LETTER KA"},
    {0x041C, "CYRILLIC CAPITAL LETTER EM"},
    {0x041D, "CYRILLIC CAPITAL LETTER EN"},
    {0x041E, "CYRILLIC CAPITAL LETTER O"},
    {0x0420, "CYRILLIC CAPITAL LETTER ER"},
    {0x0421, "CYRILLIC CAPITAL LETTER ES"},
    {0x0422, "CYRILLIC CAPITAL LETTER TE"},
    {0x0423, "CYRILLIC CAPITAL LETTER U"},
    {0x0425, "CYRILLIC CAPITAL LETTER HA"},
    {0x0430, "CYRILLIC SMALL LETTER A"},
    {0x0435, "CYRILLIC SMALL LETTER IE"},
    {0x043E, "CYRILLIC SMALL LETTER O"},
    {0x0440, "CYRILLIC SMALL LETTER ER"},
    {0x0441, "CYRILLIC SMALL LETTER ES"},
    {0x0443, "CYRILLIC SMALL LETTER U"},
    {0x0445, "CYRILLIC SMALL LETTER HA"},
    {0x200B, "ZERO WIDTH SPACE"},
    {0x2010, "HYPHEN"},
    {0x2011, "NON-BREAKING HYPHEN"},
    {0x2013, "EN DASH"},
    {0x2014, "EM DASH"},
    {0x202F, "NARROW NO-BREAK SPACE"},
    {0x2212, "MINUS SIGN"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
};

// U+FF10 to U+FF19 and U+FF21 to U+FF3A: what an East Asian input method types for digits
// and capitals; named by rule rather than listed.
QString fullWidthName(uint codePoint)
{
    // Indexed by codePoint - 0xFF10, so U+FF13 gives kDigits[3], "THREE".
    static const char *const kDigits[] = {"ZERO", "ONE", "TWO",   "THREE", "FOUR",
                                          "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};
    if (codePoint >= 0xFF10 && codePoint <= 0xFF19)
        return QStringLiteral("FULLWIDTH DIGIT %1").arg(QLatin1String(kDigits[codePoint - 0xFF10]));
    // The offset from U+FF21 is added to 'A': U+FF23 is offset 2, giving 'C' and "FULLWIDTH LATIN
    // CAPITAL LETTER C".
    if (codePoint >= 0xFF21 && codePoint <= 0xFF3A)
        return QStringLiteral("FULLWIDTH LATIN CAPITAL LETTER %1")
            .arg(QChar(char16_t('A' + (codePoint - 0xFF21))));
    // Empty for every other code point, which described reads as no name.
    return QString();
}

QString tableName(uint codePoint)
{
    const auto *const end = std::end(kNames);
    // lower_bound with this comparator yields the first entry whose code point is not below the
    // one sought; 0x0394, for example, lands on 0x0395 and fails the equality test below.
    const auto *const found = std::lower_bound(
        std::begin(kNames), end, codePoint,
        [](const NamedCharacter &entry, uint code) { return entry.codePoint < code; });
    if (found != end && found->codePoint == codePoint)
        return QLatin1String(found->name);
    return fullWidthName(codePoint);
}

} // namespace

QString described(uint codePoint)
{
    // QString::number gives lower-case hex without padding: 0xa0 becomes "00A0", while 0x1F600
    // keeps all five digits, because rightJustified pads but does not cut by default.
    const QString code = QStringLiteral("U+%1").arg(
        QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    const QString name = tableName(codePoint);
    // With no name, only "U+00XX" is returned and no trailing space is added.
    return name.isEmpty() ? code : code + QLatin1Char(' ') + name;
}

} // namespace MCharacterNames
