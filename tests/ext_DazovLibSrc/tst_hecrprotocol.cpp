// Hecr frames on the wire: packing, finding, unpacking and the faults reported on the way.

#include "CRC16.h"
#include "HecrProtocol.h"
#include "LibGlobals.h"

#include <QtTest>

#include <string>
#include <vector>

using namespace DAZOV_TSXLIB;

namespace {

// Counters filled by recordError, which initTestCase installs as gOnError. init clears them before
// each row, so each row sees only its own reports.
int gCallbackCount = 0;
int gCallbackNo = 0;
std::string gCallbackText;

void recordError(int errorNo, const char *text)
{
    ++gCallbackCount;
    gCallbackNo = errorNo;
    gCallbackText = text;
}

QByteArray packed(HecrProtocol &protocol, const QByteArray &data)
{
    // Sizes the buffer with frameLength. An empty array is returned when packData refuses the
    // data, so a refused row shows as an empty frame.
    QByteArray frame(HecrProtocol::frameLength(data.size()), '\0');
    const int written =
        protocol.packData(reinterpret_cast<const unsigned char *>(data.constData()), data.size(),
                          reinterpret_cast<unsigned char *>(frame.data()));
    return written < 0 ? QByteArray() : frame.left(written);
}

QByteArray frameFor(int command, const QByteArray &data, ProtocolOption option = poMainBoard,
                    int parameter = 0)
{
    HecrProtocol protocol(option);
    protocol.setCommand(command);
    protocol.setParameter(parameter);
    return packed(protocol, data);
}

struct Unpacked
{
    int result = 0;
    QByteArray data;
};

Unpacked unpack(HecrProtocol &protocol, const QByteArray &bytes)
{
    // The output is one byte longer than the input, so it is never smaller than the data the input
    // can carry and never empty. Data is copied back only when unpackData returns a positive
    // length.
    std::vector<unsigned char> out(static_cast<size_t>(bytes.size()) + 1);
    Unpacked unpacked;
    unpacked.result = protocol.unpackData(
        reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(), out.data());
    if (unpacked.result > 0)
        unpacked.data = QByteArray(reinterpret_cast<const char *>(out.data()), unpacked.result);
    return unpacked;
}

} // namespace

class tst_HecrProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { gOnError = recordError; }
    void init()
    {
        gLastErrorNo = 0;
        gCallbackCount = 0;
        gCallbackNo = 0;
        gCallbackText.clear();
    }

    void crc16_data();
    void crc16();
    void packData_data();
    void packData();
    void packRefusesWhatTheHeaderCannotCarry();
    void checkProtocol_data();
    void checkProtocol();
    void unpackRoundTrip_data();
    void unpackRoundTrip();
    void unpackFaults_data();
    void unpackFaults();
    void errorResponseNamesTheAwaitedCommand();
    void dataCopyKeepsFirst256Bytes();
};

void tst_HecrProtocol::crc16_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    // The CRC covers only the data bytes and is written big-endian after them, as the serial
    // number row shows with 9F19.
    QTest::newRow("check string") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("nothing") << QByteArray() << 0x0000;
    QTest::newRow("one byte A") << QByteArray("A") << 0x58E5;
    QTest::newRow("serial number") << QByteArray("ABCDE12345678") << 0x9F19;
}

void tst_HecrProtocol::crc16()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(CRC16Of(reinterpret_cast<const unsigned char *>(data.constData()), data.size())),
             crc);
}

void tst_HecrProtocol::packData_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("frame");

    // Header layout in these rows: start byte (0xAA main board, 0xAB weighing unit), address in
    // bytes 1–4, command in 5–6, parameter in 7–8, data length in 10–11 and the sum in byte 12. An
    // empty frame ends with its header.
    QTest::newRow("empty form feed") << 0 << "0" << 0x500C << 0 << QByteArray()
                                     << QByteArray::fromHex("AA00000000500C000000000006");
    QTest::newRow("serial number") << 0 << "0" << 0x5020 << 0 << QByteArray("ABCDE12345678")
                                   << QByteArray::fromHex("AA000000005020000000000D27") +
                                          "ABCDE12345678" + QByteArray::fromHex("9F19");
    // Parameter 0x0A00 fills bytes 7–8, and the sum 0xAB + 0x80 + 0x01 + 0x0A = 0x136 gives 36.
    QTest::newRow("weighing unit, parameter") << 1 << "0" << 0x8001 << 0x0A00 << QByteArray()
                                              << QByteArray::fromHex("AB0000000080010A0000000036");
    // The decimal address is written big-endian: 12345 becomes 00 00 30 39, and "-16" becomes FF
    // FF FF F0.
    QTest::newRow("address 12345") << 0 << "12345" << 0x5007 << 0 << QByteArray()
                                   << QByteArray::fromHex("AA00003039500700000000006A");
    QTest::newRow("address printed signed") << 0 << "-16" << 0x5007 << 0 << QByteArray()
                                            << QByteArray::fromHex("AAFFFFFFF050070000000000EE");
}

void tst_HecrProtocol::packData()
{
    QFETCH(int, option);
    QFETCH(QString, address);
    QFETCH(int, command);
    QFETCH(int, parameter);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);

    HecrProtocol protocol(static_cast<ProtocolOption>(option));
    protocol.setAddress(address.toStdString());
    protocol.setCommand(command);
    protocol.setParameter(parameter);
    QCOMPARE(packed(protocol, data).toHex(' '), frame.toHex(' '));
}

void tst_HecrProtocol::packRefusesWhatTheHeaderCannotCarry()
{
    unsigned char out[HecrProtocol::kHeaderLength + 2] = {};
    const unsigned char data[1] = {0};
    HecrProtocol unknownOption(static_cast<ProtocolOption>(2));
    // Option 2 matches neither start byte, so even an empty packet is refused.
    QCOMPARE(unknownOption.packData(data, 0, out), -1);
    HecrProtocol protocol;
    QCOMPARE(protocol.packData(data, -1, out), -1);
    QCOMPARE(protocol.packData(data, HecrProtocol::kMaxDataLength + 1, out), -1);
    // A null data pointer is refused whenever a length is given.
    QCOMPARE(protocol.packData(nullptr, 1, out), -1);
}

void tst_HecrProtocol::checkProtocol_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");

    // checkProtocol returns the offset of the first header whose start byte matches the option and
    // whose sum holds. It returns -1 when fewer than 13 bytes are given and -2 when no such header
    // is found.
    const QByteArray empty = frameFor(0x500C, QByteArray());
    const QByteArray weight = frameFor(0x8300, QByteArray(16, '\1'), poOpBox);
    QTest::newRow("frame at 0") << 0 << empty << 0;
    QTest::newRow("12 bytes") << 0 << empty.left(12) << -1;
    QTest::newRow("no start byte") << 0 << QByteArray(20, '\x55') << -2;
    // The 0xAA bytes at offsets 1, 4 and 5 fail their header sums, so the search goes on to the
    // frame at 6.
    QTest::newRow("garbage before") << 0 << QByteArray::fromHex("00AA1234AAAA") + empty << 6;
    // 0xAA plus eleven 0x01 bytes sum to 0xB5, which is not the 0x01 in byte 12, so the scan moves
    // on to offset 13.
    QTest::newRow("start byte whose sum fails")
        << 0 << QByteArray::fromHex("AA") + QByteArray(12, '\1') + empty << 13;
    // A 0xAB frame is found only with the weighing-unit option.
    QTest::newRow("weighing unit frame, main option") << 0 << weight << -2;
    QTest::newRow("weighing unit frame") << 1 << weight << 0;
    QTest::newRow("unknown option") << 2 << empty << -2;
}

void tst_HecrProtocol::checkProtocol()
{
    QFETCH(int, option);
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    HecrProtocol protocol(static_cast<ProtocolOption>(option));
    QCOMPARE(protocol.checkProtocol(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                    bytes.size()),
             offset);
}

void tst_HecrProtocol::unpackRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QByteArray>("data");

    const QByteArray status = QByteArray::fromHex("1001000000000000000003");
    QTest::newRow("no data") << frameFor(0x500C, QByteArray()) << 0x500C << 0 << QByteArray();
    QTest::newRow("status answer")
        << frameFor(0x5007, status, poMainBoard, 0x0102) << 0x5007 << 0x0102 << status;
    // unpackData skips the leading garbage as checkProtocol does and reads the frame behind it.
    QTest::newRow("garbage before")
        << QByteArray::fromHex("FF00AA13") + frameFor(0x5007, status) << 0x5007 << 0 << status;
    // 0xAA inside the data of the first frame starts nothing: its sum does not hold.
    const QByteArray strayStart = QByteArray::fromHex("AA0000000050AA00") + QByteArray(8, '\0');
    QTest::newRow("stray start byte in data")
        << frameFor(0x5021, strayStart) + frameFor(0x500C, QByteArray()) << 0x5021 << 0
        << strayStart;
    // Bytes after a whole frame are ignored.
    QTest::newRow("trailing bytes")
        << frameFor(0x5007, status) + QByteArray(7, '\x55') << 0x5007 << 0 << status;
}

void tst_HecrProtocol::unpackRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, command);
    QFETCH(int, parameter);
    QFETCH(QByteArray, data);

    HecrProtocol protocol;
    const Unpacked unpacked = unpack(protocol, bytes);
    QCOMPARE(unpacked.result, data.size());
    QCOMPARE(unpacked.data.toHex(' '), data.toHex(' '));
    QCOMPARE(protocol.commandReceived(), command);
    QCOMPARE(protocol.parameter(), parameter);
    QCOMPARE(protocol.dataLength(), data.size());
    QCOMPARE(protocol.errorCode(), 0);
    QCOMPARE(gLastErrorNo.load(), 0);
    QCOMPARE(gCallbackCount, 0);
}

void tst_HecrProtocol::unpackFaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("errorNo");
    QTest::addColumn<QString>("text");

    const QByteArray frame = frameFor(0x5021, QByteArray("ABCDE12345678") + '\0');
    // Thirty zero bytes hold no start byte. The result is -1 without setting gLastErrorNo or
    // calling gOnError.
    QTest::newRow("no frame") << QByteArray(30, '\0') << -1 << 0 << QString();

    QByteArray badCrc = frame;
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
    // The expected CRC is that of the 14 data bytes after the 13-byte header. The message gives
    // it, then the received CRC, the data length and the CRC's position 13 + 14 = 27.
    const unsigned short goodCrc =
        CRC16Of(reinterpret_cast<const unsigned char *>(frame.constData() + 13), 14);
    QTest::newRow("data crc") << badCrc << -3 << 4098
                              << QString::asprintf("Data CRC error! %04X != %04X. Len=14. Pos=27.",
                                                   goodCrc, goodCrc ^ 0x01);

    // One CRC byte missing gives -1 with error 4099. In these two rows the first number is the
    // bytes received, and the second is the frame's offset plus header plus data: 0 + 13 + 14 = 27
    // and 3 + 13 + 14 = 30.
    QTest::newRow("data cut short") << frame.left(frame.size() - 1) << -1 << 4099
                                    << QString("Length data error! Or len=28. Read len=27");
    QTest::newRow("data cut short after garbage")
        << QByteArray(3, '\0') + frame.left(20) << -1 << 4099
        << QString("Length data error! Or len=23. Read len=30");

    // A header announcing more data than all the bytes received.
    HecrProtocol big;
    big.setCommand(0x5021);
    QByteArray longFrame = packed(big, QByteArray(200, 'x'));
    // The header announces 200 data bytes but only 100 bytes arrive, and the message gives both.
    QTest::newRow("header longer than input") << longFrame.left(100) << -1 << 4099
                                              << QString("Length packet error! Or len=100. "
                                                         "Read len=200");
}

void tst_HecrProtocol::unpackFaults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(int, errorNo);
    QFETCH(QString, text);

    HecrProtocol protocol;
    QCOMPARE(unpack(protocol, bytes).result, result);
    QCOMPARE(gLastErrorNo.load(), errorNo);
    // Each fault row calls gOnError exactly once, with the same number that gLastErrorNo holds.
    QCOMPARE(gCallbackCount, errorNo ? 1 : 0);
    QCOMPARE(gCallbackNo, errorNo);
    QCOMPARE(QString::fromStdString(gCallbackText), text);
}

void tst_HecrProtocol::errorResponseNamesTheAwaitedCommand()
{
    HecrProtocol protocol;
    // The awaited command shows up only in the error text, printed in hex.
    protocol.setAwaitedCommand(0x5020);
    // Command 0x800D with 0x45 ('E') as its second data byte is an error response. The fourth
    // byte, 3, becomes errorCode and gLastErrorNo, while the data is still returned.
    const QByteArray answer = QByteArray::fromHex("00450003");
    const Unpacked unpacked = unpack(protocol, frameFor(0x800D, answer));
    QCOMPARE(unpacked.result, 4);
    QCOMPARE(unpacked.data, answer);
    QCOMPARE(protocol.commandReceived(), 0x800D);
    QCOMPARE(protocol.errorCode(), 3);
    QCOMPARE(gLastErrorNo.load(), 3);
    QCOMPARE(gCallbackCount, 1);
    QCOMPARE(gCallbackNo, 3);
    QCOMPARE(QString::fromStdString(gCallbackText), QString("Error response: 3. Command:5020"));

    // Without the 'E' marker, or shorter than 4 bytes, 0x800D is an ordinary answer.
    init();
    QCOMPARE(unpack(protocol, frameFor(0x800D, QByteArray::fromHex("00460003"))).result, 4);
    QCOMPARE(unpack(protocol, frameFor(0x800D, QByteArray::fromHex("0045FF"))).result, 3);
    QCOMPARE(protocol.errorCode(), 0);
    QCOMPARE(gCallbackCount, 0);
    QCOMPARE(gLastErrorNo.load(), 0);
}

void tst_HecrProtocol::dataCopyKeepsFirst256Bytes()
{
    QByteArray data(300, '\0');
    // i * 7 wraps modulo 256, so neighbouring bytes differ and any shift or truncation would show.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    HecrProtocol protocol;
    const Unpacked unpacked = unpack(protocol, frameFor(0x5013, data));
    QCOMPARE(unpacked.result, 300);
    QCOMPARE(unpacked.data, data);
    // unpackData hands back all 300 bytes, while the copy behind data() is checked only over its
    // first 256.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(protocol.data()), 256), data.left(256));
}

QTEST_APPLESS_MAIN(tst_HecrProtocol)
#include "tst_hecrprotocol.moc"
