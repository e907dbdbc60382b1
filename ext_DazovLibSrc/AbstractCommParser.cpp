// AbstractCommParser: the buffers, the result, and one read or write of the line at a time.

#include "AbstractCommParser.h"

#include <algorithm>
#include <cstring>

namespace DAZOV_TSXLIB {

namespace {

// The device's tries of 1 ms for a read on the caller's thread.
constexpr int kReadTries = 10;

} // namespace

AbstractCommParser::AbstractCommParser(CommDevice *device) : fDevice(device) {}

AbstractCommParser::~AbstractCommParser() = default;

int AbstractCommParser::start()
{
    fRecvLen = 0;
    std::memset(fRecvBuf, 0, sizeof fRecvBuf);
    initLock();
    clearResult();
    fSending = false;
    return 0;
}

int AbstractCommParser::close()
{
    fRunning = 0;
    return 0;
}

// Not used by CommParser, whose reader reads the line in one plain read once poll() found
// it readable; kept for a parser that reads on the caller's thread.
int AbstractCommParser::readData(unsigned char *buf, int len)
{
    if (!lineOpen())
        return -1;
    lock();
    const int result = fDevice->readData(buf, len, kReadTries);
    unlock();
    return result;
}

int AbstractCommParser::getResultData(unsigned char *out)
{
    return getResultData(out, kBufferSize);
}

int AbstractCommParser::getResultData(unsigned char *out, int capacity)
{
    lock();
    const int copied = out ? std::min(std::max(fResultLen, 0), std::max(capacity, 0)) : 0;
    if (copied > 0)
        std::memcpy(out, fResultBuf, static_cast<size_t>(copied));
    std::memset(fResultBuf, 0, sizeof fResultBuf);
    fResultLen = 0;
    unlock();
    return copied;
}

int AbstractCommParser::getRetPara()
{
    return fRetPara;
}

int AbstractCommParser::sendData(const unsigned char *buf, int len)
{
    if (!lineOpen())
        return -1;
    fSending = true;
    lock();
    const int result = fDevice->writeUndrained(buf, len);
    unlock();
    // The drain outside the lock: a quick module's answer can come while the last bytes
    // are still being sent, and the reader then need not wait for them.
    fDevice->drain();
    fSending = false;
    return result;
}

void AbstractCommParser::msleep(int) {}

// The base class starts no reader thread, so it has nothing to keep apart: its lock
// operations succeed and do nothing. CommParser locks its mutex in them.
int AbstractCommParser::initLock()
{
    return 1;
}

int AbstractCommParser::lock()
{
    return 1;
}

int AbstractCommParser::unlock()
{
    return 1;
}

int AbstractCommParser::destroylock()
{
    return 1;
}

int AbstractCommParser::parseData()
{
    return 0;
}

void AbstractCommParser::publishResult(const unsigned char *data, int n)
{
    lock();
    if (n > 0)
        std::memcpy(fResultBuf, data, static_cast<size_t>(std::min(n, kBufferSize)));
    fResultLen = n;
    unlock();
}

int AbstractCommParser::resultLength()
{
    lock();
    const int length = fResultLen;
    unlock();
    return length;
}

void AbstractCommParser::clearResult()
{
    lock();
    std::memset(fResultBuf, 0, sizeof fResultBuf);
    fResultLen = 0;
    unlock();
}

} // namespace DAZOV_TSXLIB
