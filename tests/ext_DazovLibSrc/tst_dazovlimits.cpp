// The serial-number rule the library publishes for SetMacId: where a text first breaks it,
// read no further than its length and its terminator's place.

#include "DazovLimits.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

// The fault position is 0 when the text passes. Otherwise it is the 1-based place of the first
// breach.
class tst_DazovLimits : public QObject
{
    Q_OBJECT

private slots:
    void macIdFaultPosition_data();
    void macIdFaultPosition();
    void macIdReadsNoFurther();
};

// The first five characters may be anything except a zero byte, and places 6 to 13 must be digits,
// so ':' right after '9' still faults. If the length is wrong, the place is length + 1 when the
// length is below 13 and 14 when it is above. Whichever fault comes earlier wins, as in "ABCDEX",
// which gives 6. Empty text, a negative length and no text at all each give 1.
void tst_DazovLimits::macIdFaultPosition_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("position");

    QTest::newRow("a serial number") << QByteArray("ABCDE12345678") << 13 << 0;
    QTest::newRow("digits throughout") << QByteArray("0000000000000") << 13 << 0;
    QTest::newRow("anything before the digits") << QByteArray("a-+ ~12345678") << 13 << 0;
    QTest::newRow("letter at 6") << QByteArray("ABCDEF2345678") << 13 << 6;
    QTest::newRow("letter at 13") << QByteArray("ABCDE1234567X") << 13 << 13;
    QTest::newRow("space at 9") << QByteArray("ABCDE123 5678") << 13 << 9;
    QTest::newRow("a digit's neighbours") << QByteArray("ABCDE12/45678") << 13 << 8;
    QTest::newRow("':' after '9'") << QByteArray("ABCDE1234567:") << 13 << 13;
    QTest::newRow("zero byte among the first five") << QByteArray("AB\0DE12345678", 13) << 13 << 3;
    QTest::newRow("12 characters") << QByteArray("ABCDE1234567") << 12 << 13;
    QTest::newRow("12 characters said to be 13") << QByteArray("ABCDE1234567") << 13 << 13;
    QTest::newRow("14 characters said to be 13") << QByteArray("ABCDE123456789") << 13 << 14;
    QTest::newRow("14 characters") << QByteArray("ABCDE123456789") << 14 << 14;
    QTest::newRow("13 characters said to be 14") << QByteArray("ABCDE12345678") << 14 << 14;
    QTest::newRow("short, with an earlier fault") << QByteArray("ABCDEX") << 6 << 6;
    QTest::newRow("empty") << QByteArray("") << 0 << 1;
    QTest::newRow("negative length") << QByteArray("ABCDE12345678") << -1 << 1;
    QTest::newRow("no text") << QByteArray() << 13 << 1;
}

void tst_DazovLimits::macIdFaultPosition()
{
    QFETCH(QByteArray, serial);
    QFETCH(int, length);
    QFETCH(int, position);
    // A null QByteArray is passed as nullptr. QByteArray("") is not null, so the empty row passes
    // a real empty text.
    QCOMPARE(MacIdFaultPosition(serial.isNull() ? nullptr : serial.constData(), length), position);
}

// A short text is not read past its length: the bytes after it are not the caller's.
void tst_DazovLimits::macIdReadsNoFurther()
{
    // The array has no terminator, so any read past five bytes would leave it. The answer 6 is the
    // place just after the text.
    const char shortText[5] = {'A', 'B', 'C', 'D', 'E'};
    QCOMPARE(MacIdFaultPosition(shortText, 5), 6);
}

QTEST_GUILESS_MAIN(tst_DazovLimits)
#include "tst_dazovlimits.moc"
