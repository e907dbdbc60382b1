#ifndef TSXBENCH_FLOORPEER_H
#define TSXBENCH_FLOORPEER_H

// The module as a plain C program on a pty pair: it reads a request by its length and
// writes its answer in one write, nothing else. The floor client and the library talk to
// the same peer on the same line, so what differs between their figures is theirs.
//
// The peer runs as a process of its own (this program again, with --module-peer), so that
// `strace -f -b execve` on a bench run counts the host's system calls and not the peer's.

#include "SimProcess.h"

#include <string>
#include <sys/types.h>

namespace tsxbench {

class FloorPeer
{
public:
    FloorPeer() = default;
    ~FloorPeer();
    FloorPeer(const FloorPeer &) = delete;
    FloorPeer &operator=(const FloorPeer &) = delete;

    // Makes the pty pair, puts the line raw, links it as dev/ttyS1 of a board tree of its
    // own (Q6_SYSROOT points there) and starts the peer on the other side.
    bool start(const char *self, std::string &error);
    // Ends the peer by its pid and removes the tree.
    void stop();
    // The line as a host opens it.
    std::string linePath() const { return fTree.path("/dev/ttyS1"); }

private:
    BoardTree fTree;
    pid_t fPid = -1;
};

// The peer's loop on the master side; keeps the slave open, so the line does not hang up
// while no host has it open. Returns when the master fails.
int runModulePeer(int masterFd, int slaveFd);

} // namespace tsxbench

#endif // TSXBENCH_FLOORPEER_H
