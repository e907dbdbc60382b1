#ifndef TSXSIM_SIMSERVER_H
#define TSXSIM_SIMSERVER_H

#include "FaultInjector.h"
#include "FrameReader.h"
#include "LineWriter.h"
#include "PtyLink.h"
#include "ScaleModule.h"
#include "Transcript.h"

#include <ctime>
#include <optional>

namespace tsxsim {

// The simulator's one loop: waits in poll() for the host's bytes, for room on the line,
// for opens and closes of the terminal, for SIGINT, SIGTERM or SIGHUP, and for the next
// timed report or held-back answer. Nothing runs between those events.
class SimServer
{
public:
    explicit SimServer(SimOptions &options);
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Creates the terminal, its link and the transcript; signals are taken from here on.
    bool start(std::string &error);
    const std::string &linePath() const;
    // Serves until a terminating signal; the link is removed before it returns.
    void run();

private:
    bool openSignals(std::string &error);
    void readHost(TimePoint now);
    void handleItem(const FrameReader::Item &item, TimePoint earliest);
    void answerRequest(const Request &request, TimePoint earliest);
    void sendReport(const OutFrame &report, TimePoint due);
    void serviceTimers(TimePoint now);
    void onHostChange();
    // How long to wait for the next timed event; none when nothing is timed.
    std::optional<timespec> pollTimeout(TimePoint now) const;
    // False while a --read-rate line leaves the host's bytes waiting in the terminal.
    bool mayReadHost(TimePoint now) const;

    SimOptions &fOptions;
    PtyLink fLink;
    Transcript fTranscript;
    FrameReader fReader;
    ScaleModule fModule;
    FaultInjector fFaults;
    LineWriter fWriter;
    int fSignalFd = -1;
    std::string fReceiveSpeed; // "@9600" while the host's speed differs from ours
    TimePoint fReceiveLineFree{};
    TimePoint fNextHostRead{}; // --read-rate: when the next bytes may be taken
};

} // namespace tsxsim

#endif // TSXSIM_SIMSERVER_H
