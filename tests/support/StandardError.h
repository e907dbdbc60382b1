#ifndef STANDARDERROR_H
#define STANDARDERROR_H

// The program's console is standard error: tests catch what a call writes there.

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Everything the function writes to standard error (descriptor 2).
template <typename Function> QByteArray captureStandardError(Function function)
{
    QTemporaryFile capture;
    if (!capture.open())
        return QByteArray("no capture file");
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    function();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

#endif // STANDARDERROR_H
