/*
 * Qt Test suite for the barcode strings MGoodsData builds from a goods record and an amount,
 * either by a fixed layout chosen by the barcode type or by a user template, and for how
 * MUserBarCodeWork splits a template into elements and maps letters to element types. QtTest runs
 * each slot once per row added by the matching _data slot, and QFETCH reads that row's columns.
 * The goods helper fills a record with the values the expected strings are built from. The
 * describe helper flattens a parsed element into a string so whole element lists can be compared
 * at once.
 */
#include "GoodsData.h"
#include "UserBarCodeWork.h"

#include <QtTest>

#include <limits>

// Without this registration MGoodsData could not be a column type in addColumn or be read back
// with QFETCH.
Q_DECLARE_METATYPE(MGoodsData)

class tst_Barcode : public QObject
{
    Q_OBJECT

private slots:
    void fixedLayouts_data();
    void fixedLayouts();
    void userTemplates_data();
    void userTemplates();
    void templatesKeepEveryDigit_data();
    void templatesKeepEveryDigit();
    void decodeTextToItems_data();
    void decodeTextToItems();
    void searchElemType_data();
    void searchElemType();
};

namespace {

// Non-finite and huge inputs check that a field that cannot be converted comes out as zeros rather
// than failing.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Dep 21, AddCode 1234, Number 42, Price 12.5 unless a row says otherwise.
MGoodsData goods(int type, qint64 addCode = 1234, double price = 12.5, int dep = 21,
                 int number = 42, double discountPrice = 0.0)
{
    MGoodsData goods;
    goods.fBarCodeType = type;
    goods.fAddCode = addCode;
    goods.fPrice = price;
    goods.fDep = dep;
    goods.fNumber = number;
    goods.fDiscountPrice = discountPrice;
    // Tare is fixed here, so T{3,2} expects "025" and T{7,3} expects "0000250".
    goods.fTare = 0.25;
    return goods;
}

// Gives Type:TypeCode:FixedText:Digits:Decimals, for example "Fixed:0:29:0:0" for F{29}; the type
// name comes from QMetaEnum, so MUserBarCodeElemType must be registered with Q_ENUM.
QString describe(const MUserBarCodeWork::MUserBarCodeElement &item)
{
    const QMetaEnum types = QMetaEnum::fromType<MUserBarCodeWork::MUserBarCodeElemType>();
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(QString::fromLatin1(types.valueToKey(item.fElemType)))
        .arg(item.fTypeCode)
        .arg(item.fFixedText)
        .arg(item.fDigitCount)
        .arg(item.fDecimalCount);
}

} // namespace

// Row names give the field widths as digits,decimals. For type 1: dep "21", code 1234 in 6 digits
// "001234", and price 12.5 in 4,2 "1250", which together give "210012341250".
void tst_Barcode::fixedLayouts_data()
{
    QTest::addColumn<MGoodsData>("record");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");

    // Type 0 puts the code in 10 digits and ends with a fixed "0", which makes 13 characters.
    QTest::newRow("0: dep, code 10, zero") << goods(0) << 0.0 << "2100000012340";
    QTest::newRow("1: dep, code 6, price 4,2") << goods(1) << 0.0 << "210012341250";
    // 12345678 in six digits keeps only "345678".
    QTest::newRow("1: long code keeps its last digits")
        << goods(1, 12345678) << 0.0 << "213456781250";
    // The expected string is the same as for a positive code; the dep row below behaves the same
    // way.
    QTest::newRow("1: negative code") << goods(1, -1234) << 0.0 << "210012341250";
    QTest::newRow("1: negative dep") << goods(1, 1234, 12.5, -21) << 0.0 << "210012341250";
    QTest::newRow("1: infinite price gives zeros") << goods(1, 1234, kInf) << 0.0 << "210012340000";
    QTest::newRow("1: price beyond 64 bits gives zeros")
        << goods(1, 1234, 1e300) << 0.0 << "210012340000";
    QTest::newRow("2: code 5, price 5,2") << goods(2) << 0.0 << "210123401250";
    QTest::newRow("3: code 4, price 6,2") << goods(3) << 0.0 << "211234001250";
    QTest::newRow("4: code 3, price 7,2") << goods(4) << 0.0 << "212340001250";
    // 99999.99 is 9999999 units, and 83886.09 is 8388609 units, one more than 2^23, so these rows
    // show no digit is lost in conversion.
    QTest::newRow("4: price of 9 999 999 units")
        << goods(4, 1234, 99999.99) << 0.0 << "212349999999";
    QTest::newRow("4: price of 2^23 units and one")
        << goods(4, 1234, 83886.09) << 0.0 << "212348388609";
    // 1.234 in 4,3 is "1234"; in 4,2 it is 123.4, written as "0123".
    QTest::newRow("5: code 6, amount 4,3") << goods(5) << 1.234 << "210012341234";
    QTest::newRow("6: code 6, amount 4,2") << goods(6) << 1.234 << "210012340123";
    QTest::newRow("7: code 5, amount 5,3") << goods(7) << 1.234 << "210123401234";
    // 1.2345 times 1000 is 1234.5, which is expected to round up to "01235".
    QTest::newRow("7: half up in single precision") << goods(7) << 1.2345 << "210123401235";
    QTest::newRow("7: amount beyond 64 bits gives zeros") << goods(7) << 1e30 << "210123400000";
    QTest::newRow("7: amount not a number gives zeros") << goods(7) << kNaN << "210123400000";
    QTest::newRow("8: code 5, amount 5,1") << goods(8) << 1.234 << "210123400012";
    QTest::newRow("9: code 5, amount 5,0") << goods(9) << 1.234 << "210123400001";
    // Type 10 writes "20" in place of the dep (5 here), then the code in 10 digits, with no
    // trailing zero.
    QTest::newRow("10: prefix 20, code 10, no zero")
        << goods(10, 1234, 12.5, 5) << 0.0 << "200000001234";
    // Types 11 to 19 write "2" followed by the type's last digit in place of the dep, then use the
    // layout of types 1 to 9.
    QTest::newRow("11: prefix 21 as type 1") << goods(11, 1234, 12.5, 5) << 0.0 << "210012341250";
    // 77 in six digits is "000077", and amount 0.5 in 4,3 is "0500".
    QTest::newRow("15: prefix 25 as type 5") << goods(15, 77) << 0.5 << "250000770500";
    QTest::newRow("19: prefix 29 as type 9") << goods(19, 1234, 12.5, 5) << 1.234 << "290123400001";
    QTest::newRow("20: no barcode") << goods(20) << 1.234 << "";
    // Types 21 to 29 start with "1" in place of the dep. Here the code takes 7 digits ("0001234")
    // and the price takes 4,2.
    QTest::newRow("21: dep 1, code 7, price 4,2") << goods(21) << 0.0 << "100012341250";
    QTest::newRow("22: code 6, price 5,2") << goods(22) << 0.0 << "100123401250";
    QTest::newRow("23: code 5, price 6,2") << goods(23) << 0.0 << "101234001250";
    QTest::newRow("24: code 4, price 7,2") << goods(24) << 0.0 << "112340001250";
    QTest::newRow("25: code 7, amount 4,3") << goods(25) << 1.234 << "100012341234";
    QTest::newRow("26: code 7, amount 4,2") << goods(26) << 1.234 << "100012340123";
    QTest::newRow("27: code 6, amount 5,3") << goods(27) << 1.234 << "100123401234";
    QTest::newRow("28: code 6, amount 5,1") << goods(28) << 1.234 << "100123400012";
    QTest::newRow("29: code 6, amount 5,0") << goods(29) << 1.234 << "100123400001";
    // Each pair gives 17 digits: "1", code "001234", price "01250", then the amount.
    for (int type : {30, 33})
        QTest::addRow("%d: price 5,2, amount 5,3", type)
            << goods(type) << 1.234 << "10012340125001234";
    for (int type : {31, 34})
        QTest::addRow("%d: price 5,2, amount 5,1", type)
            << goods(type) << 1.234 << "10012340125000012";
    for (int type : {32, 35})
        QTest::addRow("%d: price 5,2, amount 5,0", type)
            << goods(type) << 1.234 << "10012340125000001";
    // The layout is "1", number 42 as "000042", code "1234", a two-digit field that the next rows
    // vary through price and discount price, then amount 1.5 in 5,3 "01500".
    QTest::newRow("36: number, code 4, markup, amount 5,3")
        << goods(36, 1234, 50, 21, 42, 40) << 1.5 << "100004212340501500";
    QTest::newRow("36: negative number")
        << goods(36, 1234, 50, 21, -42, 40) << 1.5 << "100004212340501500";
    QTest::newRow("36: negative markup")
        << goods(36, 1234, 40, 21, 42, 50) << 1.5 << "100004212340401500";
    QTest::newRow("36: markup keeps its last two digits")
        << goods(36, 1234, 150, 21, 42, 10) << 1.5 << "100004212341001500";
    QTest::newRow("36: markup rounded")
        << goods(36, 1234, 12.5, 21, 42, 0) << 1.5 << "100004212340201500";
    QTest::newRow("36: infinite markup gives zeros")
        << goods(36, 1234, 1e300, 21, 42, 0) << 1.5 << "100004212340001500";
    QTest::newRow("37: amount 5,1")
        << goods(37, 1234, 50, 21, 42, 40) << 1.234 << "100004212340500012";
    QTest::newRow("38: amount 5,0")
        << goods(38, 1234, 50, 21, 42, 40) << 1.234 << "100004212340500001";
    // Types 50 to 52 give seven characters with no price or amount.
    QTest::newRow("50: code 7") << goods(50) << 1.234 << "0001234";
    QTest::newRow("51: dep 1, code 6") << goods(51) << 1.234 << "1001234";
    QTest::newRow("52: dep 2, code 5") << goods(52) << 1.234 << "2101234";
    // Any type not listed, including negative ones, falls back to "21", code "01234" and amount
    // "01234".
    for (int type : {39, 45, 49, 53, 98, 120, 1000, -1})
        QTest::addRow("%d: default row", type) << goods(type) << 1.234 << "210123401234";
    // These user types need a template, so an empty one gives an empty string.
    for (int type : {99, 105, 119})
        QTest::addRow("%d: user type without template", type) << goods(type) << 1.234 << "";
}

void tst_Barcode::fixedLayouts()
{
    QFETCH(MGoodsData, record);
    QFETCH(double, amount);
    QFETCH(QString, expected);
    // The type starts at 0, so a call that never writes it fails the check that it is 13. That
    // check holds for every fixed row, the empty ones included.
    auto type = MBarCodeTypeModel::MBarcodeTypes(0);
    QCOMPARE(record.generateBarcode(amount, QString(), &type), expected);
    QCOMPARE(int(type), 13);
    // The static overload must give the same string and must accept a null type pointer.
    QCOMPARE(MGoodsData::generateBarcode(record, amount, QString(), nullptr), expected);
}

// Templates are read against goods(105): dep 21, add code 1234, number 42, price 12.5, tare 0.25.
// A B element writes no digits and only sets the type code, which stays 13 unless a B is used.
void tst_Barcode::userTemplates_data()
{
    QTest::addColumn<QString>("userTemplate");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("typeCode");

    QTest::newRow("number and weight") << "N{6}W{5,3}" << 0.75 << "00004200750" << 13;
    QTest::newRow("lower case") << "n{6}w{5,3}" << 0.75 << "00004200750" << 13;
    // F writes its text and C writes nothing.
    QTest::newRow("fixed text, crc adds nothing") << "F{29}N{5}C{1}" << 0.75 << "2900042" << 13;
    QTest::newRow("type code") << "B{128}N{4}" << 0.75 << "0042" << 128;
    QTest::newRow("first type code counts") << "B{7}B{9}N{4}" << 0.75 << "0042" << 7;
    // B{0} leaves the type at 13, so the later B{9} takes no effect.
    QTest::newRow("type code 0 is the first") << "B{0}B{9}N{2}" << 0.75 << "42" << 13;
    QTest::newRow("widest type code") << "B{999}" << 0.75 << "" << 999;
    // A single invalid element empties the whole result.
    QTest::newRow("fewer digits than decimals") << "P{1,3}" << 0.75 << "" << 13;
    // "A-B" is dropped as fixed text, while the rest of the template still produces output.
    QTest::newRow("fixed text with a hyphen") << "F{A-B}N{2}" << 0.75 << "42" << 13;
    QTest::newRow("fixed text keeps case and underscore") << "f{Ab_9}" << 0.75 << "Ab_9" << 13;
    QTest::newRow("dep 20 digits") << "D{20}" << 0.75 << QString(18, QLatin1Char('0')) + "21" << 13;
    QTest::newRow("dep 99 digits") << "D{99}" << 0.75 << QString(97, QLatin1Char('0')) + "21" << 13;
    QTest::newRow("dep 0 digits") << "D{0}N{2}" << 0.75 << "42" << 13;
    QTest::newRow("add code") << "A{8}" << 0.75 << "00001234" << 13;
    QTest::newRow("price") << "P{4,2}" << 0.75 << "1250" << 13;
    QTest::newRow("tare") << "T{3,2}" << 0.75 << "025" << 13;
    // Total is price times amount: 12.5 × 0.75 = 9.375, which is 937.5 hundredths, rounded to
    // "000938".
    QTest::newRow("total") << "S{6,2}" << 0.75 << "000938" << 13;
    // With three decimals the total is "9375", four characters in a three-digit field.
    QTest::newRow("total as many digits as decimals") << "S{3,3}" << 0.75 << "9375" << 13;
    QTest::newRow("total beyond 64 bits gives zeros") << "S{9,3}" << 1e30 << "000000000" << 13;
    // Quantity 0.75 rounds to 1, which is "001".
    QTest::newRow("quantity") << "Q{3}" << 0.75 << "001" << 13;
    QTest::newRow("weight without decimals") << "W{3,0}" << 0.75 << "001" << 13;
    // The extra brace, any text between items and unknown letters are ignored.
    QTest::newRow("doubled closing brace") << "W{5,3}}" << 0.75 << "00750" << 13;
    QTest::newRow("text between items") << "Dep D{2} and N{2}" << 0.75 << "2142" << 13;
    QTest::newRow("unknown letter") << "X{5}D{2}" << 0.75 << "21" << 13;
    QTest::newRow("bar instead of a letter") << "|{5}N{2}" << 0.75 << "42" << 13;
    // D{123} and B{1000} are rejected although B{999} passes, and in each rejected row the type
    // stays 13.
    QTest::newRow("three digit count") << "D{123}" << 0.75 << "" << 13;
    QTest::newRow("four digit type code") << "B{1000}" << 0.75 << "" << 13;
    QTest::newRow("weight of 0 digits") << "W{0,0}" << 0.75 << "" << 13;
    QTest::newRow("unclosed") << "N{6" << 0.75 << "" << 13;
    QTest::newRow("not a template") << "hello" << 0.75 << "" << 13;
}

// The same template must give the same string and type through generateBarcode and
// generateUserBarcode. The type is reset between the two calls so that the second call must set it
// itself.
void tst_Barcode::userTemplates()
{
    QFETCH(QString, userTemplate);
    QFETCH(double, amount);
    QFETCH(QString, expected);
    QFETCH(int, typeCode);
    const MGoodsData record = goods(105);
    auto type = MBarCodeTypeModel::MBarcodeTypes(0);
    QCOMPARE(MGoodsData::generateBarcode(record, amount, userTemplate, &type), expected);
    QCOMPARE(int(type), typeCode);
    type = MBarCodeTypeModel::MBarcodeTypes(0);
    QCOMPARE(MGoodsData::generateUserBarcode(record, amount, userTemplate, &type), expected);
    QCOMPARE(int(type), typeCode);
    QCOMPARE(MGoodsData::generateUserBarcode(record, amount, userTemplate, nullptr), expected);
}

// Fields of seven digits hold more units than a float keeps whole (2^23).
void tst_Barcode::templatesKeepEveryDigit_data()
{
    // Price and amount vary by row so that each field reaches its seven-digit limit.
    QTest::addColumn<QString>("userTemplate");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("price 99 999.99") << "P{7,2}" << 99999.99 << 1.0 << "9999999";
    QTest::newRow("price 83 886.09") << "P{7,2}" << 83886.09 << 1.0 << "8388609";
    QTest::newRow("weight 9 999.999") << "W{7,3}" << 12.5 << 9999.999 << "9999999";
    QTest::newRow("weight 8 388.609") << "W{7,3}" << 12.5 << 8388.609 << "8388609";
    // The total is 83886.09 × 1 in 9,2, which gives "008388609".
    QTest::newRow("total 83 886.09") << "S{9,2}" << 83886.09 << 1.0 << "008388609";
    QTest::newRow("tare below 2^23 units as before") << "T{7,3}" << 12.5 << 1.0 << "0000250";
}

void tst_Barcode::templatesKeepEveryDigit()
{
    QFETCH(QString, userTemplate);
    QFETCH(double, price);
    QFETCH(double, amount);
    QFETCH(QString, expected);
    // The record keeps type 105 and tare 0.25; only its price comes from the row.
    const MGoodsData record = goods(105, 1234, price);
    QCOMPARE(MGoodsData::generateUserBarcode(record, amount, userTemplate, nullptr), expected);
}

// Expected elements are given as describe strings. C elements never appear, and an invalid element
// in the text empties the whole list.
void tst_Barcode::decodeTextToItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("number and weight")
        << "N{6}W{5,3}" << QStringList{"Number:0::6:0", "Weight:0::5:3"};
    QTest::newRow("every counted letter")
        << "d{1}a{2}q{12}t{9,3}s{1,0}p{2,2}"
        << QStringList{"Dep:0::1:0",  "AddCode:0::2:0", "Quantity:0::12:0",
                       "Tare:0::9:3", "Total:0::1:0",   "Price:0::2:2"};
    QTest::newRow("fixed and crc")
        << "F{29}N{5}C{1}" << QStringList{"Fixed:0:29:0:0", "Number:0::5:0"};
    // Only the first B keeps its code, so the later B{9} adds no element.
    QTest::newRow("later type codes stay 0")
        << "B{7}B{9}N{4}" << QStringList{"BarcodeType:7::0:0", "Number:0::4:0"};
    QTest::newRow("fewer digits than decimals") << "P{1,3}" << QStringList();
    QTest::newRow("fixed text with a hyphen") << "F{A-B}" << QStringList();
    // Fixed text of one character, or text that starts with a closing brace, is rejected, while
    // "F{{ab}" keeps "ab".
    QTest::newRow("fixed text of one character") << "F{A}" << QStringList();
    QTest::newRow("fixed text after a brace") << "F{{ab}" << QStringList{"Fixed:0:ab:0:0"};
    QTest::newRow("fixed text starting with a brace") << "F{}ab}" << QStringList();
    QTest::newRow("crc alone") << "C{5}" << QStringList();
    QTest::newRow("bar instead of a letter") << "|{5}|{5,1}" << QStringList();
    QTest::newRow("unknown letters skipped")
        << "D{5}x{3}N{1}" << QStringList{"Dep:0::5:0", "Number:0::1:0"};
    // Up to three decimals are accepted, as the t{9,3} row shows; four are rejected.
    QTest::newRow("decimals above 3") << "W{5,4}" << QStringList();
}

void tst_Barcode::decodeTextToItems()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList items;
    // Each element returned by the singleton is turned into a string so the list compares against
    // the row in a single QCOMPARE.
    for (const auto &item : MUserBarCodeWork::instance()->decodeTextToItems(text))
        items << describe(item);
    QCOMPARE(items, expected);
}

void tst_Barcode::searchElemType_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("expected");
    // A letter's index in this string is the type number expected, so d is 0 and b is 10. Upper
    // and lower case give the same number.
    const QString letters = QStringLiteral("dnapswqtfcb");
    for (int type = 0; type < letters.size(); ++type) {
        // %c names each row by its letter, so the lower-case and upper-case rows get different
        // names.
        QTest::addRow("%c", letters.at(type).toLatin1()) << QString(letters.at(type)) << type;
        QTest::addRow("%c", letters.at(type).toUpper().toLatin1())
            << QString(letters.at(type).toUpper()) << type;
    }
    // Unknown letters, the empty string, two letters and symbols all give -1.
    QTest::newRow("unknown") << "X" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("two letters") << "DN" << -1;
    QTest::newRow("bar") << "|" << -1;
}

void tst_Barcode::searchElemType()
{
    QFETCH(QString, letter);
    QFETCH(int, expected);
    QCOMPARE(MUserBarCodeWork::instance()->searchElemType(letter), expected);
}

// No QApplication is created. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_APPLESS_MAIN(tst_Barcode)
#include "tst_barcode.moc"
