#ifndef STANDARDSTREAMS_H
#define STANDARDSTREAMS_H

// The device library prints a few lines with printf to standard output, and the program's
// console is standard error: tests catch what a call writes to either.

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

// What the call writes to the stream and its descriptor, caught in a temporary file.
inline QByteArray streamCaptureOf(std::FILE *stream, int descriptor,
                                  const std::function<void()> &call)
{
    QTemporaryFile capture;
    if (!capture.open())
        return "no capture file";
    std::fflush(stream);
    const int saved = ::dup(descriptor);
    ::dup2(capture.handle(), descriptor);
    call();
    std::fflush(stream);
    ::dup2(saved, descriptor);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

inline QByteArray standardOutputOf(const std::function<void()> &call)
{
    return streamCaptureOf(stdout, STDOUT_FILENO, call);
}

inline QByteArray captureStandardError(const std::function<void()> &call)
{
    return streamCaptureOf(stderr, STDERR_FILENO, call);
}

#endif // STANDARDSTREAMS_H
