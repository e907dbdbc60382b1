#include "CommSenders.h"

#include "BoardFile.h"
#include "ByteOrder.h"
#include "DateTime.h"
#include "DazovCommands.h"
#include "DazovEncode.h"
#include "DazovErrors.h"
#include "LibGlobals.h"
#include "PecrProtocol.h"
#include "SerialPort.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace DAZOV_TSXLIB {

namespace {

// The answer of a finished request, or the failure as the senders report it.
int takeAnswer(CommParser *parser, int result, unsigned char *answer, int answerSize)
{
    if (result < 0)
        return result;
    return parser->getResultData(answer, answer ? answerSize : 0);
}

// The firmware transfer's handshake.
constexpr int kFirmwareHandShakeNumber = 5917;
constexpr int kBootLoaderBaudRate = 9600;
constexpr int kFirmwareStartPauseMs = 500;
constexpr int kFirmwareBlockTries = 4;
constexpr int kFirmwareRetryPauseMs = 100;

long long blockCount(long long length, int blockSize)
{
    return (length + blockSize - 1) / blockSize;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Files to send

DownloadFile::~DownloadFile()
{
    close();
}

void DownloadFile::close()
{
    if (fFile)
        std::fclose(fFile);
    fFile = nullptr;
}

int DownloadFile::open(const char *path, long long minSize, long long maxSize)
{
    close();
    fSize = 0;
    const char *shown = path ? path : "";
    BoardFile file;
    const BoardFile::Status status = path ? file.Open(path, maxSize) : BoardFile::bfMissing;
    fSize = file.Size();
    int refusal = 0;
    switch (status) {
    case BoardFile::bfOpened:
        if (fSize == 0) {
            refusal = kErrorFileEmpty;
            ReportError(refusal, "File %s is empty!", shown);
        } else if (fSize < minSize) {
            refusal = kErrorFileSize;
        }
        break;
    case BoardFile::bfNotRegular:
        refusal = kErrorFileNotRegular;
        ReportError(refusal, "File %s is no regular file!", shown);
        break;
    case BoardFile::bfTooLarge:
        refusal = kErrorFileSize;
        break;
    case BoardFile::bfMissing:
    case BoardFile::bfUnopened:
        refusal = kErrorOpenFile;
        ReportError(refusal, "Open file %s error!", shown);
        break;
    }
    if (refusal == kErrorFileSize)
        ReportError(refusal, "File %s has %lld bytes, not %lld to %lld!", shown, fSize, minSize,
                    maxSize);
    if (refusal != 0)
        return refusal;
    const int fd = file.Release();
    fFile = fdopen(fd, "rb");
    if (fFile)
        return 0;
    ::close(fd);
    ReportError(kErrorOpenFile, "Open file %s error!", shown);
    return kErrorOpenFile;
}

int HecrCommParser::sendCmdData(ProtocolOption option, unsigned short command,
                                unsigned short parameter, const unsigned char *data, int length,
                                unsigned char *answer, int extraByte, int answerSize)
{
    unsigned char frame[AbstractCommParser::kBufferSize];
    int frameLength = 0;
    if (length >= 0 && length <= kMaxDataLength) {
        HecrProtocol protocol(option);
        protocol.setAddress(fAddress);
        protocol.setCommand(command);
        protocol.setParameter(parameter);
        protocol.setExtraByte(static_cast<unsigned char>(extraByte));
        frameLength = std::max(0, protocol.packData(data, length, frame));
    }
    // The longest answer waited for: what the caller takes, and never less than a common
    // answer, so that a slow line is given its time.
    const int longestAnswer =
        std::min(static_cast<int>(AbstractCommParser::kBufferSize),
                 HecrProtocol::frameLength(std::max(answerSize, HecrProtocol::kDataCopyLength)));
    int result = kErrorLineClosed;
    if (fParser)
        result = takeAnswer(fParser, fParser->request(frame, frameLength, command, longestAnswer),
                            answer, answerSize);
    if (result >= 0)
        return result;
    ReportError(result, "Error response: %d. Command: %04X", result, command);
    return -1;
}

int PecrCommParser::sendCmdData(CommunicationControlMode mode, unsigned char command,
                                unsigned short parameter, const unsigned char *data, int length,
                                unsigned char *answer, int answerSize)
{
    unsigned char payload[PecrProtocol::kPayloadLength] = {};
    payload[0] = command;
    payload[1] = static_cast<unsigned char>(parameter & 0xFF);
    payload[2] = static_cast<unsigned char>(parameter >> 8);
    if (data && length > 0)
        std::memcpy(payload + PecrProtocol::kDataOffset, data,
                    static_cast<size_t>(std::min(length, kMaxDataLength)));
    PecrProtocol::setPayloadChecksum(payload);
    unsigned char frame[PecrProtocol::kFrameLength];
    PecrProtocol protocol;
    const int frameLength = std::max(0, protocol.packData(payload, sizeof payload, frame));
    // The module answers a handshake with a lone acknowledgement and nothing else, so that
    // byte ends the request as it comes; any other request may get a whole frame starting
    // with the same byte.
    const CommParser::AnswerKind kind = command == kCmdPecrSetup && parameter == kParamHandShake
                                            ? CommParser::AnswerKind::Acknowledgement
                                            : CommParser::AnswerKind::Pecr;
    int result = kErrorLineClosed;
    if (fParser)
        result = takeAnswer(
            fParser, fParser->request(frame, frameLength, mode, PecrProtocol::kFrameLength, kind),
            answer, answerSize);
    if (result >= 0)
        return result;
    gLastErrorNo = result;
    return -1;
}

// ---------------------------------------------------------------------------------------
// Downloads to the main controller

int HecrCommParser::sendBlocks(unsigned short command, int extraByte, int count,
                               const std::function<int(int, unsigned char *)> &fill)
{
    unsigned char block[kBlockSize];
    for (int b = 0; b < count; ++b) {
        const int length = fill(b, block);
        if (sendCmdData(poMainBoard, command, static_cast<unsigned short>(b), block, length,
                        nullptr, extraByte, 0) < 0)
            return b;
        ReportProgress(count, b + 1);
    }
    return count;
}

long long HecrCommParser::LastBlockNumber(long long size)
{
    return blockCount(size, kBlockSize) - 1;
}

int HecrCommParser::downloadFile(unsigned short command, int extraByte, const char *path)
{
    DownloadFile file;
    if (file.open(path, 1, kMaxFileSize) != 0)
        return -1;
    return downloadFile(command, extraByte, file);
}

int HecrCommParser::downloadFile(unsigned short command, int extraByte, const DownloadFile &file)
{
    if (!file.file() || file.size() > kMaxFileSize) {
        ReportError(kErrorFileSize, "File of %lld bytes, not up to %lld!", file.size(),
                    kMaxFileSize);
        return -1;
    }
    std::FILE *stream = file.file();
    std::rewind(stream);
    const int count = static_cast<int>(blockCount(file.size(), kBlockSize));
    const int sent = sendBlocks(command, extraByte, count, [stream](int, unsigned char *block) {
        std::memset(block, 0, kBlockSize);
        const size_t read = std::fread(block, 1, kBlockSize, stream);
        static_cast<void>(read); // a short read leaves zeros: every block goes out whole
        return kBlockSize;
    });
    if (sent == count)
        return 0;
    ReportError(kErrorDownload, "Write download data failed!");
    ReportError(kErrorDownload, "Download file failed! [%d/%d]", sent, count);
    return -1;
}

int HecrCommParser::downloadData(unsigned short command, int, const unsigned char *data, int len)
{
    const int count = data ? static_cast<int>(blockCount(std::max(len, 0), kBlockSize)) : 0;
    const int sent = sendBlocks(command, 0, count, [data, len](int b, unsigned char *block) {
        const int offset = b * kBlockSize;
        const int length = std::min(kBlockSize, len - offset);
        std::memcpy(block, data + offset, static_cast<size_t>(length));
        return length;
    });
    if (sent == count)
        return 0;
    ReportError(kErrorDownload, "Write download data failed (%d)!", gLastErrorNo.load());
    ReportError(kErrorDownload, "Download data failed! [%d/%d]", sent, count);
    return -1;
}

// ---------------------------------------------------------------------------------------
// Pecr handshake and firmware transfer

unsigned char PecrCommParser::BaudCode(int baudRate)
{
    switch (baudRate) {
    case 115200:
        return 4;
    case 57600:
        return 3;
    case 38400:
        return 2;
    case 19200:
        return 1;
    default:
        return 0;
    }
}

void PecrCommParser::handshakeData(int number, unsigned char out[kHandShakeLength]) const
{
    WriteBigEndian(static_cast<uint64_t>(number), out, 4);
    DateTime now = DateTime::Now();
    DazovEncode::ConvertData(ctToBuffer, dtDateTime, now, out, 4, 6, 0);
    out[10] = BaudCode(fBaudRate);
}

void PecrCommParser::setLineSpeed(int baudRate)
{
    // Under the parser's lock, so the reader never reads while the speed changes.
    auto *port = dynamic_cast<SerialPort *>(fParser->device());
    fParser->lock();
    port->changeSpeed(baudRate);
    fParser->unlock();
}

bool PecrCommParser::firmwareHandshake(bool boot)
{
    unsigned char data[kHandShakeLength];
    handshakeData(kFirmwareHandShakeNumber, data);
    // The boot loader listens at its own fixed speed; the transfer runs at ours.
    const bool bootLoader =
        boot && fParser && dynamic_cast<SerialPort *>(fParser->device()) != nullptr;
    if (bootLoader)
        setLineSpeed(kBootLoaderBaudRate);
    const bool answered = sendCmdData(ccmHandShake, kCmdPecrSetup, kParamHandShake, data,
                                      sizeof data, nullptr, 0) >= 0;
    if (bootLoader)
        setLineSpeed(fBaudRate);
    return answered;
}

bool PecrCommParser::sendFirmwareBlock(unsigned short parameter, const unsigned char *block)
{
    for (int attempt = 0; attempt < kFirmwareBlockTries; ++attempt) {
        if (attempt > 0)
            fParser->msleep(kFirmwareRetryPauseMs);
        if (sendCmdData(ccmFirmware, kCmdFirmware, parameter, block, kMaxDataLength, nullptr, 0) >=
            0)
            return true;
    }
    return false;
}

long long PecrCommParser::LastFirmwareBlockNumber(long long size)
{
    return blockCount(size, kMaxDataLength) + kFirmwareBlockBase;
}

int PecrCommParser::transferFirmware(const DownloadFile &firmware, bool boot)
{
    std::FILE *file = firmware.file();
    const long long size = firmware.size();
    if (!file || size < kMinFirmwareSize || size > kMaxFirmwareSize)
        return 0;
    if (!firmwareHandshake(boot))
        return 0;
    if (std::fseek(file, kFirmwareStart, SEEK_SET) != 0)
        return 0;
    // The count covers the whole file although reading starts after the boot area: the
    // last 32 blocks find the file's end and repeat the bytes read before, which the sum
    // counts as well. That is the sequence the module has always been given.
    const int count = static_cast<int>(blockCount(size, kMaxDataLength));

    unsigned char start[kMaxDataLength] = {0x66, 0xFE};
    const bool started = sendCmdData(ccmFirmware, kCmdFirmware, kParamFirmwareStart, start,
                                     sizeof start, nullptr, 0) >= 0;
    // The boot loader may take the start without an answer.
    if (!started && !boot)
        return 0;
    fParser->msleep(kFirmwareStartPauseMs);

    unsigned char block[kMaxDataLength] = {};
    uint16_t sum = 0;
    for (int k = 1; k <= count; ++k) {
        const size_t read = std::fread(block, 1, sizeof block, file);
        static_cast<void>(read); // past the end the previous bytes stay in the block
        // Passing a block over would leave a gap in the module's image that only the sum
        // betrays, after every later block went out for nothing.
        if (!sendFirmwareBlock(static_cast<unsigned short>(k + kFirmwareBlockBase), block))
            return 0;
        ReportProgress(count, k);
        for (unsigned char byte : block)
            sum = static_cast<uint16_t>(sum + byte);
    }

    const unsigned char end[kMaxDataLength] = {static_cast<unsigned char>(sum & 0xFF),
                                               static_cast<unsigned char>(sum >> 8)};
    // The module restarts once it has taken the end; only a status report after its answer
    // tells that it is up again.
    fParser->armRestartWait();
    const bool ended =
        sendCmdData(ccmFirmware, kCmdFirmware, kParamFirmwareEnd, end, sizeof end, nullptr, 0) >= 0;
    if (!ended)
        fParser->setUpgradePending(false);
    return ended ? 1 : 0;
}

int PecrCommParser::downloadFile(const char *path, bool boot)
{
    DownloadFile file;
    if (file.open(path, kMinFirmwareSize, kMaxFirmwareSize) != 0)
        return 0;
    return transferFirmware(file, boot);
}

} // namespace DAZOV_TSXLIB
