#ifndef QTJSON_H
#define QTJSON_H

#include <QByteArray>
#include <QString>
#include <QVariant>

// A small JSON codec between JSON text and Qt's variant types.
//
// Reading: an object becomes a QVariantMap, an array a QVariantList, a string a QString,
// true/false a bool, null an invalid QVariant. Whole numbers that fit 64 bits become
// qlonglong (or qulonglong above its range), every other number a double. Any value may
// stand at the top level; only whitespace may follow it. Malformed text, or nesting
// deeper than kMaxNestingDepth, gives an invalid QVariant and success false.
//
// Writing: "{ "key" : value, ... }", "[ a, b ]", "{  }" and "[  ]" when empty. Doubles
// are written in their shortest form that reads back to the same value, with ".0" when
// that form has neither point nor exponent. Whatever the writer produces reads back;
// what it cannot write (NaN, infinities, types without a JSON form, too deep nesting)
// gives success false.
namespace QtJson {

// Objects and arrays may nest this deep; the reader is recursive and must not run out
// of stack on hostile input.
constexpr int kMaxNestingDepth = 512;

QVariant parse(const QString &json);
QVariant parse(const QString &json, bool &success);

// The text is UTF-8.
QByteArray serialize(const QVariant &data);
QByteArray serialize(const QVariant &data, bool &success);
QString serializeStr(const QVariant &data);
QString serializeStr(const QVariant &data, bool &success);

// Formats for QDateTime and QDate values (QDateTime::toString); an empty format, the
// default, writes ISO 8601.
void setDateTimeFormat(const QString &format);
void setDateFormat(const QString &format);
QString getDateTimeFormat();
QString getDateFormat();

} // namespace QtJson

#endif // QTJSON_H
