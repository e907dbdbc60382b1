/*
 * Tests a variant-to-JSON writer and a JSON-to-variant reader: the exact text that serialize lays
 * out, which variants it refuses, how parse types numbers and rejects malformed text, string
 * escaping in both directions, round trips of nested values and doubles, the nesting limit that
 * reader and writer share, and the settable date formats. Both entry points report through a bool
 * passed by reference. Most tests start that bool at the opposite of the expected outcome, so a
 * call that never touches it fails. The date formats are global state in QtJson, so cleanup clears
 * them after every test function.
 */
#include "QtJson.h"

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QtTest>

#include <limits>

namespace {

// Builds a list nested depth levels deep with a single integer innermost. For example, depth 3
// gives [[[1]]]. A depth of 1 or less gives [1], since the loop does not run.
QVariant nestedLists(int depth)
{
    QVariant value = QVariantList{1};
    for (int i = 1; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

// Returns depth opening brackets followed by depth closing ones, so depth 2 gives "[[]]", text
// nested exactly depth levels.
QString nestedText(int depth)
{
    return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
}

} // namespace

class tst_QtJson : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void serializeLayout_data();
    void serializeLayout();
    void serializeRefusesWhatHasNoJsonForm_data();
    void serializeRefusesWhatHasNoJsonForm();
    void serializeStrMatchesSerialize();
    void parseValues_data();
    void parseValues();
    void parseRefusesMalformedText_data();
    void parseRefusesMalformedText();
    void escapesBothWays_data();
    void escapesBothWays();
    void nestedValuesRoundTrip();
    void doublesRoundTrip_data();
    void doublesRoundTrip();
    void nestingLimitHoldsForReaderAndWriter();
    void datesUseTheSetFormats();
};

// Empty strings restore the default formats that datesUseTheSetFormats checks first; without this,
// the formats it sets would carry into any test function run after it.
void tst_QtJson::cleanup()
{
    QtJson::setDateTimeFormat(QString());
    QtJson::setDateFormat(QString());
}

// The rows fix the spacing exactly: one space inside braces and brackets, so empty containers
// print as "{  }" and "[  ]", with " : " between key and value and ", " between members. Map and
// hash members come out sorted by key, whatever order they were inserted in. Whole doubles get
// ".0" so they read back as doubles, but exponent forms do not. The 64-bit extremes print exactly,
// and byte arrays go out as string text like QStrings.
void tst_QtJson::serializeLayout_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("map with an integer")
        << QVariant(QVariantMap{{"a", 1}}) << QByteArray("{ \"a\" : 1 }");
    QTest::newRow("empty map") << QVariant(QVariantMap()) << QByteArray("{  }");
    QTest::newRow("empty list") << QVariant(QVariantList()) << QByteArray("[  ]");
    QTest::newRow("two members in key order")
        << QVariant(QVariantMap{{"b", false}, {"a", QVariant()}})
        << QByteArray("{ \"a\" : null, \"b\" : false }");
    QTest::newRow("hash written as object") << QVariant(QVariantHash{{"x", "y"}, {"k", 2}})
                                            << QByteArray("{ \"k\" : 2, \"x\" : \"y\" }");
    QTest::newRow("list of kinds") << QVariant(QVariantList{1, "x", true, QVariant(), 1.5})
                                   << QByteArray("[ 1, \"x\", true, null, 1.5 ]");
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"})
                                 << QByteArray("[ \"a\", \"b\" ]");
    QTest::newRow("invalid is null") << QVariant() << QByteArray("null");
    QTest::newRow("whole double gets .0") << QVariant(2.0) << QByteArray("2.0");
    QTest::newRow("negative whole double") << QVariant(-3.0) << QByteArray("-3.0");
    QTest::newRow("float") << QVariant(0.5f) << QByteArray("0.5");
    QTest::newRow("shortest double") << QVariant(0.1) << QByteArray("0.1");
    QTest::newRow("exponent without .0") << QVariant(1e20) << QByteArray("1e+20");
    QTest::newRow("small exponent") << QVariant(1.5e-7) << QByteArray("1.5e-07");
    QTest::newRow("largest signed")
        << QVariant(std::numeric_limits<qlonglong>::max()) << QByteArray("9223372036854775807");
    QTest::newRow("smallest signed")
        << QVariant(std::numeric_limits<qlonglong>::min()) << QByteArray("-9223372036854775808");
    QTest::newRow("largest unsigned")
        << QVariant(std::numeric_limits<qulonglong>::max()) << QByteArray("18446744073709551615");
    QTest::newRow("unsigned int") << QVariant(4000000000u) << QByteArray("4000000000");
    QTest::newRow("byte array as string")
        << QVariant(QByteArray("b\xc3\xa9")) << QByteArray("\"b\xc3\xa9\"");
    QTest::newRow("non-ASCII as UTF-8")
        << QVariant(QString::fromUtf8("\xd0\x96")) << QByteArray("\"\xd0\x96\"");
    QTest::newRow("null pointer") << QVariant::fromValue(nullptr) << QByteArray("null");
}

// Both the text and the flag are checked, because the flag starts false and only a successful
// write may set it.
void tst_QtJson::serializeLayout()
{
    QFETCH(QVariant, data);
    QFETCH(QByteArray, expected);
    bool success = false;
    QCOMPARE(QtJson::serialize(data, success), expected);
    QVERIFY(success);
}

// Each row holds a value JSON cannot represent: a non-finite double, which has no JSON number
// form, or a type with no mapping at all. A NaN nested in a map must fail the whole write, not
// only its member.
void tst_QtJson::serializeRefusesWhatHasNoJsonForm_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("minus infinity") << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("NaN inside a map")
        << QVariant(QVariantMap{{"a", std::numeric_limits<double>::quiet_NaN()}});
    QTest::newRow("type without JSON form") << QVariant(QPoint(1, 2));
}

// Both entry points must return an empty result and clear the flag. The flag is set back to true
// before the second call, so the string variant's own outcome is the one tested.
void tst_QtJson::serializeRefusesWhatHasNoJsonForm()
{
    QFETCH(QVariant, data);
    bool success = true;
    QCOMPARE(QtJson::serialize(data, success), QByteArray());
    QVERIFY(!success);
    success = true;
    QCOMPARE(QtJson::serializeStr(data, success), QString());
    QVERIFY(!success);
}

// Non-ASCII keys and values check that serializeStr gives as a QString the same text that
// serialize gives as UTF-8 bytes. The last comparison does the same through the overloads that
// take no flag.
void tst_QtJson::serializeStrMatchesSerialize()
{
    const QVariant data =
        QVariantMap{{QString::fromUtf8("\xc3\xa4"), QVariantList{1, "\xe2\x82\xac"}}};
    bool success = false;
    QCOMPARE(QtJson::serializeStr(data, success),
             QString::fromUtf8("{ \"\xc3\xa4\" : [ 1, \"\xe2\x82\xac\" ] }"));
    QVERIFY(success);
    QCOMPARE(QtJson::serializeStr(data).toUtf8(), QtJson::serialize(data));
}

// The type column pins how numbers are typed. Integers in qlonglong range stay LongLong, larger
// ones up to 2^64−1 become ULongLong, and anything beyond 64 bits falls back to Double. For
// example, "9223372036854775808" is one past the signed maximum and parses as ULongLong, while
// "18446744073709551616" is 2^64 and becomes a double. A point or an exponent makes a double even
// when the value is whole. An escaped high surrogate followed by a non-surrogate escape is kept as
// a lone unit rather than refused.
void tst_QtJson::parseValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("type");
    QTest::newRow("integer") << "1" << QVariant(qlonglong(1)) << int(QMetaType::LongLong);
    QTest::newRow("negative integer")
        << "-42" << QVariant(qlonglong(-42)) << int(QMetaType::LongLong);
    QTest::newRow("largest signed")
        << "9223372036854775807" << QVariant(std::numeric_limits<qlonglong>::max())
        << int(QMetaType::LongLong);
    QTest::newRow("smallest signed")
        << "-9223372036854775808" << QVariant(std::numeric_limits<qlonglong>::min())
        << int(QMetaType::LongLong);
    QTest::newRow("above signed range")
        << "9223372036854775808" << QVariant(qulonglong(9223372036854775808ull))
        << int(QMetaType::ULongLong);
    QTest::newRow("above 64 bits")
        << "18446744073709551616" << QVariant(18446744073709551616.0) << int(QMetaType::Double);
    QTest::newRow("below 64 bits")
        << "-9223372036854775809" << QVariant(-9223372036854775809.0) << int(QMetaType::Double);
    QTest::newRow("fraction") << "1.5" << QVariant(1.5) << int(QMetaType::Double);
    QTest::newRow("whole with point") << "2.0" << QVariant(2.0) << int(QMetaType::Double);
    QTest::newRow("exponent") << "1e3" << QVariant(1000.0) << int(QMetaType::Double);
    QTest::newRow("signed exponent") << "-2.5E-2" << QVariant(-0.025) << int(QMetaType::Double);
    QTest::newRow("true") << "true" << QVariant(true) << int(QMetaType::Bool);
    QTest::newRow("false") << " false " << QVariant(false) << int(QMetaType::Bool);
    QTest::newRow("null") << "null" << QVariant() << int(QMetaType::UnknownType);
    QTest::newRow("string") << "\"a b\"" << QVariant("a b") << int(QMetaType::QString);
    QTest::newRow("empty string") << "\"\"" << QVariant("") << int(QMetaType::QString);
    QTest::newRow("escaped non-ASCII")
        << "\"\\u00e9\\u0416\"" << QVariant(QString::fromUtf8("\xc3\xa9\xd0\x96"))
        << int(QMetaType::QString);
    QTest::newRow("surrogate pair")
        << "\"\\ud83d\\ude00\"" << QVariant(QString::fromUtf8("\xf0\x9f\x98\x80"))
        << int(QMetaType::QString);
    QTest::newRow("lone high surrogate before an escape")
        << "\"\\ud83d\\u0041\"" << QVariant(QString(QChar(0xd83d)) + QLatin1Char('A'))
        << int(QMetaType::QString);
    QTest::newRow("solidus") << "\"a\\/b\"" << QVariant("a/b") << int(QMetaType::QString);
    QTest::newRow("whitespace around") << " \t\r\n[ ]\n"
                                       << QVariant(QVariantList()) << int(QMetaType::QVariantList);
    QTest::newRow("object") << "{\"a\":1,\"b\":[true,null],\"c\":{}}"
                            << QVariant(QVariantMap{{"a", qlonglong(1)},
                                                    {"b", QVariantList{true, QVariant()}},
                                                    {"c", QVariantMap()}})
                            << int(QMetaType::QVariantMap);
    QTest::newRow("route array")
        << "[{\"dst\":\"default\",\"gateway\":\"10.0.0.1\",\"flags\":[]}]\n"
        << QVariant(QVariantList{
               QVariantMap{{"dst", "default"}, {"gateway", "10.0.0.1"}, {"flags", QVariantList()}}})
        << int(QMetaType::QVariantList);
}

// Parses twice, once with the flag and once through the overload without it, and both must give
// the same value. The userType check catches a right value of the wrong type, such as 1 read as a
// double.
void tst_QtJson::parseValues()
{
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    QFETCH(int, type);
    bool success = false;
    const QVariant value = QtJson::parse(text, success);
    QVERIFY(success);
    QCOMPARE(value.userType(), type);
    QCOMPARE(value, expected);
    QCOMPARE(QtJson::parse(text), expected);
}

// Every row must be refused. Besides cut-off and misplaced tokens, the reader rejects trailing
// commas, non-string keys, unknown or short escapes, raw control characters inside strings,
// numbers outside double range, any text after the value, and literals in the wrong case.
void tst_QtJson::parseRefusesMalformedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("only blanks") << "  \n";
    QTest::newRow("open object") << "{";
    QTest::newRow("trailing comma in list") << "[1,]";
    QTest::newRow("no colon") << "{\"a\" 1}";
    QTest::newRow("cut literal") << "tru";
    QTest::newRow("unterminated string") << "\"ab";
    QTest::newRow("two values") << "1 2";
    QTest::newRow("trailing comma in object") << "{\"a\":1,}";
    QTest::newRow("key not a string") << "{1:2}";
    QTest::newRow("missing comma") << "[1 2]";
    QTest::newRow("open list") << "[1";
    QTest::newRow("stray close") << "]";
    QTest::newRow("unknown escape") << "\"\\x\"";
    QTest::newRow("short unicode escape") << "\"\\u12\"";
    QTest::newRow("non-hex unicode escape") << "\"\\u12g4\"";
    QTest::newRow("raw line feed in string") << "\"a\nb\"";
    QTest::newRow("lone minus") << "-";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("out of double range") << "1e400";
    QTest::newRow("garbage after value") << "{}x";
    QTest::newRow("capital literal") << "True";
}

// A refused parse must clear the flag and also return an invalid variant, so no partial result
// from text such as "[1" is handed back.
void tst_QtJson::parseRefusesMalformedText()
{
    QFETCH(QString, text);
    bool success = true;
    const QVariant value = QtJson::parse(text, success);
    QVERIFY(!success);
    QVERIFY(!value.isValid());
}

void tst_QtJson::escapesBothWays_data()
{
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("backslash") << "\\" << QByteArray("\"\\\\\"");
    QTest::newRow("quote") << "\"" << QByteArray("\"\\\"\"");
    QTest::newRow("form feed") << "\f" << QByteArray("\"\\f\"");
    QTest::newRow("line feed") << "\n" << QByteArray("\"\\n\"");
    QTest::newRow("carriage return") << "\r" << QByteArray("\"\\r\"");
    QTest::newRow("tab") << "\t" << QByteArray("\"\\t\"");
    QTest::newRow("backspace") << "\b" << QByteArray("\"\\b\"");
    QTest::newRow("other control") << QString(QChar(0x01)) << QByteArray("\"\\u0001\"");
    QTest::newRow("unit separator") << QString(QChar(0x1f)) << QByteArray("\"\\u001f\"");
    QTest::newRow("lone low surrogate") << QString(QChar(0xdc00)) << QByteArray("\"\\udc00\"");
    QTest::newRow("mixed") << "a\"b\\c\nd" << QByteArray("\"a\\\"b\\\\c\\nd\"");
}

// Each row is checked both ways: serialize must produce the encoded text, and parse must turn that
// text back into the decoded string.
void tst_QtJson::escapesBothWays()
{
    QFETCH(QString, decoded);
    QFETCH(QByteArray, encoded);
    QCOMPARE(QtJson::serialize(decoded), encoded);
    bool success = false;
    QCOMPARE(QtJson::parse(QString::fromUtf8(encoded), success).toString(), decoded);
    QVERIFY(success);
}

// The integer is stored as qlonglong because that is the type parse returns for integers; without
// it the parsed value would not compare equal to the original.
void tst_QtJson::nestedValuesRoundTrip()
{
    const QVariant data = QVariantMap{
        {"list", QVariantList{qlonglong(1), QVariantList{}, QVariantMap{{"x", "y"}}, 2.5}},
        {"map", QVariantMap{{"inner", QVariantMap{{"deep", QVariantList{true, false, QVariant()}}}},
                            {"empty", QVariantMap()}}},
        {"text", QString::fromUtf8("\xf0\x9f\x98\x80 \"q\"\t")}};
    bool success = false;
    const QByteArray text = QtJson::serialize(data, success);
    QVERIFY(success);
    const QVariant back = QtJson::parse(QString::fromUtf8(text), success);
    QVERIFY(success);
    QCOMPARE(back, data);
    // Serializing the parsed value must reproduce the text byte for byte, so key order and number
    // forms come out the same from parsed values as from the originals.
    QCOMPARE(QtJson::serialize(back), text);
}

// The values are ones a short or fixed-precision print would alter: 1/3, the largest finite
// double, the smallest normal, a literal just above 2^53, and negative zero, whose sign must
// survive.
void tst_QtJson::doublesRoundTrip_data()
{
    QTest::addColumn<double>("number");
    QTest::newRow("third") << 1.0 / 3.0;
    QTest::newRow("large") << 1.7976931348623157e308;
    QTest::newRow("smallest normal") << 2.2250738585072014e-308;
    QTest::newRow("above 2^53") << 9007199254740993.0;
    QTest::newRow("1e20") << 1e20;
    QTest::newRow("whole") << 123456789.0;
    QTest::newRow("negative zero") << -0.0;
}

// fromLatin1 is enough because number text is ASCII. The text is handed to QVERIFY2 so a failing
// row shows what was written. The signbit check is needed because -0.0 and 0.0 compare equal.
void tst_QtJson::doublesRoundTrip()
{
    QFETCH(double, number);
    bool success = false;
    const QByteArray text = QtJson::serialize(number, success);
    QVERIFY(success);
    const QVariant back = QtJson::parse(QString::fromLatin1(text), success);
    QVERIFY2(success, text.constData());
    QCOMPARE(back.userType(), int(QMetaType::Double));
    QCOMPARE(back.toDouble(), number);
    QCOMPARE(std::signbit(back.toDouble()), std::signbit(number));
}

// The reader accepts exactly kMaxNestingDepth levels and refuses one more. The writer keeps the
// same limit on nestedLists, and when it refuses it must also return an empty array.
void tst_QtJson::nestingLimitHoldsForReaderAndWriter()
{
    bool success = false;
    QtJson::parse(nestedText(QtJson::kMaxNestingDepth), success);
    QVERIFY(success);
    QtJson::parse(nestedText(QtJson::kMaxNestingDepth + 1), success);
    QVERIFY(!success);
    // Far deeper than any stack would bear if the reader recursed without a limit.
    QtJson::parse(QString(1000000, QLatin1Char('[')), success);
    QVERIFY(!success);
    QtJson::parse(QString(1000000, QLatin1Char('{')), success);
    QVERIFY(!success);

    QtJson::serialize(nestedLists(QtJson::kMaxNestingDepth), success);
    QVERIFY(success);
    QCOMPARE(QtJson::serialize(nestedLists(QtJson::kMaxNestingDepth + 1), success), QByteArray());
    QVERIFY(!success);
}

// With empty formats, which are checked first, QDate and QDateTime are written in ISO layout. Once
// formats are set, they also apply to dates nested inside containers.
void tst_QtJson::datesUseTheSetFormats()
{
    const QDate date(2024, 2, 29);
    const QDateTime dateTime(date, QTime(13, 5, 9));
    QCOMPARE(QtJson::getDateFormat(), QString());
    QCOMPARE(QtJson::getDateTimeFormat(), QString());
    QCOMPARE(QtJson::serialize(date), QByteArray("\"2024-02-29\""));
    QCOMPARE(QtJson::serialize(dateTime), QByteArray("\"2024-02-29T13:05:09\""));

    QtJson::setDateFormat("dd.MM.yyyy");
    QtJson::setDateTimeFormat("yyyy/MM/dd hh:mm");
    QCOMPARE(QtJson::getDateFormat(), QString("dd.MM.yyyy"));
    QCOMPARE(QtJson::getDateTimeFormat(), QString("yyyy/MM/dd hh:mm"));
    QCOMPARE(QtJson::serialize(QVariantList{date, dateTime}),
             QByteArray("[ \"29.02.2024\", \"2024/02/29 13:05\" ]"));
}

QTEST_GUILESS_MAIN(tst_QtJson)
#include "tst_qtjson.moc"
