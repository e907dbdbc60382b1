#ifndef TSXSIM_SIMOPTIONS_H
#define TSXSIM_SIMOPTIONS_H

#include "ModuleState.h"

#include <string>

namespace tsxsim {

// Which requests a fault applies to: every request, every Pecr request, or one Hecr command.
struct CommandSelector
{
    enum class Scope
    {
        All,
        Pecr,
        Hecr
    };
    Scope scope = Scope::All;
    std::uint16_t command = 0;

    bool matches(const Request &request) const;
    // A rule for one command beats a rule for all Pecr requests, which beats "all".
    int specificity() const { return static_cast<int>(scope); }
};

template <typename Value> struct FaultRule
{
    CommandSelector selector;
    Value value{};
};

// Finds the most specific rule matching a request; null when none does.
template <typename Value>
const FaultRule<Value> *findRule(const std::vector<FaultRule<Value>> &rules, const Request &request)
{
    const FaultRule<Value> *best = nullptr;
    for (const FaultRule<Value> &rule : rules) {
        if (rule.selector.matches(request) &&
            (!best || rule.selector.specificity() >= best->selector.specificity()))
            best = &rule;
    }
    return best;
}

enum class ReportKind
{
    Weight,
    Status
};

// A printer status the module takes on by itself, some time after the host's first request.
struct StatusChange
{
    int afterMs = 0;
    Bytes record;
};

struct FaultOptions
{
    bool silent = false;                              // answer nothing at all
    std::vector<FaultRule<unsigned>> ignoreFirst;     // leave the first N requests unanswered
    std::vector<FaultRule<std::uint16_t>> errors;     // answer with error response N
    std::vector<FaultRule<int>> delaysMs;             // hold the answer back
    std::vector<FaultRule<ReportKind>> reportsBefore; // a report goes out before the answer
    std::vector<FaultRule<bool>> badCrc;              // damage the data CRC or Pecr checksum
    std::vector<FaultRule<bool>> badHeaderSum;        // damage the Hecr header sum
    std::vector<FaultRule<int>> garbage;              // N garbage bytes before the answer
    std::vector<FaultRule<int>> splitGapMs;           // answer in two bursts with this gap
    bool serialAllFF = false;                         // EcrId answers fourteen 0xFF
    bool infoAckOnly = false;                         // device information: a bare acknowledgement
    bool infoSilent = false;                          // device information: no answer
    // A report in the answer's own write: after the answer, or before a bare acknowledgement.
    std::vector<FaultRule<ReportKind>> reportsAfter;
    std::vector<FaultRule<ReportKind>> reportsBeforeAck;
    // The module keeps another number than the one it was sent, and reads that one back:
    // its character at this position (1..13) changed, or its letters in the other case.
    int storeChangedAt = 0;
    bool storeOtherCase = false;
    // A handshake whose speed code is not that of the module's own line speed goes
    // unanswered, as a module at another speed would not understand it.
    bool refuseOtherSpeed = false;
};

struct SimOptions
{
    std::string linkPath; // symbolic link to the pty's slave; empty: none
    std::string transcriptPath;
    std::string stateFilePath;
    int baudRate = 115200;
    bool pace = false;          // hold sending (and the reading of requests) to the line rate
    long readRate = -1;         // bytes a second taken from the line; -1: all at once, 0: none
    int labelWaitMs = 0;        // after printing, the label waits this long to be taken
    int upgradeRestartMs = 300; // firmware or weighing-unit update: status report after this
    std::vector<StatusChange> statusChanges;
    ModuleState state;
    FaultOptions faults;
};

enum class ParseResult
{
    Run,
    ShowHelp,
    Error
};

ParseResult parseSimOptions(int argc, char **argv, SimOptions &options, std::string &error);
const char *usageText();

} // namespace tsxsim

#endif // TSXSIM_SIMOPTIONS_H
