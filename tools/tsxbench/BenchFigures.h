#ifndef TSXBENCH_BENCHFIGURES_H
#define TSXBENCH_BENCHFIGURES_H

// The small arithmetic and the process facts the benchmark's figures are made of.

#include <chrono>
#include <string>
#include <vector>

namespace tsxbench {

// One line of the printed table.
struct Row
{
    std::string figure;
    std::string measured;
    std::string goal;
};

// printf into a string, for up to three numbers.
std::string format(const char *pattern, double a, double b = 0, double c = 0);
std::string sizeText(long bytes);
// Load averages and the CPUs this process may run on, for the head of the table.
std::string machineLoad();

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start);

// The value below which the given fraction of the samples lie (nearest rank); 0 when empty.
double percentile(std::vector<double> samples, double fraction);

// Seconds the line needs for this many bytes at this speed (8N1: ten bits a byte).
double wireSeconds(long bytes, int baudRate);

// What this process (all its threads) has used so far.
struct ProcessUsage
{
    double cpuMs = 0;  // user and system time
    long switches = 0; // voluntary and involuntary context switches
};
ProcessUsage processUsage();

// Voluntary and involuntary context switches of the one other thread of this process
// (the library's reader); -1 when there is not exactly one.
long readerContextSwitches();

} // namespace tsxbench

#endif // TSXBENCH_BENCHFIGURES_H
