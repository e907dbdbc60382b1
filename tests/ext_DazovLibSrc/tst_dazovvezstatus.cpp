// The printer status answer and the status record's equality.

#include "DazovVEZStatus.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

namespace {

// The record as one line: the set flags by name, then the numbers.
QString describe(const stDazovVEZStatus &s)
{
    // Flags are listed in a fixed order, so records with the same flags always give the same text,
    // whatever bits set them.
    QStringList flags;
    const std::pair<bool, const char *> named[] = {{s.isBusy, "busy"},
                                                   {s.isLabelTaken, "labelTaken"},
                                                   {s.isSideCanCopy, "sideCopy"},
                                                   {s.isOverweight, "overweight"},
                                                   {s.isFlashError, "flash"},
                                                   {s.isOPBoxError, "opBoxError"},
                                                   {s.isStatusBit5, "bit5"},
                                                   {s.isAllOk, "allOk"},
                                                   {s.isNoPaper, "noPaper"},
                                                   {s.isPaperFlag, "paperFlag"},
                                                   {s.isExtraFlag1, "extra1"},
                                                   {s.isExtraFlag2, "extra2"}};
    for (const auto &flag : named) {
        if (flag.first)
            flags << QString::fromLatin1(flag.second);
    }
    // Every field of the record goes into the text, so comparing two descriptions compares whole
    // records.
    return QStringLiteral("%1 | label=%2 error=%3 cassette=%4 len=%5 counters=%6,%7,%8,%9 last=%10")
        .arg(flags.join(QLatin1Char(' ')))
        .arg(s.labelType)
        .arg(s.printerErrorNo)
        .arg(s.cassetteType)
        .arg(s.answerLength)
        .arg(s.counters[0])
        .arg(s.counters[1])
        .arg(s.counters[2])
        .arg(s.counters[3])
        .arg(s.lastByte);
}

} // namespace

class tst_DazovVEZStatus : public QObject
{
    Q_OBJECT

private slots:
    void execute_data();
    void execute();
    void shortAnswerChangesNothing();
    void equality_data();
    void equality();
};

void tst_DazovVEZStatus::execute_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("record");
    // Answers shorter than 21 bytes leave the counters and last byte at zero and report len=10.
    const QString zeros = QStringLiteral("counters=0,0,0,0 last=0");
    // The first byte carries the flags. 0x10 alone gives allOk, 0x50 gives noPaper instead, 0x00
    // gives opBoxError, and 0x8F sets four other flags without labelTaken. The second byte is the
    // label type and the third the error number, as 0x500205 shows.
    QTest::newRow("exactly 0x10: all ok")
        << QByteArray::fromHex("100000")
        << "labelTaken allOk | label=0 error=0 cassette=0 len=10 " + zeros;
    QTest::newRow("0x50: no paper, no other fault")
        << QByteArray::fromHex("500205")
        << "labelTaken noPaper | label=2 error=5 cassette=0 len=10 " + zeros;
    QTest::newRow("0x00: weighing unit error")
        << QByteArray::fromHex("000000")
        << "labelTaken opBoxError | label=0 error=0 cassette=0 len=10 " + zeros;
    QTest::newRow("low bits and bit 7")
        << QByteArray::fromHex("8F0000")
        << "busy sideCopy overweight opBoxError | label=0 error=0 cassette=0 len=10 " + zeros;
    QTest::newRow("bit 5 beside bit 4")
        << QByteArray::fromHex("300000")
        << "labelTaken bit5 | label=0 error=0 cassette=0 len=10 " + zeros;
    // Bit 2 of byte 7 (0x04) sets noPaper and paperFlag and clears allOk. The other bits there, as
    // in 0x0B, change nothing.
    QTest::newRow("paper sensor in byte 7")
        << QByteArray::fromHex("1001000000000004")
        << "labelTaken noPaper paperFlag | label=1 error=0 cassette=0 len=10 " + zeros;
    QTest::newRow("byte 7 other bits")
        << QByteArray::fromHex("100100000000000B")
        << "labelTaken allOk | label=1 error=0 cassette=0 len=10 " + zeros;
    // Byte 9 is the cassette type, so 0xFE gives 254.
    QTest::newRow("cassette from 10 bytes")
        << QByteArray::fromHex("10010000000000000AFE")
        << "labelTaken allOk | label=1 error=0 cassette=254 len=10 " + zeros;
    // Twenty bytes are one short of the tail, so the counters stay zero even though bytes 12–19
    // are present.
    QTest::newRow("20 bytes: no tail")
        << QByteArray::fromHex("100100000000000000010101000100020003000400").left(20)
        << "labelTaken allOk | label=1 error=0 cassette=1 len=10 " + zeros;
    // With 21 bytes the tail is read: big-endian 16-bit counters from bytes 12–19 (0xFFFF is
    // 65535), byte 20 as the last byte (0x2A is 42), and extra1 set.
    QTest::newRow("21 bytes: tail")
        << QByteArray::fromHex("100100000000000000010102000100020003FFFF2A")
        << "labelTaken allOk extra1 | label=1 error=0 cassette=1 len=21 "
           "counters=1,2,3,65535 last=42";
}

void tst_DazovVEZStatus::execute()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, record);
    DazovVEZStatus parser;
    QCOMPARE(
        parser.execute(reinterpret_cast<const unsigned char *>(answer.constData()), answer.size()),
        1);
    QCOMPARE(describe(parser.record()), record);
}

void tst_DazovVEZStatus::shortAnswerChangesNothing()
{
    DazovVEZStatus parser;
    // Three bytes are already enough for an accepted answer.
    const unsigned char busy[] = {0x01, 7, 9};
    QCOMPARE(parser.execute(busy, 3), 1);
    const stDazovVEZStatus before = parser.record();
    const unsigned char allOk[] = {0x10, 0};
    // Two bytes are refused with 0, and the record from the earlier answer stays as it was.
    QCOMPARE(parser.execute(allOk, 2), 0);
    QCOMPARE(describe(parser.record()), describe(before));
}

void tst_DazovVEZStatus::equality_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("equal");
    // Which field the second record changes.
    QTest::newRow("counters") << 0 << true;
    QTest::newRow("paper flag") << 1 << true;
    QTest::newRow("answer length, extras, last byte") << 2 << true;
    QTest::newRow("label type") << 3 << false;
    QTest::newRow("cassette type") << 4 << false;
    QTest::newRow("flash error") << 5 << false;
    QTest::newRow("no paper") << 6 << false;
}

void tst_DazovVEZStatus::equality()
{
    QFETCH(int, field);
    QFETCH(bool, equal);
    const stDazovVEZStatus first;
    stDazovVEZStatus second;
    switch (field) {
    case 0:
        second.counters[2] = 9;
        break;
    case 1:
        second.isPaperFlag = true;
        break;
    case 2:
        second.answerLength = 21;
        second.isExtraFlag1 = true;
        second.isExtraFlag2 = true;
        second.lastByte = 3;
        break;
    case 3:
        second.labelType = 1;
        break;
    case 4:
        second.cassetteType = 255;
        break;
    case 5:
        second.isFlashError = true;
        break;
    case 6:
        second.isNoPaper = true;
        break;
    }
    // Both operators are checked, so that != is seen to be the exact negation of == in every row.
    QCOMPARE(first == second, equal);
    QCOMPARE(first != second, !equal);
}

QTEST_APPLESS_MAIN(tst_DazovVEZStatus)
#include "tst_dazovvezstatus.moc"
