#ifndef TSXBENCH_FLOORFIGURES_H
#define TSXBENCH_FLOORFIGURES_H

// The library beside the floor: a plain C client and a plain C module peer on one pty
// pair. Both clients talk to the same peer on the same line, in rounds that take turns,
// so load on the machine falls on both alike and the ratios come from one run.

#include "BenchFigures.h"

#include <vector>

namespace tsxbench {

// rounds rounds of: the line opened and the open sequence's exchanges made, then samples
// serial-number queries, once by the C client and once by the library (Open() and its
// sender). False when the peer or a request failed.
bool floorFigures(const char *self, int rounds, int samples, std::vector<Row> &rows);

// For counting system calls from outside (strace -c -f -b execve): the line opened on the
// floor peer, requests serial-number queries, the line closed; by the library, or by the
// C client when cClient. Prints the process's CPU time and context switches per request.
bool countRun(const char *self, int requests, bool cClient);

} // namespace tsxbench

#endif // TSXBENCH_FLOORFIGURES_H
