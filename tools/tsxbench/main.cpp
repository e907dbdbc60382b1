// tsxbench: how long the device library takes against the simulated module, and how often
// its reader wakes on a quiet line. It starts tsxsim itself, in a board tree of its own,
// and prints every figure next to its goal, so one run before a change and one after it,
// on the same machine, can be laid side by side. With --floor it sets the library beside
// a plain C client on one pty pair instead (FloorFigures.h); with --firmware it times
// firmware transfers on a paced line beside a C replay of them (FirmwareFigures.h).

#include "BenchFigures.h"
#include "BenchRequests.h"
#include "FirmwareFigures.h"
#include "FloorFigures.h"
#include "FloorPeer.h"
#include "FloorWire.h"
#include "PacedReplay.h"
#include "SimProcess.h"

#include "CommSenders.h"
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
constexpr int kWarmUpRequests = 5;
constexpr int kIdleSeconds = 2;
constexpr long kDefaultDownloadBytes = 64 * 1024;
constexpr long kDefaultImageBytes = 64 * 1024;
constexpr int kSilentTimeoutMs = 200;
constexpr int kSilentSamples = 10;
constexpr int kModuleErrorNumber = 5;
const char kNewSerial[] = "SIM0000000002";

struct Settings
{
    std::string simulator = TSXBENCH_DEFAULT_SIM;
    int samples = 200;
    int rounds = 9;
    std::vector<long> downloadSizes;
    bool floor = false;
    int countRequests = -1;
    bool cClient = false;
    bool firmware = false;
    std::vector<long> imageSizes;
};

// Median and 95th percentile of one request's round trip, and what the process used per
// request, or the reason there is none.
void timeRequests(const char *figure, const std::function<bool()> &request, int samples,
                  std::vector<Row> &rows)
{
    for (int i = 0; i < kWarmUpRequests; ++i)
        request();
    std::vector<double> times;
    const ProcessUsage before = processUsage();
    for (int i = 0; i < samples; ++i) {
        const Clock::time_point start = Clock::now();
        if (!request()) {
            rows.push_back({figure, format("failed (error %.0f)", GetLastError()), "-"});
            return;
        }
        times.push_back(millisecondsSince(start));
    }
    const ProcessUsage after = processUsage();
    rows.push_back({std::string(figure) + " (median / p95)",
                    format("%.3f / %.3f ms", percentile(times, 0.5), percentile(times, 0.95)),
                    "-"});
    rows.push_back({std::string("  CPU, context switches per request"),
                    format("%.1f us, %.2f", 1000.0 * (after.cpuMs - before.cpuMs) / samples,
                           double(after.switches - before.switches) / samples),
                    "-"});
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

// Open() again and again on the unpaced line: the open sequence's software time.
Row openTimes(int rounds)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        if (!Open())
            return {"Open(), unpaced", format("failed (error %.0f)", GetLastError()), "-"};
        times.push_back(millisecondsSince(start));
    }
    return {"Open(), unpaced (median / p95)",
            format("%.3f / %.3f ms", percentile(times, 0.5), percentile(times, 0.95)), "-"};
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
    rows.push_back(openTimes(settings.rounds));
    SetFrequency(0);
    timeRequests("EcrId", ecrIdRequest, settings.samples, rows);
    timeRequests("device information", deviceInfoRequest, settings.samples, rows);
    timeRequests("256-byte download block", downloadBlockRequest, settings.samples, rows);
    rows.push_back(idleWakeUps());
    Close();
    return true;
}

// A silent module holds the caller for the time-out and the wire time it allows for the
// request and the longest answer of a command without data, and no longer.
Row silentModuleWait()
{
    const char *figure = "no answer, 200 ms time-out (median / p95)";
    const int wireMs = VEZDevice::Instance()->parser()->device()->wireTimeMs(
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
    timeRequests(
        "error response", [] { return !Formfeed() && GetLastError() == -kModuleErrorNumber; },
        settings.samples, rows);
    rows.push_back(silentModuleWait());
    Close();
    return true;
}

bool writeLabelFile(const std::string &path, long size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = true;
    for (long i = 0; i < size && written; ++i)
        written = std::fputc((i * 7) & 0xFF, file) != EOF;
    return std::fclose(file) == 0 && written;
}

// A part of a paced run to replay with the C client afterwards.
struct Recorded
{
    std::string figure;
    long mark = 0;
    long endMark = 0;
};

// A label format file on the open paced line: the time its blocks and answers need on the
// wire against the time the download took.
Row pacedLabelDownload(const SimProcess &sim, long size, std::vector<Recorded> &recorded)
{
    const std::string figure = sizeText(size) + " label download, paced (run / wire)";
    const char *goal = "-";
    const std::string path = sim.treePath("/label.bin");
    if (!writeLabelFile(path, size))
        return {figure, "cannot write the label file", goal};
    const long mark = sim.transcriptMark();
    const Clock::time_point start = Clock::now();
    const bool done = DownloadLabelFormat(path.c_str(), 1);
    const double seconds = millisecondsSince(start) / 1000.0;
    ::remove(path.c_str());
    if (!done)
        return {figure, format("failed (error %.0f)", GetLastError()), goal};
    recorded.push_back({"  the same bytes by a C client", mark, sim.transcriptMark()});
    const double floor = wireSeconds(sim.wireBytesSince(mark), kBaudRate);
    return {figure, format("%.3f s / %.3f s = %.1f %%", seconds, floor, 100.0 * floor / seconds),
            goal};
}

// The recorded requests sent again by the C client on the paced line: how close to the
// wire a plain client gets on this simulator and machine.
Row replay(SimProcess &sim, const Recorded &recorded, bool asRatio)
{
    double seconds = 0;
    double floor = 0;
    std::string error;
    if (!replaySeconds(sim, sim.exchangesBetween(recorded.mark, recorded.endMark), kBaudRate,
                       seconds, floor, error))
        return {recorded.figure, error, "-"};
    return {recorded.figure,
            asRatio ? format("%.3f s / %.3f s = %.2f x", seconds, floor, seconds / floor)
                    : format("%.3f s / %.3f s = %.1f %%", seconds, floor, 100.0 * floor / seconds),
            "-"};
}

// The provisioning tool's traffic on a line held to its real rate, then downloads; each
// then replayed by the C client once the library has let the line go.
bool pacedFigures(const Settings &settings, std::vector<Row> &rows)
{
    SimProcess sim;
    if (!startSimulator(sim, settings, {"--pace"}))
        return false;
    std::vector<Recorded> recorded;
    std::vector<Row> libraryRows;
    const long mark = sim.transcriptMark();
    const Clock::time_point start = Clock::now();
    const bool done = Open() && SetMacId(kNewSerial, int(std::strlen(kNewSerial))) &&
                      (Close(), Open()) && EcrId() == kNewSerial;
    const double seconds = millisecondsSince(start) / 1000.0;
    if (!done) {
        Close();
        rows.push_back({"provisioning, paced", "failed", "<= 1.05 x wire"});
        return true;
    }
    const double floor = wireSeconds(sim.wireBytesSince(mark), kBaudRate);
    libraryRows.push_back({"provisioning, paced (run / wire floor)",
                           format("%.3f s / %.3f s = %.2f x", seconds, floor, seconds / floor),
                           "<= 1.05 x wire"});
    recorded.push_back({"  the same bytes by a C client", mark, sim.transcriptMark()});
    for (const long size : settings.downloadSizes)
        libraryRows.push_back(pacedLabelDownload(sim, size, recorded));
    Close();
    for (size_t i = 0; i < libraryRows.size(); ++i) {
        rows.push_back(libraryRows[i]);
        if (i < recorded.size())
            rows.push_back(replay(sim, recorded[i], i == 0));
    }
    return true;
}

bool parseSize(const char *text, long &bytes)
{
    char *end = nullptr;
    bytes = std::strtol(text, &end, 10);
    if (end && (*end == 'K' || *end == 'k'))
        bytes *= 1024, ++end;
    else if (end && (*end == 'M' || *end == 'm'))
        bytes *= 1024 * 1024, ++end;
    return end && *end == '\0' && bytes > 0 && bytes <= 64L * 1024 * 1024;
}

bool positive(const char *text, int &value)
{
    value = std::atoi(text);
    return value > 0;
}

bool parseArguments(int argc, char **argv, Settings &settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--sim" && hasValue) {
            settings.simulator = argv[++i];
        } else if (argument == "--samples" && hasValue) {
            if (!positive(argv[++i], settings.samples))
                return false;
        } else if (argument == "--rounds" && hasValue) {
            if (!positive(argv[++i], settings.rounds))
                return false;
        } else if (argument == "--download-size" && hasValue) {
            long bytes = 0;
            if (!parseSize(argv[++i], bytes))
                return false;
            settings.downloadSizes.push_back(bytes);
        } else if (argument == "--floor") {
            settings.floor = true;
        } else if (argument == "--count-run" && hasValue) {
            settings.countRequests = std::atoi(argv[++i]);
            if (settings.countRequests < 0)
                return false;
        } else if (argument == "--c-client") {
            settings.cClient = true;
        } else if (argument == "--firmware") {
            settings.firmware = true;
        } else if (argument == "--image-size" && hasValue) {
            long bytes = 0;
            if (!parseSize(argv[++i], bytes))
                return false;
            settings.imageSizes.push_back(bytes);
        } else {
            return false;
        }
    }
    if (settings.downloadSizes.empty())
        settings.downloadSizes.push_back(kDefaultDownloadBytes);
    if (settings.imageSizes.empty())
        settings.imageSizes.push_back(kDefaultImageBytes);
    return true;
}

void printRows(const std::vector<Row> &rows)
{
    std::printf("\n%s\n%-44s %-36s %s\n", machineLoad().c_str(), "figure", "measured", "goal");
    for (const Row &row : rows)
        std::printf("%-44s %-36s %s\n", row.figure.c_str(), row.measured.c_str(), row.goal.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    // The floor's module peer: this program again, on the master side of the pty pair.
    if (argc == 4 && std::strcmp(argv[1], "--module-peer") == 0)
        return runModulePeer(std::atoi(argv[2]), std::atoi(argv[3]));

    Settings settings;
    if (!parseArguments(argc, argv, settings)) {
        std::fputs(
            "Usage: tsxbench [--sim PATH-TO-TSXSIM] [--samples N] [--rounds N]\n"
            "                [--download-size BYTES[K|M]]...\n"
            "       tsxbench --floor [--samples N] [--rounds N]\n"
            "       tsxbench --firmware [--sim PATH-TO-TSXSIM] [--image-size BYTES[K|M]]...\n"
            "       tsxbench --count-run N [--c-client]\n",
            stderr);
        return 2;
    }
    SetBaudRate(kBaudRate);
    SetCommName("/dev/ttyS1");
    if (settings.countRequests >= 0)
        return countRun(argv[0], settings.countRequests, settings.cClient) ? 0 : 1;

    std::vector<Row> rows;
    if (settings.firmware) {
        firmwareFigures(settings.simulator, settings.imageSizes, rows);
        printRows(rows);
        return 0;
    }
    if (settings.floor) {
        std::printf("%s at the start\n", machineLoad().c_str());
        if (!floorFigures(argv[0], settings.rounds, settings.samples, rows))
            return 1;
        printRows(rows);
        return 0;
    }
    // The provisioning sequence first, so it finds the library as the tool does: fresh.
    std::vector<Row> paced;
    if (!pacedFigures(settings, paced) || !unpacedFigures(settings, rows) ||
        !faultFigures(settings, rows))
        return 1;
    rows.insert(rows.end(), paced.begin(), paced.end());
    printRows(rows);
    return 0;
}
