// tsxbench: how long the device library takes against the simulated module, and how often
// its reader wakes on a quiet line. It starts tsxsim itself, in a board tree of its own,
// and prints every figure next to its goal, so one run before a change and one after it,
// on the same machine, can be laid side by side.

#include "BenchFigures.h"
#include "SimProcess.h"

#include "CommSenders.h"
#include "DazovCommands.h"
#include "VEZDevice.h"
#include "libDazovVEZ.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace DAZOV_TSXLIB;
using namespace tsxbench;

namespace {

constexpr int kBaudRate = 115200;
constexpr int kDownloadBlock = 256;
constexpr int kLabelDownloadBytes = 64 * 1024;
constexpr int kWarmUpRequests = 5;
constexpr int kIdleSeconds = 2;
constexpr int kSilentTimeoutMs = 200;
constexpr int kSilentSamples = 10;
constexpr int kModuleErrorNumber = 5;
const char kNewSerial[] = "SIM0000000002";

struct Settings
{
    std::string simulator = TSXBENCH_DEFAULT_SIM;
    int samples = 200;
};

struct Row
{
    std::string figure;
    std::string measured;
    std::string goal;
};

std::string format(const char *pattern, double a, double b = 0, double c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

CommParser *parser()
{
    return VEZDevice::Instance()->parser();
}

bool ecrIdRequest()
{
    unsigned char answer[256];
    HecrCommParser sender(parser(), VEZDevice::Instance()->DeviceId());
    return sender.sendCmdData(poMainBoard, kCmdEcrId, 0, nullptr, 0, answer, 0, sizeof answer) > 0;
}

bool deviceInfoRequest()
{
    const unsigned char query[3] = {0xFF, 0x0F, 0x00};
    unsigned char answer[261];
    PecrCommParser sender(parser());
    return sender.sendCmdData(ccmDeviceInfo, kCmdPecrSetup, kParamDeviceInfo, query, sizeof query,
                              answer, sizeof answer) > 0;
}

bool downloadBlockRequest()
{
    unsigned char block[kDownloadBlock];
    for (int i = 0; i < kDownloadBlock; ++i)
        block[i] = static_cast<unsigned char>(i);
    HecrCommParser sender(parser(), VEZDevice::Instance()->DeviceId());
    return sender.downloadData(kCmdLabelFormat, 0, block, sizeof block) == 0;
}

// Median and 95th percentile of one request's round trip, or the reason there is none.
Row timeRequests(const char *figure, const std::function<bool()> &request, int samples)
{
    for (int i = 0; i < kWarmUpRequests; ++i)
        request();
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        const Clock::time_point start = Clock::now();
        if (!request())
            return {figure, format("failed (error %.0f)", GetLastError()), "< 0.2 ms"};
        times.push_back(millisecondsSince(start));
    }
    return {figure, format("%.3f / %.3f ms", percentile(times, 0.5), percentile(times, 0.95)),
            "< 0.2 ms"};
}

Row idleWakeUps()
{
    SetFrequency(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = readerContextSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const long after = readerContextSwitches();
    if (before < 0 || after < 0)
        return {"idle reader wake-ups", "unknown (reader thread not found)", "0 /s"};
    return {"idle reader wake-ups", format("%.1f /s", double(after - before) / kIdleSeconds),
            "0 /s"};
}

bool startSimulator(SimProcess &sim, const Settings &settings,
                    const std::vector<std::string> &arguments)
{
    std::string error;
    if (sim.start(settings.simulator, arguments, error))
        return true;
    std::fprintf(stderr, "tsxbench: %s\n", error.c_str());
    return false;
}

// Software time: an unpaced line passes bytes at once, so what is left is ours.
bool unpacedFigures(const Settings &settings, std::vector<Row> &rows)
{
    SimProcess sim;
    if (!startSimulator(sim, settings, {}))
        return false;
    if (!Open()) {
        std::fprintf(stderr, "tsxbench: Open failed (error %d)\n", GetLastError());
        return false;
    }
    SetFrequency(0);
    rows.push_back(timeRequests("EcrId (median / p95)", ecrIdRequest, settings.samples));
    rows.push_back(
        timeRequests("device information (median / p95)", deviceInfoRequest, settings.samples));
    rows.push_back(timeRequests("256-byte download block (median / p95)", downloadBlockRequest,
                                settings.samples));
    rows.push_back(idleWakeUps());
    Close();
    return true;
}

// A silent module holds the caller for the time-out and the wire time it allows for the
// request and the longest answer of a command without data, and no longer.
Row silentModuleWait()
{
    const char *figure = "no answer, 200 ms time-out (median / p95)";
    const int wireMs = parser()->device()->wireTimeMs(
        HecrProtocol::frameLength(0) + HecrProtocol::frameLength(HecrProtocol::kDataCopyLength));
    const std::string goal =
        format("< %.0f ms (with %.0f ms wire time)", kSilentTimeoutMs + wireMs + 10, wireMs);
    SetTimeout(kSilentTimeoutMs);
    std::vector<double> times;
    for (int i = 0; i < kSilentSamples; ++i) {
        const Clock::time_point start = Clock::now();
        if (Copy() || GetLastError() != kErrorTimeout)
            return {figure, format("answered (error %.0f)", GetLastError()), goal};
        times.push_back(millisecondsSince(start));
    }
    SetTimeout(VEZDevice::kDefaultTimeout);
    return {figure, format("%.1f / %.1f ms", percentile(times, 0.5), percentile(times, 0.95)),
            goal};
}

// What the module's faults cost the caller: an error response ends the wait as an answer
// does; a module that keeps its answer back, the time-out.
bool faultFigures(const Settings &settings, std::vector<Row> &rows)
{
    SimProcess sim;
    // Formfeed gets an error response; Copy's answer is kept back beyond the whole run.
    const std::string error = "0x500C:" + std::to_string(kModuleErrorNumber);
    if (!startSimulator(sim, settings, {"--error", error, "--delay", "0x5002:600000"}))
        return false;
    if (!Open()) {
        std::fprintf(stderr, "tsxbench: Open failed (error %d)\n", GetLastError());
        return false;
    }
    SetFrequency(0);
    SetRetryCount(1);
    rows.push_back(timeRequests(
        "error response (median / p95)",
        [] { return !Formfeed() && GetLastError() == -kModuleErrorNumber; }, settings.samples));
    rows.push_back(silentModuleWait());
    Close();
    return true;
}

bool writeLabelFile(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = true;
    for (int i = 0; i < kLabelDownloadBytes && written; ++i)
        written = std::fputc((i * 7) & 0xFF, file) != EOF;
    return std::fclose(file) == 0 && written;
}

// A label format file on the open paced line: the time its blocks and answers need on the
// wire against the time the download took.
Row pacedLabelDownload(const SimProcess &sim)
{
    const char *figure = "64 KiB label download, paced (run / wire)";
    const char *goal = ">= 90 % of line rate";
    const std::string path = sim.treePath("/label.bin");
    if (!writeLabelFile(path))
        return {figure, "cannot write the label file", goal};
    const long mark = sim.transcriptMark();
    const Clock::time_point start = Clock::now();
    const bool done = DownloadLabelFormat(path.c_str(), 1);
    const double seconds = millisecondsSince(start) / 1000.0;
    if (!done)
        return {figure, format("failed (error %.0f)", GetLastError()), goal};
    const double floor = wireSeconds(sim.wireBytesSince(mark), kBaudRate);
    return {figure, format("%.3f s / %.3f s = %.0f %%", seconds, floor, 100.0 * floor / seconds),
            goal};
}

// The provisioning tool's traffic on a line held to its real rate.
bool pacedFigures(const Settings &settings, std::vector<Row> &rows)
{
    SimProcess sim;
    if (!startSimulator(sim, settings, {"--pace"}))
        return false;
    const long mark = sim.transcriptMark();
    const Clock::time_point start = Clock::now();
    const bool done = Open() && SetMacId(kNewSerial, int(std::strlen(kNewSerial))) &&
                      (Close(), Open()) && EcrId() == kNewSerial;
    const double seconds = millisecondsSince(start) / 1000.0;
    if (!done) {
        Close();
        rows.push_back({"provisioning, paced", "failed", "<= 1.2 x wire"});
        return true;
    }
    const double floor = wireSeconds(sim.wireBytesSince(mark), kBaudRate);
    rows.push_back({"provisioning, paced (run / wire floor)",
                    format("%.3f s / %.3f s = %.2f x", seconds, floor, seconds / floor),
                    "<= 1.2 x wire"});
    rows.push_back(pacedLabelDownload(sim));
    Close();
    return true;
}

bool parseArguments(int argc, char **argv, Settings &settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--sim" && i + 1 < argc) {
            settings.simulator = argv[++i];
        } else if (argument == "--samples" && i + 1 < argc) {
            settings.samples = std::atoi(argv[++i]);
            if (settings.samples < 1)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

void printRows(const std::vector<Row> &rows)
{
    std::printf("\n%-42s %-32s %s\n", "figure", "measured", "goal");
    for (const Row &row : rows)
        std::printf("%-42s %-32s %s\n", row.figure.c_str(), row.measured.c_str(), row.goal.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, settings)) {
        std::fputs("Usage: tsxbench [--sim PATH-TO-TSXSIM] [--samples N]\n", stderr);
        return 2;
    }
    SetBaudRate(kBaudRate);
    SetCommName("/dev/ttyS1");
    std::vector<Row> rows;
    // The provisioning sequence first, so it finds the library as the tool does: fresh.
    std::vector<Row> paced;
    if (!pacedFigures(settings, paced) || !unpacedFigures(settings, rows) ||
        !faultFigures(settings, rows))
        return 1;
    rows.insert(rows.end(), paced.begin(), paced.end());
    printRows(rows);
    return 0;
}
