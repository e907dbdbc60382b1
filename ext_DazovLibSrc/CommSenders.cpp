#include "CommSenders.h"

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
#include <sys/stat.h>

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
// The boot area at the file's start stays where it is; the module's flash is addressed
// in 256-byte blocks, so the first block sent is block 32.
constexpr long kFirmwareStart = 8192;
constexpr int kFirmwareBlockBase = 31;
constexpr int kFirmwareStartPauseMs = 500;
constexpr int kFirmwareBlockTries = 4;
constexpr int kFirmwareRetryPauseMs = 100;

long fileSize(std::FILE *file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

int blockCount(long length, int blockSize)
{
    return static_cast<int>((length + blockSize - 1) / blockSize);
}

} // namespace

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
    int result = kErrorLineClosed;
    if (fParser)
        result = takeAnswer(fParser,
                            fParser->request(frame, frameLength, mode, PecrProtocol::kFrameLength,
                                             CommParser::AnswerKind::Pecr),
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

std::FILE *HecrCommParser::openDownloadFile(const char *path)
{
    std::FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        ReportError(kErrorOpenFile, "Open file %s error!", path ? path : "");
    return file;
}

int HecrCommParser::downloadFile(unsigned short command, int extraByte, const char *path)
{
    std::FILE *file = openDownloadFile(path);
    if (!file)
        return -1;
    const int result = downloadFile(command, extraByte, file);
    std::fclose(file);
    return result;
}

int HecrCommParser::downloadFile(unsigned short command, int extraByte, std::FILE *file)
{
    std::rewind(file);
    const int count = blockCount(fileSize(file), kBlockSize);
    const int sent = sendBlocks(command, extraByte, count, [file](int, unsigned char *block) {
        std::memset(block, 0, kBlockSize);
        const size_t read = std::fread(block, 1, kBlockSize, file);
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
    const int count = data ? blockCount(std::max(len, 0), kBlockSize) : 0;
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

int PecrCommParser::transferFirmware(std::FILE *file, bool boot)
{
    if (!firmwareHandshake(boot))
        return 0;
    const long size = fileSize(file);
    if (size < kFirmwareStart || std::fseek(file, kFirmwareStart, SEEK_SET) != 0)
        return 0;
    // The count covers the whole file although reading starts after the boot area: the
    // last 32 blocks find the file's end and repeat the bytes read before, which the sum
    // counts as well. That is the sequence the module has always been given.
    const int count = blockCount(size, kMaxDataLength);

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
        // A block the module never takes is passed over: the end's sum tells the module.
        sendFirmwareBlock(static_cast<unsigned short>(k + kFirmwareBlockBase), block);
        ReportProgress(count, k);
        for (unsigned char byte : block)
            sum = static_cast<uint16_t>(sum + byte);
    }

    const unsigned char end[kMaxDataLength] = {static_cast<unsigned char>(sum & 0xFF),
                                               static_cast<unsigned char>(sum >> 8)};
    return sendCmdData(ccmFirmware, kCmdFirmware, kParamFirmwareEnd, end, sizeof end, nullptr, 0) >=
                   0
               ? 1
               : 0;
}

int PecrCommParser::downloadFile(const char *path, bool boot)
{
    std::FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return 0;
    const int result = transferFirmware(file, boot);
    std::fclose(file);
    return result;
}

} // namespace DAZOV_TSXLIB
