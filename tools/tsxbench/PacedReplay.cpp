#include "PacedReplay.h"

#include "BenchFigures.h"
#include "FloorWire.h"

#include <vector>

namespace tsxbench {

namespace {

constexpr int kReplayAnswerWaitMs = 5000;

} // namespace

bool replaySeconds(SimProcess &sim, long mark, long endMark, int baudRate, double &seconds,
                   double &wire, std::string &error)
{
    const std::vector<Exchange> exchanges = sim.exchangesBetween(mark, endMark);
    FloorClient client;
    const long replayMark = sim.transcriptMark();
    const Clock::time_point start = Clock::now();
    if (!client.open(sim.treePath("/dev/ttyS1"), baudRate, error))
        return false;
    for (const Exchange &exchange : exchanges) {
        if (!client.exchange(exchange, kReplayAnswerWaitMs)) {
            error = "no answer";
            return false;
        }
    }
    seconds = millisecondsSince(start) / 1000.0;
    client.close();
    wire = wireSeconds(sim.wireBytesSince(replayMark), baudRate);
    return true;
}

} // namespace tsxbench
