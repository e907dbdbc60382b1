/*
 * Tests MWeightInfo, the weighing record, and MWeightUnit: the zero state of a new record, the
 * byte layout of its raw form and the way back from it, which fields equality looks at, how a
 * number becomes a unit, and the texts made with the default locale.
 */
#include "WeightInfo.h"
#include "WeightUnits.h"

#include <QLocale>
#include <QtTest>

#include <cstring>

class tst_WeightInfo : public QObject
{
    Q_OBJECT

private slots:
    void newRecordIsZero();
    void rawFormOfNewRecord();
    void rawFormRoundTrip();
    void equality_data();
    void equality();
    void unitFromInt_data();
    void unitFromInt();
    void localeTexts();
    void allInfo();
};

void tst_WeightInfo::newRecordIsZero()
{
    const MWeightInfo info;
    QCOMPARE(info.weight, 0.0);
    QCOMPARE(info.intWeight, 0u);
    QVERIFY(!info.isStable && !info.isCanSale && !info.rawFlag3);
}

void tst_WeightInfo::rawFormOfNewRecord()
{
    const MWeightInfo::MWeightInfoRAWData data = MWeightInfo().toWeightInfoData();
    QByteArray bytes(reinterpret_cast<const char *>(&data), sizeof data);
    // The raw form is 51 bytes with no padding, a P first and an S last around 49 zero bytes of
    // fields.
    QCOMPARE(bytes, QByteArray("P") + QByteArray(49, '\0') + QByteArray("S"));
}

void tst_WeightInfo::rawFormRoundTrip()
{
    MWeightInfo info;
    info.rawNumber = 0x01020304;
    info.weight = 1.25;
    info.tareWeight = -0.5;
    info.isStable = true;
    info.rawFlag3 = true;
    info.flag = 77; // not carried by the raw form
    const MWeightInfo::MWeightInfoRAWData data = info.toWeightInfoData();
    // Offsets checked: the number as four little-endian bytes from 1, the weight as a double from
    // 5, isStable at 29 and rawFlag3 at 35.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&data);
    QCOMPARE(bytes[1], 0x04); // little-endian number at offset 1
    QCOMPARE(bytes[4], 0x01);
    double weight = 0;
    std::memcpy(&weight, bytes + 5, sizeof weight);
    QCOMPARE(weight, 1.25);
    QCOMPARE(bytes[29], 1); // isStable
    QCOMPARE(bytes[35], 1); // rawFlag3

    MWeightInfo back;
    // fromWeightInfoData sets only what the raw form carries, so flag keeps the 5 set here.
    back.flag = 5;
    back.fromWeightInfoData(data);
    QCOMPARE(back.rawNumber, info.rawNumber);
    QCOMPARE(back.tareWeight, -0.5);
    QVERIFY(back.isStable && back.rawFlag3 && !back.isTare);
    QCOMPARE(back.flag, 5); // untouched
}

// Changes to tare, filterAD or rawFlag1 leave two records equal, while weight, isStable,
// grossWeight and rawFlag3 are compared.
void tst_WeightInfo::equality_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("equal");
    // Each row changes one field of a copy.
    QTest::newRow("tare only") << 0 << true;
    QTest::newRow("converter value") << 1 << true;
    QTest::newRow("rawFlag1") << 2 << true;
    QTest::newRow("weight") << 3 << false;
    QTest::newRow("isStable") << 4 << false;
    QTest::newRow("grossWeight") << 5 << false;
    QTest::newRow("rawFlag3") << 6 << false;
}

void tst_WeightInfo::equality()
{
    QFETCH(int, field);
    MWeightInfo a;
    a.weight = 1.5;
    MWeightInfo b = a;
    switch (field) {
    case 0:
        b.tareWeight = 0.2;
        break;
    case 1:
        b.filterAD = 12345;
        break;
    case 2:
        b.rawFlag1 = true;
        break;
    case 3:
        // A difference of 1e-7 already makes the weights unequal.
        b.weight = 1.5000001;
        break;
    case 4:
        b.isStable = true;
        break;
    case 5:
        b.grossWeight = 2;
        break;
    case 6:
        b.rawFlag3 = true;
        break;
    }
    QTEST(a == b, "equal");
}

void tst_WeightInfo::unitFromInt_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("g") << 1 << int(MWeightUnit::wuG) << "g";
    QTest::newRow("50 g") << 0 << int(MWeightUnit::wu50g) << "50 g";
    QTest::newRow("pcs lb") << 12 << int(MWeightUnit::wuPCSLb) << "pcs lb";
    // Values 0 to 12 name the 13 units; 13 and -1 fall back to Kg.
    QTest::newRow("13 becomes Kg") << 13 << int(MWeightUnit::wuKg) << "Kg";
    QTest::newRow("-1 becomes Kg") << -1 << int(MWeightUnit::wuKg) << "Kg";
}

void tst_WeightInfo::unitFromInt()
{
    QFETCH(int, value);
    const MWeightUnit unit(value);
    QTEST(int(unit.type()), "type");
    QTEST(MWeightUnit::weightUnitTypeName(unit.type()), "name");
    QCOMPARE(MWeightUnit::getWeightUnitTypesList().size(), 13);
    QCOMPARE(MWeightUnit::weightUnitTypeName(static_cast<MWeightUnit::MWeightUnitTypes>(99)),
             QStringLiteral("Undefined"));
}

void tst_WeightInfo::localeTexts()
{
    // Weight and tare are written with three decimals and the default locale's separators; the
    // default is set back to C before comparing, so a failing check leaves no German default
    // behind.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    MWeightInfo info;
    info.weight = 1234.5;
    info.tareWeight = -0.25;
    const QString weight = info.weightToLocale();
    const QString tare = info.tareToLocale();
    QLocale::setDefault(QLocale::c());
    QCOMPARE(weight, QStringLiteral("1.234,500"));
    QCOMPARE(tare, QStringLiteral("-0,250"));
}

void tst_WeightInfo::allInfo()
{
    // printAllInfo returns labels and values in alternating entries; doubles show three decimals
    // in the C locale and intWeight its full unsigned value.
    QLocale::setDefault(QLocale::c());
    MWeightInfo info;
    info.weight = 1.5;
    info.intWeight = 4294967295u;
    info.isStable = true;
    info.tareWeight = 0.25;
    info.decimalDigit = 3;
    info.isTare = true;
    info.flag = -2;
    info.mode = 1;
    info.unit = 4;
    info.grossWeight = 1.75;
    info.oldAD = 11;
    info.filterAD = 22;
    info.zeroAD = -33;
    const QStringList expected{
        "Weight: ",       "1.500", "Int weight: ",  "4294967295", "Is stable: ",     "true",
        "Tare weight: ",  "0.250", "Is overflow: ", "false",      "Decimal digit: ", "3",
        "Is zero: ",      "false", "Is tare: ",     "true",       "Is can sale: ",   "false",
        "Flag: ",         "-2",    "Mode: ",        "1",          "Unit: ",          "4",
        "Gross weight: ", "1.750", "Old AD: ",      "11",         "Filter AD: ",     "22",
        "Zero AD: ",      "-33"};
    QCOMPARE(info.printAllInfo(), expected);
}

// No application object is needed, since nothing in these tests uses events, translation or
// widgets.
QTEST_APPLESS_MAIN(tst_WeightInfo)
#include "tst_weightinfo.moc"
