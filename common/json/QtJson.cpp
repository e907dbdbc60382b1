#include "QtJson.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace QtJson {

namespace {

// ---- formats -------------------------------------------------------------------------

struct DateFormats
{
    QMutex mutex;
    QString dateTime;
    QString date;
};

DateFormats &dateFormats()
{
    static DateFormats formats;
    return formats;
}

// ---- reading -------------------------------------------------------------------------

class Reader
{
public:
    explicit Reader(const QString &text) : fText(text) {}

    bool readDocument(QVariant *value)
    {
        skipWhitespace();
        if (!readValue(value, 0))
            return false;
        skipWhitespace();
        return atEnd();
    }

private:
    bool atEnd() const { return fPos >= fText.size(); }
    QChar peek() const { return atEnd() ? QChar() : fText.at(fPos); }

    void skipWhitespace()
    {
        while (!atEnd()) {
            const QChar c = fText.at(fPos);
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r'))
                return;
            ++fPos;
        }
    }

    bool consume(QChar expected)
    {
        if (peek() != expected)
            return false;
        ++fPos;
        return true;
    }

    bool textAt(int pos, QLatin1String literal) const
    {
        if (pos + literal.size() > fText.size())
            return false;
        for (int i = 0; i < literal.size(); ++i) {
            if (fText.at(pos + i) != QLatin1Char(literal.at(i)))
                return false;
        }
        return true;
    }

    bool consumeLiteral(QLatin1String literal)
    {
        if (!textAt(fPos, literal))
            return false;
        fPos += literal.size();
        return true;
    }

    bool readValue(QVariant *value, int depth)
    {
        const QChar c = peek();
        if (c == QLatin1Char('{'))
            return readObject(value, depth + 1);
        if (c == QLatin1Char('['))
            return readArray(value, depth + 1);
        if (c == QLatin1Char('"')) {
            QString text;
            if (!readString(&text))
                return false;
            *value = text;
            return true;
        }
        if (consumeLiteral(QLatin1String("true"))) {
            *value = true;
            return true;
        }
        if (consumeLiteral(QLatin1String("false"))) {
            *value = false;
            return true;
        }
        if (consumeLiteral(QLatin1String("null"))) {
            *value = QVariant();
            return true;
        }
        return readNumber(value);
    }

    bool readObject(QVariant *value, int depth)
    {
        if (depth > kMaxNestingDepth)
            return false;
        ++fPos; // '{'
        QVariantMap map;
        skipWhitespace();
        if (consume(QLatin1Char('}'))) {
            *value = map;
            return true;
        }
        for (;;) {
            skipWhitespace();
            QString key;
            if (peek() != QLatin1Char('"') || !readString(&key))
                return false;
            skipWhitespace();
            if (!consume(QLatin1Char(':')))
                return false;
            skipWhitespace();
            QVariant member;
            if (!readValue(&member, depth))
                return false;
            map.insert(key, member);
            skipWhitespace();
            if (consume(QLatin1Char('}')))
                break;
            if (!consume(QLatin1Char(',')))
                return false;
        }
        *value = map;
        return true;
    }

    bool readArray(QVariant *value, int depth)
    {
        if (depth > kMaxNestingDepth)
            return false;
        ++fPos; // '['
        QVariantList list;
        skipWhitespace();
        if (consume(QLatin1Char(']'))) {
            *value = list;
            return true;
        }
        for (;;) {
            skipWhitespace();
            QVariant element;
            if (!readValue(&element, depth))
                return false;
            list.append(element);
            skipWhitespace();
            if (consume(QLatin1Char(']')))
                break;
            if (!consume(QLatin1Char(',')))
                return false;
        }
        *value = list;
        return true;
    }

    static int hexDigitValue(QChar c)
    {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    }

    bool readHex4(ushort *code)
    {
        if (fPos + 4 > fText.size())
            return false;
        ushort result = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(fText.at(fPos + i));
            if (digit < 0)
                return false;
            result = ushort(result * 16 + digit);
        }
        *code = result;
        fPos += 4;
        return true;
    }

    // After "\u" with the first code unit read: a high surrogate followed by an escaped
    // low one forms one character; any other unit stands for itself.
    bool readUnicodeEscape(QString *text)
    {
        ushort code = 0;
        if (!readHex4(&code))
            return false;
        text->append(QChar(code));
        if (!QChar::isHighSurrogate(code))
            return true;
        if (!textAt(fPos, QLatin1String("\\u")))
            return true;
        const int afterHigh = fPos;
        fPos += 2;
        ushort low = 0;
        if (!readHex4(&low))
            return false;
        if (QChar::isLowSurrogate(low)) {
            text->append(QChar(low));
            return true;
        }
        fPos = afterHigh; // the next escape is read on its own
        return true;
    }

    bool readEscape(QString *text)
    {
        if (atEnd())
            return false;
        const char c = fText.at(fPos++).toLatin1();
        switch (c) {
        case '"':
        case '\\':
        case '/':
            text->append(QLatin1Char(c));
            return true;
        case 'b':
            text->append(QLatin1Char('\b'));
            return true;
        case 'f':
            text->append(QLatin1Char('\f'));
            return true;
        case 'n':
            text->append(QLatin1Char('\n'));
            return true;
        case 'r':
            text->append(QLatin1Char('\r'));
            return true;
        case 't':
            text->append(QLatin1Char('\t'));
            return true;
        case 'u':
            return readUnicodeEscape(text);
        default:
            return false;
        }
    }

    bool readString(QString *text)
    {
        ++fPos; // '"'
        text->clear();
        while (!atEnd()) {
            const QChar c = fText.at(fPos++);
            if (c == QLatin1Char('"'))
                return true;
            if (c.unicode() < 0x20) // control characters are escaped in JSON text
                return false;
            if (c == QLatin1Char('\\')) {
                if (!readEscape(text))
                    return false;
            } else {
                text->append(c);
            }
        }
        return false;
    }

    static bool isNumberCharacter(QChar c)
    {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
               c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('e') ||
               c == QLatin1Char('E');
    }

    bool readNumber(QVariant *value)
    {
        const int start = fPos;
        while (!atEnd() && isNumberCharacter(fText.at(fPos)))
            ++fPos;
        const QString number = fText.mid(start, fPos - start);
        if (number.isEmpty())
            return false;
        bool ok = false;
        const bool whole = !number.contains(QLatin1Char('.')) &&
                           !number.contains(QLatin1Char('e')) && !number.contains(QLatin1Char('E'));
        if (whole) {
            const qlonglong integer = number.toLongLong(&ok);
            if (ok) {
                *value = integer;
                return true;
            }
            const qulonglong unsignedInteger = number.toULongLong(&ok);
            if (ok && !number.startsWith(QLatin1Char('-'))) {
                *value = unsignedInteger;
                return true;
            }
        }
        const double real = number.toDouble(&ok);
        if (!ok || !std::isfinite(real))
            return false;
        *value = real;
        return true;
    }

    const QString &fText;
    int fPos = 0;
};

// ---- writing -------------------------------------------------------------------------

QByteArray quoted(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '"':
            escaped += QLatin1String("\\\"");
            continue;
        case '\\':
            escaped += QLatin1String("\\\\");
            continue;
        case '\b':
            escaped += QLatin1String("\\b");
            continue;
        case '\f':
            escaped += QLatin1String("\\f");
            continue;
        case '\n':
            escaped += QLatin1String("\\n");
            continue;
        case '\r':
            escaped += QLatin1String("\\r");
            continue;
        case '\t':
            escaped += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        // A surrogate without its partner has no UTF-8 form: it is written escaped so it
        // reads back as the same code unit.
        const bool pairedHigh =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pairedHigh) {
            escaped += c;
            escaped += text.at(++i);
        } else if (c.unicode() < 0x20 || c.isSurrogate()) {
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    escaped += QLatin1Char('"');
    return escaped.toUtf8();
}

bool writeDouble(double number, QByteArray *out)
{
    if (!std::isfinite(number))
        return false;
    // Qt prints negative zero as "0"; its sign is kept so that it reads back the same.
    QByteArray text = number == 0 && std::signbit(number)
                          ? QByteArray("-0")
                          : QString::number(number, 'g', QLocale::FloatingPointShortest).toLatin1();
    if (!text.contains('.') && !text.contains('e') && !text.contains('E'))
        text += ".0";
    *out += text;
    return true;
}

QString formatted(const QDateTime &dateTime)
{
    const QString format = getDateTimeFormat();
    return format.isEmpty() ? dateTime.toString(Qt::ISODate) : dateTime.toString(format);
}

QString formatted(const QDate &date)
{
    const QString format = getDateFormat();
    return format.isEmpty() ? date.toString(Qt::ISODate) : date.toString(format);
}

class Writer
{
public:
    bool write(const QVariant &data, int depth)
    {
        if (!data.isValid()) {
            fOut += "null";
            return true;
        }
        switch (data.userType()) {
        case QMetaType::Nullptr:
            fOut += "null";
            return true;
        case QMetaType::QVariantMap:
            return writeObject(data.toMap(), depth + 1);
        case QMetaType::QVariantHash:
            return writeObject(hashToMap(data.toHash()), depth + 1);
        case QMetaType::QVariantList:
            return writeArray(data.toList(), depth + 1);
        case QMetaType::QStringList:
            return writeArray(data.toList(), depth + 1);
        case QMetaType::QString:
            fOut += quoted(data.toString());
            return true;
        case QMetaType::QByteArray:
            fOut += quoted(QString::fromUtf8(data.toByteArray()));
            return true;
        case QMetaType::Bool:
            fOut += data.toBool() ? "true" : "false";
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            return writeDouble(data.toDouble(), &fOut);
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
            fOut += QByteArray::number(data.toLongLong());
            return true;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            fOut += QByteArray::number(data.toULongLong());
            return true;
        case QMetaType::QDateTime:
            fOut += quoted(formatted(data.toDateTime()));
            return true;
        case QMetaType::QDate:
            fOut += quoted(formatted(data.toDate()));
            return true;
        default:
            return false;
        }
    }

    QByteArray text() const { return fOut; }

private:
    static QVariantMap hashToMap(const QVariantHash &hash)
    {
        // Written in key order, so that the same data always gives the same text.
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }

    bool writeObject(const QVariantMap &map, int depth)
    {
        if (depth > kMaxNestingDepth)
            return false;
        fOut += "{ ";
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                fOut += ", ";
            first = false;
            fOut += quoted(it.key());
            fOut += " : ";
            if (!write(it.value(), depth))
                return false;
        }
        fOut += " }";
        return true;
    }

    bool writeArray(const QVariantList &list, int depth)
    {
        if (depth > kMaxNestingDepth)
            return false;
        fOut += "[ ";
        bool first = true;
        for (const QVariant &element : list) {
            if (!first)
                fOut += ", ";
            first = false;
            if (!write(element, depth))
                return false;
        }
        fOut += " ]";
        return true;
    }

    QByteArray fOut;
};

} // namespace

QVariant parse(const QString &json)
{
    bool success = false;
    return parse(json, success);
}

QVariant parse(const QString &json, bool &success)
{
    QVariant value;
    success = Reader(json).readDocument(&value);
    return success ? value : QVariant();
}

QByteArray serialize(const QVariant &data)
{
    bool success = false;
    return serialize(data, success);
}

QByteArray serialize(const QVariant &data, bool &success)
{
    Writer writer;
    success = writer.write(data, 0);
    return success ? writer.text() : QByteArray();
}

QString serializeStr(const QVariant &data)
{
    bool success = false;
    return serializeStr(data, success);
}

QString serializeStr(const QVariant &data, bool &success)
{
    return QString::fromUtf8(serialize(data, success));
}

void setDateTimeFormat(const QString &format)
{
    QMutexLocker lock(&dateFormats().mutex);
    dateFormats().dateTime = format;
}

void setDateFormat(const QString &format)
{
    QMutexLocker lock(&dateFormats().mutex);
    dateFormats().date = format;
}

QString getDateTimeFormat()
{
    QMutexLocker lock(&dateFormats().mutex);
    return dateFormats().dateTime;
}

QString getDateFormat()
{
    QMutexLocker lock(&dateFormats().mutex);
    return dateFormats().date;
}

} // namespace QtJson
