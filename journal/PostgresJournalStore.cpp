#include "PostgresJournalStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// A value in libpq's connection string: quoted, with its quotes and backslashes escaped,
// so that a space in a file's path stays in the value.
QString quotedOption(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

MPostgresJournalStore::MPostgresJournalStore(const MJournalLocation &location)
    : MJournalStore(location.displayText()), fServer(location)
{}

QString MPostgresJournalStore::connectOptions(const MJournalLocation &location)
{
    // The driver joins these with ";" (which the location refuses in any value).
    QStringList options{QStringLiteral("connect_timeout=%1").arg(location.connectTimeoutSeconds)};
    const QString sslMode = location.effectiveSslMode();
    if (!sslMode.isEmpty())
        options << QStringLiteral("sslmode=%1").arg(sslMode);
    if (!location.sslRootCert.isEmpty())
        options << QStringLiteral("sslrootcert=%1").arg(quotedOption(location.sslRootCert));
    return options.join(QLatin1Char(';'));
}

bool MPostgresJournalStore::prepare(OpenMode)
{
    // A server is always there to ask; whether its tables are is for the version to tell.
    setExists(true);
    return true;
}

QString MPostgresJournalStore::driverName() const
{
    return QStringLiteral("QPSQL");
}

void MPostgresJournalStore::configureDatabase(QSqlDatabase &database) const
{
    database.setHostName(fServer.host);
    if (fServer.port != 0)
        database.setPort(fServer.port);
    database.setDatabaseName(fServer.databaseName);
    database.setUserName(fServer.user);
    database.setPassword(fServer.password);
    database.setConnectOptions(connectOptions(fServer));
}

bool MPostgresJournalStore::configureConnection()
{
    return true;
}

// The version lives in a table of its own; a database without it holds no journal yet.
bool MPostgresJournalStore::readSchemaVersion(int &version)
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT to_regclass('journal_version') IS NOT NULL")) ||
        !query.next()) {
        setError(query.lastError().text());
        return false;
    }
    version = 0;
    if (!query.value(0).toBool())
        return true;
    if (!query.exec(QStringLiteral("SELECT max(version) FROM journal_version")) || !query.next()) {
        setError(query.lastError().text());
        return false;
    }
    version = query.value(0).toInt();
    return true;
}

bool MPostgresJournalStore::writeSchemaVersion(int version)
{
    // The version is the program's own number, no outside text.
    return execute(QStringLiteral("CREATE TABLE IF NOT EXISTS journal_version "
                                  "(version INTEGER NOT NULL)")) &&
           execute(QStringLiteral("DELETE FROM journal_version")) &&
           execute(
               QStringLiteral("INSERT INTO journal_version (version) VALUES (%1)").arg(version));
}

QString MPostgresJournalStore::beginWriteStatement() const
{
    // Rows written by two boards at once meet in the claims table's key, not in a lock.
    return QStringLiteral("BEGIN");
}
