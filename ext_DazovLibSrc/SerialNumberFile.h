#ifndef SERIALNUMBERFILE_H
#define SERIALNUMBERFILE_H

// The board's copy of the module's serial number, "/etc/macno": one line, the 13-character
// number. Other programs of the board read it, and it may be a symbolic link: the file the
// link names is replaced whole and atomically, the link stays. The number comes from the
// module and is written as bytes, never handed to a shell.

#include <string>

namespace DAZOV_TSXLIB {

constexpr int kSerialNumberLength = 13;

// The file's path on this board (Q6_SYSROOT in front when set).
std::string SerialNumberFilePath();

// The file holds one short line; anything larger is not this file and is not read.
constexpr long long kSerialNumberFileMaxSize = 4096;

// The first line of the file, at most 13 characters; 13 '0' characters when it cannot be
// read: missing, not a regular file (a FIFO would hold the open for ever), or larger than
// kSerialNumberFileMaxSize.
std::string ReadSerialNumberFile(const std::string &path);

// Replaces the file (the target of a link) with one holding the number and a line end,
// through a synced temporary file beside it and a rename: 0 when the new file is in place
// and synced, else the system's error number of the step that failed (the old file then
// stays as it was). Only a regular file or a missing one is replaced: a folder gives
// EISDIR, a FIFO, device or socket kErrorFileNotRegular and is left alone (a link to
// /dev/null must not turn the board's /dev/null into a file). A number holding a control
// byte is not written: EINVAL.
int WriteSerialNumberFile(const std::string &path, const std::string &serialNumber);

} // namespace DAZOV_TSXLIB

#endif // SERIALNUMBERFILE_H
