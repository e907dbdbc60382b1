// The simulator's frame codec against byte vectors worked out by hand from the frame
// layouts (the CRC values as any CRC-16/XMODEM routine gives them). The codec is the yard
// stick the other tests read the wire with, so it is proved here on its own.

#include "HecrCodec.h"
#include "PecrCodec.h"
#include "WireSums.h"

#include <QtTest>

using namespace tsxsim;

// Checks the simulator's CRC-16, its byte and word sums, Hecr frame packing, unpacking and header
// search, and Pecr framing, all against fixed byte vectors. Each test is data driven: a _data slot
// adds QtTest rows and its partner slot fetches them by column name, so names and types must match
// between the two. The shared frames below are used as packing output, as unpacking input and as
// search input, so any change to one must keep all three uses right. Fault is registered as a
// metatype so it can be a column type in hecrUnpack_data.
Q_DECLARE_METATYPE(tsxsim::HecrCodec::Fault)

class tst_TsxSimCodec : public QObject
{
    Q_OBJECT

private slots:
    void crc16_data();
    void crc16();
    void sums_data();
    void sums();
    void hecrPack_data();
    void hecrPack();
    void hecrUnpack_data();
    void hecrUnpack();
    void hecrFindHeader_data();
    void hecrFindHeader();
    void pecrPack_data();
    void pecrPack();
    void pecrUnpack_data();
    void pecrUnpack();
};

// Copies the bytes into the codec's Bytes type; an empty QByteArray gives an empty Bytes, which is
// how the rows without data reach pack.
static Bytes bytesOf(const QByteArray &bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

static QByteArray toQByteArray(const Bytes &bytes)
{
    // Turns codec output back into a QByteArray so QCOMPARE can set it beside the expected vector;
    // the char cast keeps every byte value, 0x80 and above included.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

static const std::uint8_t *dataOf(const QByteArray &bytes)
{
    // Points into the QByteArray's own storage without copying, so the pointer is only good while
    // that array lives; every caller passes it straight on together with the array's size.
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

// "AA 00 1F" with spaces for reading; fromHex skips them.
static QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Formfeed request with no data: start byte AA (option 0), address 0, command 500C, parameter 0,
// extra 0, data length 0000, then the header sum AA + 50 + 0C = 0x106, low byte 06. With no data
// no CRC follows, so the frame is 13 bytes.
static const QByteArray kFormfeed = hex("AA 00 00 00 00 50 0C 00 00 00 00 00 06");
// The header announces 0x000D data bytes, and AA + 50 + 20 + 0D = 0x127 gives sum 27; the 13
// characters follow, then their CRC 0x9F19, high byte first, 28 bytes in all.
static const QByteArray kSetSerial =
    hex("AA 00 00 00 00 50 20 00 00 00 00 0D 27") + "ABCDE12345678" + hex("9F 19");
// Start byte AB carries option 1; address 12345 is 00 00 30 39, parameter 12 34, extra 05, and AB
// + 30 + 39 + 80 + 02 + 12 + 34 + 05 = 0x1E1 gives the sum E1.
static const QByteArray kWeighingUnit = hex("AB 00 00 30 39 80 02 12 34 05 00 00 E1");
// Address 1, command 800D and four data bytes 00 45 00 03, closed by their CRC C6 3E; AA + 01 + 80
// + 0D + 04 = 0x13C gives the header sum 3C.
static const QByteArray kErrorResponse =
    hex("AA 00 00 00 01 80 0D 00 00 00 00 04 3C 00 45 00 03 C6 3E");

void tst_TsxSimCodec::crc16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");

    // The standard CRC-16/XMODEM check value for the nine ASCII digits.
    QTest::newRow("check string") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("nothing: the start value") << QByteArray() << 0x0000;
    // From a start of zero, the single low bit is shifted up with no bit falling out until the
    // eighth shift, which leaves just the polynomial 0x1021.
    QTest::newRow("0x01: the polynomial itself") << hex("01") << 0x1021;
    QTest::newRow("0x80: a bit shifted out at once") << hex("80") << 0x9188;
    // The CRC that kSetSerial carries after its 13 characters.
    QTest::newRow("a serial number") << QByteArray("ABCDE12345678") << 0x9F19;
    // The CRC at the end of kErrorResponse.
    QTest::newRow("error response data") << hex("00 45 00 03") << 0xC63E;
}

void tst_TsxSimCodec::crc16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    // The checksum is cast to int to meet the int column, so a mismatch prints as two plain
    // numbers.
    QCOMPARE(int(WireSums::crc16(dataOf(bytes), std::size_t(bytes.size()))), crc);
}

void tst_TsxSimCodec::sums_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("byteSum");
    QTest::addColumn<int>("wordSum");

    QTest::newRow("nothing") << QByteArray() << 0 << 0;
    // The first 12 bytes are the header without its own sum: AA + 50 + 0C = 0x106, so the byte sum
    // keeps 06, the very byte kFormfeed carries, and the word sum is 0x0106.
    QTest::newRow("Formfeed header") << kFormfeed.left(12) << 0x06 << 0x0106;
    QTest::newRow("SetMacId header") << kSetSerial.left(12) << 0x27 << 0x0127;
    // 259 x 0xFF = 0x101FD: the byte sum keeps only FD, and the 16-bit sum drops the 0x10000,
    // leaving 0x01FD.
    QTest::newRow("259 bytes 0xFF: both carries dropped")
        << QByteArray(259, '\xFF') << 0xFD << 0x01FD;
}

void tst_TsxSimCodec::sums()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, byteSum);
    QFETCH(int, wordSum);
    QCOMPARE(int(WireSums::byteSum(dataOf(bytes), std::size_t(bytes.size()))), byteSum);
    QCOMPARE(int(WireSums::wordSum(dataOf(bytes), std::size_t(bytes.size()))), wordSum);
}

void tst_TsxSimCodec::hecrPack_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<uint>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");

    // With no data the frame stops at the header sum, so frameLength(0) must be 13 here.
    QTest::newRow("no data: 13 bytes, no CRC")
        << 0 << 0u << 0x500C << 0 << 0 << QByteArray() << kFormfeed;
    QTest::newRow("13 characters and their CRC")
        << 0 << 0u << 0x5020 << 0 << 0 << QByteArray("ABCDE12345678") << kSetSerial;
    QTest::newRow("weighing unit, address 12345, parameter and extra byte")
        << 1 << 12345u << 0x8002 << 0x1234 << 5 << QByteArray() << kWeighingUnit;
    QTest::newRow("error response number 3")
        << 0 << 1u << 0x800D << 0 << 0 << hex("00 45 00 03") << kErrorResponse;
    // Address bytes run from high to low; AA + 12 + 34 + 56 + 78 + 50 + 21 = 0x22F gives the sum
    // 2F.
    QTest::newRow("address: its lowest four bytes, big-endian")
        << 0 << 0x12345678u << 0x5021 << 0 << 0 << QByteArray()
        << hex("AA 12 34 56 78 50 21 00 00 00 00 00 2F");
    // An empty expected frame means pack gives nothing back for option 2.
    QTest::newRow("no option 2") << 2 << 0u << 0x500C << 0 << 0 << QByteArray() << QByteArray();
    // 0x10000 bytes need a 17-bit count, but the length field holds 16 bits, so pack returns
    // nothing.
    QTest::newRow("more data than the length field holds")
        << 0 << 0u << 0x981E << 0 << 0 << QByteArray(0x10000, 'x') << QByteArray();
}

void tst_TsxSimCodec::hecrPack()
{
    QFETCH(int, option);
    QFETCH(uint, address);
    QFETCH(int, command);
    QFETCH(int, parameter);
    QFETCH(int, extra);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);

    HecrCodec::Header header;
    header.option = std::uint8_t(option);
    header.address = address;
    header.command = std::uint16_t(command);
    header.parameter = std::uint16_t(parameter);
    header.extra = std::uint8_t(extra);
    const Bytes packed = HecrCodec::pack(header, bytesOf(data));
    // Compared as spaced hex so that a failing row prints both frames byte by byte.
    QCOMPARE(toQByteArray(packed).toHex(' '), wire.toHex(' '));
    // Only a real frame is measured against frameLength; the refused rows expect nothing.
    if (!wire.isEmpty())
        QCOMPARE(packed.size(), HecrCodec::frameLength(std::size_t(data.size())));
}

void tst_TsxSimCodec::hecrUnpack_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<HecrCodec::Fault>("fault");
    QTest::addColumn<int>("option");
    QTest::addColumn<uint>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QByteArray>("data");

    using F = HecrCodec::Fault;
    const QByteArray serial("ABCDE12345678");
    // Flips bit 0 of the CRC's low byte; header and data stay as sent.
    QByteArray badCrc = kSetSerial;
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    QByteArray badSum = kSetSerial;
    // Offset 12 is the header sum, so the header check fails before any data is read.
    badSum[12] = char(badSum[12] ^ 0x01);
    QByteArray badData = kSetSerial;
    badData[13] = 'B'; // the CRC no longer fits the data

    QTest::newRow("no data") << kFormfeed << F::None << 0 << 0u << 0x500C << 0 << 0 << QByteArray();
    QTest::newRow("data with its CRC")
        << kSetSerial << F::None << 0 << 0u << 0x5020 << 0 << 0 << serial;
    QTest::newRow("weighing unit, every header field")
        << kWeighingUnit << F::None << 1 << 12345u << 0x8002 << 0x1234 << 5 << QByteArray();
    QTest::newRow("error response")
        << kErrorResponse << F::None << 0 << 1u << 0x800D << 0 << 0 << hex("00 45 00 03");
    // On a CRC fault the header fields still come back but the data does not, so the expected data
    // is empty.
    QTest::newRow("CRC damaged: header still read")
        << badCrc << F::DataCrc << 0 << 0u << 0x5020 << 0 << 0 << QByteArray();
    QTest::newRow("data damaged") << badData << F::DataCrc << 0 << 0u << 0x5020 << 0 << 0
                                  << QByteArray();
    QTest::newRow("header sum damaged")
        << badSum << F::HeaderSum << 0 << 0u << 0x5020 << 0 << 0 << QByteArray();
    // 27 of the 28 bytes: the header is whole and gets read, the CRC does not.
    QTest::newRow("CRC cut off") << kSetSerial.left(kSetSerial.size() - 1) << F::Truncated << 0
                                 << 0u << 0x5020 << 0 << 0 << QByteArray();
    // 12 bytes, with no header sum yet: every header field stays zero.
    QTest::newRow("header cut short")
        << kFormfeed.left(12) << F::Truncated << 0 << 0u << 0 << 0 << 0 << QByteArray();
    // 0x55 stands where AA or AB belongs, so nothing is read.
    QTest::newRow("no start byte")
        << hex("55") + kFormfeed.mid(1) << F::NoStartByte << 0 << 0u << 0 << 0 << 0 << QByteArray();
}

void tst_TsxSimCodec::hecrUnpack()
{
    QFETCH(QByteArray, wire);
    QFETCH(HecrCodec::Fault, fault);
    QFETCH(int, option);
    QFETCH(uint, address);
    QFETCH(int, command);
    QFETCH(int, parameter);
    QFETCH(int, extra);
    QFETCH(QByteArray, data);

    const HecrCodec::Frame frame = HecrCodec::unpack(dataOf(wire), std::size_t(wire.size()));
    // Faults are compared as ints, so QCOMPARE needs no printer for the enum.
    QCOMPARE(int(frame.fault), int(fault));
    QCOMPARE(int(frame.header.option), option);
    QCOMPARE(frame.header.address, address);
    QCOMPARE(int(frame.header.command), command);
    QCOMPARE(int(frame.header.parameter), parameter);
    QCOMPARE(int(frame.header.extra), extra);
    QCOMPARE(toQByteArray(frame.data), data);
}

void tst_TsxSimCodec::hecrFindHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset"); // -1: none
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("dataLength");

    QTest::newRow("at the start") << kFormfeed << 0 << 0 << 0;
    // The AA at offset 2 fails its sum check, so the search moves on to the real header at offset
    // 4.
    QTest::newRow("garbage and a stray start byte before it")
        << hex("10 00 AA 01") + kFormfeed << 4 << 0 << 0;
    QTest::newRow("weighing unit's start byte") << hex("20") + kWeighingUnit << 1 << 1 << 0;
    // The first 12 bytes sum to AA + (01 + ... + 0B = 0x42) = 0xEC, but byte 12 is 0C, so this AA
    // is no header, and no other start byte follows it.
    QTest::newRow("a start byte whose sum does not fit")
        << hex("AA 01 02 03 04 05 06 07 08 09 0A 0B 0C") << -1 << 0 << 0;
    // 15 bytes: the header is whole but the data is not; the header is found, and its length field
    // already reads 13 (0x000D).
    QTest::newRow("header before its data has come") << kSetSerial.left(15) << 0 << 0 << 13;
    // 12 bytes cannot hold a header's sum, so no start is reported.
    QTest::newRow("one byte short of a header") << kFormfeed.left(12) << -1 << 0 << 0;
    QTest::newRow("nothing") << QByteArray() << -1 << 0 << 0;
}

void tst_TsxSimCodec::hecrFindHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QFETCH(int, option);
    QFETCH(int, dataLength);

    const auto start = HecrCodec::findHeader(dataOf(bytes), std::size_t(bytes.size()));
    // An offset of -1 in the row stands for no header found.
    QCOMPARE(start.has_value(), offset >= 0);
    if (!start)
        return;
    QCOMPARE(int(start->offset), offset);
    QCOMPARE(int(start->option), option);
    // announcedDataLength is handed the header's first byte, so the pointer is moved on by the
    // found offset.
    QCOMPARE(int(HecrCodec::announcedDataLength(dataOf(bytes) + start->offset)), dataLength);
}

using ByteAt = QMap<int, int>; // frame offset -> the byte expected there

void tst_TsxSimCodec::pecrPack_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<ByteAt>("expected");

    // Payload 3 (0xFF) is group 0, byte 3: low bits 0x7F, its top bit in bit 3 of offset 8.
    // Checksum 0E + 03 + FF + 0F = 0x011F, low byte first.
    QTest::newRow("device-information request")
        << 0x03 << 0x0E << 3 << hex("FF 0F 00")
        << ByteAt{{0, 0x03}, {1, 0x8E}, {2, 0x83}, {3, 0x80},   {4, 0xFF},   {5, 0x8F},
                  {6, 0x80}, {7, 0x80}, {8, 0x88}, {297, 0x9F}, {298, 0x81}, {299, 0x80}};
    // Payload 7 is the first byte of group 1 (offset 9); the group's top bits at 16.
    QTest::newRow("0xFF in the second group")
        << 0x03 << 0x01 << 0 << hex("00 00 00 00 FF")
        << ByteAt{{8, 0x80}, {9, 0xFF}, {16, 0x81}, {297, 0x80}, {298, 0x81}, {299, 0x80}};
    // Payload 258 is byte 6 of group 36 (offset 295); its top bit is bit 6 of offset 296.
    // Checksum 0x0080: the top bit of its first byte goes to bit 0 of offset 299.
    QTest::newRow("last payload byte, checksum top bit")
        << 0x03 << 0x00 << 0 << QByteArray(255, '\0') + hex("80")
        << ByteAt{{295, 0x80}, {296, 0xC0}, {297, 0x80}, {298, 0x80}, {299, 0x81}};
    // Parameter 0x0102 goes out as 02, 01; the checksum 0F + 02 + 01 = 0x12 sits at offset 297 as
    // 0x92, and its top bit at offset 299 is clear.
    QTest::newRow("parameter low byte first")
        << 0x03 << 0x0F << 0x0102 << QByteArray()
        << ByteAt{{1, 0x8F}, {2, 0x82}, {3, 0x81}, {297, 0x92}, {298, 0x80}, {299, 0x80}};
    // Only the start byte is checked: the frame's first byte is the value given to pack, 02 here
    // against 03 in the other rows.
    QTest::newRow("answer's start byte") << 0x02 << 0x0E << 3 << QByteArray() << ByteAt{{0, 0x02}};
}

void tst_TsxSimCodec::pecrPack()
{
    QFETCH(int, start);
    QFETCH(int, command);
    QFETCH(int, parameter);
    QFETCH(QByteArray, data);
    QFETCH(ByteAt, expected);

    const Bytes payload =
        PecrCodec::payload(std::uint8_t(command), std::uint16_t(parameter), bytesOf(data));
    // Every row, with anywhere from 0 to 256 data bytes, must give a payload of the fixed length.
    QCOMPARE(payload.size(), PecrCodec::kPayloadLength);
    const Bytes frame = PecrCodec::pack(payload, std::uint8_t(start));
    QCOMPARE(frame.size(), PecrCodec::kFrameLength);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(frame[std::size_t(it.key())] == it.value(),
                 qPrintable(QStringLiteral("offset %1: %2, expected %3")
                                .arg(it.key())
                                .arg(frame[std::size_t(it.key())], 2, 16, QLatin1Char('0'))
                                .arg(it.value(), 2, 16, QLatin1Char('0'))));
    }
    // Every byte between the start byte and the end byte must have bit 7 set, whatever the
    // payload.
    for (std::size_t i = 1; i < 300; ++i)
        QVERIFY2(frame[i] & 0x80, qPrintable(QStringLiteral("offset %1").arg(i)));
    // The closing byte must be 04 in every row.
    QCOMPARE(int(frame[300]), 0x04);
}

void tst_TsxSimCodec::pecrUnpack_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");

    // Every top bit in use: data of 0xFF.
    const QByteArray data(256, '\xFF');
    // Built by the codec itself, so unpack is checked against pack; with 0xFF data every top-bit
    // byte is all ones.
    const QByteArray frame =
        toQByteArray(PecrCodec::pack(PecrCodec::payload(0x0F, 0x0203, bytesOf(data)), 0x02));
    // Returns a copy of the frame with one bit of one byte flipped.
    auto flipped = [&frame](int offset, int bit) {
        QByteArray damaged = frame;
        damaged[offset] = char(damaged[offset] ^ (1 << bit));
        return damaged;
    };

    QTest::newRow("as packed") << frame << true;
    // unpack reads the first 301 bytes and leaves trailing bytes alone.
    QTest::newRow("bytes after the frame ignored") << frame + hex("03 03") << true;
    QTest::newRow("checksum damaged") << flipped(297, 0) << false;
    // The checksum 0xFF14 puts the top bit of FF in bit 1 of offset 299; flipping it turns the
    // high byte into 7F.
    QTest::newRow("checksum top bit damaged") << flipped(299, 1) << false;
    // Offset 4 holds payload 3, the first data byte, whose bit 0 goes from 1 to 0.
    QTest::newRow("data low bits damaged") << flipped(4, 0) << false;
    // Bit 3 of offset 8 is the top bit of that same byte.
    QTest::newRow("data top bit damaged") << flipped(8, 3) << false;
    // 300 bytes leave out the end byte.
    QTest::newRow("one byte short") << frame.left(300) << false;
}

void tst_TsxSimCodec::pecrUnpack()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);

    const std::optional<Bytes> payload =
        PecrCodec::unpack(dataOf(frame), std::size_t(frame.size()));
    QCOMPARE(payload.has_value(), valid);
    if (!valid)
        return;
    // commandOf and parameterOf read payload bytes 0 to 2, with the parameter low byte first.
    QCOMPARE(int(PecrCodec::commandOf(*payload)), 0x0F);
    QCOMPARE(int(PecrCodec::parameterOf(*payload)), 0x0203);
    QCOMPARE(toQByteArray(PecrCodec::dataOf(*payload)), QByteArray(256, '\xFF'));
    // 0F + 03 + 02 + 256 x FF = 0xFF14, low byte first.
    QCOMPARE(toQByteArray(*payload).mid(259), hex("14 FF"));
}

// No application object is created, and the codec runs without an event loop.
QTEST_APPLESS_MAIN(tst_TsxSimCodec)
#include "tst_tsxsimcodec.moc"
