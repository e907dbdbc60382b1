#ifndef TSXBENCH_FIRMWAREFIGURES_H
#define TSXBENCH_FIRMWAREFIGURES_H

// The firmware transfer on a line held to its real rate (tsxsim --pace), beside the plain C
// client replaying the same bytes on the same paced line right after it: the library's
// time, the replay's time and their ratio, from one run. Each image gets a simulator of its
// own, so one transfer's restart does not meet the next.

#include "BenchFigures.h"

#include <string>
#include <vector>

namespace tsxbench {

// imageSizes: the firmware files' sizes, each at least the 8 KiB boot area (the transfer
// counts its blocks over the whole file). Two rows an image: the ratio, or why there is
// none, and the wire time of the replayed bytes.
void firmwareFigures(const std::string &simulator, const std::vector<long> &imageSizes,
                     std::vector<Row> &rows);

} // namespace tsxbench

#endif // TSXBENCH_FIRMWAREFIGURES_H
