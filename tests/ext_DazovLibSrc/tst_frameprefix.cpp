// Which bytes at the end of a burst are worth keeping for the next one, and when the next
// burst carries on with them.

#include "FramePrefix.h"
#include "HecrProtocol.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

namespace {

// Receive buffer capacity passed to every check. A frame that could not fit in it counts as
// Broken.
constexpr int kCapacity = 4096;

// Packs data into a whole Hecr frame: a 13-byte header, then the data, then the CRC when there is
// data.
QByteArray hecrFrame(int command, const QByteArray &data, ProtocolOption option = poMainBoard)
{
    HecrProtocol protocol(option);
    protocol.setCommand(command);
    QByteArray frame(HecrProtocol::frameLength(int(data.size())), '\0');
    protocol.packData(reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()),
                      reinterpret_cast<unsigned char *>(frame.data()));
    return frame;
}

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// A Hecr header announcing more data than the receive buffer holds.
QByteArray oversizedHeader()
{
    // Starts from a valid empty frame's header, so only the length and sum need changing.
    QByteArray header = hecrFrame(0x5021, QByteArray()).left(HecrProtocol::kHeaderLength);
    // Bytes 10–11 hold the data length big-endian. 0x1000 is 4096, which cannot fit in a 4096-byte
    // buffer beside the 13-byte header.
    header[10] = char(0x10); // 4096 data bytes
    header[11] = char(0x00);
    // Byte 12 must be the low byte of the sum of bytes 0–11. Otherwise the header would fail on
    // its sum rather than on its length.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += quint8(header[i]);
    header[12] = char(sum & 0xFF);
    return header;
}

} // namespace

Q_DECLARE_METATYPE(FrameState)

class tst_FramePrefix : public QObject
{
    Q_OBJECT

private slots:
    void frameState_data();
    void frameState();
    void prefixStart_data();
    void prefixStart();
    void continuation_data();
    void continuation();
    void loneAcknowledgement_data();
    void loneAcknowledgement();
};

void tst_FramePrefix::frameState_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<FrameState>("state");

    const QByteArray frame = hecrFrame(0x5021, QByteArray("ABCDE12345678", 13));
    QByteArray badSum = frame;
    // Flipping one bit of the sum byte makes the header fail its check while its length stays
    // valid.
    badSum[12] = char(badSum[12] ^ 0x01);
    QByteArray pecrStart("\x02\x80\xFF\x81", 4);

    QTest::newRow("Hecr start byte alone") << QByteArray(1, '\xAA') << FrameState::Prefix;
    // Twelve bytes are one short of a header, so nothing can be judged yet.
    QTest::newRow("weighing-unit start, 12 bytes")
        << QByteArray("\xAB", 1) + QByteArray(11, '\0') << FrameState::Prefix;
    QTest::newRow("Hecr header with its data missing") << frame.left(20) << FrameState::Prefix;
    QTest::newRow("whole Hecr frame") << frame << FrameState::Complete;
    QTest::newRow("Hecr header whose sum fails") << badSum.left(20) << FrameState::Broken;
    QTest::newRow("Hecr frame longer than the buffer") << oversizedHeader() << FrameState::Broken;
    QTest::newRow("Pecr start") << pecrStart << FrameState::Prefix;
    // After a Pecr start, every byte must be 0x80 or above, so 0x7F breaks the frame.
    QTest::newRow("Pecr start with a byte below 0x80")
        << pecrStart + QByteArray(1, '\x7F') << FrameState::Broken;
    // Start byte 0x03, 299 bytes of 0x80 and a final 0x04 make 301 bytes, which counts as
    // Complete.
    QTest::newRow("Pecr frame's worth")
        << QByteArray(1, '\x03') + QByteArray(299, '\x80') + '\x04' << FrameState::Complete;
    // 0x10 is neither a Hecr nor a Pecr start byte, so the buffer is Broken at once.
    QTest::newRow("other byte") << QByteArray("\x10\xAA", 2) << FrameState::Broken;
}

void tst_FramePrefix::frameState()
{
    QFETCH(QByteArray, buffer);
    QFETCH(FrameState, state);
    QCOMPARE(FrameStateAt(bytes(buffer), int(buffer.size()), kCapacity), state);
}

void tst_FramePrefix::prefixStart_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("start");

    const QByteArray frame = hecrFrame(0x8300, QByteArray(8, '\x01'), poOpBox);
    // FramePrefixStart returns where an unfinished frame begins at or after from. It returns -1
    // when every frame there is whole or when no byte starts one.
    QTest::newRow("whole frame: nothing to keep") << frame << 0 << -1;
    // The two garbage bytes are skipped, and the partial header at offset 2 is kept.
    QTest::newRow("garbage then a header") << QByteArray("\x01\x02", 2) + frame.left(15) << 0 << 2;
    QTest::newRow("frame then the start of the next")
        << frame + frame.left(4) << int(frame.size()) << int(frame.size());
    // A from equal to the size leaves nothing to search, so the 0xAA at offset 0 is never seen.
    QTest::newRow("a parsed frame's own bytes are not looked at")
        << QByteArray("\xAA\x01", 2) << 2 << -1;
    QTest::newRow("plain garbage") << QByteArray("\x01\x10\x20", 3) << 0 << -1;
}

void tst_FramePrefix::prefixStart()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, from);
    QFETCH(int, start);
    QCOMPARE(FramePrefixStart(bytes(buffer), from, int(buffer.size()), kCapacity), start);
}

void tst_FramePrefix::continuation_data()
{
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QByteArray>("burst");
    QTest::addColumn<bool>("continues");

    const QByteArray frame = hecrFrame(0x5021, QByteArray("ABCDE12345678", 13));
    // ContinuesFrame asks whether the kept bytes plus the new burst still read as one frame,
    // either in progress or just completed.
    QTest::newRow("rest of the frame") << frame.left(7) << frame.mid(7) << true;
    QTest::newRow("more of the frame, not all") << frame.left(3) << frame.mid(3, 14) << true;
    // A fresh frame after seven kept header bytes breaks the kept header, so those bytes do not
    // continue.
    QTest::newRow("a new frame instead") << frame.left(7) << frame << false;
    // A single 0x02 after a start byte is taken as an acknowledgement of its own, not as the
    // frame's next byte.
    QTest::newRow("lone acknowledgement after a Hecr start")
        << QByteArray(1, '\xAA') << QByteArray(1, '\x02') << false;
    QTest::newRow("lone acknowledgement after a Pecr start")
        << QByteArray("\x03\x80", 2) << QByteArray(1, '\x03') << false;
    QTest::newRow("last byte completing a frame")
        << frame.left(frame.size() - 1) << frame.right(1) << true;
}

void tst_FramePrefix::continuation()
{
    QFETCH(QByteArray, kept);
    QFETCH(QByteArray, burst);
    QFETCH(bool, continues);
    const QByteArray all = kept + burst;
    QCOMPARE(ContinuesFrame(bytes(all), int(kept.size()), int(all.size()), kCapacity), continues);
}

void tst_FramePrefix::loneAcknowledgement_data()
{
    QTest::addColumn<QByteArray>("burst");
    QTest::addColumn<int>("offset");

    // A status report whose data holds both start bytes of Pecr frames.
    const QByteArray status = hecrFrame(0x5008, QByteArray::fromHex("1003020000000000"));
    const QByteArray weight = hecrFrame(0x8300, QByteArray::fromHex("0001000300003039"), poOpBox);
    // The offset of the first 0x03 lets later rows cut the report just after a start byte in its
    // data. The check proves that byte lies past the header.
    const int startInData = int(status.indexOf('\x03'));
    QVERIFY(startInData > HecrProtocol::kHeaderLength);
    // LoneAcknowledgementAt returns the offset of a 0x02 or 0x03 standing alone, at the start or
    // right after whole Hecr frames, and -1 otherwise.
    QTest::newRow("acknowledgement alone") << QByteArray(1, '\x02') << 0;
    QTest::newRow("after a report") << status + '\x02' << int(status.size());
    QTest::newRow("before a report") << '\x03' + status << 0;
    // Until the report is whole, the same bytes may be the opening of a Pecr answer.
    QTest::newRow("before a report's first bytes") << '\x02' + status.left(5) << -1;
    QTest::newRow("between two reports") << status + '\x02' + weight << int(status.size());
    QTest::newRow("after two reports")
        << status + weight + '\x02' << int(status.size() + weight.size());
    // Start bytes inside the data of a whole frame are not acknowledgements.
    QTest::newRow("start bytes inside a whole report") << status << -1;
    // Cut right after the 0x03 in its data, the report is unfinished and the byte still belongs to
    // it.
    QTest::newRow("start byte ending an unfinished report") << status.left(startInData + 1) << -1;
    QTest::newRow("acknowledgement after an unfinished report")
        << status.left(startInData + 3) + '\x02' << -1;
    // A start byte followed by bytes of 0x80 or above opens a Pecr frame, so it is not an
    // acknowledgement.
    QTest::newRow("start of a Pecr frame") << QByteArray("\x02\x8E\x80", 3) << -1;
    QTest::newRow("start of a Pecr frame after a report")
        << status + QByteArray("\x02\x8E\x80", 3) << -1;
    QTest::newRow("two start bytes") << QByteArray("\x02\x02", 2) << -1;
    // Bytes before the 0x02 that form no whole frame keep it from being recognised.
    QTest::newRow("after junk") << QByteArray("\x11\x22\x02", 3) << -1;
    QTest::newRow("after a report and junk") << status + '\x11' + '\x02' << -1;
}

void tst_FramePrefix::loneAcknowledgement()
{
    QFETCH(QByteArray, burst);
    QFETCH(int, offset);
    QCOMPARE(LoneAcknowledgementAt(bytes(burst), int(burst.size())), offset);
}

QTEST_GUILESS_MAIN(tst_FramePrefix)
#include "tst_frameprefix.moc"
