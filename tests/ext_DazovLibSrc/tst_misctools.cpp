// The library's small utilities: BCD text, hexadecimal text, printable text, 32-bit
// buffers, the elapsed timer and the memory stream.

#include "ElapseTimer.h"
#include "MemoryStream.h"
#include "MiscTools.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

class tst_MiscTools : public QObject
{
    Q_OBJECT

private slots:
    void strToBcd_data();
    void strToBcd();
    void bcdToStrStopsAtZero();
    void make2hex_data();
    void make2hex();
    void printableText_data();
    void printableText();
    void bigEndianU32();
    void elapseTimerCountsMilliseconds();
    void memoryStreamStaysInsideItsBuffer();
    void memoryStreamRefusesNull();
};

void tst_MiscTools::strToBcd_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("bcd");
    QTest::newRow("even") << QByteArray("1234") << 4 << 2 << QByteArray::fromHex("1234");
    QTest::newRow("odd: last digit high")
        << QByteArray("123") << 2 << 2 << QByteArray::fromHex("1230");
    QTest::newRow("empty") << QByteArray("") << 0 << 0 << QByteArray();
    QTest::newRow("too long for size") << QByteArray("12345") << 2 << -1 << QByteArray();
    QTest::newRow("not digits") << QByteArray("12a4") << 4 << -1 << QByteArray();
    QTest::newRow("zeros in front and inside")
        << QByteArray("001020") << 4 << 3 << QByteArray::fromHex("001020");
    QTest::newRow("zero digits after the first")
        << QByteArray("1002003") << 4 << 4 << QByteArray::fromHex("10020030");
}

void tst_MiscTools::strToBcd()
{
    QFETCH(QByteArray, text);
    QFETCH(int, size);
    QFETCH(int, result);
    QFETCH(QByteArray, bcd);
    // Filled with 0xEE so that any byte written past the returned count shows up in the check on
    // the tail below.
    QByteArray out(8, char(0xEE));
    QCOMPARE(StrToBcd(text.constData(), reinterpret_cast<unsigned char *>(out.data()), size),
             result);
    // On a refused input (-1) the contents of out are not checked, only the return value.
    if (result >= 0) {
        QCOMPARE(out.left(result).toHex(), bcd.toHex());
        // Bytes beyond the returned count must still hold 0xEE. For "odd: last digit high", "123"
        // fills exactly 2 bytes (0x12, 0x30), so out[2..7] stay untouched.
        QCOMPARE(out.mid(result), QByteArray(8 - result, char(0xEE)));
    }
}

void tst_MiscTools::bcdToStrStopsAtZero()
{
    const unsigned char bcd[] = {0x12, 0x34, 0x00, 0x56};
    // The zero byte at index 2 ends the text, so 0x56 after it never appears. A length of 1
    // converts only the first byte, giving "12".
    QCOMPARE(QString::fromStdString(BcdToStr(bcd, sizeof bcd)), QString("1234"));
    QCOMPARE(QString::fromStdString(BcdToStr(bcd, 1)), QString("12"));
    // A zero digit is no zero byte: only a whole zero byte ends the text.
    const unsigned char innerZeros[] = {0x10, 0x02, 0x01, 0x00, 0x99};
    QCOMPARE(QString::fromStdString(BcdToStr(innerZeros, sizeof innerZeros)), QString("100201"));
}

void tst_MiscTools::make2hex_data()
{
    QTest::addColumn<qulonglong>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    // Width counts bytes and the text holds two lowercase digits per byte: 255 with width 2
    // becomes "00ff".
    QTest::newRow("one byte") << 255ull << 1 << true << "ff";
    QTest::newRow("padded") << 255ull << 2 << true << "00ff";
    QTest::newRow("zero") << 0ull << 4 << true << "00000000";
    QTest::newRow("eight bytes") << 0x0123456789ABCDEFull << 8 << true << "0123456789abcdef";
    // 256 needs two bytes, so width 1 fails. The expected text "" shows that a failed call empties
    // out rather than leaving it alone.
    QTest::newRow("does not fit") << 256ull << 1 << false << "";
    QTest::newRow("width 0") << 1ull << 0 << false << "";
}

void tst_MiscTools::make2hex()
{
    QFETCH(qulonglong, value);
    QFETCH(int, width);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    // Seeded with "stale" so that the failing rows prove out is overwritten even when the call
    // returns false.
    std::string out = "stale";
    QCOMPARE(DAZOV_TSXLIB::make2hex(value, width, out), ok);
    QCOMPARE(QString::fromStdString(out), text);
}

void tst_MiscTools::printableText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("printable");
    QTest::newRow("serial number") << QByteArray("ABCDE12345678") << QByteArray("ABCDE12345678");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // A control byte turns into a backslash, an 'x' and two uppercase hex digits, so ESC (0x1B)
    // becomes the four characters \x1B.
    QTest::newRow("terminal escape") << QByteArray("AB\x1B[2JCD") << QByteArray("AB\\x1B[2JCD");
    QTest::newRow("line break, tab, DEL")
        << QByteArray("A\nB\tC\x7F") << QByteArray("A\\x0AB\\x09C\\x7F");
    QTest::newRow("zero byte") << QByteArray("A\0B", 3) << QByteArray("A\\x00B");
    // A literal "\x1B" must not read as an escaped byte.
    QTest::newRow("backslash") << QByteArray("A\\x1B") << QByteArray("A\\\\x1B");
    // Bytes at or above 0x80 pass through unchanged, which keeps multi-byte UTF-8 characters
    // whole.
    QTest::newRow("UTF-8 stays") << QByteArray("\xD0\x92\xC3\xA9 ~")
                                 << QByteArray("\xD0\x92\xC3\xA9 ~");
}

void tst_MiscTools::printableText()
{
    QFETCH(QByteArray, text);
    const std::string printable = PrintableText(text.toStdString());
    // QTEST compares the result with the row's "printable" column. Building the QByteArray from
    // data and size keeps any embedded zero byte.
    QTEST(QByteArray(printable.data(), int(printable.size())), "printable");
}

void tst_MiscTools::bigEndianU32()
{
    unsigned char buf[4] = {};
    // Big-endian: the most significant byte goes first, so 0x12345678 lands as 12 34 56 78.
    U32_To_BigEndingBuf(0x12345678u, buf);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buf), 4).toHex(), QByteArray("12345678"));
    const unsigned char high[4] = {0xFF, 0x00, 0x00, 0x01};
    QCOMPARE(BigEndingBuf_To_U32(high), 0xFF000001u);
}

void tst_MiscTools::elapseTimerCountsMilliseconds()
{
    // Read between two readings of Qt's monotonic clock, it lies between them: milliseconds,
    // not seconds or microseconds, whatever the machine's load.
    QElapsedTimer outer;
    outer.start();
    ElapseTimer timer;
    QElapsedTimer inner;
    inner.start();
    QThread::msleep(30);
    const qint64 innerMs = inner.elapsed();
    const unsigned int first = timer.elapsed();
    const qint64 outerMs = outer.elapsed();
    // The one-millisecond slack covers the two clocks rounding to whole milliseconds at different
    // moments.
    QVERIFY2(first >= 30 && innerMs <= first + 1 && first <= outerMs + 1,
             qPrintable(QStringLiteral("%1 <= %2 <= %3").arg(innerMs).arg(first).arg(outerMs)));
    // A reset starts the count again: it is no longer than Qt's count begun just before.
    QElapsedTimer sinceReset;
    sinceReset.start();
    timer.reset();
    const unsigned int second = timer.elapsed();
    QVERIFY2(second <= sinceReset.elapsed() + 1, qPrintable(QString::number(second)));
}

void tst_MiscTools::memoryStreamStaysInsideItsBuffer()
{
    MemoryStream stream(4);
    const unsigned char source[] = {0, 1, 2, 3, 4, 5, 6};
    // The stream holds 4 bytes, so writing 6 bytes from source offset 1 stores only 1, 2, 3, 4 and
    // leaves the position at the end.
    QCOMPARE(stream.Write(source, 1, 6), 4); // only 4 fit
    QCOMPARE(stream.Position(), 4);
    // At the end of a full buffer a write stores nothing and returns 0 instead of growing the
    // buffer.
    QCOMPARE(stream.Write(source, 0, 1), 0);
    stream.Seek(1);
    unsigned char out[8] = {};
    // Read from position 1 into out starting at index 2. Only 3 bytes (2, 3, 4) remain, so 3 come
    // back although 8 were asked for, and out[0..1] stay zero.
    QCOMPARE(stream.Read(out, 2, 8), 3);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 5).toHex(), QByteArray("0000020304"));

    // Without a buffer, the first write makes one of its own size.
    MemoryStream empty;
    QCOMPARE(empty.Write(source, 0, 3), 3);
    QCOMPARE(empty.Size(), 3);
    // Init replaces the buffer with one of the given size and moves the position back to 0.
    empty.Init(2);
    QCOMPARE(empty.Size(), 2);
    QCOMPARE(empty.Position(), 0);
}

void tst_MiscTools::memoryStreamRefusesNull()
{
    MemoryStream stream(4);
    // Null buffers are refused with -1 and leave the position where it was.
    QCOMPARE(stream.Read(nullptr, 0, 1), -1);
    QCOMPARE(stream.Write(nullptr, 0, 1), -1);
    QCOMPARE(stream.Position(), 0);
}

QTEST_APPLESS_MAIN(tst_MiscTools)
#include "tst_misctools.moc"
