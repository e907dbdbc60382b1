#include "RunInterrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM, less one the process inherited as ignored: a run started in the
// background of a script is not to be stopped by the terminal's Ctrl+C, as it never was.
sigset_t watchedSignals()
{
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction current;
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&watched, signalNumber);
    }
    return watched;
}

} // namespace

MRunInterrupt::MRunInterrupt(std::function<void()> onInterrupt)
    : fOnInterrupt(std::move(onInterrupt))
{
    fWatching = startWatching();
}

MRunInterrupt::~MRunInterrupt()
{
    if (fWatching) {
        const std::uint64_t stop = 1;
        while (write(fStopFd, &stop, sizeof stop) < 0 && errno == EINTR) {
        }
        fWatcher.join();
    }
    if (fSignalFd >= 0)
        close(fSignalFd);
    if (fStopFd >= 0)
        close(fStopFd);
}

bool MRunInterrupt::startWatching()
{
    const sigset_t watched = watchedSignals();
    if (sigismember(&watched, SIGINT) != 1 && sigismember(&watched, SIGTERM) != 1)
        return false;
    fSignalFd = signalfd(-1, &watched, SFD_CLOEXEC);
    fStopFd = eventfd(0, EFD_CLOEXEC);
    if (fSignalFd < 0 || fStopFd < 0 || pthread_sigmask(SIG_BLOCK, &watched, nullptr) != 0)
        return false;
    fWatcher = std::thread([this] { watch(); });
    return true;
}

void MRunInterrupt::watch()
{
    for (;;) {
        pollfd watched[2] = {{fSignalFd, POLLIN, 0}, {fStopFd, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        signalfd_siginfo info;
        if (read(fSignalFd, &info, sizeof info) != ssize_t(sizeof info))
            continue;
        int none = 0;
        if (fSignal.compare_exchange_strong(none, int(info.ssi_signo), std::memory_order_acq_rel) &&
            fOnInterrupt)
            fOnInterrupt();
    }
}
