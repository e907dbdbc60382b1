#ifndef STANDARDOUTPUT_H
#define STANDARDOUTPUT_H

// The device library prints a few lines with printf: tests catch them here.

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

// What the call writes to standard output (descriptor 1), caught in a temporary file.
inline QByteArray standardOutputOf(const std::function<void()> &call)
{
    QTemporaryFile capture;
    if (!capture.open())
        return "no capture file";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    call();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

#endif // STANDARDOUTPUT_H
