#include "PathWorks.h"

#include "PathConsts.h"

#include <QFile>
#include <QFileInfo>

QString MPathWorks::getFileNameInWorkDir(const QString &name)
{
    return MPathConsts::getApplicationPath().absolutePath() + QDir::separator() + name;
}

bool MPathWorks::removeDir(const QDir &dir, bool removeSelf)
{
    if (!dir.exists())
        return false;
    bool ok = true;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // A link to a directory elsewhere is removed as a link: following it would delete
        // files that do not belong below dir.
        if (entry.isDir() && !entry.isSymLink())
            ok = removeDir(QDir(entry.absoluteFilePath()), true) && ok;
        else
            ok = QFile::remove(entry.absoluteFilePath()) && ok;
    }
    if (removeSelf)
        ok = QDir().rmdir(dir.absolutePath()) && ok;
    return ok;
}
