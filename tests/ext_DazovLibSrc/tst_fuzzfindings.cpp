// Inputs the fuzzers found to read past the received bytes, replayed from where the fuzz
// targets keep them (fuzz/findings/<target>/). Each is fed from a heap block of exactly its
// size, so that under AddressSanitizer any read beyond it fails the test.

#include "DazovOpBoxData.h"
#include "DazovVEZInfo.h"
#include "HecrProtocol.h"
#include "LibGlobals.h"
#include "PecrProtocol.h"

#include <QtTest>

#include <memory>
#include <vector>

using namespace DAZOV_TSXLIB;

namespace {

std::unique_ptr<unsigned char[]> exactCopy(const QByteArray &bytes)
{
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size_t(bytes.size())]);
    memcpy(copy.get(), bytes.constData(), size_t(bytes.size()));
    return copy;
}

} // namespace

class tst_FuzzFindings : public QObject
{
    Q_OBJECT

private slots:
    void fixture_data();
    void fixture();
};

void tst_FuzzFindings::fixture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("lastError");
    // A header announcing 4 data bytes with only 3 of them and no CRC received: the data
    // must not be touched before the whole frame is known to be there.
    QTest::newRow("hecr data beyond received") << "fuzz_hecr/data-beyond-received" << -1 << 4099;
    // Tare mode 1 announces tare and third weight; 13 bytes hold the tare but not the third.
    QTest::newRow("weighing tare beyond answer") << "fuzz_opboxdata/tare-beyond-answer" << 1 << 0;
    // 40 bytes, the shortest accepted device information: the eighth setting lies beyond.
    QTest::newRow("device info settings beyond answer")
        << "fuzz_vezinfo/settings-beyond-answer" << 1 << 0;
    // The file's first 300 bytes as an answer's payload: packed, its inner bytes open like a
    // whole weight report, which must not pass for an acknowledgement before it.
    QTest::newRow("pecr answer opening like a report")
        << "fuzz_pecr/answer-opening-like-a-report" << int(PecrProtocol::kPayloadLength) << 0;
}

void tst_FuzzFindings::fixture()
{
    QFETCH(QString, file);
    QFETCH(int, result);
    QFETCH(int, lastError);

    QFile fixture(QStringLiteral(Q6_FUZZ_FINDINGS_DIR "/") + file);
    QVERIFY2(fixture.open(QIODevice::ReadOnly), qPrintable(fixture.fileName()));
    const QByteArray bytes = fixture.readAll();
    const std::unique_ptr<unsigned char[]> data = exactCopy(bytes);
    const int len = bytes.size();
    gLastErrorNo = 0;

    int got = 0;
    if (file.startsWith(QLatin1String("fuzz_hecr/"))) {
        std::vector<unsigned char> out(static_cast<size_t>(len));
        HecrProtocol protocol;
        got = protocol.unpackData(data.get(), len, out.data());
    } else if (file.startsWith(QLatin1String("fuzz_pecr/"))) {
        QVERIFY(len >= PecrProtocol::kPayloadLength);
        unsigned char payload[PecrProtocol::kPayloadLength];
        memcpy(payload, data.get(), sizeof payload);
        PecrProtocol::setPayloadChecksum(payload);
        PecrProtocol protocol;
        unsigned char frame[PecrProtocol::kFrameLength];
        QCOMPARE(protocol.packData(payload, sizeof payload, frame), PecrProtocol::kFrameLength);
        unsigned char out[PecrProtocol::kPayloadLength];
        got = protocol.unpackData(frame, sizeof frame, out);
        QVERIFY(memcmp(out, payload, sizeof payload) == 0);
    } else if (file.startsWith(QLatin1String("fuzz_opboxdata/"))) {
        DazovOpBoxData parser;
        got = parser.Execute(data.get(), len);
        QCOMPARE(parser.record().thirdWeight, 0.0);
    } else {
        QVERIFY(file.startsWith(QLatin1String("fuzz_vezinfo/")));
        DazovVEZInfo parser;
        got = parser.Execute(data.get(), len);
        QCOMPARE(parser.Settings()[7], 0); // the default, untouched
    }
    QCOMPARE(got, result);
    QCOMPARE(gLastErrorNo.load(), lastError);
}

QTEST_APPLESS_MAIN(tst_FuzzFindings)
#include "tst_fuzzfindings.moc"
