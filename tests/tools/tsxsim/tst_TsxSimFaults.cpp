// Each fault option of the simulator, seen on the wire by a host that sends with the device
// library's framing and reads with the simulator's codec.

#include "HostFraming.h"
#include "SimHarness.h"

#include <QtTest>

#include <csignal>

using namespace SimHarness;

// Each test starts its own simulator with its fault options, opens a host line on the simulator's
// link and checks what comes back. No simulator is shared between tests, so one fault cannot carry
// over into the next test.
class TsxSimFaults : public QObject
{
    Q_OBJECT

private slots:
    void requestsLeftUnanswered_data();
    void requestsLeftUnanswered();
    void errorResponse_data();
    void errorResponse();
    void heldBackAnswerPaired();
    void reportBeforeAnswer_data();
    void reportBeforeAnswer();
    void reportJoinsTheAnswer_data();
    void reportJoinsTheAnswer();
    void damagedAnswers_data();
    void damagedAnswers();
    void damagedDeviceInformation();
    void garbageBeforeAnswer();
    void answerSplitIntoTwoBursts();
    void serialNumberAllFF();
    void deviceInformationFaults_data();
    void deviceInformationFaults();
    void pacedLineTakesLineTime();
};

// Upper bound for reads that expect an answer; tests that expect silence use shorter reads of
// their own.
static const int kAnswerTimeoutMs = 2000;

void TsxSimFaults::requestsLeftUnanswered_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<bool>>("answered");

    // Each entry of answered stands for one request, sent in turn; true means an answer must
    // arrive within the 400 ms read. With --silent, no request gets an answer.
    QTest::newRow("silent") << QStringList{"--silent"} << QList<bool>{false, false, false};
    // With --ignore-first 2, the first two requests go unanswered and the third and fourth are
    // answered as usual.
    QTest::newRow("first two ignored")
        << QStringList{"--ignore-first", "2"} << QList<bool>{false, false, true, true};
    // --ignore-first 0 ignores nothing, so a single request is answered just as it would be
    // without the option.
    QTest::newRow("none ignored") << QStringList{"--ignore-first", "0"} << QList<bool>{true};
}

void TsxSimFaults::requestsLeftUnanswered()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<bool>, answered);

    SimRun sim;
    QVERIFY2(sim.start(arguments), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // The same 0x5021 request is sent once per entry, so the entry's index is the request's place
    // in the run.
    for (int i = 0; i < answered.size(); ++i) {
        QVERIFY(line.send(hecrRequest(0, 0x5021)));
        const QByteArray bytes = line.readUntil(hasFrame(0x5021), 400);
        // An ignored request shows as no frame in the 400 ms read; scanHecr counts the frames
        // found in what was read.
        QCOMPARE(scanHecr(bytes).size(), answered[i] ? 1 : 0);
    }
    // Every request reached the module, answered or not.
    QCOMPARE(sim.transcript().filter(QRegularExpression("^rx ")).size(), int(answered.size()));
}

void TsxSimFaults::errorResponse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("errorNumber");

    // An option is command:number, as here with a hex command and error 3.
    QTest::newRow("for SetMacId") << QStringList{"--error", "0x5020:3"} << 3;
    // A bare number applies to every command, so the 0x5020 request gets error 258.
    QTest::newRow("for every command") << QStringList{"--error", "258"} << 258;
    // A command written without 0x, as 5020, still matches the 0x5020 request, and its 4096 wins
    // over the all:9 given for every command.
    QTest::newRow("specific beats all")
        << QStringList{"--error", "all:9", "--error", "5020:4096"} << 4096;
}

void TsxSimFaults::errorResponse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, errorNumber);

    SimRun sim;
    QVERIFY2(sim.start(arguments << "--serial"
                                 << "ABCDE12345678"),
             qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // The new number has 13 characters, a length the module accepts, so only the configured fault
    // makes this request fail.
    QVERIFY(line.send(hecrRequest(0, 0x5020, 0, "NEWNR12345678")));
    // The error comes back as a frame of its own under command 0x800D, not as an answer under
    // 0x5020.
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x800D), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    // Four data bytes: the second is the letter E, and the third and fourth hold the error number
    // high byte first, so 258 arrives as 01 02 and 4096 as 10 00.
    QCOMPARE(frames.first().unpackResult, 4);
    const QByteArray data = frames.first().data;
    QCOMPARE(data.mid(1, 1), QByteArray("E"));
    QCOMPARE((quint8(data[2]) << 8) | quint8(data[3]), errorNumber);
}

void TsxSimFaults::heldBackAnswerPaired()
{
    SimRun sim;
    // Only 0x5021 answers are held back, by 400 ms.
    QVERIFY2(sim.start({"--delay", "0x5021:400"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // Other commands are not held back.
    QVERIFY(line.send(hecrRequest(0, 0x5007)));
    QCOMPARE(scanHecr(line.readUntil(hasFrame(0x5007), 200)).size(), 1);
    // A wait just too short sees nothing; one long enough sees the answer.
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    // A 300 ms read ends inside the 400 ms hold. The 600 ms read that follows covers the remaining
    // time with a margin.
    QVERIFY(line.readFor(300).isEmpty());
    QCOMPARE(scanHecr(line.readUntil(hasFrame(0x5021), 600)).size(), 1);
}

void TsxSimFaults::reportBeforeAnswer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("reportCommand");
    QTest::addColumn<int>("reportOption");

    // Weight reports come as command 0x8300 with option 1, and status reports as 0x5008 with
    // option 0.
    QTest::newRow("weight") << "weight" << 0x8300 << 1;
    QTest::newRow("status") << "status" << 0x5008 << 0;
}

void TsxSimFaults::reportBeforeAnswer()
{
    QFETCH(QString, kind);
    QFETCH(int, reportCommand);
    QFETCH(int, reportOption);

    SimRun sim;
    // The 200 ms hold on the answer leaves a gap in which the report, which goes out first,
    // arrives alone.
    QVERIFY2(sim.start({"--report-before", "0x5021:" + kind, "--delay", "0x5021:200"}),
             qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    // The report comes while the request still waits for its answer.
    QList<HecrFrame> frames = scanHecr(line.readFor(120));
    // Exactly one frame in the first 120 ms: the report, with the answer not yet sent.
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().command, reportCommand);
    QCOMPARE(frames.first().option, reportOption);
    frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().command, 0x5021);
}

void TsxSimFaults::reportJoinsTheAnswer_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<int>>("commands"); // the Hecr frames of the one write, in order
    QTest::addColumn<QByteArray>("rest");     // what follows the last of them

    // The lone byte that acknowledges a handshake.
    const QByteArray ack("\x02", 1);
    // --report-after without a command follows every answer, here the 0x5021 answer, with a weight
    // report in the same write.
    QTest::newRow("weight after an answer")
        << QStringList{"--report-after", "weight"} << hecrRequest(0, 0x5021)
        << QList<int>{0x5021, 0x8300} << QByteArray();
    // With a command, as in 0x5007:status, only that command's answer is followed by a report.
    QTest::newRow("only after the selected command")
        << QStringList{"--report-after", "0x5007:status"} << hecrRequest(0, 0x5021)
        << QList<int>{0x5021} << QByteArray();
    QTest::newRow("status after an answer")
        << QStringList{"--report-after", "0x5021:status"} << hecrRequest(0, 0x5021)
        << QList<int>{0x5021, 0x5008} << QByteArray();
    // A handshake is answered by a lone 0x02. The weight frame goes in front of it in the same
    // write, and the 0x02, which is no Hecr frame, is left over as rest.
    QTest::newRow("weight before a bare acknowledgement")
        << QStringList{"--report-before-ack", "weight"} << handshakeRequest() << QList<int>{0x8300}
        << ack;
    // The 0x5021 answer carries data, so --report-before-ack adds no report to it.
    QTest::newRow("an answer with data is no acknowledgement")
        << QStringList{"--report-before-ack", "weight"} << hecrRequest(0, 0x5021)
        << QList<int>{0x5021} << QByteArray();
}

void TsxSimFaults::reportJoinsTheAnswer()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, request);
    QFETCH(QList<int>, commands);

    SimRun sim;
    QVERIFY2(sim.start(options), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(request));
    // One write: the first chunk that arrives holds it all.
    const QList<QPair<qint64, QByteArray>> chunks = line.readChunks(300);
    QVERIFY(!chunks.isEmpty());
    QByteArray rest;
    QList<int> seen;
    // scanHecr puts whatever follows the last frame into rest, which QTEST then compares with the
    // row's rest column.
    for (const HecrFrame &frame : scanHecr(chunks.first().second, &rest))
        seen << frame.command;
    QCOMPARE(seen, commands);
    QTEST(rest, "rest");
    QCOMPARE(chunks.size(), 1);
}

void TsxSimFaults::damagedAnswers_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("headerFound");
    QTest::addColumn<int>("unpackResult");

    // -3 is the unpack result the row expects for an answer whose data check is damaged.
    QTest::newRow("bad CRC") << "--bad-crc" << 0x5021 << true << -3;
    // An undamaged 0x5007 answer unpacks to its 21 status bytes.
    QTest::newRow("bad CRC, other command untouched") << "--bad-crc" << 0x5007 << true << 21;
    // With the header sum wrong, scanHecr finds no frame at all, so the whole answer stays in
    // rest.
    QTest::newRow("bad header sum") << "--bad-sum" << 0x5021 << false << 0;
    QTest::newRow("bad header sum, other command untouched") << "--bad-sum" << 0x5007 << true << 21;
}

void TsxSimFaults::damagedAnswers()
{
    QFETCH(QString, option);
    QFETCH(int, command);
    QFETCH(bool, headerFound);
    QFETCH(int, unpackResult);

    SimRun sim;
    // The fault always targets 0x5021; the rows that send 0x5007 show that other commands are
    // answered normally.
    QVERIFY2(sim.start({option, "0x5021"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, command)));
    QByteArray rest;
    const QList<HecrFrame> frames = scanHecr(line.readFor(300), &rest);
    if (!headerFound) {
        QVERIFY(frames.isEmpty());
        // 29 bytes: the 13 header bytes, the 14 data bytes of the serial number and 2 trailing
        // bytes.
        QCOMPARE(rest.size(), 13 + 14 + 2); // the whole frame arrived, only its sum is wrong
        return;
    }
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().unpackResult, unpackResult);
}

void TsxSimFaults::damagedDeviceInformation()
{
    SimRun sim;
    // The pecr argument aims the damage at the device-information frame instead of a Hecr command.
    QVERIFY2(sim.start({"--bad-crc", "pecr"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(deviceInformationRequest()));
    const QByteArray frame =
        line.readUntil([](const QByteArray &b) { return b.size() >= 301; }, kAnswerTimeoutMs);
    QCOMPARE(frame.size(), 301);
    // unpackPecr gives an empty payload for a frame that fails its check.
    QVERIFY(unpackPecr(frame).isEmpty());
    // Still a well-formed frame: bit 7 set between the first and the last byte.
    for (int i = 1; i < 300; ++i)
        QVERIFY(quint8(frame[i]) & 0x80);
}

void TsxSimFaults::garbageBeforeAnswer()
{
    SimRun sim;
    // 20 bytes of garbage go out in front of the 0x5021 answer.
    QVERIFY2(sim.start({"--garbage", "0x5021:20"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    // The answer still unpacks to its 14 data bytes, and the 20 garbage bytes are reported
    // separately as skippedBefore.
    QCOMPARE(frames.first().unpackResult, 14);
    QCOMPARE(frames.first().skippedBefore.size(), 20);
    const QStringList transcript = sim.transcript();
    // Three transcript lines: the request received, the garbage sent raw, then the answer.
    QCOMPARE(transcript.size(), 3);
    QCOMPARE(transcript[1], "tx-raw " + hexLine(frames.first().skippedBefore));
}

void TsxSimFaults::answerSplitIntoTwoBursts()
{
    SimRun sim;
    // The 0x5021 answer is sent in two parts, 250 ms apart.
    QVERIFY2(sim.start({"--split", "0x5021:250"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    const QList<QPair<qint64, QByteArray>> chunks = line.readChunks(700);
    QCOMPARE(chunks.size(), 2);
    // The gap is checked against 200 ms rather than 250 ms, to leave room for scheduling delays.
    QVERIFY2(chunks[1].first - chunks[0].first >= 200,
             qPrintable(QString::number(chunks[1].first - chunks[0].first)));
    // The 29-byte answer is cut in the middle: 29 / 2 = 14 bytes come first and 15 after the
    // pause.
    QCOMPARE(chunks[0].second.size(), 29 / 2);
    // Joined again, the two parts make one complete frame.
    const QList<HecrFrame> frames = scanHecr(chunks[0].second + chunks[1].second);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().unpackResult, 14);
}

void TsxSimFaults::serialNumberAllFF()
{
    SimRun sim;
    QVERIFY2(sim.start({"--ecrid-ff"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    // --ecrid-ff makes all 14 data bytes of the 0x5021 answer 0xFF, the place of the trailing zero
    // included.
    QCOMPARE(frames.first().data, QByteArray(14, '\xFF'));
}

void TsxSimFaults::deviceInformationFaults_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("expected");

    // --info-ack-only answers the request with nothing but the bare acknowledgement.
    QTest::newRow("bare acknowledgement") << "--info-ack-only" << QByteArray("\x02", 1);
    // --info-silent sends nothing within the 400 ms read.
    QTest::newRow("no answer") << "--info-silent" << QByteArray();
}

void TsxSimFaults::deviceInformationFaults()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, expected);

    SimRun sim;
    QVERIFY2(sim.start({option}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // The handshake before it is answered as usual.
    QVERIFY(line.send(handshakeRequest()));
    QCOMPARE(line.readFor(300), QByteArray("\x02", 1));
    QVERIFY(line.send(deviceInformationRequest()));
    QCOMPARE(line.readFor(400), expected);
}

void TsxSimFaults::pacedLineTakesLineTime()
{
    // At 9600 baud a 301-byte frame needs 301 * 10 / 9600 s = 313 ms each way.
    SimRun paced;
    // --pace makes the simulator send at the line's speed. The host opens its end at the same 9600
    // baud.
    QVERIFY2(paced.start({"--baud", "9600", "--pace"}), qPrintable(paced.error()));
    HostLine line;
    QVERIFY(line.open(paced.linkPath(), 9600));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(line.send(deviceInformationRequest()));
    const QList<QPair<qint64, QByteArray>> chunks = line.readChunks(1500);
    // The answer arrives over many small reads, so the chunks are joined before the frame is
    // checked.
    QByteArray received;
    for (const auto &chunk : chunks)
        received += chunk.second;
    QCOMPARE(received.size(), 301);
    QVERIFY(!unpackPecr(received).isEmpty());
    // The answer starts once the request has crossed the line and trickles in over its own
    // line time.
    QVERIFY2(chunks.first().first >= 280, qPrintable(QString::number(chunks.first().first)));
    QVERIFY2(chunks.last().first - chunks.first().first >= 280,
             qPrintable(QString::number(chunks.last().first - chunks.first().first)));
    // More than ten reads shows that the bytes trickle in rather than arriving in one burst.
    QVERIFY(chunks.size() > 10);

    SimRun unpaced;
    QVERIFY2(unpaced.start({"--baud", "9600"}), qPrintable(unpaced.error()));
    // Second run, without --pace, using the same HostLine object.
    QVERIFY(line.open(unpaced.linkPath(), 9600));
    timer.restart();
    QVERIFY(line.send(deviceInformationRequest()));
    line.readUntil([](const QByteArray &b) { return b.size() >= 301; }, kAnswerTimeoutMs);
    // Without pacing, request and answer take under 250 ms together, less than the 313 ms one
    // frame needs on a paced line.
    QVERIFY2(timer.elapsed() < 250, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TsxSimFaults)
#include "tst_TsxSimFaults.moc"
