#ifndef HECRPROTOCOL_H
#define HECRPROTOCOL_H

// The everyday framing: a 13-byte header closed by an 8-bit sum, the data, and the CRC16 of
// the data (absent when there is no data). Numbers are big-endian.
//
//   0 start byte (0xAA main controller, 0xAB weighing unit)   1..4 address
//   5..6 command   7..8 parameter   9 extra byte   10..11 data length n   12 header sum
//   13.. n data bytes, then 2 bytes CRC16 when n > 0

#include "Protocol.h"

#include <string>

namespace DAZOV_TSXLIB {

// Which controller of the module a frame addresses.
enum ProtocolOption : int
{
    poMainBoard = 0, // printer, clock, serial number, files
    poOpBox = 1,     // weighing unit: weight, zero, tare, calibration, weight reports
};

class HecrProtocol : public Protocol
{
public:
    static constexpr int kHeaderLength = 13;
    static constexpr int kDataCopyLength = 256;
    static constexpr int kMaxDataLength = 0xFFFF;
    // unpackData's result for a frame whose header holds but whose data CRC does not.
    static constexpr int kDataCrcFault = -3;

    explicit HecrProtocol(ProtocolOption option = poMainBoard);

    // -1 when fewer than 13 bytes came, -2 when no header of this option's start byte with a
    // holding sum is there; else the offset of the first such header.
    int checkProtocol(const unsigned char *buf, int len) override;
    // out must hold frameLength(len) bytes. -1 for an unknown option or a length the header
    // cannot carry.
    int packData(const unsigned char *data, int len, unsigned char *out) override;
    // Length and checksum faults set gLastErrorNo (kErrorFrameLength, kErrorFrameChecksum)
    // and go to the error callback; an error response from the module sets gLastErrorNo to
    // its number.
    int unpackData(const unsigned char *buf, int len, unsigned char *out) override;

    // Bytes on the wire of a frame carrying dataLength data bytes.
    static int frameLength(int dataLength)
    {
        return dataLength > 0 ? dataLength + kHeaderLength + 2 : kHeaderLength;
    }

    ProtocolOption option() const { return fOption; }

    void setCommand(int command) { fCommand = command & 0xFFFF; }
    int command() const { return fCommand; }
    int commandReceived() const { return fCommandReceived; }
    void setParameter(int parameter) { fParameter = parameter & 0xFFFF; }
    int parameter() const { return fParameter; }
    void setExtraByte(unsigned char extraByte) { fExtraByte = extraByte; }
    unsigned char extraByte() const { return fExtraByte; }
    // Decimal text; its number's lowest 4 bytes travel as the frame address.
    void setAddress(const std::string &address) { fAddress = address; }
    const std::string &address() const { return fAddress; }

    // The command of the pending request, named in the error-response message. The parser
    // sets it before unpacking.
    void setAwaitedCommand(int command) { fAwaitedCommand = command & 0xFFFF; }
    int awaitedCommand() const { return fAwaitedCommand; }

    // What the last unpacked frame carried.
    int dataLength() const { return fDataLength; }
    int errorCode() const { return fErrorCode; }
    const unsigned char *data() const { return fData; } // its first kDataCopyLength bytes

private:
    bool startByte(unsigned char &start) const;
    void noteErrorResponse(const unsigned char *frameData, int dataLength);

    int fCommand = 0;
    int fCommandReceived = 0;
    int fParameter = 0;
    unsigned char fExtraByte = 0;
    std::string fAddress = "0";
    int fDataLength = 0;
    int fErrorCode = 0;
    unsigned char fData[kDataCopyLength] = {};
    ProtocolOption fOption;
    int fAwaitedCommand = 0;
};

} // namespace DAZOV_TSXLIB

#endif // HECRPROTOCOL_H
