#ifndef BOARDPATH_H
#define BOARDPATH_H

// Board paths of the library (the serial device, the serial-number file) are read with the
// value of Q6_SYSROOT in front when it is set, so that a test tree can stand in for the
// board. On the board the variable is unset and a path stays as it is.

#include <string>

namespace DAZOV_TSXLIB {

// The path with the root in front when it is absolute; relative paths are left alone. The
// variable is read on every call: tests change it while the process runs.
std::string BoardPath(const std::string &path);

} // namespace DAZOV_TSXLIB

#endif // BOARDPATH_H
