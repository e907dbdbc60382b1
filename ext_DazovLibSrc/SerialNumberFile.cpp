#include "SerialNumberFile.h"

#include "BoardFile.h"
#include "BoardPath.h"
#include "DazovErrors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DAZOV_TSXLIB {

std::string SerialNumberFilePath()
{
    return BoardPath("/etc/macno");
}

std::string ReadSerialNumberFile(const std::string &path)
{
    BoardFile file;
    if (file.Open(path, kSerialNumberFileMaxSize) != BoardFile::bfOpened)
        return std::string(kSerialNumberLength, '0');
    char buffer[kSerialNumberLength];
    size_t length = 0;
    while (length < sizeof buffer) {
        const ssize_t result = read(file.Fd(), buffer + length, sizeof buffer - length);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        length += static_cast<size_t>(result);
    }
    const std::string text(buffer, length);
    return text.substr(0, text.find('\n'));
}

namespace {

// Links followed before the path is taken as the file itself.
constexpr int kMaxLinkHops = 40;

// Where a write through the path lands: symbolic links followed (also a dangling one) to
// the file they name, so that the link itself stays.
std::string linkTarget(const std::string &path)
{
    std::string target = path;
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        char buffer[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), buffer, sizeof buffer - 1);
        if (length < 0)
            break;
        const std::string next(buffer, static_cast<size_t>(length));
        const size_t slash = target.rfind('/');
        target = next.front() == '/' || slash == std::string::npos
                     ? next
                     : target.substr(0, slash + 1) + next;
    }
    return target;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string &content)
{
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t result = write(fd, content.data() + written, content.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += static_cast<size_t>(result);
    }
    return true;
}

// Only a regular file is replaced, or a name with nothing behind it: 0, or why not.
int replaceableTarget(const std::string &target)
{
    struct stat existing;
    if (lstat(target.c_str(), &existing) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISREG(existing.st_mode))
        return 0;
    return S_ISDIR(existing.st_mode) ? EISDIR : kErrorFileNotRegular;
}

// The rename is made durable by syncing the folder that holds the name: 0 or the errno.
int syncFolder(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

// The content goes out whole and synced: 0 or the errno of the step that failed.
int fillTemporary(int fd, mode_t mode, const std::string &content)
{
    if (fchmod(fd, mode) != 0)
        return errno;
    errno = EIO; // a write that stops short without an error of its own
    if (!writeAll(fd, content))
        return errno;
    return fsync(fd) == 0 ? 0 : errno;
}

bool isPrintableLine(const std::string &text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

} // namespace

int WriteSerialNumberFile(const std::string &path, const std::string &serialNumber)
{
    // The file is one line, read by other programs too: a number holding a line break or
    // another control byte (a damaged answer from the module) would split or garble it.
    if (!isPrintableLine(serialNumber))
        return EINVAL;
    // Technicians power the board off right after a write: the new content goes to a file
    // beside the target and replaces it by rename, so a reader or a power cut sees the old
    // number or the new one, never an empty file.
    const std::string target = linkTarget(path);
    if (const int refusal = replaceableTarget(target))
        return refusal;
    std::string temporary = target + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat existing;
    const mode_t mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    int error = fillTemporary(fd, mode, serialNumber + "\n");
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return error;
    }
    return syncFolder(folderOf(target));
}

} // namespace DAZOV_TSXLIB
