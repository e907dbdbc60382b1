/*
 * Writes the module's transcript to a file, one tagged hex line per frame; open truncates the file
 * and must succeed before write records anything, and the destructor closes it.
 */
#include "Transcript.h"

#include "Hex.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tsxsim {

Transcript::~Transcript()
{
    if (fFd >= 0)
        ::close(fFd);
}

bool Transcript::open(const std::string &path, std::string &error)
{
    // O_TRUNC starts each run with an empty transcript.
    fFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fFd < 0) {
        error = "cannot open transcript " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Transcript::write(const std::string &tag, const Bytes &bytes)
{
    if (fFd < 0)
        return;
    // One write per line, so a reader never sees half a line.
    const std::string line = tag + ' ' + toHexLine(bytes) + '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fFd, line.data() + done, line.size() - done);
        // A write interrupted by a signal is retried from the same offset.
        if (n < 0 && errno == EINTR)
            continue;
        // On any other error, or a zero-byte write, the rest of the line is silently dropped.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace tsxsim
