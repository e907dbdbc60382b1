#ifndef DAZOVERRORS_H
#define DAZOVERRORS_H

// The library's own error numbers, each named once here, and its words for them.
//
// GetLastError() holds 0, one of the request, download and frame numbers below, or the
// module's error response: its number negated once the request failed with it (the number
// itself for the moment between the reader thread seeing the response and the request
// failing). The module's number stays apart in ErrorResponse(), so callers never need to
// tell the two kinds apart by sign or range.
//
// OpenError() holds 0, kErrorOpenRefused, kErrorLineInUse, or the handshake's request
// failure when the module did not answer it.

namespace DAZOV_TSXLIB {

constexpr int kErrorNone = 0;

// The system refused the device or its settings; OpenSystemError() holds its errno. Only
// OpenError() gives it: in GetLastError() -1 is the module's error response 1.
constexpr int kErrorOpenRefused = -1;

// Requests.
constexpr int kErrorLineClosed = -2; // the line is not open (or was closed under the request)
constexpr int kErrorNotWritten = -3; // no try wrote the whole request
constexpr int kErrorBusy = -6;       // another request still waits for its answer
constexpr int kErrorTimeout = -7;    // no answer within the time-out on any try
// Another program holds the line: the open sent nothing and changed nothing on it.
constexpr int kErrorLineInUse = -8;

// Downloads and label printing.
constexpr int kErrorDownload = 4096; // a block was not answered, or the label data is too long
constexpr int kErrorOpenFile = 4097; // a file to download cannot be opened
// A file refused before anything was sent: opened without blocking and looked at first,
// because a FIFO or a device would hold the caller for ever, and a folder or a file the
// block numbers cannot address would reach the module as blocks of nothing or repeat
// block 0.
constexpr int kErrorFileNotRegular = 4100; // a folder, FIFO, device or socket
constexpr int kErrorFileEmpty = 4101;      // nothing to send
constexpr int kErrorFileSize = 4102;       // beyond what the transfer addresses, or a
                                           // firmware shorter than its boot area
constexpr int kErrorNotBmpImage = 4103;    // no BMP header, or its sizes disagree with the file
constexpr int kErrorFontCode = 4104;       // outside 1..0xFFFF, or another command's code

// Frames the reader thread could not take.
constexpr int kErrorFrameChecksum = 4098; // header sum or data CRC mismatch
constexpr int kErrorFrameLength = 4099;   // the frame's length does not fit what came

// Every number the library itself stores in gLastErrorNo, for tables keyed by them.
constexpr int kAllLibraryErrors[] = {
    kErrorNone,      kErrorLineClosed,  kErrorNotWritten, kErrorBusy,           kErrorTimeout,
    kErrorLineInUse, kErrorDownload,    kErrorOpenFile,   kErrorFileNotRegular, kErrorFileEmpty,
    kErrorFileSize,  kErrorNotBmpImage, kErrorFontCode,   kErrorFrameChecksum,  kErrorFrameLength,
};

// LoadLabelFormat's failures; on success it returns the format's label id (0..255).
constexpr int kLabelFormatNotOpened = -1; // no path, or the file cannot be opened
constexpr int kLabelFormatTooShort = -2;  // under 6 bytes
constexpr int kLabelFormatUnread = -3;    // the file cannot be read
constexpr int kLabelFormatRefused = -4;   // the bytes are no label format

// The library's English words for one of the error numbers above (kErrorOpenRefused
// included; LoadLabelFormat's results are its own); any other number is taken for the
// module's error response. Never null.
//
// Which text for what: a program without a table of its own shows ErrorText() of
// GetLastError(). A program with its own words (the Qt driver's translated table) looks up
// ErrorResponse() when it is not 0, the module's refusal, and GetLastError() otherwise;
// never GetLastError() alone, whose negated module numbers meet the library's (-7 is both
// the module's 7 and the time-out). The line the error callback receives is a log line
// with the failure's details (the command, the block), not words for a user.
const char *ErrorText(int errorNo);

} // namespace DAZOV_TSXLIB

#endif // DAZOVERRORS_H
