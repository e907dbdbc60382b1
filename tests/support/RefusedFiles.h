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

#include <fcntl.h>
#include <sys/stat.h>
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
};

inline const char *kindName(int kind)
{
    static const char *const names[] = {"FIFO",   "folder",  "/dev/zero", "0 bytes",
                                        "sparse", "missing", "bytes"};
    return kind >= 0 && kind <= rfBytes ? names[kind] : "?";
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

} // namespace RefusedFiles

#endif // REFUSEDFILES_H
