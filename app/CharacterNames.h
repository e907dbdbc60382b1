#ifndef CHARACTERNAMES_H
#define CHARACTERNAMES_H

#include <QString>

// A character outside printable ASCII as a technician can tell it apart: its code point and,
// for the letters and digits that look like Latin ones on a terminal (Cyrillic and Greek
// capitals, the few small Cyrillic letters a Russian keyboard gives for Latin ones,
// full-width digits) and the usual invisible ones, its Unicode name. A serial number typed
// on the wrong keyboard layout then shows why it was refused although it looks right.
namespace MCharacterNames {

// "U+0410 CYRILLIC CAPITAL LETTER A", or "U+XXXX" alone for a character the table does not
// name (at least four hex digits, upper case).
QString described(uint codePoint);

} // namespace MCharacterNames

#endif // CHARACTERNAMES_H
