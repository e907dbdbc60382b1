#ifndef TSXBENCH_FLOORWIRE_H
#define TSXBENCH_FLOORWIRE_H

// The floor: what a plain C program needs to talk to the module, and nothing more. A line
// opened raw, a request written and drained, and an answer read by its length: a Hecr
// frame by the length in its header, a Pecr frame as its fixed 301 bytes, a bare
// acknowledgement as one byte when that is the answer asked for. No thread, no lock, no
// copy beyond the one read. The library's figures are set beside these, on the same line.
//
// The frames are packed here by the bench itself, not by the library, so the floor does
// not lean on the code it is the floor for.

#include <string>
#include <vector>

namespace tsxbench {

using Bytes = std::vector<unsigned char>;

constexpr int kPecrFrameLength = 301;
constexpr int kPecrPayloadLength = 261;
constexpr int kHecrHeaderLength = 13;

// A Hecr frame: start byte 0xAA (main controller) or 0xAB (weighing unit), the address,
// command, parameter, a zero extra byte, the data and, when there is data, its CRC.
Bytes hecrFrame(unsigned char start, unsigned long address, unsigned short command,
                unsigned short parameter, const unsigned char *data, int length);
// A Pecr frame around a payload of the command, the parameter and up to 256 data bytes.
Bytes pecrFrame(unsigned char first, unsigned char command, unsigned short parameter,
                const unsigned char *data, int length);
// The command and parameter of a whole Pecr frame.
void pecrCommand(const unsigned char *frame, unsigned char &command, unsigned short &parameter);
// The length of the Hecr frame whose 13-byte header starts at header, or 0 when its header
// sum does not hold.
int hecrFrameLength(const unsigned char *header);
// A frame the module sends on its own: a weight or status report.
bool isReportFrame(const unsigned char *frame, int length);

// What a request's answer is, so that exactly that much is read.
enum class AnswerKind
{
    Ack,  // one byte 0x02 or 0x03
    Pecr, // a 301-byte Pecr frame
    Hecr, // a Hecr frame (reports the module sends by itself are stepped over)
};

struct Exchange
{
    Bytes request;
    AnswerKind answer = AnswerKind::Hecr;
    // A pause the module needs after the answer, which any client makes.
    int pauseAfterMs = 0;
};

// The exchanges of the library's open sequence: weight reports off, handshake, device
// information, weighing-unit version and status, serial number, weight reports on.
std::vector<Exchange> openExchanges();
// One serial-number query.
Exchange ecrIdExchange();

class FloorClient
{
public:
    FloorClient() = default;
    ~FloorClient();
    FloorClient(const FloorClient &) = delete;
    FloorClient &operator=(const FloorClient &) = delete;

    // Opens the tty raw at the speed; false with the reason in error.
    bool open(const std::string &path, int baudRate, std::string &error);
    void close();
    // Writes the request, drains it and reads its answer; false when no answer came
    // within timeoutMs.
    bool exchange(const Exchange &exchange, int timeoutMs);
    // The answer's bytes of the last exchange.
    const unsigned char *answer() const { return fBuffer + fAnswerAt; }
    int answerLength() const { return fAnswerLength; }

private:
    // The length of the answer at the front of the buffer once it is all there, stepping
    // over reports and stray bytes; 0 while more must come.
    int takeAnswer(AnswerKind kind);
    void dropFront(int count);

    int fFd = -1;
    unsigned char fBuffer[8192] = {};
    int fHave = 0;
    int fAnswerAt = 0;
    int fAnswerLength = 0;
};

} // namespace tsxbench

#endif // TSXBENCH_FLOORWIRE_H
