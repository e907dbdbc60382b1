#include "CommSenders.h"

#include "LibGlobals.h"
#include "PecrProtocol.h"

#include <algorithm>
#include <cstring>

namespace DAZOV_TSXLIB {

namespace {

// The answer of a finished request, or the failure as the senders report it.
int takeAnswer(CommParser *parser, int result, unsigned char *answer, int answerSize)
{
    if (result < 0)
        return result;
    return parser->getResultData(answer, answer ? answerSize : 0);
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
                            fParser->request(frame, frameLength, mode, PecrProtocol::kFrameLength),
                            answer, answerSize);
    if (result >= 0)
        return result;
    gLastErrorNo = result;
    return -1;
}

} // namespace DAZOV_TSXLIB
