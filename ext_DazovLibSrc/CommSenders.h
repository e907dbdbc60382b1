#ifndef COMMSENDERS_H
#define COMMSENDERS_H

// The two request builders. Each command of the device builds one on the stack, hands it
// the parser, and gets back the answer's data or -1 with gLastErrorNo set.

#include "AbstractCommParser.h"
#include "DazovLimits.h"
#include "HecrProtocol.h"

#include <cstdio>
#include <functional>
#include <string>

namespace DAZOV_TSXLIB {

// What a Pecr request is for. Its value is what the request cycle waits for; it does not
// change the frame.
enum CommunicationControlMode : int
{
    ccmHandShake = 0,  // the start-up handshake
    ccmDeviceInfo = 1, // the device-information query
    ccmFirmware = 0,   // the firmware transfer's start, blocks and end
};

// A file the module is to get, or whose bytes the library reads for it. Opened without
// blocking and looked at before anything is read or sent: a FIFO would hold the caller
// until some writer came, a device such as /dev/zero never ends, and a folder reads as
// nothing; none of them is a file the module can take. The size is checked against what
// the transfer can address before the first block, so that a block number never wraps.
class DownloadFile
{
public:
    DownloadFile() = default;
    ~DownloadFile();
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    // Opens path for reading: a regular file of minSize..maxSize bytes, empty never. 0 when
    // open; otherwise the file is closed and the reason, reported with the path, is returned:
    // kErrorOpenFile (no path, cannot be opened), kErrorFileNotRegular, kErrorFileEmpty or
    // kErrorFileSize.
    int open(const char *path, long long minSize, long long maxSize);
    void close();

    std::FILE *file() const { return fFile; }
    // The size found by the last open, also when it was refused for it (0 otherwise).
    long long size() const { return fSize; }

private:
    std::FILE *fFile = nullptr;
    long long fSize = 0;
};

class HecrCommParser
{
public:
    // The longest data a request frame can carry in the parser's buffer.
    static constexpr int kMaxDataLength =
        AbstractCommParser::kBufferSize - HecrProtocol::kHeaderLength - 2;

    // address: the device identifier as decimal text ("0" before it is known).
    HecrCommParser(CommParser *parser, const std::string &address)
        : fParser(parser), fAddress(address)
    {}

    // Sends one Hecr request and waits for its answer. On success copies at most
    // answerSize bytes of the answer's data to answer and returns their number (0 for an
    // answer without data). On failure sets gLastErrorNo to the failure's number, tells
    // the error callback, and returns -1. An option other than 0 and 1 makes no frame, so
    // the request fails as unsent.
    int sendCmdData(ProtocolOption option, unsigned short command, unsigned short parameter,
                    const unsigned char *data, int length, unsigned char *answer, int extraByte,
                    int answerSize);

    // Downloads to the main controller travel in blocks of this size, numbered from 0 in
    // the parameter, each with the command and the extra byte of its download.
    static constexpr int kBlockSize = kDownloadBlockSize;

    // Block numbers are 16 bits wide: 65536 blocks of 256 bytes, 16 MiB, is the largest file
    // a download addresses.
    static constexpr long long kMaxBlocks = 0x10000;
    static constexpr long long kMaxFileSize = kMaxDownloadFileSize;
    static_assert(kMaxFileSize == kMaxBlocks * kBlockSize, "16-bit block numbers");
    // The number the last block of a file of that size goes out with; above 0xFFFF for a
    // file the download cannot address.
    static long long LastBlockNumber(long long size);

    // Sends a whole file as 256-byte blocks, the last one padded with zeros. 0 when every
    // block was answered; -1 with kErrorDownload reported when one was not, or with the
    // reason DownloadFile::open reported when the file is refused unsent.
    int downloadFile(unsigned short command, int extraByte, const char *path);
    // The same from a file that DownloadFile opened, from its start; -1 with kErrorFileSize
    // reported, nothing sent, when it is larger than kMaxFileSize.
    int downloadFile(unsigned short command, int extraByte, const DownloadFile &file);
    // Sends len bytes from memory in 256-byte blocks, the last one as long as what is left,
    // with extra byte 0. 0 when every block was answered (an empty buffer sends nothing);
    // -1 with kErrorDownload reported when one was not. The parameter is not sent: block numbers
    // take its place.
    int downloadData(unsigned short command, int parameter, const unsigned char *data, int len);

private:
    // Sends blocks 0..count-1 as fill(block, out) provides them (returning each block's
    // length), reporting progress; returns the number of blocks answered before the first
    // that was not.
    int sendBlocks(unsigned short command, int extraByte, int count,
                   const std::function<int(int, unsigned char *)> &fill);

    CommParser *fParser;
    std::string fAddress;
};

class PecrCommParser
{
public:
    static constexpr int kMaxDataLength = 256;

    explicit PecrCommParser(CommParser *parser, int baudRate = 115200)
        : fParser(parser), fBaudRate(baudRate)
    {}

    // Sends one Pecr request (data up to 256 bytes) and waits for its answer. On success
    // copies at most answerSize bytes of the 261-byte answer payload to answer and returns
    // their number (0 for a bare acknowledgement); on failure returns -1 with gLastErrorNo
    // set and no callback.
    int sendCmdData(CommunicationControlMode mode, unsigned char command, unsigned short parameter,
                    const unsigned char *data, int length, unsigned char *answer, int answerSize);

    int baudRate() const { return fBaudRate; }

    // The code a handshake announces for a line speed: 4 for 115200 down to 1 for 19200,
    // 0 for any other.
    static unsigned char BaudCode(int baudRate);
    static constexpr int kHandShakeLength = 11;
    // A handshake's data: the number (4 bytes, big-endian), the local date and time (6 BCD
    // bytes) and the code of this sender's speed.
    void handshakeData(int number, unsigned char out[kHandShakeLength]) const;

    // A firmware file keeps its boot area of 8192 bytes (32 blocks) where it is; the first
    // block sent is addressed 32. Blocks are counted over the whole file and addressed from
    // 32, so the last one's 16-bit number is the block count + 31.
    static constexpr long long kFirmwareStart = kFirmwareBootAreaSize;
    static constexpr int kFirmwareBlockBase = 31;
    static constexpr long long kMinFirmwareSize = kFirmwareStart;
    static constexpr long long kMaxFirmwareSize = kMaxFirmwareFileSize;
    static_assert(kMaxFirmwareSize == (0xFFFF - kFirmwareBlockBase) * 256LL,
                  "16-bit block numbers from 32");
    // The number the last block of a firmware file of that size goes out with; above 0xFFFF
    // for a file the transfer cannot address.
    static long long LastFirmwareBlockNumber(long long size);

    // The firmware transfer: a handshake (in boot mode at the boot loader's 9600 baud, the
    // line switched back to this sender's speed afterwards), the start request, the file's
    // blocks from offset 8192 addressed from 32, and the end request with the blocks' sum.
    // A block the module takes on none of its tries ends the transfer: the module would
    // hold an image with a gap. The restart wait of the parser is armed with the end
    // request. 1 when the end request was answered, 0 otherwise (a file refused by
    // DownloadFile::open included, reported as it reports it).
    int downloadFile(const char *path, bool boot);
    // The same from a firmware file that DownloadFile opened.
    int transferFirmware(const DownloadFile &file, bool boot);

private:
    bool firmwareHandshake(bool boot);
    bool sendFirmwareBlock(unsigned short parameter, const unsigned char *block);
    void setLineSpeed(int baudRate);

    CommParser *fParser;
    int fBaudRate;
};

} // namespace DAZOV_TSXLIB

#endif // COMMSENDERS_H
