#include "HecrProtocol.h"

#include "ByteOrder.h"
#include "CRC16.h"
#include "DazovCommands.h"
#include "DazovErrors.h"
#include "LibGlobals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace DAZOV_TSXLIB {

namespace {

constexpr int kAddressOffset = 1;
constexpr int kCommandOffset = 5;
constexpr int kParameterOffset = 7;
constexpr int kExtraOffset = 9;
constexpr int kLengthOffset = 10;
constexpr int kSumOffset = 12;

unsigned char headerSum(const unsigned char *frame)
{
    unsigned int sum = 0;
    for (int i = 0; i < kSumOffset; ++i)
        sum += frame[i];
    return static_cast<unsigned char>(sum & 0xFF);
}

} // namespace

HecrProtocol::HecrProtocol(ProtocolOption option) : Protocol(ptHecr, kHeaderLength), fOption(option)
{}

bool HecrProtocol::startByte(unsigned char &start) const
{
    switch (fOption) {
    case poMainBoard:
        start = 0xAA;
        return true;
    case poOpBox:
        start = 0xAB;
        return true;
    }
    return false;
}

int HecrProtocol::checkProtocol(const unsigned char *buf, int len)
{
    if (!buf || len < kHeaderLength)
        return -1;
    unsigned char start = 0;
    if (!startByte(start))
        return -2;
    for (int i = 0; i + kHeaderLength <= len; ++i) {
        if (buf[i] == start && headerSum(buf + i) == buf[i + kSumOffset])
            return i;
    }
    return -2;
}

int HecrProtocol::packData(const unsigned char *data, int len, unsigned char *out)
{
    unsigned char start = 0;
    if (!startByte(start) || !out || len < 0 || len > kMaxDataLength || (len > 0 && !data))
        return -1;
    // The address is decimal text, possibly negative when the module's 32-bit identifier
    // was printed signed; its lowest 4 bytes are what the module sent us.
    const long long address = std::strtoll(fAddress.c_str(), nullptr, 10);
    out[0] = start;
    WriteBigEndian(static_cast<uint64_t>(address), out + kAddressOffset, 4);
    WriteBigEndian(static_cast<uint64_t>(fCommand), out + kCommandOffset, 2);
    WriteBigEndian(static_cast<uint64_t>(fParameter), out + kParameterOffset, 2);
    out[kExtraOffset] = fExtraByte;
    WriteBigEndian(static_cast<uint64_t>(len), out + kLengthOffset, 2);
    out[kSumOffset] = headerSum(out);
    if (len == 0)
        return kHeaderLength;
    std::memcpy(out + kHeaderLength, data, static_cast<size_t>(len));
    WriteBigEndian(CRC16Of(data, len), out + kHeaderLength + len, 2);
    return frameLength(len);
}

int HecrProtocol::unpackData(const unsigned char *buf, int len, unsigned char *out)
{
    const int start = checkProtocol(buf, len);
    if (start < 0)
        return -1;
    const unsigned char *frame = buf + start;
    fCommandReceived = static_cast<int>(ReadBigEndian(frame + kCommandOffset, 2));
    fParameter = static_cast<int>(ReadBigEndian(frame + kParameterOffset, 2));
    fExtraByte = frame[kExtraOffset];
    const int n = static_cast<int>(ReadBigEndian(frame + kLengthOffset, 2));
    if (len < n) {
        ReportError(kErrorFrameLength, "Length packet error! Or len=%d. Read len=%d", len, n);
        return -1;
    }
    const unsigned char sum = headerSum(frame);
    if (sum != frame[kSumOffset]) {
        ReportError(kErrorFrameChecksum, "Pack CRC error! %04X != %04X. Len=%d", sum,
                    frame[kSumOffset], n);
        return -2;
    }
    fDataLength = n;
    if (n == 0) {
        fErrorCode = 0;
        return 0;
    }
    // The whole frame must be there before its data is touched: a header announcing more
    // data than arrived would otherwise make us read past the received bytes.
    const int crcPos = start + kHeaderLength + n;
    if (len < crcPos + 2) {
        ReportError(kErrorFrameLength, "Length data error! Or len=%d. Read len=%d", len,
                    start + kHeaderLength + n);
        return -1;
    }
    const unsigned char *frameData = frame + kHeaderLength;
    std::memcpy(out, frameData, static_cast<size_t>(n));
    std::memcpy(fData, frameData, static_cast<size_t>(std::min(n, kDataCopyLength)));
    const unsigned short crc = CRC16Of(frameData, n);
    const unsigned short received = static_cast<unsigned short>(ReadBigEndian(buf + crcPos, 2));
    if (crc != received) {
        ReportError(kErrorFrameChecksum, "Data CRC error! %04X != %04X. Len=%d. Pos=%d.", crc,
                    received, n, crcPos);
        return kDataCrcFault;
    }
    fErrorCode = 0;
    noteErrorResponse(frameData, n);
    return n;
}

void HecrProtocol::noteErrorResponse(const unsigned char *frameData, int dataLength)
{
    if (fCommandReceived != kCmdErrorResponse || dataLength < 4 || frameData[1] != 'E')
        return;
    fErrorCode = frameData[2] * 256 + frameData[3];
    ReportError(fErrorCode, "Error response: %d. Command:%04X", fErrorCode, fAwaitedCommand);
}

} // namespace DAZOV_TSXLIB
