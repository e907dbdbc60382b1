#include "SerialNumberFile.h"

#include "BoardPath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace DAZOV_TSXLIB {

std::string SerialNumberFilePath()
{
    return BoardPath("/etc/macno");
}

std::string ReadSerialNumberFile(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return std::string(kSerialNumberLength, '0');
    std::string line;
    int c = 0;
    while (static_cast<int>(line.size()) < kSerialNumberLength && (c = std::fgetc(file)) != EOF &&
           c != '\n')
        line.push_back(static_cast<char>(c));
    std::fclose(file);
    return line;
}

bool WriteSerialNumberFile(const std::string &path, const std::string &serialNumber)
{
    // Truncated and written in place: open() follows a symbolic link to its target, as the
    // shell's redirection did.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::string content = serialNumber + "\n";
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t result = write(fd, content.data() + written, content.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        written += static_cast<size_t>(result);
    }
    const bool closed = close(fd) == 0;
    return closed && written == content.size();
}

} // namespace DAZOV_TSXLIB
