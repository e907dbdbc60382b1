#ifndef BOARDDATAFILE_H
#define BOARDDATAFILE_H

#include <QFile>
#include <QString>

// A data file of the board (settings and configuration files, logs, font and label
// files) opened the one way that cannot hang or balloon the program. A plain open of a
// FIFO waits for the other end for ever, and a program stuck there ignores SIGTERM; a
// device never ends; a file of a gigabyte is read into memory whole by a reader that
// trusts it (QSettings does). So the file is opened without blocking, looked at with
// fstat on the descriptor just opened (not on the name, which may change under us), and
// taken only when it is a regular file within the size its caller names. Who is refused
// is told why, in words a log line can show.
//
// The device library has its own of the same kind (it links no Qt): keep the two alike.
class MBoardDataFile
{
public:
    enum Status
    {
        bfOpened,
        bfMissing,    // nothing at the path (reading), or no folder for it (writing)
        bfNotRegular, // a folder, FIFO, device or socket, also behind a link
        bfTooLarge,   // a regular file beyond the caller's bound
        bfUnopened    // the system refused it otherwise
    };

    // No bound on the size.
    static constexpr qint64 kAnySize = -1;

    // Opens file.fileName() in mode: ReadOnly, or WriteOnly (a missing file is created,
    // 0666 less the umask) with Append or Truncate; Text and Unbuffered are passed on. A
    // Truncate happens only once the file was found to be a regular one. On bfOpened the
    // file is open on the checked descriptor, which leaves it without a name (Qt's open of
    // a descriptor drops it: set it again to reopen the file after close); otherwise it is
    // closed and *reason, when given, says why ("not a regular file", "1073741824 bytes,
    // more than 1048576", the system's words).
    static Status open(QFile &file, QIODevice::OpenMode mode, qint64 maxSize,
                       QString *reason = nullptr);
};

#endif // BOARDDATAFILE_H
