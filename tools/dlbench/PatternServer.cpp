/*
 * Serves, on a loopback port, HTTP answers whose body is a fixed byte pattern of whatever size the
 * path asks for, and checks a file against that same pattern. The body is made of pages of
 * kPageBytes, each an 8-byte little-endian page index followed by one shared filler, so any byte
 * can be regenerated from its offset alone. start binds the listener and runs serve on its own
 * thread, which answers one client at a time until stop shuts the listener down and joins the
 * thread.
 */
#include "PatternServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dlbench {

namespace {

// Pages per send, and per comparison in verifyBody; both buffers stay whole pages, as fillBody
// needs.
constexpr std::size_t kPagesPerWrite = 64;
constexpr std::size_t kRequestLimit = 8192;

// The part of every page after its index: fixed pseudo-random bytes, so that compression
// anywhere on the way would gain nothing.
const std::vector<unsigned char> &pageFiller()
{
    // An xorshift generator from a fixed seed, built once; each byte is the state's top 8 bits.
    static const std::vector<unsigned char> filler = [] {
        std::vector<unsigned char> bytes(kPageBytes - sizeof(std::uint64_t));
        std::uint32_t state = 0x9E3779B9u;
        for (unsigned char &byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<unsigned char>(state >> 24);
        }
        return bytes;
    }();
    return filler;
}

// Fills buffer with the body's bytes from offset on (offset is a page boundary).
void fillBody(std::vector<unsigned char> &buffer, std::uint64_t offset)
{
    const std::vector<unsigned char> &filler = pageFiller();
    for (std::size_t page = 0; page * kPageBytes < buffer.size(); ++page) {
        unsigned char *start = buffer.data() + page * kPageBytes;
        // E.g. an offset 64 pages in makes this buffer's first page index 64.
        const std::uint64_t index = offset / kPageBytes + page;
        for (std::size_t i = 0; i < sizeof index; ++i)
            start[i] = static_cast<unsigned char>(index >> (8 * i));
        std::memcpy(start + sizeof index, filler.data(), filler.size());
    }
}

bool sendAll(int socket, const void *data, std::size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// The size asked for by "GET /<bytes>.bin ...", or -1.
long long requestedSize(const std::string &request)
{
    const std::string prefix = "GET /";
    if (request.compare(0, prefix.size(), prefix) != 0)
        return -1;
    char *end = nullptr;
    const long long size = std::strtoll(request.c_str() + prefix.size(), &end, 10);
    if (end == request.c_str() + prefix.size() || std::strncmp(end, ".bin ", 5) != 0 || size < 0)
        return -1;
    return size;
}

} // namespace

PatternServer::~PatternServer()
{
    stop();
}

bool PatternServer::start(std::string &error)
{
    // The zeroed address has port 0, so the system picks a free one, read back with getsockname.
    fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(fListener, 4) != 0 ||
        ::getsockname(fListener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        return false;
    }
    fPort = ntohs(address.sin_port);
    fThread = std::thread([this] { serve(); });
    return true;
}

void PatternServer::stop()
{
    // A second call, or one after start failed to create the socket, does nothing.
    if (fListener < 0)
        return;
    fStopping = true;
    // Wakes the accept below; the thread then sees the flag.
    ::shutdown(fListener, SHUT_RDWR);
    if (fThread.joinable())
        fThread.join();
    ::close(fListener);
    fListener = -1;
}

void PatternServer::serve()
{
    while (!fStopping) {
        const int client = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
        // Any other error, such as after stop's shutdown, ends the thread.
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        answer(client);
        ::close(client);
    }
}

void PatternServer::answer(int client)
{
    std::string request;
    char chunk[1024];
    // Reads until the blank line ending the headers or until at least kRequestLimit bytes; whole
    // chunks are appended, so the request can pass the limit by up to 1023 bytes.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kRequestLimit) {
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    const long long size = requestedSize(request);
    if (size < 0) {
        static const char notFound[] =
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(client, notFound, sizeof notFound - 1);
        return;
    }
    char head[256];
    const int headLength = std::snprintf(head, sizeof head,
                                         "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream"
                                         "\r\nContent-Length: %lld\r\nConnection: close\r\n\r\n",
                                         size);
    if (!sendAll(client, head, static_cast<std::size_t>(headLength)))
        return;
    std::vector<unsigned char> buffer(kPagesPerWrite * kPageBytes);
    // Each pass regenerates a whole buffer at offset and sends only what is left of size; e.g.
    // size 100 sends the first 100 bytes of the pattern, and size 0 sends the head alone.
    for (std::uint64_t offset = 0; offset < static_cast<std::uint64_t>(size);
         offset += buffer.size()) {
        fillBody(buffer, offset);
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        if (!sendAll(client, buffer.data(), part))
            return;
    }
}

// Reads path in 64-page chunks and compares each with the pattern regenerated at its offset; the
// file must match byte for byte and be exactly size long.
bool verifyBody(const std::string &path, std::uint64_t size, std::string &error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> expected(kPagesPerWrite * kPageBytes);
    std::vector<unsigned char> actual(expected.size());
    std::uint64_t offset = 0;
    bool same = true;
    while (same) {
        std::size_t filled = 0;
        // Fills the chunk fully unless the file ends or a read fails, so every chunk but the last
        // starts on a page boundary as fillBody requires.
        while (filled < actual.size()) {
            const ssize_t got = ::read(fd, actual.data() + filled, actual.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled == 0)
            break;
        fillBody(expected, offset);
        // Zero once size is passed, so any byte beyond size makes same false.
        const std::uint64_t left = size > offset ? size - offset : 0;
        same = filled <= left && std::memcmp(expected.data(), actual.data(), filled) == 0;
        offset += filled;
    }
    ::close(fd);
    // offset != size catches a file shorter than size.
    if (!same || offset != size) {
        error = path + ": not the body served (" + std::to_string(offset) +
                " bytes read, the last chunk differs or the size is wrong)";
        return false;
    }
    return true;
}

} // namespace dlbench
