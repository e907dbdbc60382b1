#include "SimServer.h"

#include "FrameCodec.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tsxsim {

SimServer::SimServer(SimOptions &options)
    : fOptions(options), fModule(options), fFaults(options.faults),
      fWriter(options.baudRate, options.pace)
{}

SimServer::~SimServer()
{
    if (fSignalFd >= 0)
        ::close(fSignalFd);
}

bool SimServer::openSignals(std::string &error)
{
    // Taken through a descriptor, so a signal is one more event of the loop and the link
    // is removed by ordinary code, not in a handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        error = std::string("sigprocmask: ") + std::strerror(errno);
        return false;
    }
    fSignalFd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fSignalFd < 0) {
        error = std::string("signalfd: ") + std::strerror(errno);
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool SimServer::start(std::string &error)
{
    if (!openSignals(error) || !fLink.open(fOptions.baudRate, error))
        return false;
    if (!fOptions.linkPath.empty() && !fLink.createLink(fOptions.linkPath, error))
        return false;
    if (!fOptions.transcriptPath.empty() && !fTranscript.open(fOptions.transcriptPath, error)) {
        fLink.removeLink();
        return false;
    }
    return true;
}

const std::string &SimServer::linePath() const
{
    return fOptions.linkPath.empty() ? fLink.slavePath() : fOptions.linkPath;
}

void SimServer::sendReport(const OutFrame &report, TimePoint due)
{
    const Bytes packed = FrameCodec::pack(report, fModule.state().identifier);
    Transmission transmission;
    transmission.due = due;
    transmission.log.push_back({"tx", packed});
    transmission.bursts.push_back({packed, 0});
    fWriter.schedule(std::move(transmission));
}

void SimServer::answerRequest(const Request &request, TimePoint earliest)
{
    fModule.noteRequest(earliest);
    if (!fFaults.shouldAnswer(request))
        return;
    if (fOptions.faults.refuseOtherSpeed && !fModule.understandsHandshake(request))
        return;
    if (const auto kind = fFaults.reportBefore(request))
        sendReport(*kind == ReportKind::Weight ? fModule.weightReport() : fModule.statusReport(),
                   earliest);
    std::optional<OutFrame> answer;
    if (const auto errorNumber = fFaults.errorFor(request))
        answer = fModule.errorAnswer(request, *errorNumber);
    else
        answer = fModule.answer(request, earliest);
    if (!answer)
        return;
    Bytes packed = FrameCodec::pack(*answer, fModule.state().identifier);
    Transmission transmission = fFaults.shape(request, *answer, std::move(packed), earliest);
    bool before = false;
    if (const auto kind = fFaults.reportJoined(request, *answer, before)) {
        const OutFrame report =
            *kind == ReportKind::Weight ? fModule.weightReport() : fModule.statusReport();
        FaultInjector::joinReport(transmission,
                                  FrameCodec::pack(report, fModule.state().identifier), before);
    }
    fWriter.schedule(std::move(transmission));
}

void SimServer::handleItem(const FrameReader::Item &item, TimePoint earliest)
{
    switch (item.kind) {
    case FrameReader::Item::Kind::Request:
        fTranscript.write("rx" + fReceiveSpeed, item.bytes);
        if (const auto code = ScaleModule::handshakeSpeedCode(item.request))
            fTranscript.write("handshake", Bytes{*code});
        answerRequest(item.request, earliest);
        break;
    case FrameReader::Item::Kind::BadFrame:
        fTranscript.write("rx-bad" + fReceiveSpeed, item.bytes);
        break;
    case FrameReader::Item::Kind::Raw:
        fTranscript.write("rx-raw" + fReceiveSpeed, item.bytes);
        break;
    }
}

void SimServer::readHost(TimePoint now)
{
    std::uint8_t buffer[4096];
    // A throttled module takes a tenth of a second's bytes at a time, then waits them out.
    const bool throttled = fOptions.readRate > 0;
    const std::size_t take =
        throttled ? std::clamp<std::size_t>(static_cast<std::size_t>(fOptions.readRate) / 10, 1,
                                            sizeof(buffer))
                  : sizeof(buffer);
    for (;;) {
        const ssize_t n = ::read(fLink.masterFd(), buffer, take);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The speed the host set when it wrote these bytes; a module at another speed
        // would read them garbled, so the transcript says so.
        const int hostBaud = fLink.hostBaudRate();
        fReceiveSpeed = hostBaud != 0 && hostBaud != fOptions.baudRate
                            ? "@" + std::to_string(hostBaud)
                            : std::string();
        // On a paced line the request is complete only when its last byte has arrived.
        TimePoint arrived = now;
        if (fOptions.pace) {
            fReceiveLineFree = std::max(fReceiveLineFree, now) + fWriter.byteTime() * n;
            arrived = fReceiveLineFree;
        }
        fReader.feed(buffer, static_cast<std::size_t>(n), now);
        while (const auto item = fReader.next())
            handleItem(*item, arrived);
        if (throttled) {
            fNextHostRead = now + std::chrono::nanoseconds(1000000000LL * n / fOptions.readRate);
            break;
        }
    }
}

bool SimServer::mayReadHost(TimePoint now) const
{
    return fOptions.readRate != 0 && now >= fNextHostRead;
}

void SimServer::onHostChange()
{
    if (!fLink.hostLeft())
        return;
    // The host is gone, even if another has opened the line since: what waited for it is
    // dropped, as a real line would have carried it to nobody, and a request it left
    // half-sent is noted as raw bytes.
    while (const auto item = fReader.next())
        handleItem(*item, Clock::now());
    if (const auto rest = fReader.takeStale(TimePoint::max()))
        handleItem(*rest, Clock::now());
    fWriter.dropAll();
    fLink.discardUnreadOutput();
}

void SimServer::serviceTimers(TimePoint now)
{
    while (const auto item = fReader.takeStale(now))
        handleItem(*item, now);
    for (const OutFrame &report : fModule.takeDueReports(now, fLink.connected())) {
        if (fLink.connected())
            sendReport(report, now);
    }
    fWriter.service(now, fLink.masterFd(), fTranscript);
}

std::optional<timespec> SimServer::pollTimeout(TimePoint now) const
{
    std::optional<TimePoint> next = fWriter.nextWake();
    std::optional<TimePoint> nextRead;
    if (fOptions.readRate > 0 && !mayReadHost(now))
        nextRead = fNextHostRead;
    for (const auto candidate : {fModule.nextReportTime(), fReader.staleDeadline(), nextRead}) {
        if (candidate && (!next || *candidate < *next))
            next = candidate;
    }
    if (!next)
        return std::nullopt;
    // To the nanosecond: a paced line's bytes are due a fraction of a millisecond apart, and
    // rounding each wait up to a whole one would stretch every transmission.
    const auto wait = std::clamp<std::chrono::nanoseconds>(*next - now, std::chrono::nanoseconds(0),
                                                           std::chrono::seconds(60));
    const long long ns = wait.count();
    return timespec{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}

void SimServer::run()
{
    enum
    {
        signalIndex,
        watchIndex,
        masterIndex,
        descriptorCount
    };
    for (;;) {
        const TimePoint now = Clock::now();
        serviceTimers(now);
        pollfd fds[descriptorCount] = {};
        fds[signalIndex] = {fSignalFd, POLLIN, 0};
        fds[watchIndex] = {fLink.watchFd(), POLLIN, 0};
        fds[masterIndex] = {fLink.masterFd(),
                            static_cast<short>((mayReadHost(now) ? POLLIN : 0) |
                                               (fWriter.waitingForRoom() ? POLLOUT : 0)),
                            0};
        const std::optional<timespec> timeout = pollTimeout(now);
        const int ready = ::ppoll(fds, descriptorCount, timeout ? &*timeout : nullptr, nullptr);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (fds[signalIndex].revents & POLLIN)
            break;
        // Opens and closes first, so bytes of a host that has just opened find it counted.
        if ((fds[watchIndex].revents & POLLIN) && fLink.takeWatchEvents())
            onHostChange();
        if (fds[masterIndex].revents & POLLIN)
            readHost(Clock::now());
        else if (fds[masterIndex].revents & (POLLERR | POLLHUP | POLLNVAL))
            break; // the terminal itself failed; nothing more can be served
    }
    fWriter.dropAll();
    fLink.removeLink();
}

} // namespace tsxsim
