// Downloads against the module simulator: label, image and font files as numbered blocks
// between a pause and a restart of the weight reports, Epson data as a memory download,
// the firmware transfer with its handshake, block addresses and sum, the refusals that
// send nothing, a module that stops answering mid-transfer, the wait for its restart, and
// the weighing unit's upgrade request.

#include "CommSenders.h"
#include "DeviceSimSession.h"
#include "PecrTransferWatch.h"
#include "RefusedFiles.h"
#include "VEZDevice.h"

#include <functional>

#include <signal.h>

using namespace DAZOV_TSXLIB;
using SimHarness::HecrFrame;

namespace {

using FileDownload = std::function<bool(const char *path)>;

// Fills size bytes with (i*7 + seed + i/251) & 0xFF. Bytes 256 apart differ by 1 or 2, because the
// i*7 term repeats every 256 bytes but i/251 grows, so no two consecutive 256-byte blocks are
// equal. A block sent out of place therefore shows up in a comparison. With seed 1: byte 0 is 1
// and byte 251 is (1757+1+1)&0xFF = 223.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed + i / 251) & 0xFF);
    return bytes;
}

// One Pecr request: a one-byte command, a 16-bit parameter, and the block data.
struct PecrRequest
{
    // Byte 0 of the unpacked payload.
    int command;
    // Bytes 1 and 2 of the payload, low byte first; payload 0F 20 00 gives parameter 32.
    int parameter;
    // Payload bytes from 3 on, at most 256; fewer when the payload is shorter.
    QByteArray data; // 256 bytes
};

// The Pecr requests among received lines, unpacked.
QList<PecrRequest> pecrRequests(const QStringList &lines)
{
    // Collects in transcript order, so index 0 is the first Pecr request of the lines.
    QList<PecrRequest> requests;
    for (const QByteArray &frame : SimHarness::receivedFrames(lines)) {
        const QByteArray payload = SimHarness::unpackPecr(frame);
        // A frame that unpackPecr returns empty for (for instance a Hecr frame) is not a Pecr
        // request and is skipped.
        if (payload.isEmpty())
            continue;
        // quint8 keeps bytes above 0x7F from sign-extending, so 0x0F stays 15 and a parameter byte
        // 0xFE stays 254.
        requests << PecrRequest{quint8(payload[0]), quint8(payload[1]) | (quint8(payload[2]) << 8),
                                payload.mid(3, 256)};
    }
    return requests;
}

// The command byte of each request, in the same order; duplicates are kept.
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
    // Block count comes from the whole file while the bytes come from offset 8192 on. An 8792-byte
    // file gives (8792+255)/256 = 35 blocks, but only 600 bytes to fill them.
    QList<QByteArray> blocks;
    // One buffer for all blocks, so each block starts as a copy of the previous one.
    QByteArray block(256, '\0');
    int position = 8192;
    // For 8192+600 bytes: blocks 0 and 1 get 256 new bytes, block 2 gets 88 new bytes over block
    // 1's tail, and blocks 3 to 34 get no bytes and equal block 2.
    for (int k = 0; k < (file.size() + 255) / 256; ++k) {
        const QByteArray chunk = file.mid(position, 256);
        // Only the bytes the chunk has are overwritten, so the rest of the last partial block
        // keeps the previous block's bytes, not zeros.
        block.replace(0, chunk.size(), chunk);
        // Grows by the real chunk size, so past the end file.mid returns empty and the position
        // stops moving.
        position += int(chunk.size());
        blocks << block;
    }
    return blocks;
}

// Firmware test data, seeded 3 so it differs from the other patterns. kind, when given, is written
// at offset 17492, where the refusal rows below place the check bytes.
QByteArray firmwareFile(int size, const QByteArray &kind = QByteArray())
{
    QByteArray file = pattern(size, 3);
    if (!kind.isEmpty())
        file.replace(17492, kind.size(), kind);
    return file;
}

// Writes width bytes of value, low byte first; 600 with width 4 becomes 58 02 00 00. bytes must
// already hold at + width bytes.
void putLittleEndian(QByteArray &bytes, int at, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A BMP file as image writers make it: file header, image header of headerSize bytes (12:
// the oldest form, with 16-bit sizes), a palette up to 8 bits, rows padded to 4 bytes.
QByteArray bmpFile(int width, int height, int bits, int headerSize = 40, int compression = 0,
                   int compressedSize = 0)
{
    // Rows padded to 4 bytes: width 10 at 24 bits is 30 bytes, (240+31)/32*4 = 32. Width 17 at 1
    // bit gives 4.
    const int stride = (width * bits + 31) / 32 * 4;
    // A negative height (rows stored top-down) still needs qAbs(height) rows. A compressed image
    // takes the size the caller gives, since its size cannot follow from the dimensions.
    const int pixels = compression == 0 ? stride * qAbs(height) : compressedSize;
    // Palette entries for up to 8 bits: 3 bytes each in the 12-byte header, 4 otherwise. So 8 bits
    // with a 40-byte header gives 256*4 = 1024 bytes.
    const int palette = bits <= 8 ? (1 << bits) * (headerSize == 12 ? 3 : 4) : 0;
    // 14 bytes of file header, then the image header, then the palette. For 10 x 10 at 24 bits
    // that is 54, and the file is 54 + 320 = 374 bytes.
    const int offset = 14 + headerSize + palette;
    QByteArray file(offset + pixels, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // File size field at offset 2; the rows below tamper with it to test size checks.
    putLittleEndian(file, 2, quint32(file.size()), 4);
    // Offset of the pixel bytes at 10, just after the palette.
    putLittleEndian(file, 10, quint32(offset), 4);
    // The image header's own size at 14 selects which layout the fields below follow.
    putLittleEndian(file, 14, quint32(headerSize), 4);
    // The 12-byte header has 16-bit width, height, planes and bits at 18 to 24. A negative height
    // is cut to its low 16 bits.
    if (headerSize == 12) {
        putLittleEndian(file, 18, quint32(width), 2);
        putLittleEndian(file, 20, quint32(height), 2);
        putLittleEndian(file, 22, 1, 2);
        putLittleEndian(file, 24, quint32(bits), 2);
    } else {
        // Every larger header shares the 40-byte layout: width 18, height 22, planes 26, bits 28,
        // compression 30, pixel bytes 34. Any further bytes of a 124-byte header stay zero.
        putLittleEndian(file, 18, quint32(width), 4);
        putLittleEndian(file, 22, quint32(height), 4);
        putLittleEndian(file, 26, 1, 2);
        putLittleEndian(file, 28, quint32(bits), 2);
        putLittleEndian(file, 30, quint32(compression), 4);
        putLittleEndian(file, 34, quint32(pixels), 4);
    }
    // Only the pixel area gets nonzero bytes (i*13); the palette between the headers and offset
    // stays zero.
    for (int i = offset; i < file.size(); ++i)
        file[i] = char(i * 13);
    return file;
}

// Works on a copy, so a base image such as rgb below can be tampered with in one field per row
// while the original stays intact.
QByteArray withField(QByteArray bytes, int at, quint32 value, int width = 4)
{
    putLittleEndian(bytes, at, value, width);
    return bytes;
}

// The Pecr frame of a transcript line ("rx ..." or "tx ..."), unpacked: command and
// parameter, or command -1 when the line holds none.
PecrRequest pecrOfLine(const QString &line)
{
    const QByteArray payload =
        SimHarness::unpackPecr(QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1()));
    // A line whose bytes unpack to no Pecr payload gives command and parameter -1. Callers compare
    // against 0x0F and real parameters, so such lines never match.
    if (payload.isEmpty())
        return PecrRequest{-1, -1, QByteArray()};
    return PecrRequest{quint8(payload[0]), quint8(payload[1]) | (quint8(payload[2]) << 8),
                       payload.mid(3, 256)};
}

// The Hecr commands of a transcript line, in order.
QList<int> hecrOfLine(const QString &line)
{
    // Decodes the same hex part as pecrOfLine; a line with no Hecr frame gives an empty list.
    return commandsOf(
        SimHarness::scanHecr(QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1())));
}

// Waits (bounded) until the simulator's transcript holds a line that done accepts; the
// index of that line, -1 when none came.
int waitForLine(const DeviceSimSession &session, const std::function<bool(const QString &)> &done,
                int from = 0)
{
    // Up to 2000 rounds of 5 ms, so about ten seconds plus the reads. The whole transcript is read
    // again each round, and the scan restarts at from.
    for (int i = 0; i < 2000; ++i) {
        const QStringList lines = session.transcript();
        for (int at = from; at < lines.size(); ++at) {
            // The first accepted line at or after from wins, even if later ones also match.
            if (done(lines[at]))
                return at;
        }
        QThread::msleep(5);
    }
    return -1;
}

// A firmware download's result, and the first of its requests that the module got wrong
// (empty when none), checked as each came.
struct WatchedTransfer
{
    // Whether Downloadfile returned nonzero.
    bool done = false;
    // The watch's report; a test requires it to be empty before trusting done.
    QString fault;
};

WatchedTransfer watchedFirmwareDownload(const DeviceSimSession &session, const QByteArray &path,
                                        bool boot)
{
    // Started with the current transcript length, so the watch judges only lines written from here
    // on. It is created before the download so every request can be checked as it arrives.
    PecrTransferWatch watch(session.transcriptPath(), session.simulatorPid(),
                            int(session.transcript().size()));
    WatchedTransfer transfer;
    // 115200 is the rate asked of the module; the handshake's byte 10 reflects it (checked as 4 in
    // firmwareTransfer). boot selects the boot-loader path tested in firmwareThroughBootLoader.
    transfer.done = Downloadfile(path.constData(), 115200, boot) != 0;
    // finish is called after Downloadfile has returned, so the watch has seen the whole transfer.
    transfer.fault = watch.finish();
    return transfer;
}

} // namespace

// Registers the std::function type with Qt's meta-type system, which addColumn and QFETCH need for
// the download column.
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
    void refusedUnsent_data();
    void refusedUnsent();
    void lastBlockNumbers_data();
    void lastBlockNumbers();
    void bmpImages_data();
    void bmpImages();
    void firmwareModuleStopsAnswering();
    void firmwareRestartWaitStartsWithEndAnswer();
    void firmwareLockRefused();
    void firmwareThroughBootLoader();
    void weighingUnitUpgrade_data();
    void weighingUnitUpgrade();

private:
    // One simulator session, opened by each test with its own arguments and closed in cleanup, so
    // no test inherits another's simulator.
    DeviceSimSession fSession;
};

void tst_VEZDeviceDownloads::initTestCase()
{
    // Installed once for the run; init clears it per test.
    LibraryEvents::install();
}

void tst_VEZDeviceDownloads::init()
{
    // Clears recorded errors and progress so each test sees only its own.
    LibraryEvents::clear();
}

void tst_VEZDeviceDownloads::cleanup()
{
    // Closes the simulator even when a test returns early on a failed check.
    fSession.close();
}

void tst_VEZDeviceDownloads::fileDownloads_data()
{
    // The library call under test, applied to the written file's path.
    QTest::addColumn<FileDownload>("download");
    // The Hecr command every block must carry.
    QTest::addColumn<int>("command");
    // The extra value each block must carry; 0x105 expects 0x05, so only the low byte reaches the
    // frames.
    QTest::addColumn<int>("extra");
    // Report frequency set before the download; 0 means no reports, and no pause or restart is
    // expected.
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

    // Each row opens a new simulator, since cleanup closed the last one.
    QVERIFY(fSession.open());
    QVERIFY(SetFrequency(frequency));
    // 600 bytes each; the image a BMP of 10 x 10 pixels at 24 bits with bytes after its rows.
    const QByteArray picture = bmpFile(10, 10, 24);
    // The BMP is 374 bytes; 226 pattern bytes bring it to 600, and its size field is set to 600 so
    // the trailing bytes belong to the file and the image still passes the BMP checks.
    const QByteArray content = command == 0x9826
                                   ? withField(picture + pattern(600 - picture.size(), 1), 2, 600)
                                   : pattern(600, 1);
    const QByteArray path = fSession.writeFile(QStringLiteral("label.bin"), content);
    // The received count taken here bounds which frames below belong to this download.
    const int before = fSession.receivedCount();
    // Cleared after open and SetFrequency, so the progress list holds only the download's steps.
    LibraryEvents::clear();
    QVERIFY(download(path.constData()));

    const QList<HecrFrame> frames = fSession.hecrBeforeMarker(before);
    const SimHarness::DownloadBlocks blocks = SimHarness::joinDownload(frames, command);
    // 600 bytes make three blocks, numbered from 0.
    QCOMPARE(blocks.parameters, QList<int>({0, 1, 2}));
    QCOMPARE(blocks.extras, repeatedValue(3, extra));
    QCOMPARE(blocks.lengths, QList<int>({256, 256, 256}));
    // The last block is sent as 256 bytes: 3*256 - 600 = 168 zero bytes follow the content.
    QCOMPARE(blocks.joined, content + QByteArray(168, '\0'));
    QList<int> expected{command, command, command};
    // With reports on, the download is framed by 0x8001 with parameter 0 (pause) and 0x8001 with
    // the frequency in the high byte (restart): 10 becomes 0x0A00.
    if (frequency != 0) {
        expected.prepend(0x8001);
        expected.append(0x8001);
        QCOMPARE(frames.first().parameter, 0x0000);
        QCOMPARE(frames.last().parameter, frequency << 8);
    }
    QCOMPARE(commandsOf(frames), expected);
    // One (total, done) pair per block, total 3.
    QCOMPARE(LibraryEvents::progress(),
             (QList<QPair<int, int>>{qMakePair(3, 1), qMakePair(3, 2), qMakePair(3, 3)}));
}

void tst_VEZDeviceDownloads::missingFileSendsNothing()
{
    QVERIFY(fSession.open());
    // Under the session's root but never written, so the open fails.
    const QByteArray path = QFile::encodeName(fSession.root() + QStringLiteral("/missing.lfm"));
    const int before = fSession.receivedCount();
    QVERIFY(!DownloadLabelFormat(path.constData(), 1));
    // 4097 is the open-failure code; its text names the path as given.
    QCOMPARE(GetLastError(), 4097);
    QCOMPARE(LibraryEvents::errorTexts(4097), QList<QByteArray>{"Open file " + path + " error!"});
    // The sender's own file download refuses it the same way.
    HecrCommParser sender(VEZDevice::Instance()->parser(), VEZDevice::Instance()->DeviceId());
    // The sender returns -1 and records a second 4097 text, so both layers refuse before sending.
    QCOMPARE(sender.downloadFile(0x981E, 1, path.constData()), -1);
    QCOMPARE(LibraryEvents::errorTexts(4097).size(), 2);
    // No line at all: not even the pause of the reports went out.
    QCOMPARE(fSession.linesBeforeMarker(before), QStringList());
}

void tst_VEZDeviceDownloads::blockNotTaken()
{
    // The simulator answers 0x981E with an error, which the library reports as -3.
    QVERIFY(fSession.open({"--error", "0x981E:3"}));
    const QByteArray path = fSession.writeFile(QStringLiteral("label.bin"), pattern(600, 2));
    const int before = fSession.receivedCount();
    QVERIFY(!DownloadLabelFormat(path.constData(), 1));
    // The call fails with 4096, while the module's own error keeps its code -3 in the texts.
    QCOMPARE(GetLastError(), 4096);
    QCOMPARE(LibraryEvents::errorTexts(-3), QList<QByteArray>{"Error response: -3. Command: 981E"});
    // "[0/3]": none of the three blocks of a 600-byte file was taken.
    QCOMPARE(LibraryEvents::errorTexts(4096),
             QList<QByteArray>({"Write download data failed!", "Download file failed! [0/3]"}));
    // Reports restarted after the refused first block.
    QCOMPARE(commandsOf(fSession.hecrBeforeMarker(before)), QList<int>({0x8001, 0x981E, 0x8001}));
}

void tst_VEZDeviceDownloads::epsonDataAsDownload()
{
    // Started with firmware 5.150, for which EpsonPassthrough must hold before the data can go
    // out.
    QVERIFY(fSession.open({"--firmware", "5.150"}));
    QVERIFY(VEZDevice::Instance()->EpsonPassthrough());
    // 513 bytes: two full blocks and one byte.
    const QByteArray data = pattern(513, 5);
    const int before = fSession.receivedCount();
    QVERIFY(WriteEpsonData(reinterpret_cast<const unsigned char *>(data.constData()),
                           int(data.size())));
    const QList<HecrFrame> frames = fSession.hecrBeforeMarker(before);
    const SimHarness::DownloadBlocks blocks = SimHarness::joinDownload(frames, 0x501C);
    // No 0x8001 frames: this download pauses no reports.
    QCOMPARE(commandsOf(frames), QList<int>({0x501C, 0x501C, 0x501C}));
    QCOMPARE(blocks.parameters, QList<int>({0, 1, 2}));
    // Unlike a file download, the last block carries only its 1 byte and is not padded.
    QCOMPARE(blocks.lengths, QList<int>({256, 256, 1}));
    QCOMPARE(blocks.extras, QList<int>({0, 0, 0}));
    QCOMPARE(blocks.joined, data);
}

void tst_VEZDeviceDownloads::firmwareTransfer()
{
    // The restart report comes well after the end's answer, so the wait for it is seen.
    QVERIFY(fSession.open({"--upgrade-ms", "2000"}));
    // 8792 bytes: the 8192 not sent plus 600, giving 35 blocks by firmwareBlocks.
    const QByteArray file = firmwareFile(8192 + 600);
    const QByteArray path = fSession.writeFile(QStringLiteral("fw.bin"), file);
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    // false: the normal path, with unlock and report pause, not the boot loader.
    const WatchedTransfer transfer = watchedFirmwareDownload(fSession, path, false);
    QVERIFY2(transfer.fault.isEmpty(), qPrintable(transfer.fault));
    QVERIFY(transfer.done);
    // Values set for the transfer must not stay behind once it ends.
    QCOMPARE(Timeout(), 1000); // the device's own settings are back
    QCOMPARE(RetryCount(), 1);

    const QStringList lines = fSession.linesBeforeMarker(before);
    const QList<HecrFrame> hecr = SimHarness::receivedHecr(lines);
    // Unlock, pause, restart of reports, lock, in that order.
    QCOMPARE(commandsOf(hecr), QList<int>({0x9114, 0x8001, 0x8001, 0x9115}));
    QCOMPARE(hecr[1].parameter, 0x0000);
    // The restart carries 0x0A00, the same form as frequency 10 in fileDownloads.
    QCOMPARE(hecr[2].parameter, 0x0A00);

    const QList<PecrRequest> pecr = pecrRequests(lines);
    const QList<QByteArray> blocks = firmwareBlocks(file);
    QCOMPARE(blocks.size(), 35);
    // Handshake, start, one request per block, and the end; 38 in all, with none repeated.
    QCOMPARE(pecr.size(), 1 + 1 + blocks.size() + 1);
    // The handshake's data is checked only at its first 4 bytes and byte 10.
    QCOMPARE(pecr[0].command, 0x0E);
    QCOMPARE(pecr[0].parameter, 1);
    QCOMPARE(pecr[0].data.left(4).toHex(), QByteArray("0000171d"));
    QCOMPARE(int(pecr[0].data[10]), 4); // 115200
    QCOMPARE(pecr[1].command, 0x0F);
    QCOMPARE(pecr[1].parameter, 0);
    // The start request: 66 FE, then zeros to 256 bytes.
    QCOMPARE(pecr[1].data, QByteArray::fromHex("66FE") + QByteArray(254, '\0'));
    quint16 sum = 0;
    for (int k = 0; k < blocks.size(); ++k) {
        const PecrRequest &block = pecr[2 + k];
        QCOMPARE(block.command, 0x0F);
        // The first block is addressed 32, which is 8192/256, the blocks before it being the part
        // not sent.
        QCOMPARE(block.parameter, 32 + k);
        QVERIFY2(block.data == blocks[k], qPrintable(QStringLiteral("block %1").arg(k)));
        for (char byte : blocks[k])
            sum = quint16(sum + quint8(byte));
    }
    const PecrRequest &end = pecr.last();
    QCOMPARE(end.command, 0x0F);
    QCOMPARE(end.parameter, 1);
    // The end carries the sum low byte first, then zeros.
    QCOMPARE(end.data.left(2), QByteArray(1, char(sum & 0xFF)) + char(sum >> 8));
    QCOMPARE(end.data.mid(2), QByteArray(254, '\0'));

    const QList<QPair<int, int>> progress = LibraryEvents::progress();
    // More progress entries than blocks: the wait after the transfer reports progress too.
    QVERIFY(progress.size() > blocks.size());
    for (int k = 0; k < blocks.size(); ++k)
        QCOMPARE(progress[k], qMakePair(int(blocks.size()), k + 1));
    // The last entry shows the restart wait completed.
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
    // Reports are on here (no SetFrequency(0)), so the unlock and pause apply.
    const WatchedTransfer transfer = watchedFirmwareDownload(fSession, path, false);
    QVERIFY2(transfer.fault.isEmpty(), qPrintable(transfer.fault));
    QVERIFY(transfer.done);
    const QList<PecrRequest> pecr = pecrRequests(fSession.linesBeforeMarker(before));
    const int blocks = int(firmwareBlocks(file).size());
    // Exactly one end and one request per block: an acknowledgement missed among reports would
    // have added a resend.
    QCOMPARE(pecr.size(), 1 + 1 + blocks + 1);
    QCOMPARE(pecr.last().parameter, 1);
    // Addresses ascend without gaps or repeats.
    for (int k = 0; k < blocks; ++k)
        QCOMPARE(pecr[2 + k].parameter, 32 + k);
}

void tst_VEZDeviceDownloads::firmwareRefusals_data()
{
    // Byte count of the firmware file.
    QTest::addColumn<int>("size"); // -1: no file
    // Check bytes written at 17492; empty writes none.
    QTest::addColumn<QByteArray>("kind");
    // Simulator arguments; "--text" gives the module the text the check bytes are compared with.
    QTest::addColumn<QStringList>("arguments");
    // What the download is expected to return.
    QTest::addColumn<bool>("accepted");
    // Hecr commands the module must receive, in order.
    QTest::addColumn<QList<int>>("hecr");
    // Pecr commands with runs collapsed, so all 0x0F requests count once.
    QTest::addColumn<QList<int>>("pecr");

    // A transfer that ran: the handshake, then 0x0F requests.
    const QList<int> whole = {0x0E, 0x0F};
    // Unlock then lock, with no 0x8001 because the test sets frequency 0.
    const QList<int> unlocked = {0x9114, 0x9115};
    // A file that cannot be sent is refused before the unlock: the module stays locked.
    QTest::newRow("missing file: nothing sent")
        << -1 << QByteArray() << QStringList() << false << QList<int>() << QList<int>();
    // One byte short of 8192, the smallest size taken.
    QTest::newRow("8191 bytes: nothing sent")
        << 8191 << QByteArray() << QStringList() << false << QList<int>() << QList<int>();
    QTest::newRow("8192 bytes") << 8192 << QByteArray() << QStringList() << true << unlocked
                                << whole;
    // Mismatching check bytes are found after the unlock: the lock follows at once and no Pecr
    // request goes out.
    QTest::newRow("AB against CD: locked again")
        << 17600 << QByteArray("AB") << QStringList{"--text", "CD"} << false << unlocked
        << QList<int>();
    QTest::newRow("CD against CD")
        << 17600 << QByteArray("CD") << QStringList{"--text", "CD"} << true << unlocked << whole;
    QTest::newRow("AB, module without text")
        << 17600 << QByteArray("AB") << QStringList() << true << unlocked << whole;
    // A first check byte of 0 passes even against "CD".
    QTest::newRow("first check byte 0") << 17600 << QByteArray("\0B", 2)
                                        << QStringList{"--text", "CD"} << true << unlocked << whole;
    // The file ends where the check bytes would start, so there are none to compare.
    QTest::newRow("17492 bytes: no check bytes")
        << 17492 << QByteArray() << QStringList{"--text", "CD"} << true << unlocked << whole;
}

void tst_VEZDeviceDownloads::firmwareRefusals()
{
    QFETCH(int, size);
    QFETCH(QByteArray, kind);
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QList<int>, hecr);
    QFETCH(QList<int>, pecr);

    QVERIFY(fSession.open(arguments));
    QVERIFY(SetFrequency(0));
    // qMax keeps the -1 row from asking for a negative size; that row writes no file.
    QByteArray file = pattern(qMax(size, 0), 9);
    for (int i = 0; i < file.size(); ++i) {
        if (file[i] == 'A' || file[i] == 'C') // only the check bytes may name a kind
            file[i] = 'x';
    }
    if (!kind.isEmpty())
        file.replace(17492, kind.size(), kind);
    // For -1 the path names a file that does not exist.
    const QByteArray path = size < 0
                                ? QFile::encodeName(fSession.root() + QStringLiteral("/none.bin"))
                                : fSession.writeFile(QStringLiteral("fw.bin"), file);
    const int before = fSession.receivedCount();
    const WatchedTransfer transfer = watchedFirmwareDownload(fSession, path, false);
    QVERIFY2(transfer.fault.isEmpty(), qPrintable(transfer.fault));
    QCOMPARE(transfer.done, accepted);
    const QStringList lines = fSession.linesBeforeMarker(before);
    QCOMPARE(commandsOf(SimHarness::receivedHecr(lines)), hecr);
    QList<int> commands;
    // Collapses runs of equal commands: 0E, 0F, 0F... becomes {0E, 0F}.
    for (int command : pecrCommands(pecrRequests(lines))) {
        if (commands.isEmpty() || commands.last() != command)
            commands << command;
    }
    QCOMPARE(commands, pecr);
}

void tst_VEZDeviceDownloads::refusedUnsent_data()
{
    // The call under test; each must fail before sending.
    QTest::addColumn<FileDownload>("download");
    // What RefusedFiles::make creates: a FIFO, a folder, /dev/zero, an empty or sparse file, plain
    // bytes or nothing.
    QTest::addColumn<int>("kind");
    // Byte count used by the sparse and byte kinds.
    QTest::addColumn<qint64>("size");
    // Expected GetLastError code.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text"); // %1: the path

    const FileDownload labelFormat = [](const char *path) { return DownloadLabelFormat(path, 1); };
    const FileDownload map = [](const char *path) { return DownloadLabelBakMap(path, 1); };
    const FileDownload mapData = [](const char *path) { return DownloadLabelBakMapData(path, 1); };
    const FileDownload bmp = [](const char *path) { return DownloadBMPImage(path, 1); };
    const FileDownload font = [](const char *path) { return Downloadfont(0x9901, path); };
    // Rate 0 and no boot loader: the file checks come before any of that matters.
    const FileDownload firmware = [](const char *path) { return Downloadfile(path, 0, false); };
    // One block past the limit: 16777216 + 256 = 16777472, the size in that row's text.
    const qint64 overDownload = HecrCommParser::kMaxFileSize + 256;
    // 16769024 + 256 = 16769280, the size in its row's text.
    const qint64 overFirmware = PecrCommParser::kMaxFirmwareSize + 256;
    using namespace RefusedFiles;

    QTest::newRow("label format, FIFO") << labelFormat << int(rfFifo) << qint64(0)
                                        << kErrorFileNotRegular << "File %1 is no regular file!";
    QTest::newRow("map, folder") << map << int(rfFolder) << qint64(0) << kErrorFileNotRegular
                                 << "File %1 is no regular file!";
    QTest::newRow("map data, /dev/zero") << mapData << int(rfDevZero) << qint64(0)
                                         << kErrorFileNotRegular << "File %1 is no regular file!";
    QTest::newRow("image, 0 bytes")
        << bmp << int(rfEmpty) << qint64(0) << kErrorFileEmpty << "File %1 is empty!";
    // Sparse, so the 16 MiB test file need not fill the disk.
    QTest::newRow("font, one block over 16 MiB")
        << font << int(rfSparse) << overDownload << kErrorFileSize
        << "File %1 has 16777472 bytes, not 1 to 16777216!";
    // 600 bytes of pattern with no BMP header.
    QTest::newRow("image, no BMP")
        << bmp << int(rfBytes) << qint64(600) << kErrorNotBmpImage << "File %1 is no BMP image!";
    QTest::newRow("firmware, FIFO") << firmware << int(rfFifo) << qint64(0) << kErrorFileNotRegular
                                    << "File %1 is no regular file!";
    // Firmware's range starts at 8192, so 100 bytes are refused by size.
    QTest::newRow("firmware, 100 bytes")
        << firmware << int(rfBytes) << qint64(100) << kErrorFileSize
        << "File %1 has 100 bytes, not 8192 to 16769024!";
    QTest::newRow("firmware, one block over its limit")
        << firmware << int(rfSparse) << overFirmware << kErrorFileSize
        << "File %1 has 16769280 bytes, not 8192 to 16769024!";
    // A firmware path that does not exist fails on the open, with the download's text.
    QTest::newRow("firmware, missing")
        << firmware << int(rfMissing) << qint64(0) << kErrorOpenFile << "Open file %1 error!";

    // A font's number is its download's command: the codes of other commands, and numbers
    // that a 16-bit command would cut, never go out.
    const QList<QPair<int, QString>> codes = {
        {0x9702, "Font code 9702 is another command's!"},
        {0x9917, "Font code 9917 is another command's!"},
        {0x5010, "Font code 5010 is another command's!"},
        {0x981E, "Font code 981E is another command's!"},
        {0x8300, "Font code 8300 is another command's!"},
        {0, "Font code 0 is outside 1 to 65535!"},
        {-1, "Font code -1 is outside 1 to 65535!"},
        {0x10000, "Font code 65536 is outside 1 to 65535!"},
    };
    // Each code becomes its own row, with the number captured in the lambda.
    for (const auto &code : codes) {
        const int number = code.first;
        // The row is named with the code in decimal, so "font code -1" and "font code 65536"
        // differ.
        QTest::addRow("font code %d", number)
            << FileDownload([number](const char *path) { return Downloadfont(number, path); })
            << int(rfBytes) << qint64(600) << kErrorFontCode << code.second;
    }
}

void tst_VEZDeviceDownloads::refusedUnsent()
{
    QFETCH(FileDownload, download);
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(int, error);
    QFETCH(QString, text);

    QVERIFY(fSession.open());
    // Creates the kind of file the row names under the session root and returns its path, or an
    // empty string on failure.
    const QString path =
        RefusedFiles::make(fSession.root() + QStringLiteral("/file.bin"), kind, size);
    QVERIFY(!path.isEmpty());
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    // Returns at once for a FIFO too: its open does not wait for a writer.
    QVERIFY(!download(QFile::encodeName(path).constData()));
    QCOMPARE(GetLastError(), error);
    // The font codes' texts name no path.
    const QString expected = text.contains(QLatin1String("%1")) ? text.arg(path) : text;
    // Exactly one text for the error code.
    QCOMPARE(LibraryEvents::errorTexts(error), QList<QByteArray>{expected.toLocal8Bit()});
    // Nothing went out: no block, no pause of the reports, no unlock.
    QCOMPARE(fSession.linesBeforeMarker(before), QStringList());
}

void tst_VEZDeviceDownloads::lastBlockNumbers_data()
{
    // Chooses the firmware rule or the download rule.
    QTest::addColumn<bool>("firmware");
    QTest::addColumn<qint64>("size");
    // Number of the last block a file of this size needs.
    QTest::addColumn<qint64>("lastBlock");

    // Download blocks count from 0: 1 byte needs block 0, and 257 bytes need blocks 0 and 1.
    QTest::newRow("download of 1 byte") << false << qint64(1) << qint64(0);
    QTest::newRow("download of 257 bytes") << false << qint64(257) << qint64(1);
    // 16777216 / 256 = 65536 blocks, the last numbered 0xFFFF.
    QTest::newRow("download at 16 MiB") << false << qint64(16777216) << qint64(0xFFFF);
    QTest::newRow("download 1 byte over 16 MiB") << false << qint64(16777217) << qint64(0x10000);
    // Firmware blocks are addressed 31 + count: 8192 bytes is 32 blocks, the last 63, the same
    // numbering as the 32 in firmwareTransfer.
    QTest::newRow("firmware of its boot area") << true << qint64(8192) << qint64(63);
    // 16769024 / 256 = 65504 blocks; 31 + 65504 = 65535.
    QTest::newRow("firmware at its limit") << true << qint64(16769024) << qint64(0xFFFF);
    // One more byte adds a 65505th block, address 65536.
    QTest::newRow("firmware 1 byte over") << true << qint64(16769025) << qint64(0x10000);
}

void tst_VEZDeviceDownloads::lastBlockNumbers()
{
    QFETCH(bool, firmware);
    QFETCH(qint64, size);
    QFETCH(qint64, lastBlock);
    // Both functions take the file size and return the last block number as a 64-bit value.
    QCOMPARE(firmware ? PecrCommParser::LastFirmwareBlockNumber(size)
                      : HecrCommParser::LastBlockNumber(size),
             lastBlock);
    // The largest size taken is the last whose block number fits 16 bits.
    const qint64 limit = firmware ? PecrCommParser::kMaxFirmwareSize : HecrCommParser::kMaxFileSize;
    // Each row is checked on both sides of the limit: sizes taken have block numbers that fit 16
    // bits, and refused sizes do not.
    QCOMPARE(size <= limit, lastBlock <= 0xFFFF);
}

void tst_VEZDeviceDownloads::bmpImages_data()
{
    // Bytes of the picture file.
    QTest::addColumn<QByteArray>("content");
    // Whether DownloadBMPImage takes it.
    QTest::addColumn<bool>("accepted");

    // 3 x 2 at 24 bits: rows of 9 bytes padded to 12, pixel bytes 24, offset 54, file 78 bytes.
    const QByteArray rgb = bmpFile(3, 2, 24);
    QTest::newRow("24 bits, 3 x 2") << rgb << true;
    QTest::newRow("1 bit, 17 x 3, palette") << bmpFile(17, 3, 1) << true;
    QTest::newRow("top-down rows") << bmpFile(5, -4, 8) << true;
    // 12-byte header with a palette of 3-byte entries.
    QTest::newRow("oldest header") << bmpFile(4, 4, 8, 12) << true;
    QTest::newRow("124-byte header, 32 bits") << bmpFile(2, 2, 32, 124) << true;
    // 8 x 8 RLE8: offset 14+40+1024 = 1078, then 30 compressed bytes.
    QTest::newRow("RLE8 with its size") << bmpFile(8, 8, 8, 40, 1, 30) << true;
    QTest::newRow("trailing bytes after the rows")
        << withField(rgb + QByteArray(4, 'x'), 2, quint32(rgb.size() + 4)) << true;
    // The size field must equal the file's length exactly, in both directions.
    QTest::newRow("file size field one more")
        << withField(rgb, 2, quint32(rgb.size() + 1)) << false;
    QTest::newRow("file size field one less")
        << withField(rgb, 2, quint32(rgb.size() - 1)) << false;
    // 77 bytes with a matching size field, but the last row lacks a byte.
    QTest::newRow("last row cut short")
        << withField(rgb.left(rgb.size() - 1), 2, quint32(rgb.size() - 1)) << false;
    // Height 3 needs 36 pixel bytes; the file has 24.
    QTest::newRow("more rows than the file holds") << withField(rgb, 22, 3) << false;
    // Offset 78 equals the file size, leaving no pixel bytes.
    QTest::newRow("pixels start at the end") << withField(rgb, 10, quint32(rgb.size())) << false;
    // Offset 40 falls inside the 54 bytes of headers.
    QTest::newRow("pixels start inside the headers") << withField(rgb, 10, 40) << false;
    // 20 is neither 12, 40 nor 124, the header sizes taken above.
    QTest::newRow("image header of 20 bytes") << withField(rgb, 14, 20) << false;
    QTest::newRow("no rows") << withField(rgb, 22, 0) << false;
    // A row of 0x7FFFFFFF pixels is far longer than any file.
    QTest::newRow("width beyond any file") << withField(rgb, 18, 0x7FFFFFFF) << false;
    // Planes is a 2-byte field at 26 and must be 1.
    QTest::newRow("two planes") << withField(rgb, 26, 2, 2) << false;
    QTest::newRow("7 bits a pixel") << withField(rgb, 28, 7, 2) << false;
    // Announces 31 compressed bytes where 30 follow.
    QTest::newRow("RLE8 announcing more than the file")
        << withField(bmpFile(8, 8, 8, 40, 1, 30), 34, 31) << false;
    // 26 bytes end before the image header does.
    QTest::newRow("header only") << rgb.left(26) << false;
    // The 16-bit value writes 'B' then 'A', so the file starts "BA".
    QTest::newRow("BA instead of BM") << withField(rgb, 0, 'B' | ('A' << 8), 2) << false;
}

void tst_VEZDeviceDownloads::bmpImages()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);

    QVERIFY(fSession.open());
    // Reports off, so no 0x8001 frames mix with the image's.
    QVERIFY(SetFrequency(0));
    const QByteArray path = fSession.writeFile(QStringLiteral("picture.bmp"), content);
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    QCOMPARE(DownloadBMPImage(path.constData(), 9), accepted);
    // A refused image gives the BMP error, not an open or size error.
    QCOMPARE(GetLastError(), accepted ? kErrorNone : kErrorNotBmpImage);
    const QList<HecrFrame> frames = fSession.hecrBeforeMarker(before);
    if (!accepted) {
        // A refused image sends no frame, not even the first block.
        QCOMPARE(commandsOf(frames), QList<int>());
        return;
    }
    const SimHarness::DownloadBlocks blocks = SimHarness::joinDownload(frames, 0x9826);
    // Only the file's length is compared, since the last block is padded.
    QCOMPARE(blocks.joined.left(content.size()), content);
    // One block per 256 bytes, rounded up.
    QCOMPARE(int(blocks.parameters.size()), int((content.size() + 255) / 256));
}

void tst_VEZDeviceDownloads::firmwareModuleStopsAnswering()
{
    QVERIFY(fSession.open());
    QVERIFY(SetFrequency(0));
    // Low for the requests around the transfer; the transfer runs with its own until the
    // module stops.
    SetTimeout(200);
    SetRetryCount(1);
    // 10240 bytes: 32 not sent, then 8 blocks with data and 32 repeats, 40 in all.
    const QByteArray file = firmwareFile(40 * 256); // 40 blocks, the first addressed 32
    const QByteArray path = fSession.writeFile(QStringLiteral("fw.bin"), file);
    // The process id lets the test pause and resume the simulator with signals.
    const pid_t simulator = pid_t(fSession.simulatorPid());
    QVERIFY(simulator > 0);
    // Resumes the simulator if a failed check leaves the test while it is stopped, so cleanup can
    // close it.
    struct Resume
    {
        pid_t pid;
        bool stopped = false;
        ~Resume()
        {
            if (stopped)
                ::kill(pid, SIGCONT);
        }
    } resume{simulator};

    // Once the module has answered block 37 it stops, before block 38 goes out.
    const auto isBlock37 = [](const QString &line) {
        const PecrRequest request = pecrOfLine(line);
        return line.startsWith(QLatin1String("rx ")) && request.command == 0x0F &&
               request.parameter == 37 + 31;
    };
    int block37Line = -1;
    // Runs inside Downloadfile's progress report, so the transfer waits here before block 38 goes
    // out.
    LibraryEvents::progressHook() = [&](int total, int done) {
        // Only the report for the 37th of 40 blocks acts; every other one returns at once.
        if (total != 40 || done != 37)
            return;
        // Waits for the module to record block 37, then for its next sent line, its answer, so the
        // stop comes after block 37 was answered.
        block37Line = waitForLine(fSession, isBlock37);
        waitForLine(
            fSession, [](const QString &line) { return line.startsWith(QLatin1String("tx ")); },
            block37Line + 1);
        // stopped is set only if the signal went through, and Resume relies on it.
        resume.stopped = ::kill(simulator, SIGSTOP) == 0;
        // Short values for the requests made after the transfer gives up.
        SetTimeout(100);
        SetRetryCount(1);
    };
    LibraryEvents::clear();
    // The extra 37 is passed to the watch of this transfer only.
    PecrTransferWatch watch(fSession.transcriptPath(), fSession.simulatorPid(),
                            int(fSession.transcript().size()), 37);
    const bool done = Downloadfile(path.constData(), 0, false);
    const QString fault = watch.finish();
    // Cleared so the hook's captures cannot be used after this test.
    LibraryEvents::progressHook() = nullptr;
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(!done);
    QVERIFY(resume.stopped);
    QVERIFY(block37Line >= 0);
    // The module's silence must end in the timeout error.
    QCOMPARE(GetLastError(), kErrorTimeout);
    const QList<QPair<int, int>> progress = LibraryEvents::progress();
    // Progress ends at 37 of 40: nothing after the stop was counted as sent.
    QCOMPARE(progress.last(), qMakePair(40, 37));

    // Resumed, the module reads what waited for it: block 38's tries, then the lock.
    QVERIFY(::kill(simulator, SIGCONT) == 0);
    // Resumed by hand, so Resume's destructor does not signal again.
    resume.stopped = false;
    const auto isLock = [](const QString &line) {
        return line.startsWith(QLatin1String("rx ")) && hecrOfLine(line).contains(0x9115);
    };
    // The lock must arrive after block 37, as part of what queued.
    QVERIFY(waitForLine(fSession, isLock) > block37Line);
    const QStringList lines = fSession.transcript();
    // Block numbers counted from 1: parameter minus 31.
    QList<int> blocks; // 1 for the first block, addressed 32
    int ends = 0;
    // Requests are taken from the whole transcript, so the start (parameter 0) and handshake fall
    // outside both branches.
    for (const PecrRequest &request : pecrRequests(lines)) {
        if (request.command == 0x0F && request.parameter >= 32)
            blocks << request.parameter - 31;
        else if (request.command == 0x0F && request.parameter == 1)
            ++ends;
    }
    // Blocks 1 to 37 once each; then only block 38, its tries, and no end.
    QVERIFY(blocks.size() > 37);
    // No block before 38 was sent twice.
    for (int k = 0; k < 37; ++k)
        QCOMPARE(blocks[k], k + 1);
    for (int k : blocks.mid(37))
        QCOMPARE(k, 38);
    // No end request: the transfer gave up before the sum.
    QCOMPARE(ends, 0);
    // The unlock of the transfer is followed by a try to lock the module again.
    const QList<int> hecr = commandsOf(SimHarness::receivedHecr(lines.mid(block37Line)));
    QCOMPARE(hecr, QList<int>{0x9115});
}

void tst_VEZDeviceDownloads::firmwareRestartWaitStartsWithEndAnswer()
{
    // A status report goes out before every Pecr answer, the end's included; only the
    // restart's report, a second after the end's answer, ends the wait for the restart.
    QVERIFY(fSession.open({"--report-before", "pecr:status", "--upgrade-ms", "1000"}));
    // Reports off, so only the simulator's "--report-before" reports and the restart's report
    // appear.
    QVERIFY(SetFrequency(0));
    const QByteArray path = fSession.writeFile(QStringLiteral("fw.bin"), firmwareFile(8192 + 512));
    // A transcript index, not a received count, because the lines are taken with transcript().mid.
    const int before = int(fSession.transcript().size());
    LibraryEvents::clear();
    const WatchedTransfer transfer = watchedFirmwareDownload(fSession, path, false);
    QVERIFY2(transfer.fault.isEmpty(), qPrintable(transfer.fault));
    QVERIFY(transfer.done);
    const auto isLockAnswer = [](const QString &line) {
        return line.startsWith(QLatin1String("tx ")) && hecrOfLine(line).contains(0x9115);
    };
    // Waits for the module's answer to the lock, so every line checked below is already written.
    QVERIFY(waitForLine(fSession, isLockAnswer, before) > before);
    const QStringList lines = fSession.transcript().mid(before);
    int end = -1;
    // Finds the first received end request (0x0F, parameter 1).
    for (int at = 0; at < lines.size() && end < 0; ++at) {
        const PecrRequest request = pecrOfLine(lines[at]);
        if (lines[at].startsWith(QLatin1String("rx ")) && request.command == 0x0F &&
            request.parameter == 1)
            end = at;
    }
    // Above 0, so there are lines before the end to count reports in.
    QVERIFY(end > 0);
    // Reports came during the transfer, and one right before the end's answer.
    int reportsBefore = 0;
    // 0x5008 frames sent by the module before the end request are the reports.
    for (const QString &line : lines.mid(0, end)) {
        if (line.startsWith(QLatin1String("tx ")) && hecrOfLine(line).contains(0x5008))
            ++reportsBefore;
    }
    // More than two: reports came throughout the transfer, not only before the end's answer.
    QVERIFY(reportsBefore > 2);
    // After the end: its report and answer, then the restart's report, and only then the
    // lock; nothing of the module's locks or upgrades before it.
    QStringList after;
    // Each sent line becomes "tx" with its first Hecr command in hex, or "tx answer" when it has
    // none (a Pecr answer); each received line becomes "rx" with its first command, or -1.
    for (const QString &line : lines.mid(end + 1)) {
        const QList<int> hecr = hecrOfLine(line);
        if (line.startsWith(QLatin1String("tx ")))
            after << (hecr.isEmpty() ? QStringLiteral("tx answer")
                                     : QStringLiteral("tx %1").arg(hecr.first(), 0, 16));
        else
            after << QStringLiteral("rx %1").arg(hecr.value(0, -1), 0, 16);
    }
    // The end's report and answer, the restart's report, then the lock and its answer.
    QCOMPARE(after.mid(0, 5),
             (QStringList{"tx 5008", "tx answer", "tx 5008", "rx 9115", "tx 9115"}));
    // The restart wait ran to its last step.
    QCOMPARE(LibraryEvents::progress().last(), qMakePair(10, 10));
}

void tst_VEZDeviceDownloads::firmwareLockRefused()
{
    // The transfer went through, but the module stays unlocked: the caller learns it.
    QVERIFY(fSession.open({"--error", "0x9115:5"}));
    QVERIFY(SetFrequency(0));
    const QByteArray path = fSession.writeFile(QStringLiteral("fw.bin"), firmwareFile(8192 + 256));
    const int before = fSession.receivedCount();
    const WatchedTransfer transfer = watchedFirmwareDownload(fSession, path, false);
    QVERIFY2(transfer.fault.isEmpty(), qPrintable(transfer.fault));
    // A full transfer still fails when the lock is refused.
    QVERIFY(!transfer.done);
    QCOMPARE(GetLastError(), -5);
    const QStringList lines = fSession.linesBeforeMarker(before);
    // No 0x8001: reports were turned off before.
    QCOMPARE(commandsOf(SimHarness::receivedHecr(lines)), QList<int>({0x9114, 0x9115}));
    // The last Pecr request is the end, so the failure came only from the lock.
    QCOMPARE(pecrRequests(lines).last().parameter, 1); // the end went out and was answered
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
    // true selects the boot-loader path.
    const WatchedTransfer transfer = watchedFirmwareDownload(fSession, path, true);
    QVERIFY2(transfer.fault.isEmpty(), qPrintable(transfer.fault));
    QVERIFY(transfer.done);

    const QStringList lines = fSession.linesBeforeMarker(before);
    QVERIFY(!lines.isEmpty());
    // The first line was received at 9600; the simulator marks it "rx@9600".
    QVERIFY2(lines.first().startsWith(QLatin1String("rx@9600 ")), qPrintable(lines.first()));
    // Every later line was received and none sent: the module's answers do not appear in these
    // lines.
    for (const QString &line : lines.mid(1))
        QVERIFY2(line.startsWith(QLatin1String("rx ")), qPrintable(line));
    const QList<PecrRequest> pecr = pecrRequests(lines);
    QCOMPARE(pecr.first().command, 0x0E);
    QCOMPARE(pecr.first().data.left(4).toHex(), QByteArray("0000171d"));
    // 8448 bytes give (8448+255)/256 = 33 blocks.
    QCOMPARE(pecr.size(), 1 + 1 + 33 + 1);
    QCOMPARE(pecr[2].parameter, 32);
    // No unlock and no pause of the reports; the lock goes out at the end.
    QCOMPARE(commandsOf(SimHarness::receivedHecr(lines)), QList<int>{0x9115});
    QCOMPARE(LibraryEvents::progress().last(), qMakePair(10, 10));
}

void tst_VEZDeviceDownloads::weighingUnitUpgrade_data()
{
    // Simulator arguments for the unit.
    QTest::addColumn<QStringList>("arguments");
    // Expected return of CheckOpBoxProcedureUpgrade.
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("waited"); // at least a second for the restart's report
    // Expected GetLastError, 0 on success.
    QTest::addColumn<int>("error");

    QTest::newRow("answered: waits for the restart")
        << QStringList{"--upgrade-ms", "1500"} << true << true << 0;
    // A status report before the answer is no sign of the restart.
    QTest::newRow("report before the answer: still waits")
        << QStringList{"--upgrade-ms", "1500", "--report-before", "0x5010:status"} << true << true
        << 0;
    // A unit that refuses will not restart: no wait at all.
    QTest::newRow("refused: no wait") << QStringList{"--error", "0x5010:5"} << false << false << -5;
}

void tst_VEZDeviceDownloads::weighingUnitUpgrade()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, answered);
    QFETCH(bool, waited);
    QFETCH(int, error);

    QVERIFY(fSession.open(arguments));
    // Reports off, so only the upgrade's own lines are counted.
    QVERIFY(SetFrequency(0));
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    // Cleared before the call, so an empty progress list means there was no wait.
    QCOMPARE(CheckOpBoxProcedureUpgrade(), answered);
    QCOMPARE(GetLastError(), error);
    const QStringList lines = fSession.linesBeforeMarker(before);
    // Four lines: one raw line and three Hecr frames.
    QCOMPARE(lines.size(), 4);
    // The second line is the raw text "opbox update", sent between the unlock and the upgrade
    // command.
    QCOMPARE(lines[1], QStringLiteral("rx-raw ") + SimHarness::hexLine("opbox update"));
    // Unlock, upgrade request, lock, received in that order.
    QCOMPARE(commandsOf(SimHarness::receivedHecr(lines)), QList<int>({0x9114, 0x5010, 0x9115}));
    // The upgrade request carries option 0.
    QCOMPARE(SimHarness::receivedHecr(lines)[1].option, 0);
    const QList<QPair<int, int>> progress = LibraryEvents::progress();
    // The wait shows as 65 steps: the first step is present only when the library waited.
    QCOMPARE(progress.contains(qMakePair(65, 1)), waited);
    QCOMPARE(progress.isEmpty(), !waited);
    if (waited)
        QCOMPARE(progress.last(), qMakePair(65, 65));
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(tst_VEZDeviceDownloads)
#include "tst_vezdevicedownloads.moc"
