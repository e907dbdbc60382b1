#ifndef ANSWERHANDOFF_H
#define ANSWERHANDOFF_H

// The hand-off of one answer from the command parser's reader thread to the caller that
// waits for it. The caller begins a request (refused while another one holds the
// hand-off), and waits until the reader completes it or a deadline passes; a caller that
// gives up releases it. The reader, or a close, completes the waiting request; it wakes the
// caller in a step of its own, so that the reader can first let go of the locks the woken
// caller is about to take.
//
// Whatever the reader stores before it completes the request (the answer, the module's
// error number) is seen by the caller once its wait returns true: the completion and the
// wait meet under one mutex.
//
// It does not decide which answer belongs to which request (AnswerExpectations.h and the
// parser's pairing lock do), does not store the answer, and does not time out by itself:
// the caller's deadline is the caller's. A completion with no request pending is no
// answer and is not kept for the next request.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace DAZOV_TSXLIB {

class AnswerHandOff
{
public:
    using Clock = std::chrono::steady_clock;

    // The caller takes the hand-off for a request; false while another request holds it.
    bool begin();
    // A request holds the hand-off and has not been completed.
    bool isPending() const;
    // The reader (or a close) ends the pending request; true when one was pending. The
    // caller learns it at its next look, or from wakeCaller().
    bool complete();
    // Wakes a caller that sleeps in waitUntil; costs nothing when none does.
    void wakeCaller();
    // The caller sleeps until the request is completed or the deadline passes; true when
    // it was completed (also before the call).
    bool waitUntil(Clock::time_point deadline);
    // The caller ends its request without an answer; a completion after this is none.
    void release();

private:
    mutable std::mutex fMutex;
    std::condition_variable fCompleted;
    bool fPending = false;
};

} // namespace DAZOV_TSXLIB

#endif // ANSWERHANDOFF_H
