/*
 * Helpers that turn raw readings into the benchmark's table: printf-style text, size and load
 * text, elapsed milliseconds, nearest-rank percentiles and line time at a baud rate. Process-wide
 * usage comes from getrusage, while one thread's context switches are read from its
 * /proc/self/task entry, which readerContextSwitches finds by ruling out the main thread.
 */
#include "BenchFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace tsxbench {

namespace {

// Sums the voluntary and nonvoluntary counts from one task's status file; -1 when neither line is
// found, which includes a file that cannot be opened.
long switchesOf(const std::string &taskDir)
{
    std::ifstream status(taskDir + "/status");
    long total = 0;
    bool seen = false;
    std::string line;
    while (std::getline(status, line)) {
        for (const char *key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            // rfind at position 0 is a prefix test; stol skips the whitespace after the colon.
            if (line.rfind(key, 0) == 0) {
                total += std::stol(line.substr(std::string(key).size()));
                seen = true;
            }
        }
    }
    return seen ? total : -1;
}

} // namespace

std::string format(const char *pattern, double a, double b, double c)
{
    // Output longer than 159 characters is cut short by snprintf.
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// A size as the rows name it: whole MiB or KiB where it is one, else bytes.
std::string sizeText(long bytes)
{
    // Checked from the largest unit down, so 2097152 gives "2 MiB", 3072 gives "3 KiB" and 1536
    // falls through to "1536 B"; 0 gives "0 MiB".
    if (bytes % (1024 * 1024) == 0)
        return format("%.0f MiB", double(bytes / (1024 * 1024)));
    if (bytes % 1024 == 0)
        return format("%.0f KiB", double(bytes / 1024));
    return format("%.0f B", double(bytes));
}

std::string machineLoad()
{
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    file >> one >> five >> fifteen;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // The affinity mask counts only the CPUs this process may run on; 0 when it cannot be read.
    const int allowed = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    return format("load %.2f %.2f %.2f, ", one, five, fifteen) +
           format("%.0f of %.0f CPUs", allowed,
                  static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const double rank = std::ceil(fraction * static_cast<double>(samples.size()));
    // Nearest rank: 10 samples at 0.95 give rank 10, the largest; a fraction of 0 gives rank 0,
    // which is held to the first sample.
    const size_t index = static_cast<size_t>(std::max(rank, 1.0)) - 1;
    return samples[std::min(index, samples.size() - 1)];
}

double wireSeconds(long bytes, int baudRate)
{
    // Ten bits a byte: 11520 bytes at 115200 baud take 1 s; a baud rate of 0 or less gives 0.
    return baudRate > 0 ? static_cast<double>(bytes) * 10.0 / baudRate : 0;
}

ProcessUsage processUsage()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

long readerContextSwitches()
{
    const std::string self = std::to_string(::getpid());
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    std::string other;
    int others = 0;
    while (const dirent *entry = ::readdir(tasks)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == self)
            continue;
        other = name;
        ++others;
    }
    ::closedir(tasks);
    return others == 1 ? switchesOf("/proc/self/task/" + other) : -1;
}

} // namespace tsxbench
