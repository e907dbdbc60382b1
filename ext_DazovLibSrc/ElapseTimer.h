#ifndef ELAPSETIMER_H
#define ELAPSETIMER_H

// Milliseconds since construction or the last reset, on the monotonic clock so that a
// clock change (the library sets the module's clock, others set the board's) cannot make
// time run backwards.

namespace DAZOV_TSXLIB {

class ElapseTimer
{
public:
    ElapseTimer();
    void reset();
    // Prints the value on standard output as well.
    unsigned int elapsed() const;

private:
    long long fStartMs = 0;
};

} // namespace DAZOV_TSXLIB

#endif // ELAPSETIMER_H
