// Downloads against the module simulator: label, image and font files as numbered blocks
// between a pause and a restart of the weight reports, Epson data as a memory download,
// the firmware transfer with its handshake, block addresses and sum, the refusals that
// send nothing, and the weighing unit's upgrade request.

#include "CommSenders.h"
#include "DeviceSimSession.h"
#include "VEZDevice.h"

#include <functional>

using namespace DAZOV_TSXLIB;
using SimHarness::HecrFrame;

namespace {

using FileDownload = std::function<bool(const char *path)>;

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed + i / 251) & 0xFF);
    return bytes;
}

struct PecrRequest
{
    int command;
    int parameter;
    QByteArray data; // 256 bytes
};

// The Pecr requests among received lines, unpacked.
QList<PecrRequest> pecrRequests(const QStringList &lines)
{
    QList<PecrRequest> requests;
    for (const QByteArray &frame : SimHarness::receivedFrames(lines)) {
        const QByteArray payload = SimHarness::unpackPecr(frame);
        if (payload.isEmpty())
            continue;
        requests << PecrRequest{quint8(payload[0]), quint8(payload[1]) | (quint8(payload[2]) << 8),
                                payload.mid(3, 256)};
    }
    return requests;
}

QList<int> pecrCommands(const QList<PecrRequest> &requests)
{
    QList<int> commands;
    for (const PecrRequest &request : requests)
        commands << request.command;
    return commands;
}

// The firmware blocks as the module is to get them: the bytes after the first 8192, a
// block for each 256 bytes of the whole file; where the file has ended the block keeps
// the bytes it carried before.
QList<QByteArray> firmwareBlocks(const QByteArray &file)
{
    QList<QByteArray> blocks;
    QByteArray block(256, '\0');
    int position = 8192;
    for (int k = 0; k < (file.size() + 255) / 256; ++k) {
        const QByteArray chunk = file.mid(position, 256);
        block.replace(0, chunk.size(), chunk);
        position += int(chunk.size());
        blocks << block;
    }
    return blocks;
}

QByteArray firmwareFile(int size, const QByteArray &kind = QByteArray())
{
    QByteArray file = pattern(size, 3);
    if (!kind.isEmpty())
        file.replace(17492, kind.size(), kind);
    return file;
}

} // namespace

Q_DECLARE_METATYPE(FileDownload)

class tst_VEZDeviceDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileDownloads_data();
    void fileDownloads();
    void missingFileSendsNothing();
    void blockNotTaken();
    void epsonDataAsDownload();
    void firmwareTransfer();
    void firmwareAcknowledgementsAmongReports();
    void firmwareRefusals_data();
    void firmwareRefusals();
    void firmwareThroughBootLoader();
    void weighingUnitUpgrade();

private:
    DeviceSimSession fSession;
};

void tst_VEZDeviceDownloads::initTestCase()
{
    LibraryEvents::install();
}

void tst_VEZDeviceDownloads::init()
{
    LibraryEvents::clear();
}

void tst_VEZDeviceDownloads::cleanup()
{
    fSession.close();
}

void tst_VEZDeviceDownloads::fileDownloads_data()
{
    QTest::addColumn<FileDownload>("download");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("frequency");

    QTest::newRow("label format, extra byte from 0x105")
        << FileDownload([](const char *path) { return DownloadLabelFormat(path, 0x105); }) << 0x981E
        << 0x05 << 10;
    QTest::newRow("label background map")
        << FileDownload([](const char *path) { return DownloadLabelBakMap(path, 3); }) << 0x981F
        << 3 << 10;
    QTest::newRow("label background map data")
        << FileDownload([](const char *path) { return DownloadLabelBakMapData(path, 4); }) << 0x9820
        << 4 << 10;
    QTest::newRow("bitmap image") << FileDownload([](const char *path) {
        return DownloadBMPImage(path, 7);
    }) << 0x9826 << 7 << 10;
    QTest::newRow("font") << FileDownload([](const char *path) {
        return Downloadfont(0x9939, path);
    }) << 0x9939 << 0 << 10;
    QTest::newRow("reports off: no pause")
        << FileDownload([](const char *path) { return DownloadLabelFormat(path, 1); }) << 0x981E
        << 1 << 0;
}

void tst_VEZDeviceDownloads::fileDownloads()
{
    QFETCH(FileDownload, download);
    QFETCH(int, command);
    QFETCH(int, extra);
    QFETCH(int, frequency);

    QVERIFY(fSession.open());
    QVERIFY(SetFrequency(frequency));
    const QByteArray content = pattern(600, 1);
    const QByteArray path = fSession.writeFile(QStringLiteral("label.bin"), content);
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    QVERIFY(download(path.constData()));

    const QList<HecrFrame> frames = fSession.hecrBeforeMarker(before);
    const SimHarness::DownloadBlocks blocks = SimHarness::joinDownload(frames, command);
    QCOMPARE(blocks.parameters, QList<int>({0, 1, 2}));
    QCOMPARE(blocks.extras, repeatedValue(3, extra));
    QCOMPARE(blocks.lengths, QList<int>({256, 256, 256}));
    QCOMPARE(blocks.joined, content + QByteArray(168, '\0'));
    QList<int> expected{command, command, command};
    if (frequency != 0) {
        expected.prepend(0x8001);
        expected.append(0x8001);
        QCOMPARE(frames.first().parameter, 0x0000);
        QCOMPARE(frames.last().parameter, frequency << 8);
    }
    QCOMPARE(commandsOf(frames), expected);
    QCOMPARE(LibraryEvents::progress(),
             (QList<QPair<int, int>>{qMakePair(3, 1), qMakePair(3, 2), qMakePair(3, 3)}));
}

void tst_VEZDeviceDownloads::missingFileSendsNothing()
{
    QVERIFY(fSession.open());
    const QByteArray path = QFile::encodeName(fSession.root() + QStringLiteral("/missing.lfm"));
    const int before = fSession.receivedCount();
    QVERIFY(!DownloadLabelFormat(path.constData(), 1));
    QCOMPARE(GetLastError(), 4097);
    QCOMPARE(LibraryEvents::errorTexts(4097), QList<QByteArray>{"Open file " + path + " error!"});
    // The sender's own file download refuses it the same way.
    HecrCommParser sender(VEZDevice::Instance()->parser(), VEZDevice::Instance()->DeviceId());
    QCOMPARE(sender.downloadFile(0x981E, 1, path.constData()), -1);
    QCOMPARE(LibraryEvents::errorTexts(4097).size(), 2);
    QCOMPARE(fSession.linesBeforeMarker(before), QStringList());
}

void tst_VEZDeviceDownloads::blockNotTaken()
{
    QVERIFY(fSession.open({"--error", "0x981E:3"}));
    const QByteArray path = fSession.writeFile(QStringLiteral("label.bin"), pattern(600, 2));
    const int before = fSession.receivedCount();
    QVERIFY(!DownloadLabelFormat(path.constData(), 1));
    QCOMPARE(GetLastError(), 4096);
    QCOMPARE(LibraryEvents::errorTexts(-3), QList<QByteArray>{"Error response: -3. Command: 981E"});
    QCOMPARE(LibraryEvents::errorTexts(4096),
             QList<QByteArray>({"Write download data failed!", "Download file failed! [0/3]"}));
    // Reports restarted after the refused first block.
    QCOMPARE(commandsOf(fSession.hecrBeforeMarker(before)), QList<int>({0x8001, 0x981E, 0x8001}));
}

void tst_VEZDeviceDownloads::epsonDataAsDownload()
{
    QVERIFY(fSession.open({"--firmware", "5.150"}));
    QVERIFY(VEZDevice::Instance()->EpsonPassthrough());
    const QByteArray data = pattern(513, 5);
    const int before = fSession.receivedCount();
    QVERIFY(WriteEpsonData(reinterpret_cast<const unsigned char *>(data.constData()),
                           int(data.size())));
    const QList<HecrFrame> frames = fSession.hecrBeforeMarker(before);
    const SimHarness::DownloadBlocks blocks = SimHarness::joinDownload(frames, 0x501C);
    QCOMPARE(commandsOf(frames), QList<int>({0x501C, 0x501C, 0x501C}));
    QCOMPARE(blocks.parameters, QList<int>({0, 1, 2}));
    QCOMPARE(blocks.lengths, QList<int>({256, 256, 1}));
    QCOMPARE(blocks.extras, QList<int>({0, 0, 0}));
    QCOMPARE(blocks.joined, data);
}

void tst_VEZDeviceDownloads::firmwareTransfer()
{
    // The restart report comes well after the end's answer, so the wait for it is seen.
    QVERIFY(fSession.open({"--upgrade-ms", "2000"}));
    const QByteArray file = firmwareFile(8192 + 600);
    const QByteArray path = fSession.writeFile(QStringLiteral("fw.bin"), file);
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    QVERIFY(Downloadfile(path.constData(), 115200, false));
    QCOMPARE(Timeout(), 1000); // the device's own settings are back
    QCOMPARE(RetryCount(), 1);

    const QStringList lines = fSession.linesBeforeMarker(before);
    const QList<HecrFrame> hecr = SimHarness::receivedHecr(lines);
    QCOMPARE(commandsOf(hecr), QList<int>({0x9114, 0x8001, 0x8001, 0x9115}));
    QCOMPARE(hecr[1].parameter, 0x0000);
    QCOMPARE(hecr[2].parameter, 0x0A00);

    const QList<PecrRequest> pecr = pecrRequests(lines);
    const QList<QByteArray> blocks = firmwareBlocks(file);
    QCOMPARE(blocks.size(), 35);
    QCOMPARE(pecr.size(), 1 + 1 + blocks.size() + 1);
    QCOMPARE(pecr[0].command, 0x0E);
    QCOMPARE(pecr[0].parameter, 1);
    QCOMPARE(pecr[0].data.left(4).toHex(), QByteArray("0000171d"));
    QCOMPARE(int(pecr[0].data[10]), 4); // 115200
    QCOMPARE(pecr[1].command, 0x0F);
    QCOMPARE(pecr[1].parameter, 0);
    QCOMPARE(pecr[1].data, QByteArray::fromHex("66FE") + QByteArray(254, '\0'));
    quint16 sum = 0;
    for (int k = 0; k < blocks.size(); ++k) {
        const PecrRequest &block = pecr[2 + k];
        QCOMPARE(block.command, 0x0F);
        QCOMPARE(block.parameter, 32 + k);
        QVERIFY2(block.data == blocks[k], qPrintable(QStringLiteral("block %1").arg(k)));
        for (char byte : blocks[k])
            sum = quint16(sum + quint8(byte));
    }
    const PecrRequest &end = pecr.last();
    QCOMPARE(end.command, 0x0F);
    QCOMPARE(end.parameter, 1);
    QCOMPARE(end.data.left(2), QByteArray(1, char(sum & 0xFF)) + char(sum >> 8));
    QCOMPARE(end.data.mid(2), QByteArray(254, '\0'));

    const QList<QPair<int, int>> progress = LibraryEvents::progress();
    QVERIFY(progress.size() > blocks.size());
    for (int k = 0; k < blocks.size(); ++k)
        QCOMPARE(progress[k], qMakePair(int(blocks.size()), k + 1));
    QCOMPARE(progress.last(), qMakePair(10, 10));
}

void tst_VEZDeviceDownloads::firmwareAcknowledgementsAmongReports()
{
    // A status report goes out right before each Pecr answer (the open's too), so report
    // and acknowledgement reach the reader in one burst; each acknowledgement is still
    // taken, and no request goes out twice (an acknowledgement lost among reports made the
    // end go out again, which the module no longer takes).
    QVERIFY(fSession.open({"--report-before", "pecr:status"}));
    const QByteArray file = firmwareFile(8192 + 600);
    const QByteArray path = fSession.writeFile(QStringLiteral("fw.bin"), file);
    const int before = fSession.receivedCount();
    QVERIFY(Downloadfile(path.constData(), 115200, false));
    const QList<PecrRequest> pecr = pecrRequests(fSession.linesBeforeMarker(before));
    const int blocks = int(firmwareBlocks(file).size());
    QCOMPARE(pecr.size(), 1 + 1 + blocks + 1);
    QCOMPARE(pecr.last().parameter, 1);
    for (int k = 0; k < blocks; ++k)
        QCOMPARE(pecr[2 + k].parameter, 32 + k);
}

void tst_VEZDeviceDownloads::firmwareRefusals_data()
{
    QTest::addColumn<int>("size"); // -1: no file
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<int>>("pecr");

    const QList<int> whole = {0x0E, 0x0F};
    QTest::newRow("missing file: locked again")
        << -1 << QByteArray() << QStringList() << false << QList<int>();
    QTest::newRow("8191 bytes: refused after the handshake")
        << 8191 << QByteArray() << QStringList() << false << QList<int>{0x0E};
    QTest::newRow("8192 bytes") << 8192 << QByteArray() << QStringList() << true << whole;
    QTest::newRow("AB against CD: locked again")
        << 17600 << QByteArray("AB") << QStringList{"--text", "CD"} << false << QList<int>();
    QTest::newRow("CD against CD")
        << 17600 << QByteArray("CD") << QStringList{"--text", "CD"} << true << whole;
    QTest::newRow("AB, module without text")
        << 17600 << QByteArray("AB") << QStringList() << true << whole;
    QTest::newRow("first check byte 0")
        << 17600 << QByteArray("\0B", 2) << QStringList{"--text", "CD"} << true << whole;
    QTest::newRow("17492 bytes: no check bytes")
        << 17492 << QByteArray() << QStringList{"--text", "CD"} << true << whole;
}

void tst_VEZDeviceDownloads::firmwareRefusals()
{
    QFETCH(int, size);
    QFETCH(QByteArray, kind);
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QList<int>, pecr);

    QVERIFY(fSession.open(arguments));
    QVERIFY(SetFrequency(0));
    QByteArray file = pattern(qMax(size, 0), 9);
    for (int i = 0; i < file.size(); ++i) {
        if (file[i] == 'A' || file[i] == 'C') // only the check bytes may name a kind
            file[i] = 'x';
    }
    if (!kind.isEmpty())
        file.replace(17492, kind.size(), kind);
    const QByteArray path = size < 0
                                ? QFile::encodeName(fSession.root() + QStringLiteral("/none.bin"))
                                : fSession.writeFile(QStringLiteral("fw.bin"), file);
    const int before = fSession.receivedCount();
    QCOMPARE(Downloadfile(path.constData(), 115200, false), accepted);
    const QStringList lines = fSession.linesBeforeMarker(before);
    QCOMPARE(commandsOf(SimHarness::receivedHecr(lines)), QList<int>({0x9114, 0x9115}));
    QList<int> commands;
    for (int command : pecrCommands(pecrRequests(lines))) {
        if (commands.isEmpty() || commands.last() != command)
            commands << command;
    }
    QCOMPARE(commands, pecr);
}

void tst_VEZDeviceDownloads::firmwareThroughBootLoader()
{
    QVERIFY(fSession.open());
    // A module in its boot loader sends no weight reports; the simulator would, and the
    // reader loses a lone acknowledgement that shares a burst with one.
    QVERIFY(SetFrequency(0));
    const QByteArray file = firmwareFile(8192 + 256);
    const QByteArray path = fSession.writeFile(QStringLiteral("fw.bin"), file);
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    QVERIFY(Downloadfile(path.constData(), 0, true));

    const QStringList lines = fSession.linesBeforeMarker(before);
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.first().startsWith(QLatin1String("rx@9600 ")), qPrintable(lines.first()));
    for (const QString &line : lines.mid(1))
        QVERIFY2(line.startsWith(QLatin1String("rx ")), qPrintable(line));
    const QList<PecrRequest> pecr = pecrRequests(lines);
    QCOMPARE(pecr.first().command, 0x0E);
    QCOMPARE(pecr.first().data.left(4).toHex(), QByteArray("0000171d"));
    QCOMPARE(pecr.size(), 1 + 1 + 33 + 1);
    QCOMPARE(pecr[2].parameter, 32);
    // No unlock and no pause of the reports; the lock goes out at the end.
    QCOMPARE(commandsOf(SimHarness::receivedHecr(lines)), QList<int>{0x9115});
    QCOMPARE(LibraryEvents::progress().last(), qMakePair(10, 10));
}

void tst_VEZDeviceDownloads::weighingUnitUpgrade()
{
    QVERIFY(fSession.open({"--upgrade-ms", "1500"}));
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    QVERIFY(CheckOpBoxProcedureUpgrade());
    const QStringList lines = fSession.linesBeforeMarker(before);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1], QStringLiteral("rx-raw ") + SimHarness::hexLine("opbox update"));
    QCOMPARE(commandsOf(SimHarness::receivedHecr(lines)), QList<int>({0x9114, 0x5010, 0x9115}));
    QCOMPARE(SimHarness::receivedHecr(lines)[1].option, 0);
    QCOMPARE(LibraryEvents::progress().last(), qMakePair(65, 65));
}

QTEST_GUILESS_MAIN(tst_VEZDeviceDownloads)
#include "tst_VEZDeviceDownloads.moc"
