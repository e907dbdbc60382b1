#include "BoardFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DAZOV_TSXLIB {

BoardFile::~BoardFile()
{
    Close();
}

void BoardFile::Close()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
}

int BoardFile::Release()
{
    const int fd = fFd;
    fFd = -1;
    return fd;
}

BoardFile::Status BoardFile::Open(const std::string &path, long long maxSize)
{
    Close();
    fSize = 0;
    fMaxSize = maxSize;
    fSystemError = 0;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer (a regular file
    // ignores the flag); O_NOCTTY: a terminal named here never becomes ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fSystemError = errno;
        // A socket fails to open (ENXIO) but is no regular file all the same.
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return fStatus = bfNotRegular;
        return fStatus = fSystemError == ENOENT ? bfMissing : bfUnopened;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        fSystemError = errno;
        ::close(fd);
        return fStatus = bfUnopened;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fStatus = bfNotRegular;
    }
    fSize = static_cast<long long>(info.st_size);
    if (maxSize != kAnySize && fSize > maxSize) {
        ::close(fd);
        return fStatus = bfTooLarge;
    }
    fFd = fd;
    return fStatus = bfOpened;
}

std::string BoardFile::Reason() const
{
    switch (fStatus) {
    case bfOpened:
        return std::string();
    case bfMissing:
        return "no such file";
    case bfNotRegular:
        return "not a regular file";
    case bfTooLarge:
        return std::to_string(fSize) + " bytes, more than " + std::to_string(fMaxSize);
    case bfUnopened:
        break;
    }
    return std::strerror(fSystemError);
}

} // namespace DAZOV_TSXLIB
