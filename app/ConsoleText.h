#ifndef CONSOLETEXT_H
#define CONSOLETEXT_H

#include <QString>

// Text that comes from outside the program (the module's answers, the operator's
// arguments) as the console shows it. The module or a mistyped argument may hold a
// terminal escape, a line break or a DEL; printed raw they would rewrite the operator's
// screen or split a line a script reads, so they are shown as escapes instead.
namespace MConsoleText {

// The text with control characters (U+0000 to U+001F, DEL and U+0080 to U+009F) as \xNN,
// any other character a terminal cannot show as \uXXXX, and '"' and '\' preceded by a
// backslash. Printable text stays as it is, so a quoted item reads as qDebug quotes it.
QString escaped(const QString &text);

// escaped in double quotes: a text item of a console line.
QString quoted(const QString &text);

// escaped, cut to at most maxLength characters for echoing an argument back; a cut text
// ends in "..." and never in the middle of an escape.
QString echoed(const QString &text, int maxLength = 64);

// The system's own words for an error number (strerror in the locale's encoding).
QString systemReason(int error);

} // namespace MConsoleText

#endif // CONSOLETEXT_H
