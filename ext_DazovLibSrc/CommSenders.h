#ifndef COMMSENDERS_H
#define COMMSENDERS_H

// The two request builders. Each command of the device builds one on the stack, hands it
// the parser, and gets back the answer's data or -1 with gLastErrorNo set.

#include "AbstractCommParser.h"
#include "HecrProtocol.h"

#include <string>

namespace DAZOV_TSXLIB {

// What a Pecr request is for. Its value is what the request cycle waits for; it does not
// change the frame.
enum CommunicationControlMode : int
{
    ccmHandShake = 0,  // the start-up handshake
    ccmDeviceInfo = 1, // the device-information query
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

private:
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

private:
    CommParser *fParser;
    int fBaudRate;
};

} // namespace DAZOV_TSXLIB

#endif // COMMSENDERS_H
