#ifndef DLBENCH_PATTERNSERVER_H
#define DLBENCH_PATTERNSERVER_H

// A plain HTTP server on 127.0.0.1 for the download benchmark. "GET /<bytes>.bin" is
// answered with that many bytes of a generated body, so a gigabyte needs no disk on the
// serving side. Every 4096-byte page of the body starts with its own index, so a body that
// lost, doubled or reordered a page is told from the right one.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace dlbench {

constexpr std::size_t kPageBytes = 4096;

class PatternServer
{
public:
    PatternServer() = default;
    ~PatternServer();
    PatternServer(const PatternServer &) = delete;
    PatternServer &operator=(const PatternServer &) = delete;

    // Listens on an ephemeral loopback port and serves one connection at a time.
    bool start(std::string &error);
    void stop();
    int port() const { return fPort; }

private:
    void serve();
    void answer(int client);

    int fListener = -1;
    int fPort = 0;
    std::atomic<bool> fStopping{false};
    std::thread fThread;
};

// Whether the file at path is exactly the body served for size bytes.
bool verifyBody(const std::string &path, std::uint64_t size, std::string &error);

} // namespace dlbench

#endif // DLBENCH_PATTERNSERVER_H
