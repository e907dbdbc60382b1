#ifndef ANSWEREXPECTATIONS_H
#define ANSWEREXPECTATIONS_H

// Which request a Hecr answer belongs to. A Hecr answer carries its command code but no
// request number, and the module answers each frame it gets, late or not. So every try
// sent is written down with its code and its request; the answers of one code come back
// in the order their tries went out, and an arriving answer belongs to the oldest try of
// its code that still expects one. Its request may have ended long ago (answered by an
// earlier try, or given up after its last), even on an earlier connection of the process:
// the command parser then drops the answer instead of handing it to the request that
// waits now. The record outlives closing and opening the line on purpose.
//
// An error response names no command; the module answers what it received in order, so it
// is taken for the answer to the oldest try of any command that still expects one.
//
// A try stops expecting its answer kLifetime after it was sent, or when its own wait is
// longer, at the end of that wait. The bound is 2.5 s: a busy module has been seen to
// hold an answer back 1.6 s, well past a try's time-out, and it must still find its try;
// an answer the module lost for good costs the next request of its code at most one
// answer, and only within those 2.5 s.
//
// A fixed table, no allocation; not locked by itself (the command parser guards it).

#include <chrono>
#include <cstdint>

namespace DAZOV_TSXLIB {

class AnswerExpectations
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLifetime{2500};
    // Tries expected at once at most; past it the oldest record gives way.
    static constexpr int kCapacity = 64;

    // A try of request for command goes out at sentAt and waits wait for its answer.
    void expect(int command, std::uint32_t request, Clock::time_point sentAt, Clock::duration wait);
    // The last try recorded for request and command never went out whole.
    void withdraw(int command, std::uint32_t request);
    // The request whose try an answer of command arriving at now answers, and that try's
    // record is gone; 0 when no try expects one.
    std::uint32_t match(int command, Clock::time_point now);
    // The same for an answer that names no command (an error response): it answers the
    // oldest try still expecting an answer, of whatever command.
    std::uint32_t matchOldest(Clock::time_point now);
    // Tries still expecting an answer at now.
    int pending(Clock::time_point now);

private:
    struct Expectation
    {
        int command;
        std::uint32_t request;
        Clock::time_point expires;
    };

    void dropExpired(Clock::time_point now);
    void removeAt(int index);

    // In the order the tries went out.
    Expectation fEntries[kCapacity] = {};
    int fCount = 0;
};

} // namespace DAZOV_TSXLIB

#endif // ANSWEREXPECTATIONS_H
