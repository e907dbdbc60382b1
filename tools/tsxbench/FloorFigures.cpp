/*
 * Measures the library's EcrId request and its Open() against a plain C client that opens the line
 * raw and makes the same exchanges, both talking to a FloorPeer started from this program.
 * floorFigures runs one discarded warm-up round, then alternates library and client rounds,
 * gathering each side's request and open times, CPU time and context switches in a Side, and turns
 * them into five table rows. countRun has one side alone send a fixed number of requests and
 * prints its CPU time and context switches per request.
 */
#include "FloorFigures.h"

#include "BenchRequests.h"
#include "FloorPeer.h"
#include "FloorWire.h"

#include "libDazovVEZ.h"

#include <cstdio>

using namespace DAZOV_TSXLIB;

namespace tsxbench {

namespace {

constexpr int kBaudRate = 115200;
// Passed to every FloorClient exchange as its wait in milliseconds.
constexpr int kAnswerWaitMs = 1000;
// Untimed requests made before each timed run.
constexpr int kWarmUpRequests = 5;

// What one side measured over all its rounds.
struct Side
{
    // Samples gather across all rounds of one side, so a median covers every round.
    std::vector<double> requestMs;
    std::vector<double> openMs;
    double cpuMs = 0;
    long switches = 0;
    long requests = 0;

    // CPU milliseconds become microseconds per request: 50 ms over 1000 requests gives 50 us; 0
    // when there were no requests.
    double cpuUsPerRequest() const { return requests ? 1000.0 * cpuMs / requests : 0; }
    double switchesPerRequest() const { return requests ? double(switches) / requests : 0; }
};

// Times each request, and what the process used while they ran.
bool timeRequests(Side &side, int samples, bool (*request)(void *), void *context)
{
    // Warm-up requests are neither timed nor inside the usage window.
    for (int i = 0; i < kWarmUpRequests; ++i) {
        if (!request(context))
            return false;
    }
    // Usage is of the whole process, so threads other than this one count too.
    const ProcessUsage before = processUsage();
    for (int i = 0; i < samples; ++i) {
        const Clock::time_point start = Clock::now();
        // A failure stops at once: samples already pushed stay, but this run's usage is not added
        // to the totals.
        if (!request(context))
            return false;
        side.requestMs.push_back(millisecondsSince(start));
    }
    const ProcessUsage after = processUsage();
    side.cpuMs += after.cpuMs - before.cpuMs;
    side.switches += after.switches - before.switches;
    side.requests += samples;
    return true;
}

bool clientEcrId(void *client)
{
    // Built once, on the first call, and reused.
    static const Exchange query = ecrIdExchange();
    return static_cast<FloorClient *>(client)->exchange(query, kAnswerWaitMs);
}

bool libraryEcrId(void *)
{
    return ecrIdRequest();
}

// The line opened raw and the open sequence's exchanges made, as a C program would.
bool clientOpen(FloorClient &client, const std::string &line)
{
    static const std::vector<Exchange> exchanges = openExchanges();
    std::string error;
    if (!client.open(line, kBaudRate, error)) {
        std::fprintf(stderr, "tsxbench: %s\n", error.c_str());
        return false;
    }
    for (const Exchange &exchange : exchanges) {
        if (!client.exchange(exchange, kAnswerWaitMs))
            return false;
    }
    return true;
}

bool clientRound(Side &side, const std::string &line, int samples)
{
    FloorClient client;
    const Clock::time_point start = Clock::now();
    if (!clientOpen(client, line))
        return false;
    // Open time spans the raw open and every open exchange.
    side.openMs.push_back(millisecondsSince(start));
    return timeRequests(side, samples, clientEcrId, &client);
}

bool libraryRound(Side &side, int samples)
{
    const Clock::time_point start = Clock::now();
    // A failed Open returns before Close; once open, Close runs whether or not the requests
    // succeeded.
    if (!Open()) {
        std::fprintf(stderr, "tsxbench: Open failed (error %d)\n", GetLastError());
        return false;
    }
    side.openMs.push_back(millisecondsSince(start));
    const bool done = timeRequests(side, samples, libraryEcrId, nullptr);
    Close();
    return done;
}

std::string ratio(double library, double floor, const char *unit)
{
    // For example 0.6 and 0.5 ms give "0.600 / 0.500 ms = 1.20 x"; a floor of 0 prints 0 as the
    // ratio.
    return format("%.3f / %.3f ", library, floor) + unit +
           format(" = %.2f x", floor > 0 ? library / floor : 0);
}

} // namespace

bool floorFigures(const char *self, int rounds, int samples, std::vector<Row> &rows)
{
    FloorPeer peer;
    std::string error;
    if (!peer.start(self, error)) {
        std::fprintf(stderr, "tsxbench: %s\n", error.c_str());
        return false;
    }
    // One round first that counts for neither: the library's first open creates its
    // device and writes the serial-number file.
    Side warmUp;
    // The warm-up Side is thrown away; only the two Sides below reach the rows.
    if (!libraryRound(warmUp, 1) || !clientRound(warmUp, peer.linePath(), 1))
        return false;
    Side library;
    Side client;
    for (int round = 0; round < rounds; ++round) {
        // Turn about, so that neither side always runs right after the other's close.
        const bool libraryFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            // Round 0 runs library then client, round 1 client then library, and so on.
            const bool done = (turn == 0) == libraryFirst
                                  ? libraryRound(library, samples)
                                  : clientRound(client, peer.linePath(), samples);
            if (!done) {
                std::fprintf(stderr, "tsxbench: a floor round failed (error %d)\n", GetLastError());
                return false;
            }
        }
    }
    const double libraryMedian = percentile(library.requestMs, 0.5);
    const double clientMedian = percentile(client.requestMs, 0.5);
    rows.push_back({"EcrId, library / C floor (median)", ratio(libraryMedian, clientMedian, "ms"),
                    "<= 1.1 x (2 cores), <= 2 x (1 core)"});
    rows.push_back(
        {"EcrId, library / C floor (p95)",
         ratio(percentile(library.requestMs, 0.95), percentile(client.requestMs, 0.95), "ms"),
         "-"});
    rows.push_back({"CPU per EcrId, library / C floor",
                    ratio(library.cpuUsPerRequest(), client.cpuUsPerRequest(), "us"), "-"});
    rows.push_back(
        {"context switches per EcrId, library / C",
         format("%.2f / %.2f", library.switchesPerRequest(), client.switchesPerRequest()), "-"});
    rows.push_back({"Open(), library / C same exchanges (median)",
                    ratio(percentile(library.openMs, 0.5), percentile(client.openMs, 0.5), "ms"),
                    "<= 3 x"});
    return true;
}

bool countRun(const char *self, int requests, bool cClient)
{
    FloorPeer peer;
    std::string error;
    if (!peer.start(self, error)) {
        std::fprintf(stderr, "tsxbench: %s\n", error.c_str());
        return false;
    }
    Side side;
    bool done = false;
    if (cClient) {
        FloorClient client;
        done = clientOpen(client, peer.linePath());
        // Usage brackets only the requests, not the open.
        const ProcessUsage before = processUsage();
        for (int i = 0; done && i < requests; ++i)
            done = clientEcrId(&client);
        const ProcessUsage after = processUsage();
        side.cpuMs = after.cpuMs - before.cpuMs;
        side.switches = after.switches - before.switches;
    } else {
        done = Open() != 0;
        const ProcessUsage before = processUsage();
        for (int i = 0; done && i < requests; ++i)
            done = ecrIdRequest();
        const ProcessUsage after = processUsage();
        side.cpuMs = after.cpuMs - before.cpuMs;
        side.switches = after.switches - before.switches;
        // Close runs even when Open failed.
        Close();
    }
    // Per-request figures divide by the count asked for; on failure nothing is printed.
    side.requests = requests;
    if (!done) {
        std::fprintf(stderr, "tsxbench: the count run failed (error %d)\n", GetLastError());
        return false;
    }
    std::printf("%s: %d requests, %.2f us CPU and %.2f context switches per request\n",
                cClient ? "C client" : "library", requests, side.cpuUsPerRequest(),
                side.switchesPerRequest());
    return true;
}

} // namespace tsxbench
