// Field encodings of the module's answers and requests, as tables of bytes.

#include "DazovEncode.h"

#include <QtTest>

#include <string>

using namespace DAZOV_TSXLIB;

// Lets DateTime be held in a QVariant and so used as a QTest data column type.
Q_DECLARE_METATYPE(DAZOV_TSXLIB::DateTime)

namespace {

// Fields are written at pos 1 of a buffer filled with 0xEE, so that bytes outside the field
// show whether the converter stayed inside it.
constexpr int kPos = 1;
constexpr char kFill = char(0xEE);

// At 12 bytes, the buffer has room for the widest 8-byte field at pos 1 plus three untouched fill
// bytes after it.
QByteArray filled(int size = 12)
{
    return QByteArray(size, kFill);
}

// ConvertData takes unsigned char pointers. data() gives a writable pointer into this buffer's own
// bytes, so what the converter writes lands in the buffer.
unsigned char *bytes(QByteArray &buffer)
{
    return reinterpret_cast<unsigned char *>(buffer.data());
}

// Builds the expected buffer: the hex bytes overwrite the fill starting at kPos, and the size
// stays 12. For example, field("1234") is EE 12 34 followed by nine EE bytes.
QByteArray field(const QByteArray &hex)
{
    QByteArray buffer = filled();
    const QByteArray value = QByteArray::fromHex(hex);
    buffer.replace(kPos, value.size(), value);
    return buffer;
}

// Builds a DateTime from a date and a time of day, the value the date-to-buffer rows write.
DateTime at(int year, int month, int day, int hours, int minutes, int seconds)
{
    DateTime value(year, month, day);
    value.setTime(hours, minutes, seconds);
    return value;
}

} // namespace

// Each slot calls DazovEncode::ConvertData with a direction (to or from the buffer), a data type,
// a value passed by reference, the buffer, a position, a width and a decimal count. The call
// returns 1 when it converts and 0 when it refuses. Data types are given as ints, named by the
// rows that use them.
class tst_DazovEncode : public QObject
{
    Q_OBJECT

private slots:
    void binaryToBuffer_data();
    void binaryToBuffer();
    void binaryFromBuffer_data();
    void binaryFromBuffer();
    void scaledFromBuffer_data();
    void scaledFromBuffer();
    void textToBuffer_data();
    void textToBuffer();
    void textFromBuffer_data();
    void textFromBuffer();
    void dateToBuffer_data();
    void dateToBuffer();
    void dateFromBuffer_data();
    void dateFromBuffer();
    void countWeight_data();
    void countWeight();
};

// Binary values are written big-endian, keeping only the lowest len bytes. For example, 12345 =
// 0x3039 at width 4 gives 00 00 30 39, and -1 at width 7 gives seven FF bytes. Width 0 writes
// nothing, while a width above 8 or below 0 is treated as 8.
void tst_DazovEncode::binaryToBuffer_data()
{
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<int>("len");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("width 0 writes nothing") << 0x1234LL << 0 << filled();
    QTest::newRow("width 1") << 0x1234LL << 1 << field("34");
    QTest::newRow("width 2") << 0x1234LL << 2 << field("1234");
    QTest::newRow("width 3, lowest bytes") << 0x123456789LL << 3 << field("456789");
    QTest::newRow("width 4") << 12345LL << 4 << field("00003039");
    QTest::newRow("width 5") << 0x0102030405LL << 5 << field("0102030405");
    QTest::newRow("width 6") << 1LL << 6 << field("000000000001");
    QTest::newRow("width 7") << -1LL << 7 << field("FFFFFFFFFFFFFF");
    QTest::newRow("width 8") << 0x0102030405060708LL << 8 << field("0102030405060708");
    QTest::newRow("width 9 means 8") << 0x0102030405060708LL << 9 << field("0102030405060708");
    QTest::newRow("negative width means 8") << 2LL << -1 << field("0000000000000002");
}

void tst_DazovEncode::binaryToBuffer()
{
    QFETCH(qlonglong, value);
    QFETCH(int, len);
    QFETCH(QByteArray, expected);
    QByteArray buffer = filled();
    long long v = value;
    // The call reports success even for width 0, which writes nothing.
    QCOMPARE(DazovEncode::ConvertData(ctToBuffer, dtBin, v, bytes(buffer), kPos, len, 0), 1);
    // Comparing the spaced hex text makes a failure show each byte, including which fill bytes
    // were overwritten.
    QCOMPARE(buffer.toHex(' '), expected.toHex(' '));
}

// Reading is big-endian from pos 0, with the same width rules as writing: 0 gives 0, and anything
// above 8 or below 0 reads 8 bytes. Any decimal count is refused when the target is a long long.
void tst_DazovEncode::binaryFromBuffer_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("result");
    QTest::addColumn<qlonglong>("value");
    const QByteArray nine = QByteArray::fromHex("010203040506070809");
    QTest::newRow("width 0 gives 0") << nine << 0 << 0 << 1 << 0LL;
    QTest::newRow("width 2") << nine << 2 << 0 << 1 << 0x0102LL;
    QTest::newRow("width 7") << nine << 7 << 0 << 1 << 0x01020304050607LL;
    QTest::newRow("width 8") << nine << 8 << 0 << 1 << 0x0102030405060708LL;
    QTest::newRow("width 9 means 8") << nine << 9 << 0 << 1 << 0x0102030405060708LL;
    QTest::newRow("negative width means 8") << nine << -3 << 0 << 1 << 0x0102030405060708LL;
    QTest::newRow("decimals refused, value kept") << nine << 2 << 1 << 0 << -7LL;
}

void tst_DazovEncode::binaryFromBuffer()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, len);
    QFETCH(int, decimals);
    QFETCH(int, result);
    QFETCH(qlonglong, value);
    // The value starts at -7, so a refused read can be told apart from one that wrote.
    long long v = -7;
    QCOMPARE(DazovEncode::ConvertData(ctFromBuffer, dtBin, v, bytes(buffer), 0, len, decimals),
             result);
    QCOMPARE(qlonglong(v), value);
}

// The buffer holds 0x3039 = 12345. As binary with 3 decimals this reads as 12.345, but binary with
// 0 decimals is refused for a double. Data type 9 accepts any count, giving 12345.0 or 123.45.
// Writing a double and reading the text type are both refused.
void tst_DazovEncode::scaledFromBuffer_data()
{
    QTest::addColumn<int>("convertType");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("value");
    QTest::newRow("binary, 3 decimals") << 1 << 0 << 3 << 1 << 12.345;
    QTest::newRow("binary, no decimals refused") << 1 << 0 << 0 << 0 << -1.0;
    QTest::newRow("decimal type, no decimals") << 1 << 9 << 0 << 1 << 12345.0;
    QTest::newRow("decimal type, 2 decimals") << 1 << 9 << 2 << 1 << 123.45;
    QTest::newRow("to buffer refused") << 0 << 0 << 3 << 0 << -1.0;
    QTest::newRow("text type refused") << 1 << 1 << 3 << 0 << -1.0;
}

void tst_DazovEncode::scaledFromBuffer()
{
    QFETCH(int, convertType);
    QFETCH(int, dataType);
    QFETCH(int, decimals);
    QFETCH(int, result);
    QFETCH(double, value);
    QByteArray buffer = QByteArray::fromHex("00003039");
    double v = -1.0;
    QCOMPARE(DazovEncode::ConvertData(ConvertType(convertType), DataType(dataType), v,
                                      bytes(buffer), 0, 4, decimals),
             result);
    // QCOMPARE on doubles is a fuzzy comparison, so a result computed as 12345 / 1000 matches
    // 12.345.
    QCOMPARE(v, value);
}

// For type 0 the text is parsed, scaled by ten to the power of decimals and rounded down. For
// example, "1.99" with 1 decimal gives 19 = 0x13, "-1.5" gives -2 = FFFE, and "7.5" with 3
// decimals gives 7500 = 0x1D4C. In floating point, 0.29 × 100 is just under 29, yet the row
// expects 29 = 0x1D. Text that is not a number writes 0.
void tst_DazovEncode::textToBuffer_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("\"0\" as 4-byte binary")
        << 0 << QByteArray("0") << 4 << 0 << 1 << field("00000000");
    QTest::newRow("address 12345") << 0 << QByteArray("12345") << 4 << 0 << 1 << field("00003039");
    QTest::newRow("decimals scale")
        << 0 << QByteArray("12.345") << 4 << 3 << 1 << field("00003039");
    QTest::newRow("no binary fraction error")
        << 0 << QByteArray("0.29") << 1 << 2 << 1 << field("1D");
    QTest::newRow("rounded down") << 0 << QByteArray("1.99") << 1 << 1 << 1 << field("13");
    QTest::newRow("negative rounded down")
        << 0 << QByteArray("-1.5") << 2 << 0 << 1 << field("FFFE");
    QTest::newRow("short decimals padded")
        << 0 << QByteArray("7.5") << 2 << 3 << 1 << field("1D4C");
    QTest::newRow("not a number") << 0 << QByteArray("abc") << 2 << 0 << 1 << field("0000");
    // Type 1 copies the bytes and pads with zeros up to len. Text longer than len is cut to len
    // with no terminator.
    QTest::newRow("text padded") << 1 << QByteArray("AB") << 4 << 0 << 1 << field("41420000");
    QTest::newRow("text fills, no terminator")
        << 1 << QByteArray("ABCDEF") << 4 << 0 << 1 << field("41424344");
    // Type 2 packs digit pairs and writes only as many bytes as the digits need, so "1234" at
    // width 4 leaves the last two fill bytes untouched. An odd last digit goes alone into the low
    // nibble, so "123" gives 12 03. No more than len bytes are written.
    QTest::newRow("bcd pairs") << 2 << QByteArray("1234") << 4 << 0 << 1 << field("1234");
    QTest::newRow("bcd odd count") << 2 << QByteArray("123") << 4 << 0 << 1 << field("1203");
    QTest::newRow("bcd at most len") << 2 << QByteArray("123456") << 2 << 0 << 1 << field("1234");
    // Type 6 turns the leading zeros into F nibbles. For example, "001234" gives FF 12 34, "0001"
    // gives FF F1, and "0102" gives F1 02.
    QTest::newRow("F-nibble leading zeros")
        << 6 << QByteArray("001234") << 3 << 0 << 1 << field("FF1234");
    QTest::newRow("F-nibble odd zeros") << 6 << QByteArray("0001") << 2 << 0 << 1 << field("FFF1");
    // Only the zeros in front turn into F nibbles; a zero after the first other digit is a
    // digit of the number.
    QTest::newRow("bcd inner zeros") << 2 << QByteArray("001020") << 3 << 0 << 1 << field("001020");
    QTest::newRow("F-nibble inner zeros")
        << 6 << QByteArray("001020") << 3 << 0 << 1 << field("FF1020");
    QTest::newRow("F-nibble zeros after the first digit only")
        << 6 << QByteArray("100200") << 3 << 0 << 1 << field("100200");
    QTest::newRow("F-nibble odd zeros then inner zero")
        << 6 << QByteArray("0102") << 2 << 0 << 1 << field("F102");
    QTest::newRow("date-time text")
        << 8 << QByteArray("210426140509") << 6 << 0 << 1 << field("210426140509");
    // A refused type returns 0 and leaves every byte of the buffer as it was.
    QTest::newRow("ip unsupported") << 7 << QByteArray("10.0.0.1") << 4 << 0 << 0 << filled();
}

void tst_DazovEncode::textToBuffer()
{
    QFETCH(int, dataType);
    QFETCH(QByteArray, text);
    QFETCH(int, len);
    QFETCH(int, decimals);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);
    QByteArray buffer = filled();
    std::string value = text.toStdString();
    QCOMPARE(DazovEncode::ConvertData(ctToBuffer, DataType(dataType), value, bytes(buffer), kPos,
                                      len, decimals),
             result);
    QCOMPARE(buffer.toHex(' '), expected.toHex(' '));
}

void tst_DazovEncode::textFromBuffer_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("text");
    // Reading text appends to the string rather than replacing it, and stops at the first 0xFF or
    // zero byte. Type 2 gives two uppercase hex digits per byte, inner zeros included. Binary and
    // type 6 are refused, which leaves "x" alone.
    QTest::newRow("text appended") << 1 << QByteArray("AB") << 1 << QByteArray("xAB");
    QTest::newRow("text ends at 0xFF") << 1
                                       << QByteArray("AB\xFF"
                                                     "C")
                                       << 1 << QByteArray("xAB");
    QTest::newRow("text ends at zero") << 1 << QByteArray("A\0BC", 4) << 1 << QByteArray("xA");
    QTest::newRow("hex digits") << 2 << QByteArray::fromHex("0AFF51") << 1 << QByteArray("x0AFF51");
    QTest::newRow("bcd inner zeros")
        << 2 << QByteArray::fromHex("001020") << 1 << QByteArray("x001020");
    QTest::newRow("binary unsupported") << 0 << QByteArray("12") << 0 << QByteArray("x");
    QTest::newRow("F-nibble unsupported") << 6 << QByteArray("12") << 0 << QByteArray("x");
}

void tst_DazovEncode::textFromBuffer()
{
    QFETCH(int, dataType);
    QFETCH(QByteArray, buffer);
    QFETCH(int, result);
    QFETCH(QByteArray, text);
    // The "x" prefix shows that the read appends to the string rather than replacing it.
    std::string value = "x";
    QCOMPARE(DazovEncode::ConvertData(ctFromBuffer, DataType(dataType), value, bytes(buffer), 0,
                                      buffer.size(), 0),
             result);
    QCOMPARE(QByteArray::fromStdString(value), text);
}

// The date 2021-04-26 14:05:09 is written one decimal pair per byte. Type 3 at width 3 gives 21 04
// 26, and type 4 at width 5 stops after the minutes while at width 6 it adds the seconds. Type 5
// at width 2 gives 14 05.
void tst_DazovEncode::dateToBuffer_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<int>("len");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("date") << 3 << 3 << field("210426");
    QTest::newRow("date and time") << 4 << 5 << field("2104261405");
    QTest::newRow("date and time, 6 bytes") << 4 << 6 << field("210426140509");
    QTest::newRow("with seconds") << 8 << 6 << field("210426140509");
    QTest::newRow("time") << 5 << 2 << field("1405");
    QTest::newRow("ip unsupported") << 7 << 4 << filled();
}

void tst_DazovEncode::dateToBuffer()
{
    QFETCH(int, dataType);
    QFETCH(int, len);
    QFETCH(QByteArray, expected);
    QByteArray buffer = filled();
    DateTime value = at(2021, 4, 26, 14, 5, 9);
    // The return value is not checked here; only the bytes are compared.
    DazovEncode::ConvertData(ctToBuffer, DataType(dataType), value, bytes(buffer), kPos, len, 0);
    QCOMPARE(buffer.toHex(' '), expected.toHex(' '));
}

void tst_DazovEncode::dateFromBuffer_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("result");
    QTest::addColumn<long long>("totalSeconds");

    const DateTime unchanged;
    // Binary bytes; the year byte counts from 100.
    const long long day = julianDayFromDate(121, 4, 26) * DateTime::kSecondsPerDay;
    const QByteArray six = QByteArray::fromHex("15041A0E0509");
    QTest::newRow("date") << 3 << six.left(3) << 1 << day;
    QTest::newRow("date and time") << 4 << six.left(5) << 1 << day + 14 * 3600 + 5 * 60;
    QTest::newRow("with seconds") << 8 << six << 1 << day + 14 * 3600 + 5 * 60 + 9;
    // Each date type needs its own width: 3 for a date, 5 for date and time, and 6 with seconds.
    // Any other width is refused, and the value keeps its default Time().
    QTest::newRow("date, 6 bytes refused") << 3 << six << 0 << unchanged.Time();
    QTest::newRow("date and time, 6 bytes refused") << 4 << six << 0 << unchanged.Time();
    QTest::newRow("with seconds, 5 bytes refused") << 8 << six.left(5) << 0 << unchanged.Time();
    QTest::newRow("time, 3 bytes refused") << 5 << six.left(3) << 0 << unchanged.Time();
    QTest::newRow("ip unsupported") << 7 << six.left(4) << 0 << unchanged.Time();
}

void tst_DazovEncode::dateFromBuffer()
{
    QFETCH(int, dataType);
    QFETCH(QByteArray, buffer);
    QFETCH(int, result);
    QFETCH(long long, totalSeconds);
    // The default value, 2015-01-01, is what a refused read must leave behind.
    DateTime value;
    QCOMPARE(DazovEncode::ConvertData(ctFromBuffer, DataType(dataType), value, bytes(buffer), 0,
                                      buffer.size(), 0),
             result);
    QCOMPARE(value.Time(), totalSeconds);
}

// The raw count is divided by ten to the power of decimals for counts from 0 to 5. A count of 7 or
// -1 leaves the raw value unscaled. The largest signed count, 2147483647, with 2 decimals gives
// 21474836.47.
void tst_DazovEncode::countWeight_data()
{
    QTest::addColumn<uint>("raw");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("weight");
    QTest::newRow("3 decimals") << 12345u << 3 << 12.345;
    QTest::newRow("no decimals") << 12345u << 0 << 12345.0;
    QTest::newRow("7 decimals unsupported") << 12345u << 7 << 12345.0;
    QTest::newRow("negative unsupported") << 12345u << -1 << 12345.0;
    QTest::newRow("1 decimal") << 12345u << 1 << 1234.5;
    QTest::newRow("5 decimals") << 12345u << 5 << 0.12345;
    QTest::newRow("largest count") << 0x7FFFFFFFu << 2 << 21474836.47;
}

void tst_DazovEncode::countWeight()
{
    QFETCH(uint, raw);
    QFETCH(int, decimals);
    QFETCH(double, weight);
    QCOMPARE(CountWeight(raw, decimals), weight);
}

QTEST_APPLESS_MAIN(tst_DazovEncode)
#include "tst_dazovencode.moc"
