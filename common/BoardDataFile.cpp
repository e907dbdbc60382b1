#include "BoardDataFile.h"

#include "systemfunction.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openFlags(QIODevice::OpenMode mode)
{
    // O_NONBLOCK: a FIFO opens at once (or fails at once for a writer without a reader)
    // instead of waiting for the other end; O_NOCTTY: a terminal never becomes ours.
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!(mode & QIODevice::WriteOnly))
        return flags | O_RDONLY;
    flags |= O_CREAT | ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY);
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    return flags;
}

// Why an open failed: a FIFO without a reader (ENXIO), a folder opened for writing
// (EISDIR) or a socket is no regular file, whatever the system called the failure.
MBoardDataFile::Status failedOpen(const QByteArray &path, int error)
{
    struct stat info;
    if (::stat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return MBoardDataFile::bfNotRegular;
    return error == ENOENT ? MBoardDataFile::bfMissing : MBoardDataFile::bfUnopened;
}

QString reasonFor(MBoardDataFile::Status status, qint64 size, qint64 maxSize, int error)
{
    switch (status) {
    case MBoardDataFile::bfOpened:
        return QString();
    case MBoardDataFile::bfMissing:
        return QStringLiteral("no such file");
    case MBoardDataFile::bfNotRegular:
        return QStringLiteral("not a regular file");
    case MBoardDataFile::bfTooLarge:
        return QStringLiteral("%1 bytes, more than %2").arg(size).arg(maxSize);
    case MBoardDataFile::bfUnopened:
        break;
    }
    return MSystemFunction::SysErrorMessage(error);
}

// The checks on the open descriptor; bfOpened when the file may be used.
MBoardDataFile::Status check(int fd, qint64 maxSize, qint64 *size, int *error)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *error = errno;
        return MBoardDataFile::bfUnopened;
    }
    if (!S_ISREG(info.st_mode))
        return MBoardDataFile::bfNotRegular;
    *size = qint64(info.st_size);
    if (maxSize != MBoardDataFile::kAnySize && *size > maxSize)
        return MBoardDataFile::bfTooLarge;
    return MBoardDataFile::bfOpened;
}

} // namespace

MBoardDataFile::Status MBoardDataFile::open(QFile &file, QIODevice::OpenMode mode, qint64 maxSize,
                                            QString *reason)
{
    file.close();
    const QByteArray path = QFile::encodeName(file.fileName());
    qint64 size = 0;
    int error = 0;
    Status status = bfOpened;
    const int fd = ::open(path.constData(), openFlags(mode), 0666);
    if (fd < 0) {
        error = errno;
        status = failedOpen(path, error);
    } else {
        status = check(fd, maxSize, &size, &error);
    }
    if (status == bfOpened && (mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0) {
        error = errno;
        status = bfUnopened;
    }
    // A regular file never blocks; the flag goes so that the descriptor behaves as any.
    if (status == bfOpened && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
        status = bfUnopened;
    }
    if (status == bfOpened &&
        !file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
        error = EBADF;
        status = bfUnopened;
    }
    if (status != bfOpened && fd >= 0 && !file.isOpen())
        ::close(fd);
    if (reason)
        *reason = reasonFor(status, size, maxSize, error);
    return status;
}
