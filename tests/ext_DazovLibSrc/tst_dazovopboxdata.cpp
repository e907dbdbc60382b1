// The weighing answer: flags, signed scaled weights and raw values.

#include "DazovOpBoxData.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

namespace {

// Flattens a record into one line, so that each row compares every field at once and a failure
// prints them all. Flags come in a fixed order. Doubles go through QString::arg with its default
// 'g' format, which keeps six significant digits, as in -2.14748e+09.
QString describe(const stDazovOpBoxData &d)
{
    QStringList flags;
    if (d.isZero)
        flags << "zero";
    if (d.isTare)
        flags << "tare";
    if (d.isFirmWeight)
        flags << "firm";
    if (d.isCanSale)
        flags << "canSale";
    if (d.isOverFlow)
        flags << "overflow";
    return QStringLiteral("%1 | status=%2 mode=%3 byte2=%4 decimals=%5 net=%6 tare=%7 third=%8 "
                          "raw=%9,%10,%11,%12")
        .arg(flags.join(QLatin1Char(' ')))
        .arg(d.status)
        .arg(d.tareMode)
        .arg(d.byte2)
        .arg(d.decimals)
        .arg(d.netWeight)
        .arg(d.tareWeight)
        .arg(d.thirdWeight)
        .arg(d.rawValues[0])
        .arg(d.rawValues[1])
        .arg(d.rawValues[2])
        .arg(d.rawValues[3]);
}

} // namespace

// Parses weighing answers from DazovOpBoxData and checks the record it keeps.
class tst_DazovOpBoxData : public QObject
{
    Q_OBJECT

private slots:
    void execute_data();
    void execute();
    void shortAnswerIsRefused();
    void overflowOnlyWhenAsked();
};

// The accepted answers are 16, 12 and 8 bytes long. Fields the answer does not reach stay 0, even
// when its mode says more should follow, and a 12-byte answer fills only the first two raw values.
void tst_DazovOpBoxData::execute_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("record");
    QTest::newRow("firm, tare, negative net")
        << QByteArray::fromHex("05010003800030390000006400000000")
        << "tare firm | status=5 mode=1 byte2=0 decimals=3 net=-12.345 tare=0.1 third=0 "
           "raw=0,0,0,0";
    QTest::newRow("tare mode 2, third weight")
        << QByteArray::fromHex("00020102000003E8800000C8000001F4")
        << "tare canSale | status=0 mode=2 byte2=1 decimals=2 net=10 tare=-2 third=5 raw=0,0,0,0";
    QTest::newRow("no tare: stops after net")
        << QByteArray::fromHex("81000000000000070000006400000064")
        << "zero firm canSale | status=129 mode=0 byte2=0 decimals=0 net=7 tare=0 third=0 "
           "raw=0,0,0,0";
    QTest::newRow("raw values")
        << QByteArray::fromHex("087F0001000000010001000200030004")
        << " | status=8 mode=127 byte2=0 decimals=1 net=0.1 tare=0 third=0 raw=1,2,3,4";
    QTest::newRow("8 bytes, tare mode announces more")
        << QByteArray::fromHex("0101000200000064")
        << "tare firm canSale | status=1 mode=1 byte2=0 decimals=2 net=1 tare=0 third=0 "
           "raw=0,0,0,0";
    QTest::newRow("raw values cut short")
        << QByteArray::fromHex("007F00000000000000090008")
        << "canSale | status=0 mode=127 byte2=0 decimals=0 net=0 tare=0 third=0 raw=9,8,0,0";
    QTest::newRow("largest count, unknown decimals")
        << QByteArray::fromHex("0000000AFFFFFFFF")
        << "canSale | status=0 mode=0 byte2=0 decimals=10 net=-2.14748e+09 tare=0 third=0 "
           "raw=0,0,0,0";
}

void tst_DazovOpBoxData::execute()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, record);
    // A fresh parser per row keeps an earlier record from leaking into this one.
    DazovOpBoxData parser;
    QCOMPARE(
        parser.Execute(reinterpret_cast<const unsigned char *>(answer.constData()), answer.size()),
        1);
    QCOMPARE(describe(parser.record()), record);
}

// A 7-byte answer returns 0. The record from the earlier full answer must come back unchanged,
// which is why one is parsed first.
void tst_DazovOpBoxData::shortAnswerIsRefused()
{
    DazovOpBoxData parser;
    const QByteArray first = QByteArray::fromHex("05010003800030390000006400000000");
    QCOMPARE(
        parser.Execute(reinterpret_cast<const unsigned char *>(first.constData()), first.size()),
        1);
    const QString before = describe(parser.record());
    const QByteArray seven = QByteArray::fromHex("00000000000001");
    QCOMPARE(
        parser.Execute(reinterpret_cast<const unsigned char *>(seven.constData()), seven.size()),
        0);
    QCOMPARE(describe(parser.record()), before);
}

// The overflow answer sets IsOverFlow and clears IsCanSale. record() leaves isOverFlow false
// unless it is called with true.
void tst_DazovOpBoxData::overflowOnlyWhenAsked()
{
    const unsigned char overflow[8] = {0x02, 0, 0, 0, 0, 0, 0, 0};
    DazovOpBoxData parser;
    QCOMPARE(parser.Execute(overflow, 8), 1);
    QVERIFY(parser.IsOverFlow());
    QVERIFY(!parser.IsCanSale());
    QVERIFY(!parser.record().isOverFlow);
    QVERIFY(parser.record(true).isOverFlow);
}

QTEST_APPLESS_MAIN(tst_DazovOpBoxData)
#include "tst_dazovopboxdata.moc"
