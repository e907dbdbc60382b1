#ifndef LIBGLOBALS_H
#define LIBGLOBALS_H

// The library's process-wide state: the last error number and the event callbacks.
//
// Threading: gLastErrorNo is written by the caller's thread and by the reader thread, so
// it is atomic. The callback pointers are installed before the line is opened and only
// read afterwards; the reader thread's start orders the two.
//
// Kept behind the facade: a caller writing the callback pointers would bypass the null rule
// of the facade's InitOn*CallBack, and gLastErrorNo is read through GetLastError().

#include "DazovRecords.h"

#include <atomic>

namespace DAZOV_TSXLIB {

extern std::atomic<int> gLastErrorNo;

extern OnErrorCallBack gOnError;
extern OnProgressCallBack gOnProgress;
extern OnOpboxCallBack gOnOpboxEvent;
extern OnReceiptInfoCallBack gOnReceiptInfo;

// Longest text handed to the error callback, without the terminating zero.
constexpr int kErrorTextMax = 255;

// Sets gLastErrorNo to errorNo and, when an error callback is installed, passes it the
// number and the printf-style text, cut to kErrorTextMax characters.
void ReportError(int errorNo, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Passes (total, done) to the progress callback when one is installed.
void ReportProgress(int total, int done);

// Whether the library's diagnostic lines ("SN: ...", timer readings) reach standard
// output. On by default; a program whose standard output carries data of its own turns
// them off. Its diagnostics on standard error are not affected.
extern std::atomic<bool> gConsoleOutput;

// printf to standard output while gConsoleOutput is on.
void ConsolePrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace DAZOV_TSXLIB

#endif // LIBGLOBALS_H
