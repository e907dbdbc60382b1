// dlbench: how fast MDownloadFunction brings a large file from a local server to disk and
// how much memory it needs for it, beside curl doing the same. It serves generated bodies
// of 100 MiB and 1 GiB on 127.0.0.1, runs each client as a process of its own one after
// the other, and prints each one's wall time, processor time (user and system) and peak
// resident memory (from wait4), so a run before a change and one after it, on the same
// machine, can be laid side by side.
//
//   dlbench [--runs N] [--dir DIR] [--fetcher NAME=PROGRAM]...
//
// A fetcher is a program run as "PROGRAM --fetch URL FILE" (another build of dlbench);
// without one, this build's own download is measured. curl is measured when it is on PATH.

#include "PatternServer.h"

#include "downloadfunction.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Fetcher
{
    std::string name;
    // The command line before the URL and the file name.
    std::vector<std::string> command;
};

struct Settings
{
    int runs = 1;
    std::string dir;
    std::vector<Fetcher> fetchers;
};

struct Figures
{
    bool ok = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
};

const std::uint64_t kMiB = 1024 * 1024;
const std::uint64_t kSizes[] = {100 * kMiB, 1024 * kMiB};
const double kWallGoal = 1.2;
const double kMemoryGoalMegabytes = 40;

// The downloading side of the benchmark: one download with this build's MDownloadFunction,
// no proxy, no total time limit.
int fetch(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: dlbench --fetch URL FILE\n");
        return 2;
    }
    MDownloadFunction downloader;
    downloader.setUseProxy(false);
    downloader.setFileName(QFile::decodeName(argv[3]));
    QEventLoop loop;
    QObject::connect(&downloader, &MDownloadFunction::downloadFinished, &loop, &QEventLoop::quit);
    downloader.startDownloadFile(QUrl(QString::fromLocal8Bit(argv[2])));
    if (!downloader.isFinished())
        loop.exec();
    if (downloader.errorCode() != MDownloadFunction::ecNoError) {
        std::fprintf(stderr, "dlbench: %s\n", qPrintable(downloader.statusText()));
        return 1;
    }
    return 0;
}

std::string findOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Runs the command to its end and measures it alone: wall time on the monotonic clock,
// peak resident memory from the kernel's accounting of that one child.
Figures measure(const std::vector<std::string> &command)
{
    std::vector<char *> args;
    for (const std::string &arg : command)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return figures;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return figures;
    }
    const auto end = std::chrono::steady_clock::now();
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    figures.wallSeconds = std::chrono::duration<double>(end - start).count();
    figures.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    figures.peakMegabytes = usage.ru_maxrss * 1024.0 / 1e6; // ru_maxrss is in KiB
    return figures;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string sizeName(std::uint64_t size)
{
    return size >= 1024 * kMiB ? std::to_string(size / (1024 * kMiB)) + " GiB"
                               : std::to_string(size / kMiB) + " MiB";
}

bool parseArguments(int argc, char **argv, Settings &settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue) {
            settings.runs = std::atoi(argv[++i]);
            if (settings.runs < 1)
                return false;
        } else if (arg == "--dir" && hasValue) {
            settings.dir = argv[++i];
        } else if (arg == "--fetcher" && hasValue) {
            const std::string value = argv[++i];
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                return false;
            settings.fetchers.push_back(
                {value.substr(0, equals), {value.substr(equals + 1), "--fetch"}});
        } else {
            return false;
        }
    }
    return true;
}

int benchmark(int argc, char **argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: dlbench [--runs N] [--dir DIR] [--fetcher NAME=PROGRAM]...\n");
        return 2;
    }
    if (settings.fetchers.empty()) {
        char self[4096] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            std::fprintf(stderr, "dlbench: cannot find its own program\n");
            return 1;
        }
        settings.fetchers.push_back({"qt", {std::string(self, length), "--fetch"}});
    }
    const std::string curl = findOnPath("curl");
    if (!curl.empty()) {
        // Straight to the local server whatever the environment says about proxies.
        settings.fetchers.insert(
            settings.fetchers.begin(),
            {"curl", {curl, "--silent", "--show-error", "--fail", "--noproxy", "*", "--output"}});
    } else {
        std::printf("curl is not on PATH: only the other clients are measured\n");
    }
    if (settings.dir.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        settings.dir = tmp && *tmp ? tmp : "/tmp";
    }
    std::string folderTemplate = settings.dir + "/dlbench.XXXXXX";
    if (!::mkdtemp(&folderTemplate[0])) {
        std::fprintf(stderr, "dlbench: cannot make a folder in %s: %s\n", settings.dir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const std::string folder = folderTemplate;

    dlbench::PatternServer server;
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "dlbench: %s\n", error.c_str());
        ::rmdir(folder.c_str());
        return 1;
    }
    std::printf("load average %s, %ld processors, %d run(s) each, files in %s\n",
                loadAverage().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN), settings.runs,
                folder.c_str());
    std::printf("%-8s %-10s %9s %9s %14s %10s\n", "size", "client", "wall s", "cpu s",
                "peak RSS MB", "vs curl");

    bool allOk = true;
    for (const std::uint64_t size : kSizes) {
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/" +
                                std::to_string(size) + ".bin";
        std::vector<Figures> best(settings.fetchers.size());
        for (int run = 0; run < settings.runs; ++run) {
            for (std::size_t i = 0; i < settings.fetchers.size(); ++i) {
                const std::string file = folder + "/" + settings.fetchers[i].name + ".bin";
                std::vector<std::string> command = settings.fetchers[i].command;
                if (settings.fetchers[i].name == "curl")
                    command.insert(command.end(), {file, url});
                else
                    command.insert(command.end(), {url, file});
                Figures figures = measure(command);
                if (figures.ok && !dlbench::verifyBody(file, size, error)) {
                    std::fprintf(stderr, "dlbench: %s\n", error.c_str());
                    figures.ok = false;
                }
                ::unlink(file.c_str());
                Figures &kept = best[i];
                if (!figures.ok) {
                    kept.ok = false;
                    allOk = false;
                    continue;
                }
                // The fastest run counts for time (the others met more noise); the
                // largest for memory.
                kept.wallSeconds = run == 0 ? figures.wallSeconds
                                            : std::min(kept.wallSeconds, figures.wallSeconds);
                kept.cpuSeconds =
                    run == 0 ? figures.cpuSeconds : std::min(kept.cpuSeconds, figures.cpuSeconds);
                kept.peakMegabytes = std::max(kept.peakMegabytes, figures.peakMegabytes);
                if (run == 0)
                    kept.ok = true;
            }
        }
        const double curlSeconds = !curl.empty() && best[0].ok ? best[0].wallSeconds : 0;
        for (std::size_t i = 0; i < settings.fetchers.size(); ++i) {
            const Figures &figures = best[i];
            if (!figures.ok) {
                std::printf("%-8s %-10s %9s\n", sizeName(size).c_str(),
                            settings.fetchers[i].name.c_str(), "failed");
                continue;
            }
            char ratio[32] = "";
            if (curlSeconds > 0 && settings.fetchers[i].name != "curl")
                std::snprintf(ratio, sizeof ratio, "%.2f", figures.wallSeconds / curlSeconds);
            std::printf("%-8s %-10s %9.2f %9.2f %14.1f %10s\n", sizeName(size).c_str(),
                        settings.fetchers[i].name.c_str(), figures.wallSeconds, figures.cpuSeconds,
                        figures.peakMegabytes, ratio);
        }
    }
    std::printf("goal for 1 GiB: wall time at most %.1f x curl's, peak RSS at most %.0f MB\n",
                kWallGoal, kMemoryGoalMegabytes);
    server.stop();
    ::rmdir(folder.c_str());
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--fetch") == 0)
        return fetch(argc, argv);
    return benchmark(argc, argv);
}
