#ifndef RUNINTERRUPT_H
#define RUNINTERRUPT_H

#include <atomic>
#include <functional>
#include <thread>

// SIGINT and SIGTERM during a run. The flow blocks in the module's requests and never
// enters an event loop, so the two signals are taken by a thread of their own: it records
// the first one and runs the given action there (the library's abort, which cuts the
// request in progress short), and the flow looks at interrupted() between its steps and
// winds down itself: line closed, last lines printed, end entry logged. Signals after the
// first are taken and dropped while it does so.
class MRunInterrupt
{
public:
    // Blocks both signals in this thread and in every thread started after it, so it must
    // exist before any other thread of the process does.
    explicit MRunInterrupt(std::function<void()> onInterrupt);
    // Stops the watcher. The signals stay blocked: one that comes this late is held until
    // the process ends, and the run's own result stands.
    ~MRunInterrupt();

    MRunInterrupt(const MRunInterrupt &) = delete;
    MRunInterrupt &operator=(const MRunInterrupt &) = delete;

    // False when the watcher could not be set up (the signals then act as they always did).
    bool isWatching() const { return fWatching; }
    bool interrupted() const { return signalNumber() != 0; }
    // The first signal taken, 0 while there was none.
    int signalNumber() const { return fSignal.load(std::memory_order_acquire); }
    // The shell's code for a program ended by the signal: 128 + its number (130, 143).
    static int exitCodeFor(int signalNumber) { return 128 + signalNumber; }

private:
    bool startWatching();
    void watch();

    std::function<void()> fOnInterrupt;
    std::atomic<int> fSignal{0};
    int fSignalFd = -1;
    int fStopFd = -1;
    bool fWatching = false;
    std::thread fWatcher;
};

#endif // RUNINTERRUPT_H
