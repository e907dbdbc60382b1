/*
 * Packs the two frame formats the module speaks and runs one request and answer at a time on a
 * raw, non-blocking tty. hecrFrame and pecrFrame build requests, hecrFrameLength and pecrCommand
 * read frames back, and isReportFrame picks out frames the module sends unasked. FloorClient keeps
 * the bytes it reads in one buffer. exchange drops the previous answer, writes and drains the
 * request, then reads until takeAnswer finds a whole answer of the asked kind at the front,
 * discarding reports and stray bytes before it. That answer stays at the buffer's front, where
 * answer() points, until the next exchange.
 */
#include "FloorWire.h"

#include "DazovCommands.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tsxbench {

namespace {

// Start bytes of Hecr frames from the main controller and the weighing unit; takeAnswer and the
// peer find frames by them.
constexpr unsigned char kMainBoard = 0xAA;
constexpr unsigned char kWeighingUnit = 0xAB;
constexpr unsigned char kPecrRequest = 0x03;
// The command codes are the library's table: the floor differs from the library in how it
// waits, not in what it says.
constexpr unsigned short kFrequency = DAZOV_TSXLIB::kCmdFrequency;
constexpr unsigned short kOpBoxVersion = DAZOV_TSXLIB::kCmdOpBoxVersion;
constexpr unsigned short kOpBoxStatus = DAZOV_TSXLIB::kCmdOpBoxStatus;
constexpr unsigned short kEcrId = DAZOV_TSXLIB::kCmdEcrId;
constexpr unsigned short kWeightReport = DAZOV_TSXLIB::kCmdWeightReport;
constexpr unsigned short kStatusReport = DAZOV_TSXLIB::kCmdStatusReport;
constexpr unsigned char kPecrSetup = DAZOV_TSXLIB::kCmdPecrSetup;

// CRC over the polynomial 0x1021 from a zero start, most significant bit first; hecrFrame appends
// it big-endian after the data.
unsigned short crc16(const unsigned char *data, int length)
{
    unsigned short crc = 0;
    for (int i = 0; i < length; ++i) {
        crc = static_cast<unsigned short>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<unsigned short>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Any rate not listed, 4800 for one, falls back to B115200.
speed_t speedOf(int baudRate)
{
    switch (baudRate) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    default:
        return B115200;
    }
}

} // namespace

Bytes hecrFrame(unsigned char start, unsigned long address, unsigned short command,
                unsigned short parameter, const unsigned char *data, int length)
{
    // The 13 header bytes, plus the data and a two-byte CRC only when there is data: 14 data bytes
    // make 29 bytes.
    Bytes frame(static_cast<size_t>(kHecrHeaderLength + (length > 0 ? length + 2 : 0)));
    frame[0] = start;
    // Address, command, parameter and length are all big-endian; byte 9 stays zero from the
    // vector's fill.
    for (int i = 0; i < 4; ++i)
        frame[1 + i] = static_cast<unsigned char>(address >> (8 * (3 - i)));
    frame[5] = static_cast<unsigned char>(command >> 8);
    frame[6] = static_cast<unsigned char>(command);
    frame[7] = static_cast<unsigned char>(parameter >> 8);
    frame[8] = static_cast<unsigned char>(parameter);
    frame[10] = static_cast<unsigned char>(length >> 8);
    frame[11] = static_cast<unsigned char>(length);
    // The header's check byte is the low byte of the sum of bytes 0 to 11, which hecrFrameLength
    // tests.
    unsigned sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += frame[i];
    frame[12] = static_cast<unsigned char>(sum);
    if (length > 0) {
        std::memcpy(frame.data() + kHecrHeaderLength, data, static_cast<size_t>(length));
        const unsigned short crc = crc16(data, length);
        frame[kHecrHeaderLength + length] = static_cast<unsigned char>(crc >> 8);
        frame[kHecrHeaderLength + length + 1] = static_cast<unsigned char>(crc);
    }
    return frame;
}

Bytes pecrFrame(unsigned char first, unsigned char command, unsigned short parameter,
                const unsigned char *data, int length)
{
    // 261 bytes: command, parameter, 256 data bytes and a two-byte sum.
    unsigned char payload[kPecrPayloadLength] = {};
    payload[0] = command;
    // The parameter is little-endian here, unlike in Hecr frames.
    payload[1] = static_cast<unsigned char>(parameter);
    payload[2] = static_cast<unsigned char>(parameter >> 8);
    // Data past 256 bytes is cut; shorter data leaves the rest zero.
    if (length > 0)
        std::memcpy(payload + 3, data, static_cast<size_t>(length > 256 ? 256 : length));
    // 16-bit sum of the first 259 payload bytes, stored low byte first.
    unsigned short sum = 0;
    for (int i = 0; i < 259; ++i)
        sum = static_cast<unsigned short>(sum + payload[i]);
    payload[259] = static_cast<unsigned char>(sum);
    payload[260] = static_cast<unsigned char>(sum >> 8);

    // Seven payload bytes per group of eight, their top bits gathered in the eighth, so
    // that every byte between the first and the last has its top bit set.
    Bytes frame(kPecrFrameLength, 0x80);
    frame[0] = first;
    // 37 groups of 7 carry the 259 bytes before the sum, filling frame bytes 1 to 296.
    for (int group = 0; group < 37; ++group) {
        unsigned char tops = 0x80;
        for (int k = 0; k < 7; ++k) {
            const unsigned char byte = payload[7 * group + k];
            frame[static_cast<size_t>(1 + 8 * group + k)] = static_cast<unsigned char>(0x80 | byte);
            // Bit k of the group's eighth byte holds the top bit of its kth byte; starting from
            // 0x80 keeps that byte's own top bit set as well.
            tops = static_cast<unsigned char>(tops | ((byte >> 7) << k));
        }
        frame[static_cast<size_t>(8 + 8 * group)] = tops;
    }
    // The two sum bytes form a short last group in bytes 297 and 298, with their top bits in bits
    // 0 and 1 of byte 299.
    frame[297] = static_cast<unsigned char>(0x80 | payload[259]);
    frame[298] = static_cast<unsigned char>(0x80 | payload[260]);
    frame[299] =
        static_cast<unsigned char>(0x80 | (payload[259] >> 7) | ((payload[260] >> 7) << 1));
    // The end byte, below 0x80 like the first byte, makes the frame 301 bytes long.
    frame[300] = 0x04;
    return frame;
}

void pecrCommand(const unsigned char *frame, unsigned char &command, unsigned short &parameter)
{
    // Undoes pecrFrame for the first three payload bytes: low 7 bits from frame bytes 1 to 3, top
    // bits from bits 0 to 2 of byte 8, the first group's top-bit byte.
    command = static_cast<unsigned char>((frame[1] & 0x7F) | ((frame[8] & 1) << 7));
    const unsigned low = (frame[2] & 0x7F) | (((frame[8] >> 1) & 1) << 7);
    const unsigned high = (frame[3] & 0x7F) | (((frame[8] >> 2) & 1) << 7);
    parameter = static_cast<unsigned short>(low | (high << 8));
}

int hecrFrameLength(const unsigned char *header)
{
    unsigned sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += header[i];
    if (static_cast<unsigned char>(sum) != header[12])
        return 0;
    // A length of 0 means the header alone, 13 bytes.
    const int length = (header[10] << 8) | header[11];
    return kHecrHeaderLength + (length > 0 ? length + 2 : 0);
}

bool isReportFrame(const unsigned char *frame, int length)
{
    if (length < kHecrHeaderLength)
        return false;
    const unsigned short command = static_cast<unsigned short>((frame[5] << 8) | frame[6]);
    // Weight reports count only under the weighing-unit start byte and status reports only under
    // the main-controller one.
    return (frame[0] == kWeighingUnit && command == kWeightReport) ||
           (frame[0] == kMainBoard && command == kStatusReport);
}

std::vector<Exchange> openExchanges()
{
    // The handshake's date and baud code do not matter to the peer; fixed bytes will do.
    const unsigned char handshake[11] = {0x00, 0x00, 0x21, 0x0D, 0x21, 0x04,
                                         0x26, 0x12, 0x00, 0x00, 0x04};
    const unsigned char infoQuery[3] = {0xFF, 0x0F, 0x00};
    // The answer kinds match the peer's replies: Hecr queries get hecrAnswer's frames, the
    // handshake gets one acknowledgement byte, and the device-information query gets a 301-byte
    // Pecr frame.
    return {
        {hecrFrame(kWeighingUnit, 0, kFrequency, 0, nullptr, 0), AnswerKind::Hecr},
        {pecrFrame(kPecrRequest, kPecrSetup, 1, handshake, sizeof handshake), AnswerKind::Ack},
        {pecrFrame(kPecrRequest, kPecrSetup, 3, infoQuery, sizeof infoQuery), AnswerKind::Pecr},
        {hecrFrame(kWeighingUnit, 1, kOpBoxVersion, 0, nullptr, 0), AnswerKind::Hecr},
        {hecrFrame(kWeighingUnit, 1, kOpBoxStatus, 0, nullptr, 0), AnswerKind::Hecr},
        {hecrFrame(kMainBoard, 1, kEcrId, 0, nullptr, 0), AnswerKind::Hecr},
        {hecrFrame(kWeighingUnit, 1, kFrequency, 10 << 8, nullptr, 0), AnswerKind::Hecr},
    };
}

Exchange ecrIdExchange()
{
    return {hecrFrame(kMainBoard, 1, kEcrId, 0, nullptr, 0), AnswerKind::Hecr};
}

FloorClient::~FloorClient()
{
    close();
}

bool FloorClient::open(const std::string &path, int baudRate, std::string &error)
{
    // Closing first lets an open client be reopened without keeping its old descriptor.
    close();
    // Non-blocking, so exchange waits in poll, not in read or write; O_NOCTTY keeps the line from
    // becoming the controlling terminal.
    fFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fFd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct termios settings;
    if (tcgetattr(fFd, &settings) != 0) {
        error = std::string("tcgetattr: ") + std::strerror(errno);
        return false;
    }
    cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on; VMIN and VTIME at 0
    // make a read return at once with whatever is there.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetspeed(&settings, speedOf(baudRate));
    if (tcsetattr(fFd, TCSANOW, &settings) != 0) {
        error = std::string("tcsetattr: ") + std::strerror(errno);
        return false;
    }
    fHave = 0;
    return true;
}

void FloorClient::close()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fHave = 0;
}

void FloorClient::dropFront(int count)
{
    // count must not exceed fHave; the bytes after it shift to the front.
    std::memmove(fBuffer, fBuffer + count, static_cast<size_t>(fHave - count));
    fHave -= count;
}

int FloorClient::takeAnswer(AnswerKind kind)
{
    while (fHave > 0) {
        const unsigned char first = fBuffer[0];
        // A Pecr answer or an acknowledgement starts with 0x02 or 0x03; while a Hecr answer is
        // wanted, these bytes count as stray and are dropped below.
        if ((first == 0x02 || first == 0x03) && kind != AnswerKind::Hecr) {
            if (kind == AnswerKind::Ack)
                return 1;
            // A Pecr answer is taken only once all 301 bytes are in; until then 0.
            return fHave >= kPecrFrameLength ? kPecrFrameLength : 0;
        }
        if (first == kMainBoard || first == kWeighingUnit) {
            if (fHave < kHecrHeaderLength)
                return 0;
            const int length = hecrFrameLength(fBuffer);
            // A failed header sum drops one byte, to find the next frame start.
            if (length == 0) {
                dropFront(1);
                continue;
            }
            if (fHave < length)
                return 0;
            // Returns the wanted Hecr answer; a report, or any Hecr frame while Ack or Pecr is
            // wanted, is dropped whole.
            if (kind == AnswerKind::Hecr && !isReportFrame(fBuffer, length))
                return length;
            dropFront(length);
            continue;
        }
        dropFront(1);
    }
    return 0;
}

bool FloorClient::exchange(const Exchange &exchange, int timeoutMs)
{
    // The answer of the previous exchange goes; what came after it (a report) stays.
    dropFront(fAnswerLength);
    fAnswerLength = 0;
    const Bytes &request = exchange.request;
    size_t sent = 0;
    // Continues after partial writes; each wait for room on a full line is bounded by timeoutMs on
    // its own.
    while (sent < request.size()) {
        const ssize_t n = ::write(fFd, request.data() + sent, request.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd watch = {fFd, POLLOUT, 0};
            ::poll(&watch, 1, timeoutMs);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    // Blocks until the request has been sent, so the answer's deadline starts after that.
    tcdrain(fFd);

    using Clock = std::chrono::steady_clock;
    // One deadline for the whole answer, however many reads it takes.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Bytes already in the buffer, a report or the start of this answer, are checked before
        // any read.
        const int length = takeAnswer(exchange.answer);
        if (length > 0) {
            fAnswerAt = 0;
            fAnswerLength = length;
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0)
            return false;
        pollfd watch = {fFd, POLLIN, 0};
        // The extra millisecond keeps poll from getting 0 while under a millisecond is left, which
        // would make it return at once; a timeout or an error goes back to the deadline check.
        if (::poll(&watch, 1, static_cast<int>(left) + 1) <= 0)
            continue;
        // Appends after the buffered bytes; a read of 0 bytes, at end of file or with the buffer
        // full, and any error but EAGAIN or EINTR end the exchange with false.
        const ssize_t n = ::read(fFd, fBuffer + fHave, sizeof fBuffer - static_cast<size_t>(fHave));
        if (n > 0)
            fHave += static_cast<int>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
}

} // namespace tsxbench
