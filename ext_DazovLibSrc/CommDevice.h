#ifndef COMMDEVICE_H
#define COMMDEVICE_H

// The line to the module as the command parser sees it: open, read, write, close.
//
// Threading: the parser serialises reads (its reader thread) and writes (the caller's
// thread) under its mutex. The open flag is atomic because the caller may close the line
// (Abort) while the reader thread tests it.

#include "DazovErrors.h"

#include <atomic>

namespace DAZOV_TSXLIB {

enum CommunicationMode : int
{
    cmSerialPort = 1, // the only kind the library creates and opens
};

class CommDevice
{
public:
    explicit CommDevice(CommunicationMode mode) : fMode(mode) {}
    virtual ~CommDevice();

    CommDevice(const CommDevice &) = delete;
    CommDevice &operator=(const CommDevice &) = delete;

    // 0 on success, kErrorLineInUse when another program holds the line (nothing was sent
    // or changed on it), kErrorOpenRefused on other failures.
    virtual int openDev() { return kErrorOpenRefused; }
    // Not supported by any device of the library.
    virtual int setParam(const char *param);
    // Bytes read, 0 when nothing came, negative on failure.
    virtual int readData(unsigned char *buf, int len, int timeout);
    // Bytes written, negative on failure.
    virtual int writeData(const unsigned char *buf, int len);
    // writeData in two steps: the bytes handed to the line, and the wait until the line
    // has sent them, which needs no lock against reads. A device that cannot part them
    // does all of writeData in the first step.
    virtual int writeUndrained(const unsigned char *buf, int len) { return writeData(buf, len); }
    virtual void drain() {}
    virtual int closeDev();

    CommunicationMode mode() const { return fMode; }
    bool isOpen() const { return fOpen; }

    // The line's speed in bits per second; 0 when unknown (then bytes take no wire time).
    virtual int lineSpeed() const { return 0; }
    // Milliseconds the bytes take on the line at its speed (10 bits a byte), rounded up.
    int wireTimeMs(int bytes) const;
    // How long a write may wait for the line on top of its own wire time.
    void setWriteTimeout(int ms) { fWriteTimeout = ms; }
    int writeTimeout() const { return fWriteTimeout; }

protected:
    CommunicationMode fMode;
    std::atomic<bool> fOpen{false};
    std::atomic<int> fWriteTimeout{1000};
};

} // namespace DAZOV_TSXLIB

#endif // COMMDEVICE_H
