/*
 * Runs a private PostgreSQL cluster for tests. The constructor picks the newest installed server
 * programs and a random owner password. start hands initdb that password in a short-lived file,
 * appends settings that keep the server on a Unix socket in the temporary folder, and starts it
 * with pg_ctl. stop and isRunning work from the pid in postmaster.pid, psql runs statements as the
 * owner, and every command goes through run, which passes the password in PGPASSWORD and keeps a
 * failure's output in fError.
 */
#include "PostgresServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

// Bound for each initdb, pg_ctl or psql run; kStopLimitMs bounds how long stop waits for the
// postmaster to exit.
constexpr int kCommandLimitMs = 60000;
constexpr int kStopLimitMs = 30000;

// PostgreSQL will not run as root; the server's files then belong to nobody.
bool needsServerUser()
{
    return ::geteuid() == 0;
}

// False when there is no "nobody" user or chown fails; owner and group both come from that user's
// entry.
bool giveToServerUser(const QString &path)
{
    const struct passwd *user = ::getpwnam("nobody");
    return user && ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}

} // namespace

PostgresServer::PostgresServer()
    : fBinaries(binaryFolder()),
      fOwnerPassword(
          QStringLiteral("owner-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{}

PostgresServer::~PostgresServer()
{
    stop();
}

QString PostgresServer::binaryFolder()
{
    // Debian keeps each major version's programs apart; the newest one installed serves.
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric, descending sort, so "16" comes before "9", the reverse of a string sort; names that
    // are not numbers count as 0 and come last.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &name : names) {
        const QString bin = versions.filePath(name + QStringLiteral("/bin"));
        // A version folder missing any of the three programs is skipped.
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/pg_ctl")) &&
            QFile::exists(bin + QStringLiteral("/psql")))
            return bin;
    }
    return QString();
}

bool PostgresServer::start()
{
    if (fBinaries.isEmpty()) {
        fError = QStringLiteral("PostgreSQL's server programs are not installed");
        return false;
    }
    if (!fDir.isValid()) {
        fError = QStringLiteral("no temporary folder");
        return false;
    }
    const QString passwordFile = fDir.filePath(QStringLiteral("owner-password"));
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(fOwnerPassword.toUtf8() + '\n') < 0) {
            fError = QStringLiteral("cannot write %1").arg(passwordFile);
            return false;
        }
    }
    // As root, initdb runs as nobody, so the folder and the password file must belong to nobody
    // for it to read and write them.
    if (needsServerUser() && (!giveToServerUser(fDir.path()) || !giveToServerUser(passwordFile))) {
        fError = QStringLiteral("cannot give %1 to nobody").arg(fDir.path());
        return false;
    }
    const QString data = fDir.filePath(QStringLiteral("data"));
    const bool made =
        run({fBinaries + QStringLiteral("/initdb"), QStringLiteral("-D"), data,
             QStringLiteral("-U"), ownerRole(), QStringLiteral("--pwfile"), passwordFile,
             QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--no-locale"),
             QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
            true);
    // The password file is removed whether initdb succeeded or not.
    QFile::remove(passwordFile);
    if (!made)
        return false;
    // Appended by this process: the file keeps its owner.
    QFile config(data + QStringLiteral("/postgresql.conf"));
    if (!config.open(QIODevice::Append)) {
        fError = QStringLiteral("cannot append to postgresql.conf");
        return false;
    }
    // The empty listen_addresses turns TCP off; appended at the end of the file, these settings
    // take effect over any earlier ones for the same names.
    config.write(QStringLiteral("listen_addresses = ''\n"
                                "unix_socket_directories = '%1'\n"
                                "fsync = off\n"
                                "max_connections = 60\n")
                     .arg(fDir.path())
                     .toUtf8());
    config.close();
    // With -w, pg_ctl returns only once the server accepts connections, so start's true means it
    // is ready.
    fStarted = run({fBinaries + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data,
                    QStringLiteral("-l"), fDir.filePath(QStringLiteral("server.log")),
                    QStringLiteral("-w"), QStringLiteral("start")},
                   true);
    return fStarted;
}

bool PostgresServer::stop()
{
    if (!fStarted)
        return true;
    // The pid is read before fStarted is cleared; a missing or unreadable pid file counts as
    // already stopped, and a failed SIGINT is success only when the process is already gone.
    const qint64 pid = postmasterPid();
    fStarted = false;
    if (pid <= 0)
        return true;
    // SIGINT: the fast shutdown, which ends the sessions of runs still connected.
    if (::kill(pid_t(pid), SIGINT) != 0)
        return errno == ESRCH;
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms with signal 0 until the process is gone; after kStopLimitMs it sends
    // SIGQUIT, PostgreSQL's immediate shutdown, and reports failure without waiting again.
    while (timer.elapsed() < kStopLimitMs) {
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return true;
        QThread::msleep(20);
    }
    ::kill(pid_t(pid), SIGQUIT);
    fError = QStringLiteral("the server %1 did not stop in time").arg(pid);
    return false;
}

bool PostgresServer::isRunning() const
{
    const qint64 pid = postmasterPid();
    return fStarted && pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

QString PostgresServer::url(const QString &role, const QString &database) const
{
    return QStringLiteral("postgresql://%1@/%2?host=%3").arg(role, database, fDir.path());
}

bool PostgresServer::psql(const QString &database, const QStringList &statements)
{
    // -X skips any psqlrc, and ON_ERROR_STOP makes a failing statement end psql with a nonzero
    // code, so run reports it.
    QStringList command{fBinaries + QStringLiteral("/psql"),
                        QStringLiteral("-X"),
                        QStringLiteral("-q"),
                        QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1"),
                        QStringLiteral("-h"),
                        fDir.path(),
                        QStringLiteral("-U"),
                        ownerRole(),
                        QStringLiteral("-d"),
                        database};
    for (const QString &statement : statements)
        command << QStringLiteral("-c") << statement;
    // psql runs as this process's own user even under root; it connects through the socket with
    // the owner's password.
    return run(command, false);
}

// The command as nobody when this process is root; its output is kept for error().
bool PostgresServer::run(const QStringList &command, bool asServerUser, QString *output)
{
    QStringList words = command;
    // Under root, e.g. initdb becomes "setpriv --reuid=nobody --regid=nogroup --clear-groups --
    // initdb ...".
    if (asServerUser && needsServerUser())
        words = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                            QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                            QStringLiteral("--")} +
                words;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // psql takes the owner's password from here; it never reaches a command line.
    environment.insert(QStringLiteral("PGPASSWORD"), fOwnerPassword);
    // Removing PGPASSFILE keeps a password file named in the environment from being consulted
    // instead.
    environment.remove(QStringLiteral("PGPASSFILE"));
    process.setProcessEnvironment(environment);
    // Merged channels put both standard output and standard error into the text kept for output
    // and fError.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(fDir.path());
    // The first word is the program: setpriv when wrapped, otherwise the command itself.
    process.start(words.takeFirst(), words);
    const bool finished = process.waitForFinished(kCommandLimitMs);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    // Success needs all three: finished within the limit, a normal exit and exit code 0.
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    // The message names the program that was asked for, not setpriv.
    fError = QStringLiteral("%1 failed: %2").arg(QFileInfo(command.first()).fileName(), text);
    return false;
}

qint64 PostgresServer::postmasterPid() const
{
    QFile file(fDir.filePath(QStringLiteral("data/postmaster.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The pid is on the first line of postmaster.pid; text that is not a number reads as 0, which
    // callers treat as no server.
    return file.readLine().trimmed().toLongLong();
}
