/*
 * Tests MGoodsData, a goods record whose fields each carry their own "changed" flag. The record
 * dumps itself through toText as key, value, "\n" triples, copies flagged fields through
 * setChanged and getChanged, and is reset by init, compared by compareAllFields, copied by
 * assignment and named by its two name getters. kKeys and a member-pointer table name every field
 * and its flag independently of the class, so a helper can set or clear one flag by key. filled()
 * moves every field off its default, and valueOf reads one field back out of the dump, so most
 * checks compare dumps rather than fields.
 */
#include "GoodsData.h"

#include <QTextCodec>
#include <QtTest>

#include <map>

// Lets QTest::addColumn<MGoodsData> and QFETCH carry whole records as row data, which needs the
// record to be default-constructible and copyable.
Q_DECLARE_METATYPE(MGoodsData)

class tst_GoodsData : public QObject
{
    Q_OBJECT

private slots:
    void newRecordHasNoFlags();
    void toTextKeyOrder();
    void toTextValues_data();
    void toTextValues();
    void initKeepsNamesAndPictures();
    void setChangedAllFlags();
    void setChangedOneFlag_data();
    void setChangedOneFlag();
    void compareAllFields_data();
    void compareAllFields();
    void assignmentCopiesFlags();
    void names();
};

namespace {

// The dump's keys, in the dump's order.
const QStringList kKeys = {"Name",
                           "Number",
                           "BarCode",
                           "DisplayNumber",
                           "AddCode",
                           "BarCodeType",
                           "Price",
                           "WeightUnit",
                           "PCSWeight",
                           "LimitQuantity",
                           "Dep",
                           "Tare",
                           "IcePercent",
                           "ShelfLife",
                           "Message",
                           "Message2",
                           "Label",
                           "Label2",
                           "DiscountLabel",
                           "DiscountPrice",
                           "DiscountPercent",
                           "DiscountType",
                           "ProducedDate",
                           "ValidDate",
                           "PackingDate",
                           "OwnerGroup",
                           "Action",
                           "IsPopular",
                           "FullName",
                           "Messages",
                           "PictureBytes",
                           "PictureFileName",
                           "SecondPictureFileName"};

// Each key's own flag, written out here independently of the record's field list.
const std::map<QString, bool MGoodsData::*> &flags()
{
    using M = MGoodsData;
    // Built once, on the first call; `record.*flags().at(key)` reaches a key's flag. at() throws
    // std::out_of_range for a key not listed here, so this table and kKeys must name the same 33
    // keys; the map's order does not matter.
    static const std::map<QString, bool M::*> table = {
        {"Name", &M::fNameChanged},
        {"Number", &M::fNumberChanged},
        {"BarCode", &M::fBarCodeChanged},
        {"DisplayNumber", &M::fDisplayNumberChanged},
        {"AddCode", &M::fAddCodeChanged},
        {"BarCodeType", &M::fBarCodeTypeChanged},
        {"Price", &M::fPriceChanged},
        {"WeightUnit", &M::fWeightUnitChanged},
        {"PCSWeight", &M::fPCSWeightChanged},
        {"LimitQuantity", &M::fLimitQuantityChanged},
        {"Dep", &M::fDepChanged},
        {"Tare", &M::fTareChanged},
        {"IcePercent", &M::fIcePercentChanged},
        {"ShelfLife", &M::fShelfLifeChanged},
        {"ValidDate", &M::fValidDateChanged},
        {"PackingDate", &M::fPackingDateChanged},
        {"ProducedDate", &M::fProducedDateChanged},
        {"Message", &M::fMessageChanged},
        {"Message2", &M::fMessage2Changed},
        {"Label", &M::fLabelChanged},
        {"Label2", &M::fLabel2Changed},
        {"DiscountLabel", &M::fDiscountLabelChanged},
        {"DiscountPrice", &M::fDiscountPriceChanged},
        {"DiscountPercent", &M::fDiscountPercentChanged},
        {"DiscountType", &M::fDiscountTypeChanged},
        {"FullName", &M::fFullNameChanged},
        {"PictureBytes", &M::fPictureBytesChanged},
        {"Messages", &M::fMessagesChanged},
        {"PictureFileName", &M::fPictureFileNameChanged},
        {"SecondPictureFileName", &M::fSecondPictureFileNameChanged},
        {"OwnerGroup", &M::fOwnerGroupChanged},
        {"Action", &M::fActionChanged},
        {"IsPopular", &M::fIsPopularChanged}};
    return table;
}

// Every field away from its default.
MGoodsData filled()
{
    // Each value differs from what a fresh record dumps in toTextValues_data, for example Dep 7
    // against 21, so any field that is carried or dropped shows in the dump.
    MGoodsData r;
    r.fName = "Milk";
    r.fNumber = 42;
    r.fBarCode = "4601234567890";
    r.fDisplayNumber = 5;
    r.fAddCode = 1234567890123;
    r.fBarCodeType = 36;
    r.fPrice = 2.5;
    r.fWeightUnit = MWeightUnit::wuPCSg;
    // Chosen with seven digits, so the dump's six significant digits show as "1.23457e+06" rather
    // than the exact number.
    r.fPCSWeight = 1234567;
    r.fLimitQuantity = 3.5;
    r.fDep = 7;
    r.fTare = 0.125;
    r.fIcePercent = 12;
    r.fShelfLife = 30;
    r.fValidDate = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    r.fPackingDate = QDateTime(QDate(2024, 3, 4), QTime(8, 0, 0));
    r.fProducedDate = QDateTime(QDate(2024, 3, 3), QTime(23, 59, 59));
    r.fMessage = 1;
    r.fMessage2 = 2;
    r.fLabel = 3;
    r.fLabel2 = 4;
    r.fDiscountLabel = 5;
    r.fDiscountPrice = 1.75;
    r.fDiscountPercent = 10;
    r.fDiscountType = 2;
    // The "%" checks that the dump passes text through unformatted.
    r.fFullName = "Milk 3.2% 1 l";
    r.fPictureBytes = "abc";
    r.fMessages = QStringList{"a", "b"};
    r.fPictureFileName = "milk.png";
    r.fSecondPictureFileName = "milk2.png";
    r.fOwnerGroup = 9;
    r.fAction = true;
    r.fIsPopular = true;
    return r;
}

// toText is a flat list of key, value, "\n" repeated. indexOf finds the first entry equal to the
// key, and the match is taken only at a key position (index divisible by 3), so a value that
// happens to spell a key is not mistaken for it. "<missing>" never equals an expected value, so a
// missing key fails the comparison.
QString valueOf(const MGoodsData &record, const QString &key)
{
    const QStringList text = record.toText();
    const int at = text.indexOf(key);
    return at >= 0 && at % 3 == 0 ? text.value(at + 1) : QStringLiteral("<missing>");
}

// The filled record with one field back at its default.
MGoodsData filledBut(const QString &key)
{
    // Every flag is set and then this key's flag is cleared, so setChanged copies every field but
    // this one into a default record; the result is filled() with that one field at its default.
    MGoodsData source = filled();
    source.setAllChanged(true);
    source.*flags().at(key) = false;
    MGoodsData result;
    source.setChanged(result);
    return result;
}

} // namespace

void tst_GoodsData::newRecordHasNoFlags()
{
    // A flag set anywhere would carry a default into the target.
    const MGoodsData fresh;
    MGoodsData target = filled();
    // With no flag set, setChanged leaves a filled target exactly as it was.
    fresh.setChanged(target);
    QCOMPARE(target.toText(), filled().toText());
    QVERIFY(!fresh.fRecordChanged);

    // getChanged on a record without flags gives a record that dumps the same as a default one.
    const MGoodsData changed = fresh.getChanged();
    QCOMPARE(changed.toText(), fresh.toText());
    QVERIFY(changed.compareAllFields(fresh, false, false));
}

void tst_GoodsData::toTextKeyOrder()
{
    // 33 keys make 99 entries: each key at 3*i, its value at 3*i+1, and "\n" at 3*i+2, in kKeys
    // order.
    const QStringList text = filled().toText();
    QCOMPARE(text.size(), kKeys.size() * 3);
    for (int i = 0; i < kKeys.size(); ++i) {
        QCOMPARE(text.at(3 * i), kKeys.at(i));
        QCOMPARE(text.at(3 * i + 2), QStringLiteral("\n"));
    }
}

void tst_GoodsData::toTextValues_data()
{
    QTest::addColumn<MGoodsData>("record");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // A fresh record's defaults are not all zero or empty: Dep, ShelfLife, BarCodeType and
    // WeightUnit start at the values below.
    const MGoodsData fresh;
    QTest::newRow("new: Dep") << fresh << "Dep"
                              << "21";
    QTest::newRow("new: ShelfLife") << fresh << "ShelfLife"
                                    << "364";
    QTest::newRow("new: BarCodeType") << fresh << "BarCodeType"
                                      << "7";
    QTest::newRow("new: WeightUnit is kilograms") << fresh << "WeightUnit"
                                                  << "4";
    // Even with no bytes, PictureBytes dumps a digest rather than an empty string; filled's "abc"
    // dumps a different digest further down.
    QTest::newRow("new: no picture") << fresh << "PictureBytes"
                                     << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("new: no messages") << fresh << "Messages"
                                      << "";
    // A null QDateTime dumps as an empty value, like the other two dates of a fresh record.
    QTest::newRow("new: null date") << fresh << "ValidDate"
                                    << "";
    const QStringList zeros = {
        "Number",        "DisplayNumber", "AddCode",       "Price",         "PCSWeight",
        "LimitQuantity", "Tare",          "IcePercent",    "Message",       "Message2",
        "Label",         "Label2",        "DiscountLabel", "DiscountPrice", "DiscountPercent",
        "DiscountType",  "OwnerGroup",    "Action",        "IsPopular"};
    for (const QString &key : zeros)
        QTest::addRow("new: %s", qPrintable(key)) << fresh << key << "0";
    const QStringList empties = {
        "Name",         "BarCode",    "FullName", "PictureFileName", "SecondPictureFileName",
        "ProducedDate", "PackingDate"};
    for (const QString &key : empties)
        QTest::addRow("new: %s", qPrintable(key)) << fresh << key << "";

    const MGoodsData full = filled();
    QTest::newRow("text") << full << "Name"
                          << "Milk";
    QTest::newRow("64-bit") << full << "AddCode"
                            << "1234567890123";
    QTest::newRow("double") << full << "Price"
                            << "2.5";
    // 1234567 comes out with six significant digits as 1.23457e+06.
    QTest::newRow("six significant digits") << full << "PCSWeight"
                                            << "1.23457e+06";
    QTest::newRow("weight unit code") << full << "WeightUnit"
                                      << "9";
    QTest::newRow("bool") << full << "Action"
                          << "1";
    // The message list is joined with ";".
    QTest::newRow("messages joined") << full << "Messages"
                                     << "a;b";
    QTest::newRow("picture digest") << full << "PictureBytes"
                                    << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("date") << full << "ValidDate"
                          << "Tue Mar 5 14:07:09 2024";
    QTest::newRow("text with a percent") << full << "FullName"
                                         << "Milk 3.2% 1 l";
}

void tst_GoodsData::toTextValues()
{
    QFETCH(MGoodsData, record);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(valueOf(record, key), expected);
}

void tst_GoodsData::initKeepsNamesAndPictures()
{
    // fRecordChanged is set by hand, so the check below shows that init clears it as well as every
    // field flag.
    MGoodsData record = filled();
    record.setAllChanged(true);
    record.fRecordChanged = true;
    record.init();

    // After init, only BarCode, FullName, PictureBytes, PictureFileName and SecondPictureFileName
    // keep their values; Name and every other field return to defaults.
    MGoodsData expected;
    expected.fBarCode = "4601234567890";
    expected.fFullName = "Milk 3.2% 1 l";
    expected.fPictureBytes = "abc";
    expected.fPictureFileName = "milk.png";
    expected.fSecondPictureFileName = "milk2.png";
    QCOMPARE(record.toText(), expected.toText());
    QCOMPARE(record.getChanged().toText(), MGoodsData().toText());
    QVERIFY(!record.fRecordChanged);
}

void tst_GoodsData::setChangedAllFlags()
{
    MGoodsData source = filled();
    source.fRecordChanged = true;
    source.setAllChanged(true);
    // setAllChanged(true) leaves a true fRecordChanged as it was.
    QVERIFY(source.fRecordChanged);

    MGoodsData target;
    target.fRecordChanged = true;
    // Every flag is set, so every field is copied. Afterwards the target has no flags and a
    // cleared fRecordChanged, while the source keeps its flags, since its getChanged still gives
    // the whole filled dump.
    source.setChanged(target);
    QCOMPARE(target.toText(), filled().toText());
    QCOMPARE(target.getChanged().toText(), MGoodsData().toText());
    QVERIFY(!target.fRecordChanged);
    QCOMPARE(source.getChanged().toText(), filled().toText());
}

void tst_GoodsData::setChangedOneFlag_data()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : kKeys)
        QTest::addRow("%s", qPrintable(key)) << key;
}

// Runs once per key (33 rows). With only that key's flag set, both the target of setChanged and
// the result of getChanged hold that one field from filled and defaults everywhere else, which
// also shows that each flag belongs to its own field.
void tst_GoodsData::setChangedOneFlag()
{
    QFETCH(QString, key);
    MGoodsData source = filled();
    source.*flags().at(key) = true;

    MGoodsData target;
    source.setChanged(target);
    const MGoodsData changed = source.getChanged();
    for (const QString &each : kKeys) {
        const QString expected = valueOf(each == key ? filled() : MGoodsData(), each);
        QCOMPARE(valueOf(target, each), expected);
        QCOMPARE(valueOf(changed, each), expected);
    }
}

// Columns: compareAllFields(other, emptyMatchesAll, onlyChanged) called on self. With onlyChanged,
// only self's flags choose which fields are compared: a self without flags matches even a default
// record, and other's flags are ignored.
void tst_GoodsData::compareAllFields_data()
{
    QTest::addColumn<MGoodsData>("self");
    QTest::addColumn<MGoodsData>("other");
    QTest::addColumn<bool>("emptyMatchesAll");
    QTest::addColumn<bool>("onlyChanged");
    QTest::addColumn<bool>("expected");

    const MGoodsData full = filled();
    QTest::newRow("same") << full << full << false << false << true;
    QTest::newRow("no flag: anything matches") << full << MGoodsData() << false << true << true;
    QTest::newRow("other's flags ignored") << full << [] {
        MGoodsData r;
        r.setAllChanged(true);
        return r;
    }() << true << true << true;

    for (const QString &key : kKeys) {
        // A named picture is judged by its name, so its bytes alone do not count.
        const bool bytesOnly = key == QLatin1String("PictureBytes");
        // Without onlyChanged, one differing field makes the comparison false. PictureBytes is the
        // exception, because filled has a PictureFileName, so the picture is judged by its name
        // alone.
        QTest::addRow("%s differs", qPrintable(key))
            << full << filledBut(key) << false << false << bytesOnly;
        MGoodsData flagged = full;
        flagged.*flags().at(key) = true;
        QTest::addRow("%s differs, flag set", qPrintable(key))
            << flagged << filledBut(key) << false << true << bytesOnly;
        MGoodsData otherFlag = full;
        // Flags Name, or Number when the key is Name, so the flagged field is never the one that
        // differs and the comparison stays true.
        otherFlag.*flags().at(key == QLatin1String("Name") ? "Number" : "Name") = true;
        QTest::addRow("%s differs, another flag set", qPrintable(key))
            << otherFlag << filledBut(key) << false << true << true;
    }

    // Trailing empty messages are ignored on either side; a leading or inner empty message counts,
    // so {"", "a"} and {"a", "", "b"} both fail.
    auto withMessages = [](const QStringList &messages) {
        MGoodsData r;
        r.fMessages = messages;
        return r;
    };
    QTest::newRow("trailing empty messages")
        << withMessages({"a", "", ""}) << withMessages({"a"}) << false << false << true;
    QTest::newRow("trailing empty messages on the other side")
        << withMessages({"a"}) << withMessages({"a", ""}) << false << false << true;
    QTest::newRow("leading empty message")
        << withMessages({"", "a"}) << withMessages({"a"}) << false << false << false;
    QTest::newRow("empty message inside")
        << withMessages({"a", "", "b"}) << withMessages({"a", "b"}) << false << false << false;

    // With emptyMatchesAll, a default self matches a record with a FullName and a DisplayNumber;
    // without it, or with the roles swapped, it does not. A named self still fails against a
    // different DisplayNumber, so the switch does not excuse every difference.
    MGoodsData named;
    named.fFullName = "Milk";
    named.fDisplayNumber = 5;
    QTest::newRow("empty name matches all") << MGoodsData() << named << true << false << true;
    QTest::newRow("empty name is a name") << MGoodsData() << named << false << false << false;
    QTest::newRow("empty only matches on this side")
        << named << MGoodsData() << true << false << false;
    MGoodsData otherNumber = named;
    otherNumber.fDisplayNumber = 6;
    QTest::newRow("empty matches all, names still judged")
        << named << otherNumber << true << false << false;

    // A picture with a name is judged by that name, with its bytes ignored; without a name, the
    // bytes are compared. With onlyChanged and no name, the bytes count only when both the name
    // flag and the bytes flag are set, as the last three rows show.
    auto withPicture = [](const QString &name, const QByteArray &bytes) {
        MGoodsData r;
        r.fPictureFileName = name;
        r.fPictureBytes = bytes;
        return r;
    };
    QTest::newRow("same picture name, other bytes")
        << withPicture("a.png", "1") << withPicture("a.png", "2") << false << false << true;
    QTest::newRow("other picture name")
        << withPicture("a.png", "1") << withPicture("b.png", "1") << false << false << false;
    QTest::newRow("no picture name, other bytes")
        << withPicture("", "1") << withPicture("", "2") << false << false << false;
    MGoodsData nameFlagOnly = withPicture("", "1");
    nameFlagOnly.fPictureFileNameChanged = true;
    QTest::newRow("no picture name, bytes flag clear")
        << nameFlagOnly << withPicture("", "2") << false << true << true;
    MGoodsData bothFlags = nameFlagOnly;
    bothFlags.fPictureBytesChanged = true;
    QTest::newRow("no picture name, both flags")
        << bothFlags << withPicture("", "2") << false << true << false;
    MGoodsData bytesFlagOnly = withPicture("", "1");
    bytesFlagOnly.fPictureBytesChanged = true;
    QTest::newRow("bytes flag without the name flag")
        << bytesFlagOnly << withPicture("", "2") << false << true << true;

    MGoodsData sum;
    // In binary double arithmetic 0.1 + 0.2 is not exactly 0.3, so this row shows that prices are
    // compared exactly, without a tolerance.
    sum.fPrice = 0.1 + 0.2;
    MGoodsData third;
    third.fPrice = 0.3;
    QTest::newRow("doubles exactly") << sum << third << false << false << false;
}

void tst_GoodsData::compareAllFields()
{
    QFETCH(MGoodsData, self);
    QFETCH(MGoodsData, other);
    QFETCH(bool, emptyMatchesAll);
    QFETCH(bool, onlyChanged);
    QFETCH(bool, expected);
    QCOMPARE(self.compareAllFields(other, emptyMatchesAll, onlyChanged), expected);
}

// Assignment carries the values, the field flags and fRecordChanged; flags are checked through
// getChanged, which keeps only the flagged ValidDate.
void tst_GoodsData::assignmentCopiesFlags()
{
    MGoodsData source = filled();
    source.fValidDateChanged = true;
    source.fRecordChanged = true;
    MGoodsData copy;
    copy = source;
    QCOMPARE(copy.toText(), source.toText());
    QCOMPARE(copy.getChanged().toText(), source.getChanged().toText());
    QVERIFY(copy.fRecordChanged);
}

void tst_GoodsData::names()
{
    MGoodsData record;
    // A fresh record has no display name. Once FullName is set, nameForDisplay returns it even
    // though Name is set too.
    QCOMPARE(record.nameForDisplay(), QString());
    record.fName = QString::fromUtf8("Молоко");
    record.fFullName = "Milk 3.2%";
    QCOMPARE(record.nameForDisplay(), QStringLiteral("Milk 3.2%"));
    // nameForPrint returns bytes in the codec it is given; with a null codec and true, it returns
    // an empty array.
    QCOMPARE(record.nameForPrint(QTextCodec::codecForName("Windows-1251"), false),
             QByteArray("\xcc\xee\xeb\xee\xea\xee"));
    QCOMPARE(record.nameForPrint(nullptr, true), QByteArray());
}

// Builds main without creating a QApplication object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_APPLESS_MAIN(tst_GoodsData)
#include "tst_goodsdata.moc"
