#include "BenchFigures.h"

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tsxbench {

namespace {

long switchesOf(const std::string &taskDir)
{
    std::ifstream status(taskDir + "/status");
    long total = 0;
    bool seen = false;
    std::string line;
    while (std::getline(status, line)) {
        for (const char *key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (line.rfind(key, 0) == 0) {
                total += std::stol(line.substr(std::string(key).size()));
                seen = true;
            }
        }
    }
    return seen ? total : -1;
}

} // namespace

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
    const size_t index = static_cast<size_t>(std::max(rank, 1.0)) - 1;
    return samples[std::min(index, samples.size() - 1)];
}

double wireSeconds(long bytes, int baudRate)
{
    return baudRate > 0 ? static_cast<double>(bytes) * 10.0 / baudRate : 0;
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
