// The simulator as a host sees it: every answer checked byte by byte against the module's
// record layouts, written out here by hand rather than taken from the simulator's code.

#include "HostFraming.h"
#include "SimHarness.h"

#include <QtTest>

#include <csignal>

using namespace SimHarness;

// Each test runs its own simulator and checks the raw bytes it sends against layouts written out
// in the test data.
class tst_TsxSimAnswers : public QObject
{
    Q_OBJECT

private slots:
    void handshakeIsAcknowledged();
    void deviceInformationLayout();
    void commandAnswers_data();
    void commandAnswers();
    void serialNumberKeptAcrossConnectionsAndRuns();
    void malformedSerialNumberRefused();
    void weightReportsFollowFrequency();
    void statusReportedWhenItChanges_data();
    void statusReportedWhenItChanges();
    void damagedRequestsGetNoAnswer_data();
    void damagedRequestsGetNoAnswer();
    void transcriptRecordsEveryFrameInOrder();
    void transcriptNotesHostLineSpeed();
    void hostLineRefusesUnknownSpeed();
    void firmwareEndChecksBlockSum_data();
    void firmwareEndChecksBlockSum();
};

// Upper bound for reads that expect an answer.
static const int kAnswerTimeoutMs = 2000;

void tst_TsxSimAnswers::handshakeIsAcknowledged()
{
    SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // readBeforeMarker returns what the module sent before the answer to a marker request, so any
    // byte after the 0x02 would show up in the comparison.
    QVERIFY(line.send(handshakeRequest()));
    // A lone byte 0x02 and nothing after it.
    QCOMPARE(line.readBeforeMarker(), QByteArray("\x02", 1));
}

void tst_TsxSimAnswers::deviceInformationLayout()
{
    SimRun sim;
    QVERIFY2(
        sim.start({"--id", "305419896", "--model", "TS5-PRO", "--firmware", "5.120", "--info-byte",
                   "7", "--ip", "10.1.2.254", "--settings", "1,2,3,4,5,6,7,200", "--text", "CD"}),
        qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(deviceInformationRequest()));
    const QByteArray frame =
        line.readUntil([](const QByteArray &b) { return b.size() >= 301; }, kAnswerTimeoutMs);
    // 301 bytes on the wire, 261 after unpacking.
    QCOMPARE(frame.size(), 301);
    QCOMPARE(quint8(frame[0]), quint8(0x02));
    const QByteArray payload = unpackPecr(frame);
    QCOMPARE(payload.size(), 261);
    QCOMPARE(payload.mid(0, 3), QByteArray::fromHex("0e0300"));
    QCOMPARE(payload.mid(6, 4), QByteArray::fromHex("12345678"));
    // The model name sits in a 16-byte field padded with zero bytes.
    QCOMPARE(payload.mid(10, 16), QByteArray("TS5-PRO").leftJustified(16, '\0'));
    // Firmware 5.120 appears as the two bytes 51 20, one digit per nibble.
    QCOMPARE(payload.mid(26, 2), QByteArray::fromHex("5120"));
    QCOMPARE(quint8(payload[28]), quint8(7));
    QCOMPARE(payload.mid(29, 4), QByteArray::fromHex("0a0102fe"));
    QCOMPARE(payload.mid(33, 8), QByteArray::fromHex("01020304050607c8"));
    // The --text value lands at offset 79 of the payload.
    QCOMPARE(payload.mid(79, 2), QByteArray("CD"));
}

void tst_TsxSimAnswers::commandAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("parameter");
    // request is the data the request carries; expected is the answer's data, byte for byte.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray none;
    QTest::newRow("EcrId: 13 characters and a zero")
        << QStringList{"--serial", "ABCDE12345678"} << 0 << 0x5021 << 0 << none
        << QByteArray("ABCDE12345678\0", 14);
    QTest::newRow("Query: 21-byte status record")
        << QStringList{"--status", "50 03 09 00 00 00 00 04 00 02 01 00 00 05 00 00 00 00 00 "
                                   "00 2a"}
        << 0 << 0x5007 << 0 << none
        << QByteArray::fromHex("50030900000000040002010000050000000000002a");
    // A status shorter than 21 bytes is padded with zeros to the full record.
    QTest::newRow("Query: short status padded to 21 bytes")
        << QStringList{"--status", "10"} << 0 << 0x5007 << 0 << none
        << QByteArray::fromHex("10").leftJustified(21, '\0');
    QTest::newRow("ReadWeight: net, tare and gross with sign bits")
        << QStringList{"--weight", "-12.245", "--tare", "0.1"} << 1 << 0x8002 << 0 << none
        << QByteArray::fromHex("01010003"
                               "80003039"
                               "00000064"
                               "80002fd5");
    QTest::newRow("ReadWeight: zero, stable, no tare") << QStringList() << 1 << 0x8002 << 0 << none
                                                       << QByteArray::fromHex("81000003"
                                                                              "00000000"
                                                                              "00000000"
                                                                              "00000000");
    QTest::newRow("ReadWeight: raw status byte")
        << QStringList{"--weight", "5", "--weight-status", "2"} << 1 << 0x8002 << 0 << none
        << QByteArray::fromHex("02000000"
                               "00000005"
                               "00000000"
                               "00000005");
    QTest::newRow("GetOpBoxVer: two version bytes")
        << QStringList{"--opbox-version", "1A2B"} << 1 << 0x9112 << 0 << none
        << QByteArray::fromHex("1a2b");
    QTest::newRow("QueryOPBoxStatusInfo: more than 8 bytes")
        << QStringList{"--opbox-status", "00 01 02 03 04 00 00 01 00"} << 1 << 0x9116 << 0 << none
        << QByteArray::fromHex("000102030400000100");
    QTest::newRow("ReadPrinterMSBinfo: at least 7 bytes")
        << QStringList() << 0 << 0x5013 << 0 << none << QByteArray::fromHex("0115041a0c0000");
    // Each reading goes out low byte first: 1 as 01 00, 258 as 02 01, 4660 as 34 12, 65535 as ff
    // ff. The last four bytes stay zero.
    QTest::newRow("PrintSensorsAd: 12 bytes, readings low byte first")
        << QStringList{"--sensors", "1,258,4660,65535"} << 0 << 0xA080 << 0 << none
        << QByteArray::fromHex("010002013412ffff00000000");
    QTest::newRow("ReadTemperatureValue block 0: header and first entries")
        << QStringList() << 1 << 0xA000 << 0x0000 << none
        << QByteArray::fromHex("010f000000000000"
                               "0000000000002710"
                               "0005000100002729"
                               "000a000200002742");
    // The parameter's high byte picks the block: 0x0000 reads block 0, 0x0300 block 3.
    QTest::newRow("ReadTemperatureValue block 3: last entries")
        << QStringList() << 1 << 0xA000 << 0x0300 << none
        << QByteArray::fromHex("0037000b00002823"
                               "003c000c0000283c"
                               "0041000d00002855"
                               "0046000e0000286e");
    // Rows whose expected data is empty check that the answer carries no data, with an unpack
    // result of 0.
    QTest::newRow("SetFrequency 0: no data") << QStringList() << 1 << 0x8001 << 0 << none << none;
    QTest::newRow("SyncDateTime: no data")
        << QStringList() << 0 << 0x7003 << 0 << QByteArray("210426140509") << none;
    // The parameter must come back unchanged; the check below compares the answer's parameter with
    // the request's.
    QTest::newRow("AdjustPage: parameter echoed, no data")
        << QStringList() << 0 << 0x500C << 0x0500 << none << none;
    QTest::newRow("label block") << QStringList() << 0 << 0x5006 << 1
                                 << QByteArray::fromHex("0001000500000000") + "hello" << none;
    QTest::newRow("print") << QStringList() << 0 << 0x5004 << 0 << none << none;
    // 256 bytes of data with parameter 2; the answer carries no data.
    QTest::newRow("label format download")
        << QStringList() << 0 << 0x981E << 2 << QByteArray(256, 'x') << none;
    QTest::newRow("font download, code from the font table")
        << QStringList() << 0 << 0x9939 << 0 << QByteArray(256, '\x55') << none;
    QTest::newRow("calibration unlock") << QStringList() << 1 << 0x9114 << 0 << none << none;
    QTest::newRow("Adjust: 11 data bytes") << QStringList() << 1 << 0x9002 << 0
                                           << QByteArray::fromHex("0100000000"
                                                                  "00ff0094c4c4")
                                           << none;
}

void tst_TsxSimAnswers::commandAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, option);
    QFETCH(int, command);
    QFETCH(int, parameter);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);

    SimRun sim;
    // --id 258 is 0x00000102, which the answer carries in bytes 1 to 4 of its wire form.
    QVERIFY2(sim.start(arguments << "--id"
                                 << "258"),
             qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(option, command, parameter, request)));
    QByteArray rest;
    const QList<HecrFrame> frames =
        scanHecr(line.readUntil(hasFrame(command), kAnswerTimeoutMs), &rest);
    QCOMPARE(frames.size(), 1);
    // An empty rest means nothing followed the answer, neither a report nor a stray byte.
    QVERIFY(rest.isEmpty());
    const HecrFrame &answer = frames.first();
    // unpackResult equals the number of data bytes, so it is 0 for answers without data.
    QCOMPARE(answer.unpackResult, int(expected.size()));
    QVERIFY(answer.skippedBefore.isEmpty());
    QCOMPARE(answer.option, option);
    QCOMPARE(answer.command, command);
    QCOMPARE(answer.parameter, parameter);
    QCOMPARE(answer.data, expected);
    // The answer names the module by its identifier.
    QCOMPARE(answer.wire.mid(1, 4), QByteArray::fromHex("00000102"));
}

void tst_TsxSimAnswers::serialNumberKeptAcrossConnectionsAndRuns()
{
    // The state file outlives both simulator runs.
    QTemporaryDir stateDir;
    const QString stateFile = stateDir.filePath("module.state");
    const QByteArray newNumber("QWERT00000042");
    {
        SimRun sim;
        QVERIFY2(sim.start({"--state", stateFile}), qPrintable(sim.error()));
        HostLine line;
        QVERIFY(line.open(sim.linkPath()));
        QVERIFY(line.send(hecrRequest(0, 0x5020, 0, newNumber)));
        QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5020), kAnswerTimeoutMs));
        QCOMPARE(frames.size(), 1);
        // The answer to setting the number carries no data.
        QCOMPARE(frames.first().unpackResult, 0);
        line.close();

        // A second connection, as the tool makes to read the number back.
        QVERIFY(line.open(sim.linkPath()));
        QVERIFY(line.send(hecrRequest(0, 0x5021)));
        frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().data, newNumber + '\0');
        // The first run is stopped before the second starts, so the number the second run reports
        // can only come from the state file.
        QVERIFY(sim.stop(SIGTERM));
    }
    SimRun again;
    // --serial offers a different number, to show that the stored number wins over it.
    QVERIFY2(again.start({"--state", stateFile, "--serial", "IGNORED000000"}),
             qPrintable(again.error()));
    HostLine line;
    QVERIFY(line.open(again.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().data, newNumber + '\0');
}

void tst_TsxSimAnswers::malformedSerialNumberRefused()
{
    SimRun sim;
    QVERIFY2(sim.start({"--serial", "ABCDE12345678"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    // 12 characters, one fewer than the 13 the module takes: the module answers with an error
    // frame and keeps its old number.
    QVERIFY(line.send(hecrRequest(0, 0x5020, 0, "SHORT1234567")));
    QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x800D), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().data.mid(1, 1), QByteArray("E"));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().data, QByteArray("ABCDE12345678\0", 14));
}

void tst_TsxSimAnswers::weightReportsFollowFrequency()
{
    SimRun sim;
    // The marker's answer is held back 400 ms: four reports' time at ten a second.
    QVERIFY2(sim.start({"--weight", "1.500", "--delay", "0x500F:400"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.readBeforeMarker().isEmpty()); // no reports before the host asks for them

    // The frequency goes in the parameter's high byte: 10 << 8 asks for ten reports a second.
    QVERIFY(line.send(hecrRequest(1, 0x8001, 10 << 8)));
    // About one second of reports after the answer to 0x8001.
    QList<HecrFrame> frames = scanHecr(line.readFor(1050));
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.takeFirst().command, 0x8001);
    // Ten a second; the bounds leave room for a loaded machine.
    QVERIFY2(frames.size() >= 7 && frames.size() <= 12, qPrintable(QString::number(frames.size())));
    for (const HecrFrame &report : frames) {
        QCOMPARE(report.option, 1);
        QCOMPARE(report.command, 0x8300);
        // The weight never changes, so every report starts with the same eight bytes.
        QCOMPARE(report.data.left(8), QByteArray::fromHex("01000003000005dc"));
    }

    // Frequency 0 stops the reports. After that answer, no frame comes before the marker's.
    QVERIFY(line.send(hecrRequest(1, 0x8001, 0)));
    line.readUntil(hasFrame(0x8001), kAnswerTimeoutMs);
    QVERIFY(scanHecr(line.readBeforeMarker()).isEmpty());
}

void tst_TsxSimAnswers::statusReportedWhenItChanges_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QList<QByteArray>>("reportedStatusBytes");

    const QByteArray query = hecrRequest(0, 0x5007);
    // Two timed changes to the same value give a single report, showing that a status is reported
    // only when it changes.
    QTest::newRow("timed change to no paper")
        << QStringList{"--status-at", "150:50", "--status-at", "300:50"} << QList<QByteArray>{query}
        << QList<QByteArray>{QByteArray::fromHex("50")};
    // After the print, the status byte goes to 12 while the label waits, then to 10 once it is
    // taken after 200 ms.
    QTest::newRow("printed label waits, then is taken")
        << QStringList{"--label-wait", "200"} << QList<QByteArray>{hecrRequest(0, 0x5004)}
        << QList<QByteArray>{QByteArray::fromHex("12"), QByteArray::fromHex("10")};
    // With --upgrade-ms 100, only the status after the restart, 10, is expected as a report.
    QTest::newRow("weighing unit restarts after its update")
        << QStringList{"--upgrade-ms", "100"}
        << QList<QByteArray>{QByteArray("opbox update"), hecrRequest(0, 0x5010)}
        << QList<QByteArray>{QByteArray::fromHex("10")};
    // A firmware transfer: start, one block at address 32, then the end request. The end's data 46
    // 00 is the block's sum, 0x34 + 0x12 = 0x46, low byte first.
    QTest::newRow("module restarts after the firmware end request")
        << QStringList{"--upgrade-ms", "100"}
        << QList<QByteArray>{pecrRequest(0x0F, 0, QByteArray::fromHex("66FE")),
                             pecrRequest(0x0F, 32, QByteArray::fromHex("3412")),
                             pecrRequest(0x0F, 1, QByteArray::fromHex("4600"))}
        << QList<QByteArray>{QByteArray::fromHex("10")};
}

void tst_TsxSimAnswers::statusReportedWhenItChanges()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QList<QByteArray>, reportedStatusBytes);

    SimRun sim;
    // The marker's answer is held back past the last change a row makes.
    QVERIFY2(sim.start(arguments + QStringList{"--delay", "0x500F:800"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    for (const QByteArray &request : requests)
        QVERIFY(line.send(request));
    QList<QByteArray> reported;
    // Only status reports are collected; the answers to the requests themselves are skipped.
    for (const HecrFrame &frame : scanHecr(line.readBeforeMarker())) {
        if (frame.command != 0x5008)
            continue;
        QCOMPARE(frame.option, 0);
        // Each status report carries the full 21-byte record; only its first byte is compared.
        QCOMPARE(frame.data.size(), 21);
        reported.append(frame.data.left(1));
    }
    QCOMPARE(reported, reportedStatusBytes);
}

void tst_TsxSimAnswers::damagedRequestsGetNoAnswer_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("transcriptTag");

    QByteArray badSum = hecrRequest(0, 0x5021);
    // Byte 12 is the header's last byte. Adding one to it makes the header fail its sum, so the
    // simulator logs the bytes as rx-raw, not as a request.
    badSum[12] = char(badSum[12] + 1);
    QByteArray badCrc = hecrRequest(0, 0x5020, 0, "ABCDE12345678");
    // Flipping one bit of the last byte spoils the data check but leaves the header good, so the
    // frame is logged as rx-bad.
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0x40);
    QByteArray badChecksum = deviceInformationRequest();
    // One bit of byte 297 is flipped, so the frame's checksum no longer matches.
    badChecksum[297] = char(badChecksum[297] ^ 0x01);
    QTest::newRow("header sum") << badSum << "rx-raw";
    QTest::newRow("data CRC") << badCrc << "rx-bad";
    QTest::newRow("Pecr checksum") << badChecksum << "rx-bad";
}

void tst_TsxSimAnswers::damagedRequestsGetNoAnswer()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, transcriptTag);

    SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(request));
    // The line is not stuck: the next good request is answered, and its answer is the first
    // thing on the line.
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    // An empty skippedBefore shows that the damaged request got no answer at all, not even part of
    // one.
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().skippedBefore, QByteArray());
    const QStringList transcript = sim.transcript();
    QVERIFY(!transcript.isEmpty());
    // The transcript's first line is the damaged request, byte for byte, under the row's tag.
    QCOMPARE(transcript.first(), transcriptTag + ' ' + hexLine(request));
}

void tst_TsxSimAnswers::transcriptRecordsEveryFrameInOrder()
{
    SimRun sim;
    QVERIFY2(sim.start({"--serial", "ABCDE12345678"}), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    const QByteArray handshake = handshakeRequest();
    const QByteArray ecrId = hecrRequest(0, 0x5021);
    // Three bytes that form no frame, sent in the same write as the next request.
    const QByteArray garbage("\x11\x22\x33", 3);
    QVERIFY(line.send(handshake));
    QCOMPARE(line.readUntil([](const QByteArray &b) { return !b.isEmpty(); }, kAnswerTimeoutMs),
             QByteArray("\x02", 1));
    QVERIFY(line.send(garbage + ecrId));
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    QVERIFY(sim.stop(SIGTERM));
    // The garbage and the request from one write are logged apart, the garbage as rx-raw. The
    // handshake also gets a note line of its own.
    QCOMPARE(sim.transcript(),
             QStringList({"rx " + hexLine(handshake), "handshake 04", "tx 02", "rx-raw 11 22 33",
                          "rx " + hexLine(ecrId), "tx " + hexLine(frames.first().wire)}));
}

void tst_TsxSimAnswers::transcriptNotesHostLineSpeed()
{
    SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    HostLine line;
    // The host starts at 9600 baud and later moves to 115200 on the same line.
    QVERIFY(line.open(sim.linkPath(), 9600));
    // The firmware transfer's handshake, sent at the boot loader's speed.
    const QByteArray bootHandshake = pecrRequest(0x0E, 1,
                                                 QByteArray::fromHex("0000171d210426140509"
                                                                     "04"));
    QVERIFY(line.send(bootHandshake));
    QCOMPARE(line.readUntil([](const QByteArray &b) { return !b.isEmpty(); }, kAnswerTimeoutMs),
             QByteArray("\x02", 1));
    QVERIFY(line.setBaudRate(115200));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    QCOMPARE(scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs)).size(), 1);
    const QStringList transcript = sim.transcript();
    // Five lines: the boot handshake at 9600, its note and its 0x02, then the Hecr request and its
    // answer at 115200.
    QCOMPARE(transcript.size(), 5);
    QCOMPARE(transcript[0], "rx@9600 " + hexLine(bootHandshake));
    // The code names the transfer's speed, not the boot loader's.
    QCOMPARE(transcript[1], QStringLiteral("handshake 04"));
    // A line received at 115200 carries no speed tag, just rx.
    QVERIFY(transcript[3].startsWith("rx AA "));
}

// A speed the harness cannot set is refused, and the line keeps the one it had, rather than
// running the test at 115200 unasked.
void tst_TsxSimAnswers::hostLineRefusesUnknownSpeed()
{
    SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    HostLine line;
    // 12345 is not a speed the line can set, so opening fails.
    QVERIFY(!line.open(sim.linkPath(), 12345));
    QVERIFY(line.open(sim.linkPath(), 9600));
    // Once the line is open, 14400 is refused too; the rx@9600 tag checked below shows the line
    // kept 9600.
    QVERIFY(!line.setBaudRate(14400));
    const QByteArray handshake = pecrRequest(0x0E, 1,
                                             QByteArray::fromHex("0000171d210426140509"
                                                                 "04"));
    QVERIFY(line.send(handshake));
    QCOMPARE(line.readUntil([](const QByteArray &b) { return !b.isEmpty(); }, kAnswerTimeoutMs),
             QByteArray("\x02", 1));
    QCOMPARE(sim.transcript().value(0), "rx@9600 " + hexLine(handshake));
}

void tst_TsxSimAnswers::firmwareEndChecksBlockSum_data()
{
    QTest::addColumn<QList<int>>("blockSeeds"); // block k carries 256 bytes of seed k + i
    QTest::addColumn<int>("sumOffset");         // added to the right sum in the end request
    QTest::addColumn<bool>("answered");

    QTest::newRow("sum of the blocks") << QList<int>{1, 2, 3} << 0 << true;
    QTest::newRow("sum one off") << QList<int>{1, 2, 3} << 1 << false;
    QTest::newRow("a resent block counts once") << QList<int>{1, 2, 2, 3} << 0 << true;
    QTest::newRow("no blocks, sum 0") << QList<int>{} << 0 << true;
}

void tst_TsxSimAnswers::firmwareEndChecksBlockSum()
{
    QFETCH(QList<int>, blockSeeds);
    QFETCH(int, sumOffset);
    QFETCH(bool, answered);

    SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    const auto ack = [&line] {
        return line.readUntil([](const QByteArray &b) { return !b.isEmpty(); }, kAnswerTimeoutMs);
    };
    QVERIFY(line.send(pecrRequest(0x0F, 0, QByteArray::fromHex("66FE"))));
    QCOMPARE(ack(), QByteArray("\x02", 1));
    // Keyed by block address, so a block sent twice replaces its sum instead of adding to it: the
    // 1, 2, 2, 3 row adds up three blocks.
    QMap<int, int> blockSums; // the module's view: one sum per block address
    for (int seed : blockSeeds) {
        QByteArray block(256, '\0');
        int sum = 0;
        for (int i = 0; i < block.size(); ++i) {
            // As i runs from 0 to 255, the bytes take each value from 0 to 255 exactly once
            // whatever the seed, so every block sums to 32640.
            block[i] = char((seed * 37 + i) & 0xFF);
            sum += quint8(block[i]);
        }
        // Seed k goes to address 31 + k, so seed 1 is block 32.
        blockSums[31 + seed] = sum;
        QVERIFY(line.send(pecrRequest(0x0F, 31 + seed, block)));
        QCOMPARE(ack(), QByteArray("\x02", 1));
    }
    // For three blocks the sum is 3 * 32640 = 97920, which is 0x17E80; only its low 16 bits go
    // out. With no blocks the sum stays 0.
    int sum = sumOffset;
    for (int blockSum : blockSums)
        sum += blockSum;
    QByteArray end(2, '\0');
    // Low byte first: 97920 goes out as 80 7E, and a sum of 0 as 00 00.
    end[0] = char(sum & 0xFF);
    end[1] = char((sum >> 8) & 0xFF);
    QVERIFY(line.send(pecrRequest(0x0F, 1, end)));
    // The module takes requests in order: an answer to the end comes before the answer to
    // the request sent after it.
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
    QCOMPARE(frames.size(), 1);
    // An accepted end request leaves its 0x02 in front of the 0x5021 answer; a refused one leaves
    // nothing there.
    QCOMPARE(frames.first().skippedBefore, answered ? QByteArray("\x02", 1) : QByteArray());
}

QTEST_GUILESS_MAIN(tst_TsxSimAnswers)
#include "tst_tsxsimanswers.moc"
