// The receive path works on the caller's buffers: finding, unpacking and reading a frame
// allocates nothing on the heap. Every operator new of this program is counted.

#include "DazovOpBoxData.h"
#include "DazovVEZStatus.h"
#include "HecrProtocol.h"
#include "LibGlobals.h"
#include "PecrProtocol.h"
#include "SerialPort.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {
// Atomic because any thread of the program may allocate through the replaced operator new below.
std::atomic<long> gAllocations{0};
}

// Replaces the global operator new for the whole program. It counts each call and then allocates
// with malloc; a size of 0 asks malloc for 1 byte so a distinct pointer comes back. Failure throws
// bad_alloc, as a plain new must.
void *operator new(std::size_t size)
{
    ++gAllocations;
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    // Array allocations go through the scalar form, so each counts once.
    return operator new(size);
}
void operator delete(void *block) noexcept
{
    // Each block came from malloc in operator new, so it goes back through free. The sized forms
    // below ignore the size.
    std::free(block);
}
void operator delete[](void *block) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}

using namespace DAZOV_TSXLIB;

namespace {

// Counts calls to the error hook, which is installed while the HECR frames are read.
int gErrors = 0;
void countError(int, const char *)
{
    ++gErrors;
}

} // namespace

class tst_ReceivePathAllocation : public QObject
{
    Q_OBJECT

private slots:
    void counterSeesAllocations();
    void hecrFramesAllocateNothing();
    void pecrFramesAllocateNothing();
    void serialReadAllocatesNothing();
    void reportDecodingAllocatesNothing();
};

void tst_ReceivePathAllocation::counterSeesAllocations()
{
    const long before = gAllocations;
    delete new std::string(64, 'x');
    // Proves the replacement operator is in use; without it the zero-allocation checks below would
    // pass without testing anything.
    QVERIFY(gAllocations > before);
}

void tst_ReceivePathAllocation::hecrFramesAllocateNothing()
{
    // Routes library error reports to countError, which only increments a counter, so reporting
    // itself adds no allocations.
    gOnError = countError;
    unsigned char frames[4096];
    int length = 0;
    HecrProtocol sender;
    const unsigned char status[11] = {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0};
    sender.setCommand(0x5007);
    length += sender.packData(status, sizeof status, frames + length);
    sender.setCommand(0x800D);
    const unsigned char errorResponse[4] = {0, 'E', 0, 3};
    length += sender.packData(errorResponse, sizeof errorResponse, frames + length);
    length += sender.packData(status, sizeof status, frames + length);
    // Flipping the last byte of the third frame damages its CRC.
    frames[length - 1] ^= 0xFF; // a damaged CRC goes through the error report

    HecrProtocol receiver;
    unsigned char out[4096];
    // Taken after the frames are built, so only the receive side is counted.
    const long before = gAllocations;
    int offset = 0;
    int results[3];
    for (int &result : results) {
        result = receiver.unpackData(frames + offset, length - offset, out);
        // Skips past the frame just read by using the data length it carried, so the next call
        // starts at the following frame. After three frames the offset must equal the total
        // length.
        offset += HecrProtocol::frameLength(receiver.dataLength());
    }
    const long allocations = gAllocations - before;
    gOnError = nullptr;

    QCOMPARE(results[0], 11);
    QCOMPARE(results[1], 4);
    // The frame with the damaged CRC gives -3.
    QCOMPARE(results[2], -3);
    QCOMPARE(offset, length);
    QCOMPARE(gErrors, 2);
    QCOMPARE(allocations, 0L);
}

void tst_ReceivePathAllocation::pecrFramesAllocateNothing()
{
    unsigned char payload[PecrProtocol::kPayloadLength] = {0x0E, 3, 0};
    PecrProtocol::setPayloadChecksum(payload);
    unsigned char frame[PecrProtocol::kFrameLength];
    PecrProtocol protocol;
    QCOMPARE(protocol.packData(payload, sizeof payload, frame), PecrProtocol::kFrameLength);
    unsigned char out[PecrProtocol::kPayloadLength];

    const long before = gAllocations;
    // Both the search and the unpack fall inside the counted window.
    const int start = protocol.checkProtocol(frame, sizeof frame);
    const int result = protocol.unpackData(frame, sizeof frame, out);
    const long allocations = gAllocations - before;

    QCOMPARE(start, 0);
    QCOMPARE(result, PecrProtocol::kPayloadLength);
    QCOMPARE(allocations, 0L);
}

void tst_ReceivePathAllocation::serialReadAllocatesNothing()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    QTemporaryDir tree;
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("dev")));
    QVERIFY(QFile::link(QString::fromLocal8Bit(ptsname(master)),
                        tree.filePath(QStringLiteral("dev/ttyS1"))));
    // Q6_SYSROOT points SerialPort at the temporary tree, where dev/ttyS1 is a link to the pty's
    // slave. It is unset right after the open so later code sees the real root.
    qputenv("Q6_SYSROOT", QFile::encodeName(tree.path()));
    SerialPort port;
    port.setDevName("/dev/ttyS1");
    QCOMPARE(port.openDev(), 0);
    qunsetenv("Q6_SYSROOT");

    const char burst[] = "0123456789";
    // Write to the master; the bytes arrive on the slave that the port opened.
    QCOMPARE(write(master, burst, 10), ssize_t(10));
    unsigned char buf[64];
    int got = 0;
    const long before = gAllocations;
    // A single read may return fewer bytes than were written, so it retries up to 200 times until
    // all 10 have come in.
    for (int attempt = 0; attempt < 200 && got < 10; ++attempt) {
        const int result = port.readData(buf + got, int(sizeof buf) - got, 10);
        if (result > 0)
            got += result;
    }
    const long allocations = gAllocations - before;
    port.closeDev();
    close(master);

    QCOMPARE(got, 10);
    QCOMPARE(allocations, 0L);
}

void tst_ReceivePathAllocation::reportDecodingAllocatesNothing()
{
    // Weight and status reports are decoded on the reader thread for every frame.
    const unsigned char weight[16] = {0x05, 1, 0, 3, 0x80, 0, 0x30, 0x39, 0, 0, 0, 0x64};
    const unsigned char status[21] = {0x10, 1, 0, 0, 0, 0, 0, 4, 0, 1};
    DazovOpBoxData weightParser;
    DazovVEZStatus statusParser;

    const long before = gAllocations;
    // Both parsers and their record copies run inside the counted window.
    const int weightResult = weightParser.Execute(weight, sizeof weight);
    const stDazovOpBoxData report = weightParser.record(true);
    const int statusResult = statusParser.execute(status, sizeof status);
    const stDazovVEZStatus record = statusParser.record();
    const long allocations = gAllocations - before;

    QCOMPARE(weightResult, 1);
    QCOMPARE(report.netWeight, -12.345);
    QCOMPARE(statusResult, 1);
    QVERIFY(record.isNoPaper);
    QCOMPARE(allocations, 0L);
}

QTEST_APPLESS_MAIN(tst_ReceivePathAllocation)
#include "tst_receivepathallocation.moc"
