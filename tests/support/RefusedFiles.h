#ifndef REFUSEDFILES_H
#define REFUSEDFILES_H

// Paths the module must never be sent, made in a test's own folder: a FIFO (opening it for
// reading waits for a writer unless done without blocking), a folder, a device that never
// ends, an empty file, a sparse file of a given size (no data written, so "one block over
// the limit" costs nothing), a path with nothing there, and a file of some bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace RefusedFiles {

enum Kind
{
    rfFifo,
    rfFolder,
    rfDevZero,
    rfEmpty,
    rfSparse, // size bytes, none of them written
    rfMissing,
    rfBytes, // size bytes of text
    // A link to a character device node of the test's own, beside the path: the null
    // device's numbers, so whatever wrongly reads or writes it changes nothing. Needs
    // root (mknod); empty otherwise.
    rfDeviceLink,
};

inline const char *kindName(int kind)
{
    static const char *const names[] = {"FIFO",   "folder",  "/dev/zero", "0 bytes",
                                        "sparse", "missing", "bytes",     "device link"};
    return kind >= 0 && kind <= rfDeviceLink ? names[kind] : "?";
}

// Makes the kind at path (for rfDevZero the device itself is the path) and returns the
// path to hand to the call; empty when it could not be made.
inline QString make(const QString &path, int kind, qint64 size = 0)
{
    const QByteArray local = QFile::encodeName(path);
    switch (kind) {
    case rfFifo:
        return mkfifo(local.constData(), 0600) == 0 ? path : QString();
    case rfFolder:
        return QDir().mkpath(path) ? path : QString();
    case rfDevZero:
        return QStringLiteral("/dev/zero");
    case rfMissing:
        return QFile::exists(path) ? QString() : path;
    case rfDeviceLink: {
        const QString node = path + QStringLiteral(".node");
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            return QString();
        return QFile::link(node, path) ? path : QString();
    }
    case rfEmpty:
    case rfSparse:
    case rfBytes: {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        const qint64 bytes = kind == rfEmpty ? 0 : size;
        if (kind == rfSparse)
            return ::ftruncate(file.handle(), bytes) == 0 ? path : QString();
        const QByteArray text =
            QByteArray("not what the module takes\n").repeated(int(bytes / 26 + 1));
        return file.write(text.left(int(bytes))) == bytes ? path : QString();
    }
    }
    return QString();
}

// Keeps a FIFO from hanging the test that hands it to code under test: should the code
// still be inside open() or read() when the time is up, the guard opens the FIFO itself
// (read-write, which never waits), which lets a blocked reader or writer go on, and
// records that it had to. hung() is then true and the test fails instead of hanging.
class FifoGuard
{
public:
    explicit FifoGuard(const QString &fifo, int timeoutMs = 5000)
        : fFifo(QFile::encodeName(fifo)), fThread([this, timeoutMs] { watch(timeoutMs); })
    {}
    ~FifoGuard()
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fDone = true;
        }
        fWake.notify_all();
        fThread.join();
        if (fFd >= 0)
            ::close(fFd);
    }
    // Call once the code under test has returned.
    bool hung()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fDone = true;
        return fHung;
    }

private:
    void watch(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(fMutex);
        if (fWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return fDone; }))
            return;
        fHung = true;
        fFd = ::open(fFifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    const QByteArray fFifo;
    std::mutex fMutex;
    std::condition_variable fWake;
    bool fDone = false;
    bool fHung = false;
    int fFd = -1;
    std::thread fThread;
};

} // namespace RefusedFiles

#endif // REFUSEDFILES_H
