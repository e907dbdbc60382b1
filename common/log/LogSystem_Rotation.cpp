// MLogSystem: rotating the log into day files, removing and compressing old logs, and
// archiving the log folders for export.
#include "LogSystem_p.h"

#include "LogFiles.h"
#include "SysRoot.h"
#include "runfunction.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>

using MLogSystemPrivate::applicationTitle;
using MLogSystemPrivate::classMessage;

namespace {

// Sizes in bytes, as QFileInfo::size gives them: above 20 000 000 bytes in either file, the
// current log becomes the day file by mv instead of a copy.
const qint64 kMoveInsteadOfCopySize = 20000000;
// Above 10 000 000 bytes in either file, appending to an existing day file goes through a
// temporary file.
const qint64 kAppendInPlaceSize = 10000000;
// An export archive larger than this is cut into pieces by split.
const qint64 kSplitArchiveSize = 50000000;
// Time limit for each mv and split run.
const int kProgramTimeoutMs = 15000;
const int kArchiverStartTimeoutMs = 30000;
// archiveLogs waits up to 30 s for zip to start and up to 300 s for it to end.
const int kArchiverFinishTimeoutMs = 300000;

// Beyond a hundred years the days to keep mean "keep for good": no cut-off date is
// worked out, so none can overflow.
const int kKeepForeverDays = 36500;

// A file moved by mv keeps its old time, yet it is today's day file: the clean-up after
// the move must not take it for an old log.
void touch(const QString &file)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), nullptr, 0);
}

// Whether name is one of the log's own files in its folder: the current file, its day
// files "<base>_yyyy-MM-dd.log" with their archives "<base>_yyyy-MM-dd.zip", and the
// archive "<base>.zip" with the pieces split from it. A folder shared with other programs
// holds more names that start with the base name, and none of them is the log's.
bool isOwnFile(const QString &name, const QString &base)
{
    // With base "app", these are "app.log", the current file, and "app.zip", an export archive of
    // that name.
    if (name == base + QStringLiteral(".log") || name == base + QStringLiteral(".zip"))
        return true;
    // The text after the base must be an underscore, a yyyy-MM-dd stamp and ".log" or ".zip",
    // nothing more.
    static const QRegularExpression dated(
        QStringLiteral("^_(\\d{4}-\\d\\d-\\d\\d)\\.(?:log|zip)$"));
    // The pieces split makes with three-letter suffixes, such as ".zip.aaa" and ".zip.aab".
    static const QRegularExpression piece(QStringLiteral("^\\.zip\\.[a-z]{3}$"));
    // Checked first, so that mid below cuts off exactly the base.
    if (!name.startsWith(base))
        return false;
    const QString rest = name.mid(base.size());
    const QRegularExpressionMatch day = dated.match(rest);
    if (day.hasMatch())
        return QDate::fromString(day.captured(1), QStringLiteral("yyyy-MM-dd")).isValid();
    return piece.match(rest).hasMatch();
}

// A path in the temporary folder, "<name>_<stamp>_logs", to which archiveLogs adds ".zip"; the
// stamp has seconds, so exports made in different seconds do not collide.
QString exportArchiveBase(const QString &name)
{
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy_hh-mm-ss"));
    return QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("%1_%2_logs").arg(name, stamp));
}

} // namespace

void MLogSystem::rotateLog(const QString &logFile, bool compress, int saveDays)
{
    // Lines still queued reach the current file before it is moved away.
    sync();
    {
        QMutexLocker locker(&fWriteMutex);
        // Under the write mutex because the writer thread reads the counter; the new file numbers
        // its lines from the start again.
        fLineCounter = 0;
    }
    const QString dayFile = MLogFiles::dayFileName(logFile, QDate::currentDate());
    if (QFileInfo::exists(logFile)) {
        qDebug().noquote() << "rotateLog"
                           << QStringLiteral("Rotate log file. Current file: %1. Old file: %2.")
                                  .arg(logFile, dayFile);
        logWrite(classMessage(QStringLiteral("MLogSystem"),
                              QStringLiteral("Rotate log file. Old file: %1.").arg(dayFile)),
                 llInformation);
        // A second rotation on the same day adds to that day's file instead of replacing it.
        if (QFileInfo::exists(dayFile))
            appendToDayFile(logFile, dayFile);
        else
            moveToDayFile(logFile, dayFile);
    }
    // Runs even when no current file exists, so old logs are still removed or compressed.
    removeOrCompressOldLogs(logFile, dayFile, compress, saveDays);
}

// The file moves below hold the write mutex, so that a line the writer thread has ready
// lands in the new current file instead of in one that is being moved away.

void MLogSystem::moveToDayFile(const QString &current, const QString &dayFile)
{
    // The name of the file to report as failed; empty means the step worked.
    QString failed;
    {
        QMutexLocker locker(&fWriteMutex);
        if (QFileInfo(current).size() > kMoveInsteadOfCopySize ||
            QFileInfo(dayFile).size() > kMoveInsteadOfCopySize) {
            // mv keeps one copy of the data at all times and needs no second copy's worth of
            // space.
            if (MRunFunction::runSimpleExtProgramm(QStringLiteral("mv"), {current, dayFile},
                                                   kProgramTimeoutMs, QString()) != 0)
                failed = dayFile;
            else
                touch(dayFile);
        } else {
            // On failure the partly written day file is removed, and the current file stays as the
            // only copy.
            failed = MLogFiles::copyContents(current, dayFile, true);
            if (failed.isEmpty())
                QFile::remove(current);
            else
                QFile::remove(dayFile);
        }
    }
    // On failure the "Created" entry is not written; only the error entry is.
    if (!failed.isEmpty()) {
        logOpenError(failed);
        return;
    }
    logWrite(classMessage(QStringLiteral("MLogSystem"),
                          QStringLiteral("Created new log file <%1>.").arg(dayFile)),
             llCreate);
}

void MLogSystem::appendToDayFile(const QString &current, const QString &dayFile)
{
    if (QFileInfo(current).size() > kAppendInPlaceSize ||
        QFileInfo(dayFile).size() > kAppendInPlaceSize) {
        appendThroughTemporaryFile(current, dayFile);
        return;
    }
    QString failed;
    {
        QMutexLocker locker(&fWriteMutex);
        // The current file is removed only when its contents reached the day file.
        failed = MLogFiles::copyContents(current, dayFile, false);
        if (failed.isEmpty())
            QFile::remove(current);
    }
    if (!failed.isEmpty()) {
        logOpenError(failed);
        return;
    }
    logWrite(classMessage(QStringLiteral("MLogSystem"),
                          QStringLiteral("Appended log to file <%1>.").arg(dayFile)),
             llInformation);
}

void MLogSystem::appendThroughTemporaryFile(const QString &current, const QString &dayFile)
{
    const QString temporary = MSysRoot::path(QStringLiteral("/opt/tmp.log"));
    const QString mv = QStringLiteral("mv");
    QString failed;
    {
        QMutexLocker locker(&fWriteMutex);
        QFile::remove(temporary);
        // A day file that cannot be parked is appended where it is, never dropped.
        const bool parked = MRunFunction::runSimpleExtProgramm(mv, {dayFile, temporary},
                                                               kProgramTimeoutMs, QString()) == 0;
        failed = MLogFiles::copyContents(current, parked ? temporary : dayFile, false);
        if (failed.isEmpty())
            QFile::remove(current);
        if (parked) {
            // If moving back fails, the day file's name is reported, unless the copy already
            // failed, whose file name is kept.
            if (MRunFunction::runSimpleExtProgramm(mv, {temporary, dayFile}, kProgramTimeoutMs,
                                                   QString()) != 0) {
                if (failed.isEmpty())
                    failed = dayFile;
            } else {
                touch(dayFile);
            }
        }
    }
    if (!failed.isEmpty())
        logOpenError(failed);
}

void MLogSystem::logOpenError(const QString &fileName)
{
    // Every failed move or copy in the rotation is reported with this one wording.
    logWrite(classMessage(QStringLiteral("MLogSystem"),
                          QStringLiteral("Error open log file <%1>.").arg(fileName)),
             llError);
}

void MLogSystem::removeOrCompressOldLogs(const QString &logFile, const QString &dayFile,
                                         bool compress, int saveDays)
{
    const QFileInfo log(logFile);
    const QString logBase = log.completeBaseName();
    const QString dayBase = QFileInfo(dayFile).completeBaseName();
    const QDir directory(log.absolutePath());
    // The wildcard also finds other programs' files that start with the base; isOwnFile drops them
    // below.
    const QFileInfoList entries =
        directory.entryInfoList({logBase + QLatin1Char('*')},
                                QDir::Files | QDir::NoSymLinks | QDir::Readable, QDir::Unsorted);
    // 0, a negative count or more than 36 500 days removes nothing by age; addDays then gets 0,
    // never a huge count.
    const bool byAge = saveDays >= 1 && saveDays <= kKeepForeverDays;
    const QDateTime cutOff = QDateTime::currentDateTime().addDays(byAge ? -saveDays : 0);
    for (const QFileInfo &entry : entries) {
        if (!isOwnFile(entry.fileName(), logBase))
            continue;
        // With saveDays 7, each own file last modified more than 7 × 24 hours before now is
        // removed, zip archives included.
        if (byAge && entry.lastModified() < cutOff) {
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        // Only day files are compressed: today's day file and the current file are left as they
        // are.
        if (compress && entry.suffix() == QLatin1String("log") &&
            entry.completeBaseName() != dayBase && entry.completeBaseName() != logBase)
            startArchiver(entry);
    }
}

void MLogSystem::startArchiver(const QFileInfo &entry)
{
    // Owned by this object; it is deleted later, in onArcFinished or when it fails to start.
    auto *archiver = new QProcess(this);
    connect(archiver, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &MLogSystem::onArcFinished);
    // A zip that never started sends no finished signal; it must not stay in the list.
    connect(archiver, &QProcess::errorOccurred, this, [this, archiver](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            fArchivers.removeAll(archiver);
            archiver->deleteLater();
        }
    });
    // Listed before start, so that a failure reported during start finds it in the list.
    fArchivers.append(archiver);
    const QString archive =
        entry.absoluteDir().absoluteFilePath(entry.baseName() + QStringLiteral(".zip"));
    // zip's -7 sets the level, -j stores the file without its folders and -m deletes the .log once
    // it is in the archive.
    const QStringList arguments{QStringLiteral("-7"), QStringLiteral("-j"), QStringLiteral("-m"),
                                archive, entry.absoluteFilePath()};
    // Holds the last archiver started, whether or not it has finished.
    fLastArchiveName = archive;
    logWrite(classMessage(QStringLiteral("MLogSystem"),
                          QStringLiteral("Compress old log file. Command line: %1")
                              .arg(arguments.join(QStringLiteral("; ")))),
             llInformation);
    // Returns at once; the result arrives in onArcFinished.
    archiver->start(QStringLiteral("zip"), arguments, QIODevice::ReadWrite);
}

void MLogSystem::onArcFinished(int exitCode, int exitStatus)
{
    // Null or no process when the slot is called directly; then only the entry is written and the
    // list is left as it is.
    QObject *source = sender();
    // The exit code goes into the entry only; nothing here acts on it.
    const QString status = QProcess::ExitStatus(exitStatus) == QProcess::NormalExit
                               ? QStringLiteral("normal")
                               : QStringLiteral("crash");
    logWrite(classMessage(QStringLiteral("MLogSystem"),
                          QStringLiteral("Archiving finished. Return code=<%1>. Exit status: "
                                         "<%2>. Sender: [%3].")
                              .arg(QString::number(exitCode), status,
                                   QString::number(reinterpret_cast<qintptr>(source)))),
             llInformation);
    if (auto *archiver = qobject_cast<QProcess *>(source)) {
        fArchivers.removeAll(archiver);
        archiver->deleteLater();
    }
}

QString MLogSystem::lastArchiveName() const
{
    return fLastArchiveName;
}

// Blocks the caller until zip ends or the time limits run out.
QString MLogSystem::archiveLogs(const QString &baseName, const QDir &dir)
{
    const QString archive = baseName + QStringLiteral(".zip");
    QProcess zip;
    // -r takes the folder with everything in it; -8 sets the level.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-r8"), archive, dir.absolutePath()},
              QIODevice::ReadWrite);
    if (!zip.waitForStarted(kArchiverStartTimeoutMs))
        return QString();
    if (!zip.waitForFinished(kArchiverFinishTimeoutMs)) {
        // After a kill, the second wait lets the process end before the QProcess object goes away.
        zip.kill();
        zip.waitForFinished();
        return QString();
    }
    const QFileInfo made(archive);
    // The exit code is not checked here: a normal exit and an existing archive file count as
    // success.
    if (zip.exitStatus() != QProcess::NormalExit || !made.exists())
        return QString();
    if (made.size() > kSplitArchiveSize) {
        // Pieces of 50 000 KiB named "<archive>.aaa", "<archive>.aab" and so on; after a split the
        // returned name is the prefix they share.
        const QStringList arguments{QStringLiteral("-b 50000k"), QStringLiteral("-a 3"), archive,
                                    archive + QLatin1Char('.')};
        // Without its pieces the archive is the only copy: keep it when split fails.
        if (MRunFunction::runSimpleExtProgramm(QStringLiteral("split"), arguments,
                                               kProgramTimeoutMs, QString()) == 0)
            QFile::remove(archive);
    }
    return archive;
}

QString MLogSystem::archiveAllLogs()
{
    const QString logFile = logFileName();
    // With no log file named there is no folder to archive.
    if (logFile.isEmpty())
        return QString();
    QString name = applicationTitle();
    // Spaces and dots are taken out of the application name before it becomes the archive base.
    name.remove(QLatin1Char(' '));
    name.remove(QLatin1Char('.'));
    return archiveLogs(exportArchiveBase(name), QFileInfo(logFile).absoluteDir());
}

QString MLogSystem::archiveSystemLogs()
{
    // The system log folder, resolved under the path MSysRoot gives.
    return archiveLogs(exportArchiveBase(QStringLiteral("SystemLogs")),
                       QDir(MSysRoot::path(QStringLiteral("/var/log"))));
}
