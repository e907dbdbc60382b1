#ifndef TSXBENCH_SIMPROCESS_H
#define TSXBENCH_SIMPROCESS_H

// One tsxsim process with its line linked into a temporary board tree of our own, and
// Q6_SYSROOT pointing at that tree, so the library opens the simulated line as /dev/ttyS1.

#include "FloorWire.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace tsxbench {

// A temporary board tree with dev/ and etc/, which Q6_SYSROOT points at while it exists.
class BoardTree
{
public:
    BoardTree() = default;
    ~BoardTree() { remove(); }
    BoardTree(const BoardTree &) = delete;
    BoardTree &operator=(const BoardTree &) = delete;

    bool create(std::string &error);
    // The tree is ours alone; links are removed, never followed.
    void remove();
    // A path inside the tree.
    std::string path(const std::string &name) const { return fRoot + name; }

private:
    std::string fRoot;
};

// Ends a child of ours by its pid (SIGTERM) and reaps it; pid is -1 afterwards.
void endChild(pid_t &pid);

class SimProcess
{
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator with the extra arguments and waits (bounded) for its line.
    bool start(const std::string &program, const std::vector<std::string> &arguments,
               std::string &error);
    // Ends the simulator by its pid and removes the tree.
    void stop();

    // A path inside the board tree.
    std::string treePath(const std::string &name) const { return fTree.path(name); }

    // Size of the transcript so far: a mark to count the line's bytes from.
    long transcriptMark() const;
    // Request and answer bytes on the line since the mark (reports not counted).
    long wireBytesSince(long mark) const;
    // The requests the simulator took between the two marks, each with the kind of the
    // answer it sent: what a plain client replays to send the same bytes.
    std::vector<Exchange> exchangesBetween(long mark, long endMark) const;

private:
    bool waitForLine(int readFd, std::string &error);
    std::string transcriptPath() const { return fTree.path("/transcript"); }

    BoardTree fTree;
    pid_t fPid = -1;
};

} // namespace tsxbench

#endif // TSXBENCH_SIMPROCESS_H
