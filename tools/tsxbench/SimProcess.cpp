/*
 * Starts the simulator as a child in a temporary board tree and reads back the transcript it logs.
 * start makes the tree, runs the program with the link and log paths, and waits until it prints a
 * line on stdout. stop kills and reaps the child and removes the tree. The transcript is read from
 * byte offsets: transcriptMark takes the file's size, and wireBytesSince and exchangesBetween
 * parse lines of a tag and hex bytes from such a mark.
 */
#include "SimProcess.h"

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
    // Each whitespace token is read as hex; a token with no hex digits gives 0.
    while (in >> token)
        bytes.push_back(static_cast<unsigned char>(std::strtoul(token.c_str(), nullptr, 16)));
    return bytes;
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

// One transcript line: its tag and its bytes.
bool readTranscriptLine(std::ifstream &file, std::string &tag, std::vector<unsigned char> &bytes)
{
    std::string line;
    if (!std::getline(file, line))
        return false;
    std::istringstream in(line);
    tag.clear();
    in >> tag;
    bytes = parseHex(in);
    return true;
}

} // namespace

bool BoardTree::create(std::string &error)
{
    remove();
    const char *tmp = std::getenv("TMPDIR");
    // TMPDIR when set and not empty, otherwise /tmp; mkdtemp replaces the XXXXXX in place.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tsxbench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    // The Q6_SYSROOT set below goes into this process's environment, so every child forked
    // afterwards inherits the tree's path.
    fRoot = pattern;
    ::mkdir((fRoot + "/dev").c_str(), 0755);
    ::mkdir((fRoot + "/etc").c_str(), 0755);
    ::setenv("Q6_SYSROOT", fRoot.c_str(), 1);
    return true;
}

void BoardTree::remove()
{
    // FTW_DEPTH visits a directory after its contents, so remove finds it empty; FTW_PHYS removes
    // symlinks such as dev/ttyS1 without following them.
    if (!fRoot.empty())
        ::nftw(fRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    fRoot.clear();
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const std::string &program, const std::vector<std::string> &arguments,
                       std::string &error)
{
    if (!fTree.create(error))
        return false;
    // The simulator links its line at the tree's dev/ttyS1 and logs to the transcript; the
    // caller's arguments follow.
    std::vector<std::string> all = {program, "--link", fTree.path("/dev/ttyS1"), "--log",
                                    transcriptPath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Both ends close on exec; dup2 gives the child's stdout a copy without that flag, so only
    // stdout reaches the simulator.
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
    // The write end is closed first, so the read end sees end of file once the child exits or
    // closes its stdout.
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
    // Only the newline matters, not the text; each wait for more output lasts up to 10 seconds.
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

void endChild(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // Blocks until the child exits, retrying after signals, so the child is reaped before pid is
    // cleared.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

void SimProcess::stop()
{
    endChild(fPid);
    fTree.remove();
}

long SimProcess::transcriptMark() const
{
    struct stat info;
    // A missing transcript gives 0, its start.
    return ::stat(transcriptPath().c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

long SimProcess::wireBytesSince(long mark) const
{
    std::ifstream file(transcriptPath());
    file.seekg(mark);
    long total = 0;
    std::string tag;
    std::vector<unsigned char> bytes;
    while (readTranscriptLine(file, tag, bytes)) {
        // Reports the simulator sent unasked are left out; every other line, sent or received,
        // counts its bytes.
        const bool sent = tag.rfind("tx", 0) == 0;
        if (sent && isReportFrame(bytes.data(), static_cast<int>(bytes.size())))
            continue;
        total += static_cast<long>(bytes.size());
    }
    return total;
}

std::vector<Exchange> SimProcess::exchangesBetween(long mark, long endMark) const
{
    std::ifstream file(transcriptPath());
    file.seekg(mark);
    std::vector<Exchange> exchanges;
    bool answerPending = false;
    std::string tag;
    std::vector<unsigned char> bytes;
    while (file.tellg() < endMark && readTranscriptLine(file, tag, bytes)) {
        // Tags starting rx but not rx- are requests; a request that got no answer is dropped when
        // the next arrives, so rx A, rx B, tx b keeps only B with b.
        if (tag.rfind("rx", 0) == 0 && tag.rfind("rx-", 0) != 0) {
            // A request left unanswered is not replayed: a client would only wait it out.
            if (answerPending)
                exchanges.pop_back();
            exchanges.push_back({bytes, AnswerKind::Hecr});
            answerPending = true;
        } else if (tag == "tx" && answerPending &&
                   !isReportFrame(bytes.data(), static_cast<int>(bytes.size()))) {
            // Sets how the replay reads the answer: 1 byte is an acknowledgement, 301 a Pecr
            // frame, any other size a Hecr frame.
            exchanges.back().answer = bytes.size() == 1                  ? AnswerKind::Ack
                                      : bytes.size() == kPecrFrameLength ? AnswerKind::Pecr
                                                                         : AnswerKind::Hecr;
            answerPending = false;
        }
    }
    if (answerPending)
        exchanges.pop_back();
    return exchanges;
}

} // namespace tsxbench
