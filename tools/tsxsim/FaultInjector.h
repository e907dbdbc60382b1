#ifndef TSXSIM_FAULTINJECTOR_H
#define TSXSIM_FAULTINJECTOR_H

#include "LineWriter.h"
#include "SimOptions.h"

#include <optional>

namespace tsxsim {

// Decides, from the fault options, whether and how a request is answered. Every decision
// depends only on the options and the order of requests, so a run can be repeated.
class FaultInjector
{
public:
    explicit FaultInjector(const FaultOptions &faults)
        : fFaults(faults), fIgnoreCounts(faults.ignoreFirst.size(), 0)
    {}

    // Counts the request; false when it is to stay unanswered. Each --ignore-first rule
    // counts the requests it selects on its own, so "pecr:2" leaves the first two Pecr
    // requests unanswered whatever Hecr requests came between them.
    bool shouldAnswer(const Request &request);
    std::optional<std::uint16_t> errorFor(const Request &request) const;
    std::optional<ReportKind> reportBefore(const Request &request) const;
    // The report that shares the answer's write, after it or (for a bare acknowledgement)
    // before it, and whether it goes before.
    std::optional<ReportKind> reportJoined(const Request &request, const OutFrame &answer,
                                           bool &before) const;
    // Puts the packed report into the answer's last burst, before or after its bytes.
    static void joinReport(Transmission &transmission, const Bytes &report, bool before);

    // The answer's packed bytes as they go on the wire: damaged, preceded by garbage,
    // split into two bursts and held back as the options say.
    Transmission shape(const Request &request, const OutFrame &answer, Bytes packed,
                       TimePoint earliest) const;

    // Bytes that can never start a frame, so garbage is skipped by a receiver.
    static Bytes garbageBytes(std::size_t count);

private:
    void damage(const Request &request, const OutFrame &answer, Bytes &packed) const;

    const FaultOptions &fFaults;
    std::vector<unsigned long> fIgnoreCounts; // requests seen by each --ignore-first rule
};

} // namespace tsxsim

#endif // TSXSIM_FAULTINJECTOR_H
