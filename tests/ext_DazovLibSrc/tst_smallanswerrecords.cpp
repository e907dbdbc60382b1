// The weighing-unit status, printer counters, temperature table and sensor answers.

#include "OPBoxStatusInfo.h"
#include "PrinterInfo.h"
#include "SensorsCheck.h"
#include "TemperatureExpiation.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

namespace {

// Feeds fixed hex answers to four answer parsers and checks both the value each Execute returns
// and the record it leaves behind. Each data table pairs an answer of the accepted length with
// shorter or longer ones that Execute must refuse with 0. The test slot then formats or reads the
// record fields to match the row's expected values. The helper hands Execute a byte pointer into a
// QByteArray that the caller keeps alive for the call.
const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

class tst_SmallAnswerRecords : public QObject
{
    Q_OBJECT

private slots:
    void opBoxStatus_data();
    void opBoxStatus();
    void printerInfo_data();
    void printerInfo();
    void temperatureTable_data();
    void temperatureTable();
    void sensors_data();
    void sensors();
};

void tst_SmallAnswerRecords::opBoxStatus_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("record");
    // The record is printed as valid, byte1 to byte4 and value, in that order, so each row's
    // expected string must list the same six fields.
    QTest::newRow("9 bytes") << QByteArray::fromHex("FF01020304FFFFFFFE") << 1 << "1 1 2 3 4 -2";
    QTest::newRow("8 bytes refused")
        << QByteArray::fromHex("FF01020304000000") << 0 << "0 9 9 9 9 9";
}

void tst_SmallAnswerRecords::opBoxStatus()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QString, record);
    OPBoxStatusInfo parser;
    // An accepted answer first sets byte1 to byte4 and value to nine. The refused 8-byte row can
    // then show that a short answer leaves those fields in place rather than clearing them.
    const QByteArray earlier = QByteArray::fromHex("000909090900000009");
    QCOMPARE(parser.Execute(bytes(earlier), earlier.size(), 1), 1);
    QCOMPARE(parser.Execute(bytes(answer), answer.size(), 1), result);
    const stOPBoxStatusInfo &r = parser.record();
    QCOMPARE(QString("%1 %2 %3 %4 %5 %6")
                 .arg(r.valid)
                 .arg(r.byte1)
                 .arg(r.byte2)
                 .arg(r.byte3)
                 .arg(r.byte4)
                 .arg(r.value),
             record);
}

void tst_SmallAnswerRecords::printerInfo_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("dateTime");
    QTest::newRow("7 bytes") << QByteArray::fromHex("2A150426140509") << 1 << 42
                             << "20150101 000000";
    // A refused answer must leave the counter at 0 and the date text empty.
    QTest::newRow("6 bytes refused") << QByteArray::fromHex("2A1504261405") << 0 << 0 << "";
}

void tst_SmallAnswerRecords::printerInfo()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(int, counter);
    QFETCH(QString, dateTime);
    PrinterInfo parser;
    QCOMPARE(parser.Execute(bytes(answer), answer.size()), result);
    QCOMPARE(parser.record().counter, counter);
    QCOMPARE(QString::fromLatin1(parser.record().dateTime), dateTime);
}

void tst_SmallAnswerRecords::temperatureTable_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("read");
    // The entries column counts 8-byte entries placed after an 8-byte head, and -1 makes the slot
    // cut the answer to 11 bytes.
    QTest::newRow("11 bytes refused") << -1 << 0 << 0;
    QTest::newRow("12 bytes, no whole entry") << 0 << 1 << 0;
    QTest::newRow("two entries") << 2 << 1 << 2;
    QTest::newRow("fifteen") << 15 << 1 << 15;
    QTest::newRow("twenty cut at fifteen") << 20 << 1 << 15;
}

void tst_SmallAnswerRecords::temperatureTable()
{
    QFETCH(int, entries);
    QFETCH(int, result);
    QFETCH(int, read);
    QByteArray answer = QByteArray::fromHex("0A0B000000000000");
    for (int i = 0; i < entries; ++i)
        answer += QByteArray::fromHex("0001FFFE") + QByteArray::fromHex("00003039");
    // A head-only answer is padded to 12 bytes, the shortest that is accepted. Longer answers keep
    // their size: two entries give 8 + 16 = 24 bytes.
    answer.resize(entries < 0 ? 11 : qMax(answer.size(), 12));

    TemperatureExpiation parser;
    QCOMPARE(parser.Execute(bytes(answer), answer.size()), result);
    QCOMPARE(parser.entryCount(), read);
    const stTemperatureExpiation &table = parser.record();
    QCOMPARE(table.byte0, result ? 10 : 0);
    QCOMPARE(table.byte1, result ? 11 : 0);
    // Every slot up to kMaxEntries is checked. So the slots past those read, including the last
    // five of the 20-entry row cut at 15, must stay zero.
    for (int i = 0; i < TemperatureExpiation::kMaxEntries; ++i) {
        const bool filled = i < read;
        QCOMPARE(table.entries[i].first, filled ? 1 : 0);
        QCOMPARE(table.entries[i].second, filled ? 65534 : 0);
        QCOMPARE(table.entries[i].value, filled ? 123.45 : 0.0);
    }
}

void tst_SmallAnswerRecords::sensors_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("record");
    // Only an answer of exactly 12 bytes is accepted, and both the 11-byte and 13-byte rows must
    // leave all five fields at zero.
    QTest::newRow("12 bytes") << QByteArray::fromHex("3412FFFF0100020099999999") << 1
                              << "4660 65535 1 2 -60876";
    QTest::newRow("11 bytes refused")
        << QByteArray::fromHex("3412FFFF01000200999999") << 0 << "0 0 0 0 0";
    QTest::newRow("13 bytes refused")
        << QByteArray::fromHex("3412FFFF010002009999999999") << 0 << "0 0 0 0 0";
}

void tst_SmallAnswerRecords::sensors()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QString, record);
    SensorsCheck parser;
    QCOMPARE(parser.Execute(bytes(answer), answer.size()), result);
    const stSensorsCheck &r = parser.record();
    QCOMPARE(QString("%1 %2 %3 %4 %5")
                 .arg(r.values[0])
                 .arg(r.values[1])
                 .arg(r.values[2])
                 .arg(r.values[3])
                 .arg(r.firstWord),
             record);
}

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(tst_SmallAnswerRecords)
#include "tst_smallanswerrecords.moc"
