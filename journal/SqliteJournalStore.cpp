#include "SqliteJournalStore.h"

#include "systemfunction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0750;
constexpr mode_t kFileMode = 0640;

} // namespace

MSqliteJournalStore::MSqliteJournalStore(const QString &filePath) : MJournalStore(filePath) {}

bool MSqliteJournalStore::prepare(OpenMode mode)
{
    const QFileInfo file(location());
    if (mode == omExisting) {
        setExists(file.exists());
        return true;
    }
    return makeFolder(file.absolutePath()) && makeFile();
}

// The folders above the journal's are the system's and keep the usual mode; the
// journal's own is made 0750 whatever the umask. An existing folder is left as it is.
bool MSqliteJournalStore::makeFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat status;
    if (::stat(path.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return true;
        setError(QStringLiteral("%1 is not a folder").arg(folder));
        return false;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
        setError(QStringLiteral("cannot create %1").arg(parent));
        return false;
    }
    if (::mkdir(path.constData(), kFolderMode) != 0 && errno != EEXIST) {
        setError(QStringLiteral("cannot create %1: %2")
                     .arg(folder, MSystemFunction::SysErrorMessage(errno)));
        return false;
    }
    ::chmod(path.constData(), kFolderMode);
    return true;
}

// Made before SQLite opens it, which would create it with the umask's mode; SQLite gives
// its -wal and -shm files the mode of the database file.
bool MSqliteJournalStore::makeFile()
{
    const QByteArray path = QFile::encodeName(location());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        if (errno == EEXIST)
            return true;
        setError(QStringLiteral("cannot create %1: %2")
                     .arg(location(), MSystemFunction::SysErrorMessage(errno)));
        return false;
    }
    ::fchmod(fd, kFileMode);
    ::close(fd);
    return true;
}

QString MSqliteJournalStore::driverName() const
{
    return QStringLiteral("QSQLITE");
}

void MSqliteJournalStore::configureDatabase(QSqlDatabase &database) const
{
    database.setDatabaseName(location());
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
}

bool MSqliteJournalStore::configureConnection()
{
    // The first read finds a file that is no database; SQLite opens any file lazily.
    QString mode;
    if (!pragmaValue(QStringLiteral("journal_mode = WAL"), mode))
        return false;
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        setError(QStringLiteral("the journal cannot use WAL mode (%1)").arg(mode));
        return false;
    }
    return execute(QStringLiteral("PRAGMA synchronous = FULL"));
}

bool MSqliteJournalStore::readSchemaVersion(int &version)
{
    QString value;
    if (!pragmaValue(QStringLiteral("user_version"), value))
        return false;
    version = value.toInt();
    return true;
}

bool MSqliteJournalStore::writeSchemaVersion(int version)
{
    // A pragma takes no bound parameter; the version is the program's own number.
    return execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QString MSqliteJournalStore::beginWriteStatement() const
{
    // IMMEDIATE takes the write lock at once, waiting in the busy time-out; a deferred
    // transaction that reads first could fail instead of waiting when it comes to write.
    return QStringLiteral("BEGIN IMMEDIATE");
}

// SQLite does not always wait in the busy time-out here: switching a new file to WAL, while
// another program sets up the same file, fails at once as locked. Such a failure is tried
// again within the same time-out, so two runs that start on a new journal both keep it.
bool MSqliteJournalStore::pragmaValue(const QString &pragma, QString &value)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery query(database());
        if (query.exec(QStringLiteral("PRAGMA ") + pragma) && query.next()) {
            value = query.value(0).toString();
            return true;
        }
        const QSqlError error = query.lastError();
        if (isBusy(error) && waited.elapsed() < kBusyTimeoutMs) {
            QThread::msleep(kBusyRetryMs);
            continue;
        }
        setError(error.text().isEmpty() ? QStringLiteral("PRAGMA %1 gave no value").arg(pragma)
                                        : error.text());
        return false;
    }
}

bool MSqliteJournalStore::isBusy(const QSqlError &error)
{
    // SQLITE_BUSY and SQLITE_LOCKED.
    return error.nativeErrorCode() == QLatin1String("5") ||
           error.nativeErrorCode() == QLatin1String("6");
}
