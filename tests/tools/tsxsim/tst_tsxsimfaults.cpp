// Each fault option of the simulator, seen on the wire by a host that sends with the device
// library's framing and reads with the simulator's codec.

#include "HostFraming.h"
#include "SimHarness.h"

#include <QtTest>

#include <csignal>

using namespace SimHarness;

// Starts the simulator with a fault option per row, connects a host line to its link and checks
// what comes back on the wire and in the simulator's transcript. Requests are built with the
// host-side framing (hecrRequest, pecrRequest, handshakeRequest), and answers are split into Hecr
// frames by scanHecr or decoded by unpackPecr. Each test keeps the same order: start the SimRun
// and check its error, open the HostLine on linkPath, send, then read with readUntil, readChunks
// or readBeforeMarker. In the transcript each received request is an "rx " line and each write
// begins with "tx", in the order they happened.
class tst_TsxSimFaults : public QObject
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
    void storedNumberDiffers_data();
    void storedNumberDiffers();
    void handshakeSpeedCode_data();
    void handshakeSpeedCode();
};

// Bounds each wait for an expected answer; the held answers below are delayed by at most 500 ms,
// well inside it.
static const int kAnswerTimeoutMs = 2000;

void tst_TsxSimFaults::requestsLeftUnanswered_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<bool>>("answered");

    // With --silent, none of the three requests is answered.
    QTest::newRow("silent") << QStringList{"--silent"} << QList<bool>{false, false, false};
    // A bare count ignores the first two requests of any kind.
    QTest::newRow("first two ignored")
        << QStringList{"--ignore-first", "2"} << QList<bool>{false, false, true, true};
    QTest::newRow("none ignored") << QStringList{"--ignore-first", "0"} << QList<bool>{true};
    // A command:count rule ignores only the first 0x5021 request.
    QTest::newRow("first one of this command ignored")
        << QStringList{"--ignore-first", "0x5021:1"} << QList<bool>{false, true, true};
    // Each rule counts only the requests it selects.
    QTest::newRow("another command's count")
        << QStringList{"--ignore-first", "0x5007:2"} << QList<bool>{true, true};
    // A Pecr rule's count never moves for Hecr requests, so both 0x5021 requests are answered.
    QTest::newRow("Pecr requests' count")
        << QStringList{"--ignore-first", "pecr:2"} << QList<bool>{true, true};
    // all:2 leaves the first two requests unanswered and 0x5021:1 only the first; the rule that
    // covers more requests wins, so two go unanswered.
    QTest::newRow("two rules, the longer one holds")
        << QStringList{"--ignore-first", "0x5021:1", "--ignore-first", "all:2"}
        << QList<bool>{false, false, true};
}

void tst_TsxSimFaults::requestsLeftUnanswered()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<bool>, answered);

    SimRun sim;
    QVERIFY2(sim.start(arguments), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // Waits until the simulator has taken in each request before sending the next; a request is
    // only read for when it is expected to be answered, since reading for the others would just
    // run out the timeout.
    for (int i = 0; i < answered.size(); ++i) {
        QVERIFY(line.send(hecrRequest(0, 0x5021)));
        QVERIFY(sim.waitForReceived(i + 1));
        if (answered[i])
            QCOMPARE(scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs)).size(), 1);
    }
    // Once a last request is in, the module has sent whatever it was to send for the ones
    // before: its transcript shows which it answered (an answer follows its request).
    QVERIFY(line.send(markerRequest()));
    // The marker makes answered.size() + 1 requests in all.
    QVERIFY(sim.waitForReceived(int(answered.size()) + 1));
    const QStringList transcript = sim.transcript();
    QList<bool> seen;
    for (int i = 0; i < transcript.size(); ++i) {
        // A request counts as answered when the very next transcript line is a write.
        if (transcript.at(i).startsWith(QLatin1String("rx ")))
            seen << (i + 1 < transcript.size() && transcript.at(i + 1).startsWith("tx "));
    }
    seen.removeLast(); // the last request's own answer may be on its way
    QCOMPARE(seen, answered);
    // Every request reached the module, answered or not.
    QCOMPARE(transcript.filter(QRegularExpression("^rx ")).size(), int(answered.size()) + 1);
}

void tst_TsxSimFaults::errorResponse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("errorNumber");

    QTest::newRow("for SetMacId") << QStringList{"--error", "0x5020:3"} << 3;
    // A bare number applies to every command; 258 is 0x0102, so both bytes of the error number are
    // in use.
    QTest::newRow("for every command") << QStringList{"--error", "258"} << 258;
    // 5020 without its 0x prefix still names the 0x5020 request, and that rule's 4096 wins over
    // all:9.
    QTest::newRow("specific beats all")
        << QStringList{"--error", "all:9", "--error", "5020:4096"} << 4096;
}

void tst_TsxSimFaults::errorResponse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, errorNumber);

    SimRun sim;
    // arguments is this row's own fetched copy, so appending --serial changes only this run.
    QVERIFY2(sim.start(arguments << "--serial"
                                 << "ABCDE12345678"),
             qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5020, 0, "NEWNR12345678")));
    // The error response is command 0x800D, whatever command it answers.
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x800D), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().unpackResult, 4);
    const QByteArray data = frames.first().data;
    // Data byte 1 is the letter E, and bytes 2 and 3 are the error number, high byte first: 258
    // arrives as 01 02.
    QCOMPARE(data.mid(1, 1), QByteArray("E"));
    QCOMPARE((quint8(data[2]) << 8) | quint8(data[3]), errorNumber);
}

void tst_TsxSimFaults::heldBackAnswerPaired()
{
    SimRun sim;
    // Holds back only the 0x5021 answer, by 400 ms.
    QVERIFY2(sim.start({"--delay", "0x5021:400"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // Other commands are not held back: a request sent behind the held one is answered
    // first, and the held answer follows.
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    QVERIFY(line.send(hecrRequest(0, 0x5007)));
    QList<int> commands;
    // Reads until the held 0x5021 answer is in, so everything that came before it is collected
    // too.
    for (const HecrFrame &frame : scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs)))
        commands << frame.command;
    QCOMPARE(commands, (QList<int>{0x5007, 0x5021}));
}

void tst_TsxSimFaults::reportBeforeAnswer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("reportCommand");
    QTest::addColumn<int>("reportOption");

    // A weight report is command 0x8300 with option 1, and a status report is 0x5008 with option
    // 0.
    QTest::newRow("weight") << "weight" << 0x8300 << 1;
    QTest::newRow("status") << "status" << 0x5008 << 0;
}

void tst_TsxSimFaults::reportBeforeAnswer()
{
    QFETCH(QString, kind);
    QFETCH(int, reportCommand);
    QFETCH(int, reportOption);

    SimRun sim;
    // The 500 ms delay keeps the 0x5021 answer back long enough for the report to arrive on its
    // own.
    QVERIFY2(sim.start({"--report-before", "0x5021:" + kind, "--delay", "0x5021:500"}),
             qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    // The report comes while the request still waits for its answer: alone, and a marker
    // sent after it is answered before the held answer.
    QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(reportCommand), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().command, reportCommand);
    QCOMPARE(frames.first().option, reportOption);
    QCOMPARE(line.readBeforeMarker(), QByteArray());
    // Afterwards the held answer arrives alone.
    frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().command, 0x5021);
}

void tst_TsxSimFaults::reportJoinsTheAnswer_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<int>>("commands"); // the Hecr frames of the one write, in order
    QTest::addColumn<QByteArray>("rest");     // what follows the last of them

    // A bare acknowledgement is the single byte 02.
    const QByteArray ack("\x02", 1);
    // With no command named, the weight report follows the 0x5021 answer in the same write.
    QTest::newRow("weight after an answer")
        << QStringList{"--report-after", "weight"} << hecrRequest(0, 0x5021)
        << QList<int>{0x5021, 0x8300} << QByteArray();
    QTest::newRow("only after the selected command")
        << QStringList{"--report-after", "0x5007:status"} << hecrRequest(0, 0x5021)
        << QList<int>{0x5021} << QByteArray();
    QTest::newRow("status after an answer")
        << QStringList{"--report-after", "0x5021:status"} << hecrRequest(0, 0x5021)
        << QList<int>{0x5021, 0x5008} << QByteArray();
    // The handshake is answered by a bare acknowledgement, so the weight frame comes first and the
    // 02 is left over after it.
    QTest::newRow("weight before a bare acknowledgement")
        << QStringList{"--report-before-ack", "weight"} << handshakeRequest() << QList<int>{0x8300}
        << ack;
    // The 0x5021 answer carries data, so --report-before-ack adds nothing.
    QTest::newRow("an answer with data is no acknowledgement")
        << QStringList{"--report-before-ack", "weight"} << hecrRequest(0, 0x5021)
        << QList<int>{0x5021} << QByteArray();
}

void tst_TsxSimFaults::reportJoinsTheAnswer()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, request);
    QFETCH(QList<int>, commands);

    SimRun sim;
    QVERIFY2(sim.start(options), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(request));
    // One write: the first chunk that arrives holds it all, and nothing follows it.
    const QByteArray first =
        line.readUntil([](const QByteArray &bytes) { return !bytes.isEmpty(); }, kAnswerTimeoutMs);
    QVERIFY(!first.isEmpty());
    QByteArray rest;
    QList<int> seen;
    for (const HecrFrame &frame : scanHecr(first, &rest))
        seen << frame.command;
    QCOMPARE(seen, commands);
    // QTEST compares rest with the row's rest column, which is not fetched above.
    QTEST(rest, "rest");
    // Nothing else was written before the marker's answer.
    QCOMPARE(line.readBeforeMarker(), QByteArray());
}

void tst_TsxSimFaults::damagedAnswers_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("headerFound");
    QTest::addColumn<int>("unpackResult");

    // With --bad-crc 0x5021 the host still finds the header, but unpacking gives -3.
    QTest::newRow("bad CRC") << "--bad-crc" << 0x5021 << true << -3;
    // The 0x5007 answer is not named in the rule and unpacks with 21.
    QTest::newRow("bad CRC, other command untouched") << "--bad-crc" << 0x5007 << true << 21;
    // A wrong header sum hides the frame from scanHecr altogether.
    QTest::newRow("bad header sum") << "--bad-sum" << 0x5021 << false << 0;
    QTest::newRow("bad header sum, other command untouched") << "--bad-sum" << 0x5007 << true << 21;
}

void tst_TsxSimFaults::damagedAnswers()
{
    QFETCH(QString, option);
    QFETCH(int, command);
    QFETCH(bool, headerFound);
    QFETCH(int, unpackResult);

    SimRun sim;
    QVERIFY2(sim.start({option, "0x5021"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, command)));
    QByteArray rest;
    // Everything before the marker's answer is taken, so a frame that scanHecr cannot find is
    // still held in rest.
    const QList<HecrFrame> frames = scanHecr(line.readBeforeMarker(), &rest);
    if (!headerFound) {
        QVERIFY(frames.isEmpty());
        QCOMPARE(rest.size(), 13 + 14 + 2); // the whole frame arrived, only its sum is wrong
        return;
    }
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().unpackResult, unpackResult);
}

void tst_TsxSimFaults::damagedDeviceInformation()
{
    SimRun sim;
    // The Pecr form of --bad-crc damages the device-information answer.
    QVERIFY2(sim.start({"--bad-crc", "pecr"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(deviceInformationRequest()));
    const QByteArray frame =
        line.readUntil([](const QByteArray &b) { return b.size() >= 301; }, kAnswerTimeoutMs);
    QCOMPARE(frame.size(), 301);
    // An empty result from unpackPecr is a failed check.
    QVERIFY(unpackPecr(frame).isEmpty());
    // Still a well-formed frame: bit 7 set between the first and the last byte.
    for (int i = 1; i < 300; ++i)
        QVERIFY(quint8(frame[i]) & 0x80);
}

void tst_TsxSimFaults::garbageBeforeAnswer()
{
    SimRun sim;
    // Asks for 20 garbage bytes to be written before the 0x5021 answer.
    QVERIFY2(sim.start({"--garbage", "0x5021:20"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().unpackResult, 14);
    // scanHecr skipped exactly the 20 garbage bytes before the header.
    QCOMPARE(frames.first().skippedBefore.size(), 20);
    const QStringList transcript = sim.transcript();
    // Three lines: the request, the garbage as a tx-raw line, then the answer.
    QCOMPARE(transcript.size(), 3);
    QCOMPARE(transcript[1], "tx-raw " + hexLine(frames.first().skippedBefore));
}

void tst_TsxSimFaults::answerSplitIntoTwoBursts()
{
    SimRun sim;
    // The 0x5021 answer is cut in two, with 250 ms between the halves.
    QVERIFY2(sim.start({"--split", "0x5021:250"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    // 29 bytes is the whole 0x5021 answer: a 13-byte header, 14 data bytes and a 2-byte CRC; each
    // chunk comes with its arrival time in ms.
    const QList<QPair<qint64, QByteArray>> chunks = line.readChunks(29, kAnswerTimeoutMs);
    QCOMPARE(chunks.size(), 2);
    // 200 rather than 250 leaves room for timer slack.
    QVERIFY2(chunks[1].first - chunks[0].first >= 200,
             qPrintable(QString::number(chunks[1].first - chunks[0].first)));
    // The first burst holds 29 / 2 = 14 bytes, and the second holds the other 15.
    QCOMPARE(chunks[0].second.size(), 29 / 2);
    const QList<HecrFrame> frames = scanHecr(chunks[0].second + chunks[1].second);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().unpackResult, 14);
    QCOMPARE(line.readBeforeMarker(), QByteArray()); // nothing after the two bursts
}

void tst_TsxSimFaults::serialNumberAllFF()
{
    SimRun sim;
    // With --ecrid-ff, the 0x5021 answer's 14 data bytes are all FF.
    QVERIFY2(sim.start({"--ecrid-ff"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().data, QByteArray(14, '\xFF'));
}

void tst_TsxSimFaults::deviceInformationFaults_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("expected");

    // --info-ack-only answers the device-information request with a bare 02, and --info-silent
    // with nothing.
    QTest::newRow("bare acknowledgement") << "--info-ack-only" << QByteArray("\x02", 1);
    QTest::newRow("no answer") << "--info-silent" << QByteArray();
}

void tst_TsxSimFaults::deviceInformationFaults()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, expected);

    SimRun sim;
    QVERIFY2(sim.start({option}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // The handshake before it is answered as usual.
    QVERIFY(line.send(handshakeRequest()));
    // The handshake's bare acknowledgement shows the line works before the faulty request is sent.
    QCOMPARE(line.readBeforeMarker(), QByteArray("\x02", 1));
    QVERIFY(line.send(deviceInformationRequest()));
    QCOMPARE(line.readBeforeMarker(), expected);
}

void tst_TsxSimFaults::pacedLineTakesLineTime()
{
    // At 9600 baud a 301-byte frame needs 301 * 10 / 9600 s = 313 ms each way.
    SimRun paced;
    // --pace makes the simulator give every byte its line time at the set baud.
    QVERIFY2(paced.start({"--baud", "9600", "--pace"}), qPrintable(paced.error()));
    HostLine line;
    QVERIFY(line.open(paced.linkPath(), 9600));
    QElapsedTimer sinceSend;
    sinceSend.start();
    QVERIFY(line.send(deviceInformationRequest()));
    // The time spent in send; adding it to the chunk times puts them on the send's clock.
    const qint64 readFrom = sinceSend.elapsed();
    // Allows 5000 ms here, because a paced answer ends about 627 ms after the send, and later on a
    // slow machine.
    const QList<QPair<qint64, QByteArray>> chunks = line.readChunks(301, 5000);
    QByteArray received;
    for (const auto &chunk : chunks)
        received += chunk.second;
    QCOMPARE(received.size(), 301);
    QVERIFY(!unpackPecr(received).isEmpty());
    // The answer starts once the request has crossed the line and trickles in over its own
    // line time: its first bytes come after one frame's time, its last after two, and many
    // pieces in between. (A bound below, on times the simulator's pace sets, which a slow
    // machine only lengthens.)
    const qint64 firstAt = readFrom + chunks.first().first;
    const qint64 lastAt = readFrom + chunks.last().first;
    // 280 and 560 sit below one frame time (313 ms) and two frame times (627 ms) to allow for
    // timer slack.
    QVERIFY2(firstAt >= 280, qPrintable(QString::number(firstAt)));
    QVERIFY2(lastAt >= 560, qPrintable(QString::number(lastAt)));
    // More than ten chunks shows the answer came a little at a time rather than in one piece.
    QVERIFY(chunks.size() > 10);
    QCOMPARE(line.readBeforeMarker(), QByteArray()); // nothing after the answer

    // Unpaced, the same answer comes whole; how fast is tsxbench's to show (its figures run
    // on an unpaced line).
    SimRun unpaced;
    // The same baud, without --pace.
    QVERIFY2(unpaced.start({"--baud", "9600"}), qPrintable(unpaced.error()));
    // The same HostLine is opened again, this time on the second simulator's link.
    QVERIFY(line.open(unpaced.linkPath(), 9600));
    QVERIFY(line.send(deviceInformationRequest()));
    const QByteArray answer =
        line.readUntil([](const QByteArray &b) { return b.size() >= 301; }, kAnswerTimeoutMs);
    QCOMPARE(answer.size(), 301);
    QVERIFY(!unpackPecr(answer).isEmpty());
}

void tst_TsxSimFaults::storedNumberDiffers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("kept");

    QTest::newRow("no fault: the number sent")
        << QStringList() << QByteArray("ABCDE12345678") << QByteArray("ABCDE12345678");
    // --store-changed N moves the Nth character, counted from 1, on by one: A becomes B.
    QTest::newRow("first character") << QStringList{"--store-changed", "1"}
                                     << QByteArray("ABCDE12345678") << QByteArray("BBCDE12345678");
    // Position 7 is the digit 2, which is kept as 3.
    QTest::newRow("middle character") << QStringList{"--store-changed", "7"}
                                      << QByteArray("ABCDE12345678") << QByteArray("ABCDE13345678");
    QTest::newRow("13th character") << QStringList{"--store-changed", "13"}
                                    << QByteArray("ABCDE12345678") << QByteArray("ABCDE12345679");
    // Digits wrap, so 9 becomes 0.
    QTest::newRow("9 becomes 0") << QStringList{"--store-changed", "13"}
                                 << QByteArray("ABCDE12345679") << QByteArray("ABCDE12345670");
    QTest::newRow("Z becomes A") << QStringList{"--store-changed", "1"}
                                 << QByteArray("ZBCDE12345678") << QByteArray("ABCDE12345678");
    QTest::newRow("lower-case letter stays lower case")
        << QStringList{"--store-changed", "2"} << QByteArray("Azcde12345678")
        << QByteArray("Aacde12345678");
    // The byte - (0x2D), neither a letter nor a digit, has its lowest bit flipped, giving ,
    // (0x2C).
    QTest::newRow("other byte: lowest bit")
        << QStringList{"--store-changed", "3"} << QByteArray("AB-DE12345678")
        << QByteArray("AB,DE12345678");
    // Letters change case, while - and the digits stay as they are.
    QTest::newRow("letters in the other case")
        << QStringList{"--store-other-case"} << QByteArray("ABcD-12345678")
        << QByteArray("abCd-12345678");
    // The case change comes first, so ABCDE becomes abcde; then position 1 moves a on to b.
    QTest::newRow("other case, then a character")
        << QStringList{"--store-other-case", "--store-changed", "1"} << QByteArray("ABCDE12345678")
        << QByteArray("bbcde12345678");
}

// A module that keeps another number than it was sent acknowledges the write all the same,
// reads the number it keeps back on a later connection and records that one.
void tst_TsxSimFaults::storedNumberDiffers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, kept);

    SimRun sim;
    const QString stateFile = sim.root() + QStringLiteral("/module-state");
    // --state names a file under the run's root where the module records the number it keeps.
    QVERIFY2(sim.start(arguments << "--state" << stateFile), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5020, 0, sent)));
    QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5020), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    // An unpackResult of 0 on the write's answer: the module acknowledges the write even when it
    // keeps another number.
    QCOMPARE(frames.first().unpackResult, 0);
    // Closing and opening again makes the read-back happen on a later connection.
    line.close();

    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    // The read-back is 14 bytes: the 13 kept characters and a zero byte.
    QCOMPARE(frames.first().data, kept + '\0');
    QFile state(stateFile);
    QVERIFY(state.open(QIODevice::ReadOnly));
    // The state file holds one line, with the kept number in upper-case hex.
    QCOMPARE(state.readAll(), "serial-hex=" + kept.toHex().toUpper() + '\n');
}

void tst_TsxSimFaults::handshakeSpeedCode_data()
{
    QTest::addColumn<int>("moduleBaud");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("refuseOtherSpeed");
    QTest::addColumn<bool>("answered");

    // Speed codes 0 to 4 stand for 9600, 19200, 38400, 57600 and 115200 baud.
    QTest::newRow("115200, code 4") << 115200 << 4 << true << true;
    QTest::newRow("57600, code 3") << 57600 << 3 << true << true;
    QTest::newRow("38400, code 2") << 38400 << 2 << true << true;
    QTest::newRow("19200, code 1") << 19200 << 1 << true << true;
    QTest::newRow("9600, code 0") << 9600 << 0 << true << true;
    // With --refuse-other-speed, a code that names another speed gets no answer.
    QTest::newRow("57600 told 115200") << 57600 << 4 << true << false;
    QTest::newRow("115200 told 57600") << 115200 << 3 << true << false;
    QTest::newRow("38400 told 19200") << 38400 << 1 << true << false;
    QTest::newRow("19200 told another speed") << 19200 << 0 << true << false;
    QTest::newRow("9600 told 19200") << 9600 << 1 << true << false;
    // Without the option, the mismatch is acknowledged all the same.
    QTest::newRow("57600 told 115200, option off") << 57600 << 4 << false << true;
}

// Every handshake's speed code goes into the transcript; with --refuse-other-speed the
// module answers only a handshake that names its own speed.
void tst_TsxSimFaults::handshakeSpeedCode()
{
    QFETCH(int, moduleBaud);
    QFETCH(int, code);
    QFETCH(bool, refuseOtherSpeed);
    QFETCH(bool, answered);

    SimRun sim;
    QStringList arguments{"--baud", QString::number(moduleBaud)};
    if (refuseOtherSpeed)
        arguments << "--refuse-other-speed";
    QVERIFY2(sim.start(arguments), qPrintable(sim.error()));
    HostLine line;
    // The host opens at the module's own speed, so only the code in the handshake differs.
    QVERIFY(line.open(sim.linkPath(), moduleBaud));
    // The speed code is appended as the last data byte of the handshake.
    const QByteArray handshake =
        pecrRequest(0x0E, 1, QByteArray::fromHex("0000210d210426140509") + char(code));
    QVERIFY(line.send(handshake));
    // An answered handshake gets the bare acknowledgement 02, and a refused one gets nothing.
    QCOMPARE(line.readBeforeMarker(), answered ? QByteArray("\x02", 1) : QByteArray());
    const QStringList transcript = sim.transcript();
    QVERIFY(transcript.size() >= 2);
    // Refused or not, the handshake is received and logged.
    QCOMPARE(transcript[0], "rx " + hexLine(handshake));
    // The code is logged zero-padded to two digits, so code 4 gives "handshake 04".
    QCOMPARE(transcript[1], QStringLiteral("handshake %1").arg(code, 2, 10, QLatin1Char('0')));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, unlike the appless main of the codec test.
QTEST_GUILESS_MAIN(tst_TsxSimFaults)
#include "tst_tsxsimfaults.moc"
