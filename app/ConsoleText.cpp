/*
 * Escapes text from outside the program for the console, one code point at a time.
 * escapedCharacter picks each character's form, escaped joins those forms, quoted wraps the result
 * in double quotes, and echoed cuts it to a length without splitting an escape. systemReason turns
 * an errno value into text.
 */
#include "ConsoleText.h"

#include <QVector>

#include <cstring>

namespace MConsoleText {

namespace {

QString hexEscape(const char *prefix, uint code, int digits)
{
    // Code 0x1B with two digits gives "\x1B".
    return QLatin1String(prefix) +
           QString::number(code, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// One character (a code point) as the console shows it.
QString escapedCharacter(uint code)
{
    if (code == '"' || code == '\\')
        return QLatin1Char('\\') + QChar(code);
    // Tested before isPrint, so C1 controls always take the short \xNN form.
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
        return hexEscape("\\x", code, 2);
    if (!QChar::isPrint(code))
        return code > 0xFFFF ? hexEscape("\\U", code, 8) : hexEscape("\\u", code, 4);
    // A printable character above U+FFFF needs both surrogates to form one QString character.
    if (QChar::requiresSurrogates(code))
        return QString(QChar(QChar::highSurrogate(code))) + QChar(QChar::lowSurrogate(code));
    return QString(QChar(code));
}

} // namespace

QString escaped(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const uint code : text.toUcs4())
        shown += escapedCharacter(code);
    return shown;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + escaped(text) + QLatin1Char('"');
}

QString echoed(const QString &text, int maxLength)
{
    const QString whole = escaped(text);
    if (whole.size() <= maxLength)
        return whole;
    static const QLatin1String kCutMark("...");
    // With the default 64, room is 61; the text is escaped again character by character so the cut
    // falls between escapes.
    const int room = maxLength - int(kCutMark.size());
    QString shown;
    for (const uint code : text.toUcs4()) {
        const QString character = escapedCharacter(code);
        if (shown.size() + character.size() > room)
            break;
        shown += character;
    }
    return shown + kCutMark;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace MConsoleText
