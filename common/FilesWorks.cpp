#include "FilesWorks.h"

#include "PathConsts.h"
#include "PathWorks.h"
#include "SysRoot.h"
#include "runfunction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <sys/statvfs.h>

namespace {

// The first line of the file, blanks collapsed; false when the file cannot be read.
bool readFirstLine(const QFileInfo &file, QString *line)
{
    QFile flag(file.absoluteFilePath());
    if (!flag.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    *line = QString::fromLocal8Bit(flag.readLine()).simplified();
    return true;
}

bool fileSystemStatistics(const QString &path, struct statvfs *statistics)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    return statvfs(name.constData(), statistics) == 0;
}

bool isOlderThanDays(const QFileInfo &entry, int days)
{
    return entry.lastModified() < QDateTime::currentDateTime().addDays(-days);
}

} // namespace

QString MFilesWorks::getApplicationFileName()
{
    const QStringList arguments = QCoreApplication::arguments();
    return applicationFileNameOf(arguments.isEmpty() ? QString() : arguments.first());
}

QString MFilesWorks::applicationFileNameOf(const QString &programPath)
{
    QString name = QFileInfo(programPath).baseName();
    if (name.startsWith(QLatin1String("lib")))
        name.remove(0, 3);
    return name;
}

QFileInfo MFilesWorks::getSettingsFileName()
{
    return QFileInfo(MPathConsts::getSettingsPath(),
                     changeExtInAppFileName_OnlyName(QStringLiteral("ini")));
}

QFileInfo MFilesWorks::getLogFileName()
{
    return QFileInfo(MPathConsts::getLogPath(),
                     changeExtInAppFileName_OnlyName(QStringLiteral("log")));
}

QString MFilesWorks::changeExtInAppFileName_OnlyName(const QString &ext)
{
    return QString::fromLatin1("%1.%2").arg(getApplicationFileName(), ext);
}

QFileInfo MFilesWorks::changeExtInAppFileName(const QString &ext)
{
    return QFileInfo(MPathConsts::getApplicationPath(), changeExtInAppFileName_OnlyName(ext));
}

QFileInfo MFilesWorks::getLocalSettingsFileName(const QFileInfo &file)
{
    return QFileInfo(
        file.dir(), QString::fromLatin1("%1.local.%2").arg(file.completeBaseName(), file.suffix()));
}

QString MFilesWorks::getFileNameInWorkDir(const QString &name)
{
    return MPathWorks::getFileNameInWorkDir(name);
}

qint64 MFilesWorks::getFreeSpace(const QString &path)
{
    struct statvfs statistics;
    if (!fileSystemStatistics(path, &statistics))
        return 0;
    return qint64(statistics.f_bavail) * qint64(statistics.f_frsize);
}

qint64 MFilesWorks::getTotalSpace(const QString &path)
{
    struct statvfs statistics;
    if (!fileSystemStatistics(path, &statistics))
        return 0;
    return qint64(statistics.f_blocks) * qint64(statistics.f_frsize);
}

void MFilesWorks::removeOldFiles(const QDir &dir, int days)
{
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        if (isOlderThanDays(file, days))
            QFile::remove(file.absoluteFilePath());
    }
}

void MFilesWorks::removeOldDirs(const QDir &dir, int days)
{
    const QFileInfoList dirs =
        dir.entryInfoList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &subDir : dirs) {
        if (!isOlderThanDays(subDir, days))
            continue;
        removeOldFiles(QDir(subDir.absoluteFilePath()), 0);
        // rmdir refuses a directory that still holds anything.
        dir.rmdir(subDir.fileName());
    }
}

QString MFilesWorks::searchPathPictureFile(const QString &name, const QStringList &dirs)
{
    QStringList candidates;
    for (const QString &dir : dirs)
        candidates << QDir(dir).filePath(name);
    candidates << MPathConsts::getImportPath().filePath(name)
               << MPathConsts::getImagesPath().filePath(name);
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

bool MFilesWorks::checkMD5Sum(const QFileInfo &file, const QString &dir)
{
    return MRunFunction::runSimpleExtProgramm(MSysRoot::path(QStringLiteral("/usr/bin/md5sum")),
                                              {QStringLiteral("-c"), file.fileName()}, 5000,
                                              dir) == 0;
}

bool MFilesWorks::createFlagFile(const QFileInfo &file, const QString &text)
{
    // Written in place: other programs may watch the file or reach it through a link.
    QFile flag(file.absoluteFilePath());
    if (text.isEmpty()) {
        if (!flag.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        flag.write(QDateTime::currentDateTime()
                       .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz\n"))
                       .toLocal8Bit());
        return true;
    }
    if (!flag.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    flag.write(text.toLocal8Bit());
    return true;
}

bool MFilesWorks::createBootFlagFile(const QFileInfo &file, const QString &text)
{
    if (!MPathConsts::getSDCardBootPath().exists())
        return false;
    return createFlagFile(file, text);
}

int MFilesWorks::readCountFromFlagFile(const QFileInfo &file)
{
    QString line;
    if (!readFirstLine(file, &line))
        return -1;
    bool ok = false;
    const int count = line.toInt(&ok, 10);
    return ok ? count : -1;
}

bool MFilesWorks::writeCountFromFlagFile(const QFileInfo &file, int count)
{
    QFile flag(file.absoluteFilePath());
    if (!flag.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = QByteArray::number(count);
    return flag.write(text) == text.size();
}

bool MFilesWorks::checkFlagFileState(const QFileInfo &file, const QString &text)
{
    if (text.isEmpty())
        return QFileInfo::exists(file.absoluteFilePath());
    QString line;
    return readFirstLine(file, &line) && line.startsWith(text, Qt::CaseInsensitive);
}

bool MFilesWorks::removeFlagFile(const QFileInfo &file)
{
    const QString path = file.absoluteFilePath();
    return !QFileInfo::exists(path) || QFile::remove(path);
}

bool MFilesWorks::writeToExistingFile(const QString &path, const QByteArray &data)
{
    // Unbuffered, so that the kernel's answer to the write is the result and not lost in a
    // later flush.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return false;
    return file.write(data) == data.size();
}
