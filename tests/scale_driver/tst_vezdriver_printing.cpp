// The driver's label printing against the module simulator: the label items each print
// sends, their encoding and font switches, the module's own prints and the Epson mode,
// and nothing sent by a closed driver.
#include "GoodsData.h"
#include "Q6ScaleTSARMDriver.h"
#include "VEzDriverHarness.h"

#include "libDazovVEZ.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

using Elements = QStringList;
using DriverCall = std::function<bool(VEzDriver &)>;
// Registering these lets data rows carry a driver call and goods data as columns.
Q_DECLARE_METATYPE(DriverCall)
Q_DECLARE_METATYPE(MGoodsData)

class tst_VEzDriverPrinting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void goodsLabel_data();
    void goodsLabel();
    void testElementsBeforeGoods();
    void versionLabel_data();
    void versionLabel();
    void totalLabel();
    void modulePrints_data();
    void modulePrints();
    void refusedPrintIsFalse();
    void overlongLabelSendsNothing();
    void closedDriverSendsNothing_data();
    void closedDriverSendsNothing();

private:
    // The label items the call sent, as "id/type text", and the command that ended it.
    Elements labelSent(VEzDriver &driver, const DriverCall &call, bool expected,
                       int *lastCommand = nullptr);

    // Created in init and reset in cleanup, so each row gets a fresh simulated module and log.
    std::unique_ptr<DriverBench> fBench;
};

namespace {

// An item as the tests write it: printable ASCII as it stands, every other byte as \xHH.
QString element(int id, int type, const QByteArray &text)
{
    // Builds the readable form of a sent item. For example, id 2, type 7 and the bytes "a" then
    // 0x1C give "2/7 a\x1C". The backslash itself is written as \x5C, so a literal backslash
    // cannot be confused with an escape.
    QString shown;
    for (char c : text) {
        const uchar byte = uchar(c);
        shown += byte >= 0x20 && byte < 0x7F && byte != '\\'
                     ? QString(QLatin1Char(c))
                     : QStringLiteral("\\x%1").arg(
                           QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper());
    }
    return QStringLiteral("%1/%2 %3").arg(id).arg(type).arg(shown);
}

// Number 17 and add code 42 are fixed, so every goods label carries the items "1/9 17" and "2/9
// 42".
MGoodsData goods(qint32 label, MWeightUnit::MWeightUnitTypes unit, qint32 barcodeType,
                 const QString &name, const QStringList &messages = QStringList())
{
    MGoodsData data;
    data.fLabel = label;
    data.fWeightUnit = unit;
    data.fBarCodeType = barcodeType;
    data.fNumber = 17;
    data.fAddCode = 42;
    data.fName = name;
    data.fMessages = messages;
    return data;
}

} // namespace

void tst_VEzDriverPrinting::init()
{
    fBench = std::make_unique<DriverBench>();
}

void tst_VEzDriverPrinting::cleanup()
{
    fBench.reset();
}

// Counts the frames received before the call, so only frames from the call up to the bench's
// marker are examined. When the call's result differs from expected, it returns the single item
// "unexpected result", which then fails the caller's comparison visibly. lastCommand receives the
// last frame's command, or 0 when nothing was sent.
Elements tst_VEzDriverPrinting::labelSent(VEzDriver &driver, const DriverCall &call, bool expected,
                                          int *lastCommand)
{
    const int before = fBench->module.receivedCount();
    if (call(driver) != expected)
        return {QStringLiteral("unexpected result")};
    const QList<SimHarness::HecrFrame> frames = fBench->module.hecrBeforeMarker(before);
    if (lastCommand)
        *lastCommand = frames.isEmpty() ? 0 : frames.last().command;
    Elements elements;
    for (const SimHarness::LabelElement &sent : SimHarness::labelElements(frames))
        elements.append(element(sent.id, sent.type, sent.text));
    return elements;
}

void tst_VEzDriverPrinting::goodsLabel_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<MGoodsData>("goods");
    QTest::addColumn<Elements>("expected");

    // Every goods label begins with the label number, the barcode, the number 17, the add code 42
    // and the name.
    const auto label = [](const QString &number, const QString &barcode, const QString &name) {
        return Elements{"0/0 " + number, "1/1 " + barcode, "1/9 17", "2/9 42", "1/7 " + name};
    };
    // The label number sent is fLabel plus one: label 0 goes out as "1", and label 3 as "4" in the
    // next row.
    QTest::newRow("label 0, kg from the weight reading")
        << "5.150"
        << "1.234" << goods(0, MWeightUnit::wuKg, 7, "Apple")
        << label("1", "210004201234", "Apple");
    // Only the weight reading differs from the row above, and it changes the end of the barcode:
    // 1.234 ends in 01234 and 0.5 in 00500.
    QTest::newRow("another weight")
        << "5.150"
        << "0.5" << goods(3, MWeightUnit::wuKg, 7, "Apple") << label("4", "210004200500", "Apple");
    QTest::newRow("pieces per kg: amount 1")
        << "5.150"
        << "1.234" << goods(4, MWeightUnit::wuPCSKg, 5, "Apple")
        << label("5", "210000421000", "Apple");
    QTest::newRow("pieces per lb: amount 1")
        << "5.150"
        << "1.234" << goods(4, MWeightUnit::wuPCSLb, 5, "Apple")
        << label("5", "210000421000", "Apple");
    // In grams per piece, the barcode carries fPCSWeight 0.25, seen as 00250, instead of the
    // weight reading.
    MGoodsData pieces = goods(0, MWeightUnit::wuPCSg, 7, "Apple");
    pieces.fPCSWeight = 0.25;
    QTest::newRow("pieces in grams: the piece weight")
        << "5.150"
        << "1.234" << pieces << label("1", "210004200250", "Apple");
    // Barcode type 105 still sends a barcode item, but an empty one.
    QTest::newRow("user template type: empty barcode")
        << "5.150"
        << "1.234" << goods(0, MWeightUnit::wuKg, 105, "Apple") << label("1", "", "Apple");
    MGoodsData bigCode = goods(0, MWeightUnit::wuKg, 105, "Apple");
    // An add code beyond 32 bits must come through whole as 12345678901.
    bigCode.fAddCode = 12345678901LL;
    QTest::newRow("64-bit add code")
        << "5.150"
        << "1.234" << bigCode
        << Elements{"0/0 1", "1/1 ", "1/9 17", "2/9 12345678901", "1/7 Apple"};
    // From 5.150 the font marker inside the name becomes a two-byte switch; on 5.149 in the next
    // row it is simply removed.
    QTest::newRow("font marker, font mode")
        << "5.150"
        << "1.234" << goods(0, MWeightUnit::wuKg, 105, "Apple !-$#5#$-!pie")
        << label("1", "", "Apple \\x1C\\x9Bpie");
    QTest::newRow("font marker, before font mode")
        << "5.149"
        << "1.234" << goods(0, MWeightUnit::wuKg, 105, "Apple !-$#5#$-!pie")
        << label("1", "", "Apple pie");
    // The six Cyrillic letters go out as six single bytes.
    QTest::newRow("Cyrillic in Windows-1251")
        << "5.150"
        << "1.234" << goods(0, MWeightUnit::wuKg, 105, QString::fromUtf8("Яблоко"))
        << label("1", "", "\\xDF\\xE1\\xEB\\xEE\\xEA\\xEE");
    // Only the first five of seven messages are sent, under ids 4/7, 5/7, 24/7, 39/7 and 2/1, and
    // markers inside messages are converted like those in the name.
    QTest::newRow("seven message lines print five")
        << "5.150"
        << "1.234"
        << goods(0, MWeightUnit::wuKg, 105, "Apple",
                 {"m1", "m2 !-$#0#$-!x", "m3", "m4", "m5", "m6", "m7"})
        << label("1", "", "Apple") +
               Elements{"4/7 m1", "5/7 m2 \\x1C\\x98x", "24/7 m3", "39/7 m4", "2/1 m5"};
    QTest::newRow("two message lines, old firmware")
        << "5.149"
        << "1.234" << goods(0, MWeightUnit::wuKg, 105, "Apple", {"m1", "m2 !-$#0#$-!x"})
        << label("1", "", "Apple") + Elements{"4/7 m1", "5/7 m2 x"};
}

// getWeightInfo must run first, so the label uses the simulator's weight. Every goods label must
// end with command 0x5004.
void tst_VEzDriverPrinting::goodsLabel()
{
    QFETCH(QString, firmware);
    QFETCH(QString, weight);
    QFETCH(MGoodsData, goods);
    QFETCH(Elements, expected);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--firmware", firmware, "--weight", weight}));
    QVERIFY(driver.getWeightInfo());
    int lastCommand = 0;
    const Elements sent = labelSent(
        driver, [&goods](VEzDriver &d) { return d.printLabel(goods, false); }, true, &lastCommand);
    QCOMPARE(sent, expected);
    QCOMPARE(lastCommand, 0x5004);
}

// With the second argument true, 46 fixed test items are sent between the label number and the
// goods items; label 6 goes out as "7".
void tst_VEzDriverPrinting::testElementsBeforeGoods()
{
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    const MGoodsData data = goods(6, MWeightUnit::wuKg, 105, "Apple");
    const Elements sent = labelSent(
        driver, [&data](VEzDriver &d) { return d.printLabel(data, true); }, true);

    Elements expected{"0/0 7", "2/7 *string 2**string 2 end"};
    for (int id : {3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 25, 40, 41})
        expected << QStringLiteral("%1/7 *string %1**string 3 end").arg(id);
    expected << "1/4 sTr 4 - 1"
             << "2/4 sTr 4 - 2"
             << "3/4 sTr 4 - 3"
             << "4/4 sTr 4 - 4"
             << "5/4 sTr 4 - 5"
             << "6/4 sTr 4 - 6";
    expected << "1/5 sTr 5 - 1"
             << "2/5 sTr 5 - 2"
             << "3/5 sTr 5 - 3"
             << "4/5 sTr 5 - 4"
             << "5/5 sTr 5 - 5"
             << "6/5 sTr 5 - 6";
    expected << "1/6 611111 sTr 6 - 1"
             << "2/6 622222 sTr 6 - 2"
             << "3/6 633333 sTr 6 - 3"
             << "4/6 644444 sTr 6 - 4"
             << "5/6 655555 sTr 6 - 5"
             << "6/6 666666 sTr 6 - 6";
    expected << "1/9 9111111 sTr 9 - 1"
             << "2/9 9222222 sTr 9 - 2"
             << "3/9 9333333 sTr 9 - 3"
             << "4/9 9444444 sTr 9 - 4"
             << "5/9 9555555 sTr 9 - 5"
             << "6/9 9666666 sTr 9 - 6"
             << "7/9 9777777 sTr 9 - 7";
    // Checks the hand-built list itself, so a slip in the expected items is caught before the real
    // comparison.
    QCOMPARE(expected.size(), 47); // the label number and 46 test elements
    expected << "1/1 "
             << "1/9 17"
             << "2/9 42"
             << "1/7 Apple";
    QCOMPARE(sent, expected);
}

void tst_VEzDriverPrinting::versionLabel_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("third");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<Elements>("expected");

    // Lines of one list are joined with a 0x0A byte into one item, and an empty list sends no item
    // for its slot.
    QTest::newRow("third only") << QStringList() << QStringList() << QStringList{"v1", "v2"} << true
                                << Elements{"0/0 31", "3/7 v1\\x0Av2"};
    QTest::newRow("all three") << QStringList{"a"} << QStringList{QString::fromUtf8("Вес")}
                               << QStringList{"c"} << true
                               << Elements{"0/0 31", "1/7 a", "2/7 \\xC2\\xE5\\xF1", "3/7 c"};
    // With all three lists empty the call returns false and sends nothing, not even 0x5004.
    QTest::newRow("none") << QStringList() << QStringList() << QStringList() << false << Elements();
}

void tst_VEzDriverPrinting::versionLabel()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, third);
    QFETCH(bool, printed);
    QFETCH(Elements, expected);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    int lastCommand = 0;
    const Elements sent = labelSent(
        driver, [&](VEzDriver &d) { return d.printVersionLabel(first, second, third); }, printed,
        &lastCommand);
    QCOMPARE(sent, expected);
    QCOMPARE(lastCommand, printed ? 0x5004 : 0);
}

// Label 2 goes out as "3", and the counts are zero-padded: 12 to 8 digits and 3456 to 10. The date
// and time are sent as the last two items, type 4 and type 5 under id 6, which is why the size
// check expects 11 items.
void tst_VEzDriverPrinting::totalLabel()
{
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    MTotalLabelData data;
    data.fLabel = 2;
    data.fCount = 12;
    data.fCount2 = 3456;
    data.fText1 = QStringLiteral("t1 !-$#5#$-!");
    data.fText2 = QStringLiteral("t2");
    data.fText3 = QStringLiteral("t3");
    data.fText4 = QString::fromUtf8("Итог");
    data.fNumber = 77;
    data.fText5 = QStringLiteral("t5");
    Elements sent = labelSent(
        driver, [&data](VEzDriver &d) { return d.printTotalLabel(data); }, true);
    QVERIFY2(sent.size() == 11, qPrintable(sent.join(QLatin1Char('|'))));
    // The clock is read at print time; only the form of the date and time is fixed.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^6/5 \\d\\d:\\d\\d$")).match(sent.last()).hasMatch(),
        qPrintable(sent.last()));
    sent.removeLast();
    QVERIFY2(QRegularExpression(QStringLiteral("^6/4 \\d\\d\\.\\d\\d\\.\\d{4}$"))
                 .match(sent.last())
                 .hasMatch(),
             qPrintable(sent.last()));
    sent.removeLast();
    // Markers of a total label are texts like any other.
    QCOMPARE(sent,
             (Elements{"0/0 3", "9/1 00000012", "9/2 0000003456", "1/7 t1 !-$#5#$-!", "4/7 t2",
                       "24/7 t3", "39/7 \\xC8\\xF2\\xEE\\xE3", "6/7 77", "2/1 t5"}));
}

// Each row lists the commands the call must send, in order, and the bytes of all their frames
// joined together.
void tst_VEzDriverPrinting::modulePrints_data()
{
    QTest::addColumn<DriverCall>("call");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QByteArray>("data");

    // The test label's bytes start with those of Epson mode on and end with those of Epson mode
    // off.
    QTest::newRow("test label") << DriverCall([](VEzDriver &d) { return d.printTestLabel(); })
                                << QList<int>{0x501C} << QByteArray::fromHex("1B3D0112541B3D00");
    QTest::newRow("copy") << DriverCall([](VEzDriver &d) { return d.printCopyLabel(); })
                          << QList<int>{0x5002} << QByteArray();
    QTest::newRow("AD report") << DriverCall([](VEzDriver &d) { return d.printADReport(); })
                               << QList<int>{0x5028} << QByteArray();
    QTest::newRow("Epson mode on") << DriverCall([](VEzDriver &d) { return d.epsonModeOn(); })
                                   << QList<int>{0x501C} << QByteArray::fromHex("1B3D01");
    QTest::newRow("Epson mode off") << DriverCall([](VEzDriver &d) { return d.epsonModeOff(); })
                                    << QList<int>{0x501C} << QByteArray::fromHex("1B3D00");
    // Epson data must pass to the module byte for byte, in one 0x501C frame.
    QTest::newRow("Epson data") << DriverCall([](VEzDriver &d) {
        return d.epsonModeSend(QByteArrayLiteral("\x1B@ab"));
    }) << QList<int>{0x501C} << QByteArrayLiteral("\x1B@ab");
}

void tst_VEzDriverPrinting::modulePrints()
{
    QFETCH(DriverCall, call);
    QFETCH(QList<int>, commands);
    QFETCH(QByteArray, data);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--firmware", "5.150"}));
    const int before = fBench->module.receivedCount();
    QVERIFY(call(driver));
    // Success must also leave the driver's last error at 0.
    QCOMPARE(driver.lastError(), 0);
    const QList<SimHarness::HecrFrame> frames = fBench->module.hecrBeforeMarker(before);
    QList<int> sent;
    QByteArray sentData;
    for (const SimHarness::HecrFrame &frame : frames) {
        sent << frame.command;
        sentData += frame.data;
    }
    QCOMPARE(sent, commands);
    QCOMPARE(sentData, data);
}

void tst_VEzDriverPrinting::refusedPrintIsFalse()
{
    VEzDriver driver;
    // The simulator refuses 0x5004, the command that ends a label, so both label prints must
    // return false.
    QVERIFY(fBench->connect(driver, {"--error", "0x5004:1"}));
    const MGoodsData data = goods(0, MWeightUnit::wuKg, 105, "Apple");
    QVERIFY(!driver.printLabel(data, false));
    QVERIFY(!driver.printVersionLabel({"v"}, {}, {}));
}

void tst_VEzDriverPrinting::overlongLabelSendsNothing()
{
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    // Six texts of 1000 bytes pack to more than the library's list takes.
    const QString line(1000, QLatin1Char('x'));
    const MGoodsData data = goods(0, MWeightUnit::wuKg, 105, line, {line, line, line, line, line});
    int lastCommand = 0;
    const Elements sent = labelSent(
        driver, [&data](VEzDriver &d) { return d.printLabel(data, false); }, false, &lastCommand);
    // The packing fails before anything goes out, so the module receives no item and no closing
    // command.
    QCOMPARE(sent, Elements());
    QCOMPARE(lastCommand, 0);
}

// One row for each print path, so every one of them must refuse on a closed driver.
void tst_VEzDriverPrinting::closedDriverSendsNothing_data()
{
    QTest::addColumn<DriverCall>("call");

    const MGoodsData data = goods(0, MWeightUnit::wuKg, 7, "Apple");
    QTest::newRow("goods label") << DriverCall(
        [data](VEzDriver &d) { return d.printLabel(data, true); });
    QTest::newRow("total label") << DriverCall(
        [](VEzDriver &d) { return d.printTotalLabel(MTotalLabelData()); });
    QTest::newRow("version label")
        << DriverCall([](VEzDriver &d) { return d.printVersionLabel({"v"}, {}, {}); });
    QTest::newRow("test label") << DriverCall([](VEzDriver &d) { return d.printTestLabel(); });
    QTest::newRow("copy") << DriverCall([](VEzDriver &d) { return d.printCopyLabel(); });
    QTest::newRow("AD report") << DriverCall([](VEzDriver &d) { return d.printADReport(); });
    QTest::newRow("Epson on") << DriverCall([](VEzDriver &d) { return d.epsonModeOn(); });
    QTest::newRow("Epson off") << DriverCall([](VEzDriver &d) { return d.epsonModeOff(); });
    QTest::newRow("Epson data") << DriverCall(
        [](VEzDriver &d) { return d.epsonModeSend(QByteArrayLiteral("x")); });
}

void tst_VEzDriverPrinting::closedDriverSendsNothing()
{
    QFETCH(DriverCall, call);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--firmware", "5.150"}));
    QVERIFY(driver.close());
    const int before = fBench->module.receivedCount();
    QVERIFY(!call(driver));
    // Opened again for the marker only: the open's own requests, and nothing printed.
    QVERIFY(DAZOV_TSXLIB::Open());
    // None of the print commands, and no -1 entry, may appear among the frames sent after the
    // close.
    for (const SimHarness::HecrFrame &frame : fBench->module.hecrBeforeMarker(before)) {
        QVERIFY2(frame.command != 0x5006 && frame.command != 0x5004 && frame.command != 0x501C &&
                     frame.command != 0x5002 && frame.command != 0x5028 && frame.command != -1,
                 qPrintable(QString::number(frame.command, 16)));
    }
}

QTEST_GUILESS_MAIN(tst_VEzDriverPrinting)
#include "tst_vezdriver_printing.moc"
