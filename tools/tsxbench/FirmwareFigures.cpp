#include "FirmwareFigures.h"

#include "FloorWire.h"
#include "PacedReplay.h"
#include "SimProcess.h"

#include "CommSenders.h"
#include "libDazovVEZ.h"

#include <cstdio>

using namespace DAZOV_TSXLIB;

namespace tsxbench {

namespace {

constexpr int kBaudRate = 115200;
// The two bytes of a firmware file that name the module kind it is for; zeros fit any.
constexpr long kKindOffset = 17492;
const char kGoal[] = "<= 1.05 x replay";
// The module clears its flash after the transfer's start: the library pauses this long
// before the first block, and so does the replay.
constexpr int kStartPauseMs = 500;
// The simulated module reports its restart this long after the transfer's end, which the
// library waits for; the replay waits as long.
constexpr int kRestartMs = 300;
constexpr unsigned char kFirmwareCommand = 0x0F;
constexpr unsigned short kFirmwareStartParameter = 0;
constexpr unsigned short kFirmwareEndParameter = 1;

// A firmware file of size bytes, fitting any module.
bool writeFirmwareFile(const std::string &path, long size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = true;
    for (long i = 0; i < size && written; ++i) {
        const bool kind = i == kKindOffset || i == kKindOffset + 1;
        written = std::fputc(kind ? 0 : (i * 13) & 0xFF, file) != EOF;
    }
    return std::fclose(file) == 0 && written;
}

Row firmwareFigure(const std::string &simulator, long imageSize, Row &wireRow)
{
    const std::string figure = sizeText(imageSize) + " firmware, paced (library / C replay)";
    if (imageSize < PecrCommParser::kMinFirmwareSize)
        return {figure, "smaller than the 8 KiB boot area", kGoal};
    SimProcess sim;
    std::string error;
    const std::vector<std::string> arguments = {"--pace", "--baud", std::to_string(kBaudRate),
                                                "--upgrade-ms", std::to_string(kRestartMs)};
    if (!sim.start(simulator, arguments, error))
        return {figure, "simulator: " + error, kGoal};
    if (!Open())
        return {figure, format("Open failed (error %.0f)", GetLastError()), kGoal};
    const std::string path = sim.treePath("/firmware.bin");
    if (!writeFirmwareFile(path, imageSize)) {
        Close();
        return {figure, "cannot write the firmware file", kGoal};
    }
    const long mark = sim.transcriptMark();
    const Clock::time_point start = Clock::now();
    const bool done = Downloadfile(path.c_str(), 0, false);
    const double seconds = millisecondsSince(start) / 1000.0;
    const long endMark = sim.transcriptMark();
    const int lastError = GetLastError();
    Close();
    ::remove(path.c_str());
    if (!done)
        return {figure, format("failed (error %.0f)", lastError), kGoal};
    double replay = 0;
    double wire = 0;
    std::vector<Exchange> exchanges = sim.exchangesBetween(mark, endMark);
    for (Exchange &exchange : exchanges) {
        unsigned char command = 0;
        unsigned short parameter = 0;
        if (exchange.request.size() == kPecrFrameLength) {
            pecrCommand(exchange.request.data(), command, parameter);
            if (command == kFirmwareCommand && parameter == kFirmwareStartParameter)
                exchange.pauseAfterMs = kStartPauseMs;
            if (command == kFirmwareCommand && parameter == kFirmwareEndParameter)
                exchange.pauseAfterMs = kRestartMs;
        }
    }
    if (!replaySeconds(sim, exchanges, kBaudRate, replay, wire, error))
        return {figure, "replay: " + error, kGoal};
    wireRow.measured = format("%.3f s", wire);
    return {figure, format("%.3f s / %.3f s = %.3f x", seconds, replay, seconds / replay), kGoal};
}

} // namespace

void firmwareFigures(const std::string &simulator, const std::vector<long> &imageSizes,
                     std::vector<Row> &rows)
{
    for (const long size : imageSizes) {
        Row wire{"  the replayed bytes on the wire", "-", "-"};
        rows.push_back(firmwareFigure(simulator, size, wire));
        rows.push_back(wire);
    }
}

} // namespace tsxbench
