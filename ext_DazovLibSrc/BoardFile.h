#ifndef BOARDFILE_H
#define BOARDFILE_H

// A data file of the board that the library reads (the serial-number file, files sent to
// the module), opened the one way that cannot hang or balloon the caller. A plain open()
// of a FIFO waits for a writer for ever, with every signal of the program held by the
// thread that would act on it; a device never ends; a file of a gigabyte is read into
// memory whole by a caller that trusts it. So the file is opened without blocking, looked
// at with fstat on the descriptor just opened (not on the name, which may change under
// us), and taken only when it is a regular file within the size its caller names. Who is
// refused is told why, in words a log line or a console warning can show.
//
// Reads through Fd() return at once on a regular file, so the descriptor keeps the
// non-blocking flag; a caller that hands it to stdio gets the same behaviour.

#include <string>

namespace DAZOV_TSXLIB {

class BoardFile
{
public:
    enum Status
    {
        bfOpened,
        bfMissing,    // nothing at the path (or a dangling link)
        bfNotRegular, // a folder, FIFO, device or socket, also behind a link
        bfTooLarge,   // a regular file beyond the caller's bound
        bfUnopened    // the system refused it otherwise: SystemError() says why
    };

    // No bound on the size.
    static constexpr long long kAnySize = -1;

    BoardFile() = default;
    ~BoardFile();
    BoardFile(const BoardFile &) = delete;
    BoardFile &operator=(const BoardFile &) = delete;

    // Opens path read-only for a regular file of at most maxSize bytes (kAnySize: any).
    // A file opened before is closed first.
    Status Open(const std::string &path, long long maxSize);
    void Close();
    // Hands the descriptor over (to fdopen, say): the caller closes it; -1 when none.
    int Release();

    int Fd() const { return fFd; }
    Status LastStatus() const { return fStatus; }
    // The size fstat saw, also when the file was refused for it (0 otherwise).
    long long Size() const { return fSize; }
    long long MaxSize() const { return fMaxSize; }
    // The errno of a failed open or fstat; 0 otherwise.
    int SystemError() const { return fSystemError; }
    // Why the last Open() refused the file ("not a regular file", "1073741824 bytes, more
    // than 1048576", the system's words); empty after a successful one.
    std::string Reason() const;

private:
    int fFd = -1;
    Status fStatus = bfUnopened;
    long long fSize = 0;
    long long fMaxSize = kAnySize;
    int fSystemError = 0;
};

} // namespace DAZOV_TSXLIB

#endif // BOARDFILE_H
