#ifndef CONFIGFILES_H
#define CONFIGFILES_H

// What the configuration editors (interfaces, resolver, link daemon, smb.conf, hosts,
// hostname) share: the checks a value passes before it may reach a file that another
// program reads, and the one way those files are replaced.
//
// Every check here is strict on purpose: the files are read by ifupdown, glibc, Samba and
// shell scripts, each with its own idea of a line end, a comment or a continuation, and a
// value that one of them reads differently from the others changes the board's network
// behind the user's back.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace MConfigFiles {

// A control character (line ends, tabs, NUL, DEL) in a value.
inline bool holdsControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// A value as a log line may show it: control characters as \xNN, so that a refused value
// can neither split nor forge a line of the log.
inline QString shown(const QString &value)
{
    QString text;
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

// One label of a host name: letters, digits and inner hyphens, 1 to 63 characters.
inline bool isHostLabel(const QString &label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
        label.endsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : label) {
        const ushort u = c.unicode();
        const bool ok =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

// A host or domain name as RFC 1123 has it: dot-separated labels, at most maxLength
// characters in all.
inline bool isHostName(const QString &name, int maxLength = 253)
{
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    for (const QString &label : name.split(QLatin1Char('.'))) {
        if (!isHostLabel(label))
            return false;
    }
    return true;
}

// The board's own name: the kernel keeps at most 64 characters of it.
inline bool isBoardHostName(const QString &name)
{
    return isHostName(name, 64);
}

// A NetBIOS name that is also the board's host name: one host label of at most 15
// characters. Samba would take more characters, but the same name goes into /etc/hostname
// and the host table, where only a host label resolves.
inline bool isNetbiosName(const QString &name)
{
    return name.size() <= 15 && isHostLabel(name);
}

// An interface name the kernel takes (at most 15 characters, no blank, '/' or ':') with an
// optional ifupdown alias after one ':'. The characters are narrowed to those that need
// no quoting: the names also go into the link daemon's settings, a file that its start
// script runs as shell code.
inline bool isInterfaceName(const QString &name)
{
    if (name.isEmpty() || name.size() > 15 || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.startsWith(QLatin1Char('-')))
        return false;
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon == 0 || colon == name.size() - 1 ||
        (colon > 0 && name.indexOf(QLatin1Char(':'), colon + 1) >= 0))
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.' || u == '+' ||
                        u == ':';
        if (!ok)
            return false;
    }
    return true;
}

// The file a path names, links followed to their end, whether that end exists or not:
// replacing a link itself would cut the board's link to the file it shares.
inline QString linkTarget(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        QString target = info.symLinkTarget();
        if (target.isEmpty())
            return QString();
        current = QDir::cleanPath(target);
    }
    return QString(); // a loop of links
}

// New contents for a set of files, written beside their targets and put in place only
// together: a power cut leaves each file old or new, never empty, and a file that cannot
// be written stops the set before any target changed. Files not committed are dropped
// when the object goes.
class PendingFiles
{
public:
    // Writes each content to a temporary file beside its target; false, with nothing
    // changed, when one of them cannot be written.
    bool prepare(const QList<QPair<QString, QByteArray>> &files)
    {
        cancel();
        for (const auto &file : files) {
            const QString target = linkTarget(file.first);
            const QFileInfo info(target);
            // Unbuffered: QSaveFile notices a failed write only while the data is handed
            // over; a failure in the final flush would still be committed.
            auto saveFile = std::make_unique<QSaveFile>(target);
            const bool written = !target.isEmpty() && (!info.exists() || info.isFile()) &&
                                 saveFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                                 saveFile->write(file.second) == file.second.size() &&
                                 saveFile->error() == QFileDevice::NoError;
            if (!written) {
                fFailedPath = file.first;
                saveFile->cancelWriting();
                cancel();
                return false;
            }
            fPending.push_back(std::move(saveFile));
            fPaths << file.first;
        }
        return true;
    }

    // Puts the prepared files in place, in the order given.
    bool commit()
    {
        bool ok = true;
        for (std::size_t i = 0; i < fPending.size(); ++i) {
            if (ok && !fPending[i]->commit()) {
                fFailedPath = fPaths.at(int(i));
                ok = false;
            } else if (!ok) {
                fPending[i]->cancelWriting();
            }
        }
        fPending.clear();
        fPaths.clear();
        return ok;
    }

    void cancel()
    {
        for (const auto &file : fPending)
            file->cancelWriting();
        fPending.clear();
        fPaths.clear();
    }

    // The file that could not be written or put in place.
    QString failedPath() const { return fFailedPath; }

    ~PendingFiles() { cancel(); }

private:
    std::vector<std::unique_ptr<QSaveFile>> fPending;
    QStringList fPaths;
    QString fFailedPath;
};

// Replaces every file of the list whole, or none of them (PendingFiles). The path of the
// file that could not be written goes to failedPath.
inline bool replaceFiles(const QList<QPair<QString, QByteArray>> &files,
                         QString *failedPath = nullptr)
{
    PendingFiles pending;
    const bool ok = pending.prepare(files) && pending.commit();
    if (!ok && failedPath)
        *failedPath = pending.failedPath();
    return ok;
}

inline bool replaceFile(const QString &path, const QByteArray &content)
{
    return replaceFiles({qMakePair(path, content)});
}

// The whole file; ok false when it is missing or cannot be read.
inline QByteArray readAll(const QString &path, bool *ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

} // namespace MConfigFiles

#endif // CONFIGFILES_H
