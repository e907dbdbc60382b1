/*
 * Replays recorded exchanges with a FloorClient on the simulator's line, timing the run by the
 * clock and by the bytes the simulator logs meanwhile.
 */
#include "PacedReplay.h"

#include "BenchFigures.h"
#include "FloorWire.h"

#include <chrono>
#include <thread>
#include <vector>

namespace tsxbench {

namespace {

constexpr int kReplayAnswerWaitMs = 5000;

} // namespace

bool replaySeconds(SimProcess &sim, const std::vector<Exchange> &exchanges, int baudRate,
                   double &seconds, double &wire, std::string &error)
{
    FloorClient client;
    // Marked before the line opens, so every byte of the replay counts in wire.
    const long replayMark = sim.transcriptMark();
    const Clock::time_point start = Clock::now();
    if (!client.open(sim.treePath("/dev/ttyS1"), baudRate, error))
        return false;
    for (const Exchange &exchange : exchanges) {
        if (!client.exchange(exchange, kReplayAnswerWaitMs)) {
            error = "no answer";
            return false;
        }
        if (exchange.pauseAfterMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(exchange.pauseAfterMs));
    }
    // The seconds include opening the line and every pause after an answer.
    seconds = millisecondsSince(start) / 1000.0;
    client.close();
    wire = wireSeconds(sim.wireBytesSince(replayMark), baudRate);
    return true;
}

} // namespace tsxbench
