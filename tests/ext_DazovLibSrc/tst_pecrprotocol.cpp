// Pecr frames: the 7-bit-safe packing of the 261-byte payload and its additive checksum.

#include "PecrProtocol.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

namespace {

const unsigned char *bytesOf(const QByteArray &bytes)
{
    // A view of the array's bytes; it is valid only while that QByteArray is alive and unchanged.
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// A ready payload: command, parameter low byte first, data, checksum.
QByteArray payloadFor(unsigned char command, quint16 parameter, const QByteArray &data)
{
    // Zero-filled, so unused data bytes are 0 and add nothing to the checksum.
    QByteArray payload(PecrProtocol::kPayloadLength, '\0');
    payload[0] = char(command);
    payload[1] = char(parameter & 0xFF);
    payload[2] = char(parameter >> 8);
    payload.replace(PecrProtocol::kDataOffset, data.size(), data);
    // The checksum is set last, so it covers the command, parameter and data already in place; the
    // two bytes it fills are 259 and 260.
    PecrProtocol::setPayloadChecksum(reinterpret_cast<unsigned char *>(payload.data()));
    return payload;
}

QByteArray framed(const QByteArray &payload)
{
    PecrProtocol protocol;
    QByteArray frame(PecrProtocol::kFrameLength, '\0');
    const int written = protocol.packData(bytesOf(payload), payload.size(),
                                          reinterpret_cast<unsigned char *>(frame.data()));
    // Anything short of a full frame comes back as an empty array, so callers check the size
    // rather than trusting the contents.
    return written == PecrProtocol::kFrameLength ? frame : QByteArray();
}

} // namespace

class tst_PecrProtocol : public QObject
{
    Q_OBJECT

private slots:
    void checksumIsLittleEndianSum();
    void packedBytesCarryTopBit_data();
    void packedBytesCarryTopBit();
    void packRefusesOtherLengths();
    void roundTrip_data();
    void roundTrip();
    void wrongChecksumIsRefused();
    void checkProtocol_data();
    void checkProtocol();
    void shortInput_data();
    void shortInput();
};

void tst_PecrProtocol::checksumIsLittleEndianSum()
{
    const QByteArray payload = payloadFor(0x0E, 0x0003, QByteArray::fromHex("FF0F00"));
    // 0x0E + 0x03 + 0xFF + 0x0F = 0x11F
    QCOMPARE(quint8(payload.at(259)), quint8(0x1F));
    // The 0x100 carry of the sum lands in the second checksum byte.
    QCOMPARE(quint8(payload.at(260)), quint8(0x01));
}

void tst_PecrProtocol::packedBytesCarryTopBit_data()
{
    QTest::addColumn<int>("payloadOffset");
    QTest::addColumn<int>("frameOffset");
    QTest::addColumn<int>("topBitsOffset");
    QTest::addColumn<int>("topBit");
    // Payload byte 7g+k travels at 1+8g+k; its top bit is bit k of byte 1+8g+7.
    QTest::newRow("data byte 0 (payload 3)") << 3 << 4 << 8 << 3;
    QTest::newRow("first of group 1") << 7 << 9 << 16 << 0;
    // Payload 258 = 7·36 + 6, so it sits at frame byte 1 + 288 + 6 = 295. Its top bit is bit 6 of
    // byte 1 + 288 + 7 = 296.
    QTest::newRow("last payload byte") << 258 << 295 << 296 << 6;
}

void tst_PecrProtocol::packedBytesCarryTopBit()
{
    QFETCH(int, payloadOffset);
    QFETCH(int, frameOffset);
    QFETCH(int, topBitsOffset);
    QFETCH(int, topBit);

    QByteArray payload(PecrProtocol::kPayloadLength, '\0');
    payload[payloadOffset] = char(0xFF);
    const QByteArray frame = framed(payload);
    QCOMPARE(frame.size(), PecrProtocol::kFrameLength);
    QCOMPARE(quint8(frame.at(frameOffset)), quint8(0xFF));
    // The top-bits byte always has bit 7 set as well as the carried bit, which is why every byte
    // between start and end passes the loop below.
    QCOMPARE(quint8(frame.at(topBitsOffset)), quint8(0x80 | (1 << topBit)));

    QCOMPARE(quint8(frame.at(0)), PecrProtocol::kRequestStart);
    QCOMPARE(quint8(frame.at(300)), PecrProtocol::kEnd);
    for (int i = 1; i < 300; ++i)
        QVERIFY2(quint8(frame.at(i)) & 0x80, qPrintable(QString::number(i)));
}

void tst_PecrProtocol::packRefusesOtherLengths()
{
    PecrProtocol protocol;
    unsigned char payload[PecrProtocol::kPayloadLength + 1] = {};
    unsigned char out[PecrProtocol::kFrameLength] = {};
    // Only a payload of exactly kPayloadLength is packed: one byte less or more gives -1.
    QCOMPARE(protocol.packData(payload, 260, out), -1);
    QCOMPARE(protocol.packData(payload, 262, out), -1);
}

void tst_PecrProtocol::roundTrip_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("start");

    QByteArray everyValue;
    for (int i = 0; i < 256; ++i)
        everyValue.append(char(i));
    // A checksum with both top bits set.
    const QByteArray highChecksum = payloadFor(0xFF, 0xFFFF, QByteArray(256, char(0xFF)));
    QTest::newRow("information query")
        << payloadFor(0x0E, 3, QByteArray::fromHex("FF0F00")) << QByteArray() << 2;
    QTest::newRow("every byte value") << payloadFor(0x0F, 0x1234, everyValue) << QByteArray() << 3;
    QTest::newRow("high checksum") << highChecksum << QByteArray() << 3;
    // The two stray bytes must be skipped, so both checkProtocol and unpackData have to find the
    // frame at offset 2.
    QTest::newRow("answer start, garbage before")
        << payloadFor(0x0E, 1, QByteArray("x")) << QByteArray::fromHex("7F0A") << 2;
}

void tst_PecrProtocol::roundTrip()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, before);
    QFETCH(int, start);

    QByteArray frame = framed(payload);
    // Overwrites the request start byte with the row's start value, 2 or 3, to check that both are
    // accepted as a frame start.
    frame[0] = char(start);
    const QByteArray bytes = before + frame;
    QByteArray out(PecrProtocol::kPayloadLength, '\0');
    PecrProtocol protocol;
    QCOMPARE(protocol.checkProtocol(bytesOf(bytes), bytes.size()), before.size());
    QCOMPARE(protocol.unpackData(bytesOf(bytes), bytes.size(),
                                 reinterpret_cast<unsigned char *>(out.data())),
             PecrProtocol::kPayloadLength);
    QCOMPARE(out.toHex(' '), payload.toHex(' '));
}

void tst_PecrProtocol::wrongChecksumIsRefused()
{
    QByteArray payload = payloadFor(0x0E, 3, QByteArray::fromHex("FF0F00"));
    // Bumping a checksum byte after it was computed gives a frame whose checksum no longer matches
    // its contents.
    payload[259] = char(payload.at(259) + 1);
    const QByteArray frame = framed(payload);
    QByteArray out(PecrProtocol::kPayloadLength, '\x5A');
    PecrProtocol protocol;
    QCOMPARE(protocol.unpackData(bytesOf(frame), frame.size(),
                                 reinterpret_cast<unsigned char *>(out.data())),
             -2);
    // On a checksum failure (-2) the output buffer keeps its 0x5A fill; nothing is written into
    // it.
    QCOMPARE(out, QByteArray(PecrProtocol::kPayloadLength, '\x5A'));
}

void tst_PecrProtocol::checkProtocol_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");
    QTest::newRow("acknowledgement 02") << QByteArray(1, '\x02') << 0;
    QTest::newRow("acknowledgement 03") << QByteArray(1, '\x03') << 0;
    QTest::newRow("lone other byte") << QByteArray(1, '\x04') << -1;
    // 300 bytes are one short of a frame, and 0x03 stands alone only as a single byte, so the
    // result is -1.
    QTest::newRow("300 bytes") << QByteArray(300, '\x03') << -1;
    QTest::newRow("301 bytes, no start") << QByteArray(301, '\x80') << 0;
    QTest::newRow("start found") << QByteArray(5, '\x80') + '\x02' + QByteArray(301, '\x80') << 5;
    // With no start byte, the result is the last offset where a whole 301-byte frame still fits:
    // 400 − 301 = 99.
    QTest::newRow("no start: last place a frame fits") << QByteArray(400, '\x80') << 99;
    QTest::newRow("start too late to fit")
        << QByteArray(300, '\x80') + '\x03' + QByteArray(10, '\x80') << 10;
}

void tst_PecrProtocol::checkProtocol()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    PecrProtocol protocol;
    QCOMPARE(protocol.checkProtocol(bytesOf(bytes), bytes.size()), offset);
}

void tst_PecrProtocol::shortInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::newRow("acknowledgement") << QByteArray(1, '\x02') << 0;
    QTest::newRow("other lone byte") << QByteArray(1, '\x06') << -1;
    QTest::newRow("two bytes") << QByteArray::fromHex("0202") << -1;
    // left(300) drops the final end byte, and the unpack refuses the frame with -1.
    QTest::newRow("frame less one byte") << framed(payloadFor(1, 0, QByteArray())).left(300) << -1;
}

void tst_PecrProtocol::shortInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    unsigned char out[PecrProtocol::kPayloadLength] = {};
    PecrProtocol protocol;
    QCOMPARE(protocol.unpackData(bytesOf(bytes), bytes.size(), out), result);
}

QTEST_APPLESS_MAIN(tst_PecrProtocol)
#include "tst_pecrprotocol.moc"
