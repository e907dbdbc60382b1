#ifndef TSXBENCH_PACEDREPLAY_H
#define TSXBENCH_PACEDREPLAY_H

// The requests the library made on a paced simulator line, sent again by the plain C
// client on the same line once the library has let it go: how long the same bytes take
// without the library, on this simulator and machine.

#include "SimProcess.h"

#include <string>
#include <vector>

namespace tsxbench {

// The seconds the C client took to replay the exchanges (SimProcess::exchangesBetween),
// and the wire seconds of what it sent and got; false with the reason in error when the
// line would not open or an answer did not come.
bool replaySeconds(SimProcess &sim, const std::vector<Exchange> &exchanges, int baudRate,
                   double &seconds, double &wireSeconds, std::string &error);

} // namespace tsxbench

#endif // TSXBENCH_PACEDREPLAY_H
