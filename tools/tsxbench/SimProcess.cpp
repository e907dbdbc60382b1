#include "SimProcess.h"

#include "DazovCommands.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tsxbench {

namespace {

constexpr int kStartWaitMs = 10000;

std::vector<unsigned char> parseHex(std::istringstream &in)
{
    std::vector<unsigned char> bytes;
    std::string token;
    while (in >> token)
        bytes.push_back(static_cast<unsigned char>(std::strtoul(token.c_str(), nullptr, 16)));
    return bytes;
}

// A frame the module sent on its own rather than as an answer.
bool isReport(const std::vector<unsigned char> &frame)
{
    if (frame.size() < 13 || (frame[0] != 0xAA && frame[0] != 0xAB))
        return false;
    const int command = (frame[5] << 8) | frame[6];
    return command == DAZOV_TSXLIB::kCmdWeightReport || command == DAZOV_TSXLIB::kCmdStatusReport;
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

// The tree is ours alone; links are removed, never followed.
void removeTree(const std::string &tree)
{
    if (!tree.empty())
        ::nftw(tree.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const std::string &program, const std::vector<std::string> &arguments,
                       std::string &error)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tsxbench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    fTree = pattern;
    ::mkdir((fTree + "/dev").c_str(), 0755);
    ::mkdir((fTree + "/etc").c_str(), 0755);
    ::setenv("Q6_SYSROOT", fTree.c_str(), 1);

    std::vector<std::string> all = {program, "--link", fTree + "/dev/ttyS1", "--log",
                                    transcriptPath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    fPid = ::fork();
    if (fPid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    const bool ready = fPid > 0 && waitForLine(pipeFds[0], error);
    ::close(pipeFds[0]);
    if (fPid < 0)
        error = std::string("fork: ") + std::strerror(errno);
    return ready;
}

bool SimProcess::waitForLine(int readFd, std::string &error)
{
    // The simulator prints its line's path once the line is ready.
    std::string printed;
    while (printed.find('\n') == std::string::npos) {
        pollfd watch = {readFd, POLLIN, 0};
        if (::poll(&watch, 1, kStartWaitMs) <= 0) {
            error = "tsxsim did not report its line";
            return false;
        }
        char chunk[256];
        const ssize_t n = ::read(readFd, chunk, sizeof chunk);
        if (n <= 0) {
            error = "tsxsim ended before its line was ready";
            return false;
        }
        printed.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

void SimProcess::stop()
{
    if (fPid > 0) {
        ::kill(fPid, SIGTERM);
        int status = 0;
        while (::waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
        }
        fPid = -1;
    }
    removeTree(fTree);
    fTree.clear();
}

long SimProcess::transcriptMark() const
{
    struct stat info;
    return ::stat(transcriptPath().c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

long SimProcess::wireBytesSince(long mark) const
{
    std::ifstream file(transcriptPath());
    file.seekg(mark);
    long total = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        const std::vector<unsigned char> bytes = parseHex(in);
        const bool sent = tag.rfind("tx", 0) == 0;
        if (sent && isReport(bytes))
            continue;
        total += static_cast<long>(bytes.size());
    }
    return total;
}

} // namespace tsxbench
