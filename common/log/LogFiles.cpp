#include "LogFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace MLogFiles {

namespace {
const qint64 kCopyChunkSize = 64 * 1024;
}

QString dayFileName(const QString &currentFile, const QDate &date)
{
    const QFileInfo current(currentFile);
    return QStringLiteral("%1%2%3_%4.log")
        .arg(current.absolutePath(), QString(QDir::separator()), current.completeBaseName(),
             date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString copyContents(const QString &source, const QString &target, bool truncateTarget)
{
    QFile to(target);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (truncateTarget ? QIODevice::Truncate : QIODevice::Append);
    if (!to.open(mode))
        return target;
    const qint64 targetSizeBefore = to.size();
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        return source;
    QString failed;
    while (failed.isEmpty() && !from.atEnd()) {
        const QByteArray chunk = from.read(kCopyChunkSize);
        if (chunk.isEmpty() && from.error() != QFileDevice::NoError)
            failed = source;
        else if (to.write(chunk) != chunk.size())
            failed = target;
    }
    if (failed.isEmpty() && !to.flush())
        failed = target;
    // Half a copy would be copied again by the next rotation: take it back out.
    if (!failed.isEmpty())
        to.resize(targetSizeBefore);
    return failed;
}

} // namespace MLogFiles
