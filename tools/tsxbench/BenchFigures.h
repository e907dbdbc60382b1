#ifndef TSXBENCH_BENCHFIGURES_H
#define TSXBENCH_BENCHFIGURES_H

// The small arithmetic and the process facts the benchmark's figures are made of.

#include <chrono>
#include <vector>

namespace tsxbench {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start);

// The value below which the given fraction of the samples lie (nearest rank); 0 when empty.
double percentile(std::vector<double> samples, double fraction);

// Seconds the line needs for this many bytes at this speed (8N1: ten bits a byte).
double wireSeconds(long bytes, int baudRate);

// Voluntary and involuntary context switches of the one other thread of this process
// (the library's reader); -1 when there is not exactly one.
long readerContextSwitches();

} // namespace tsxbench

#endif // TSXBENCH_BENCHFIGURES_H
