#ifndef POSTGRESSERVER_H
#define POSTGRESSERVER_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL server of the test's own: initdb and pg_ctl in a temporary folder (run as
// nobody when the test runs as root, which PostgreSQL refuses), listening on a Unix socket
// in that folder and on no TCP port, password authentication for every role. Stopped by
// the pid in its postmaster.pid, never by name; no system cluster is touched.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // The folder of the server's programs, empty when PostgreSQL is not installed.
    static QString binaryFolder();

    // initdb and start; false with error() when it could not be made.
    bool start();
    // Fast shutdown by the postmaster's pid, waited for (bounded).
    bool stop();
    bool isRunning() const;
    QString error() const { return fError; }

    // The socket's folder, for ?host=.
    QString socketFolder() const { return fDir.path(); }
    // The superuser made by initdb, and its password.
    QString ownerRole() const { return QStringLiteral("owner"); }
    QString ownerPassword() const { return fOwnerPassword; }
    // libpq's URL of a database on this server, no password in it.
    QString url(const QString &role, const QString &database) const;

    // Runs statements through psql as the owner on database (each -c in turn); false with
    // error() when one fails.
    bool psql(const QString &database, const QStringList &statements);

private:
    bool run(const QStringList &command, bool asServerUser, QString *output = nullptr);
    qint64 postmasterPid() const;

    QTemporaryDir fDir;
    QString fBinaries;
    QString fOwnerPassword;
    QString fError;
    bool fStarted = false;
};

#endif // POSTGRESSERVER_H
