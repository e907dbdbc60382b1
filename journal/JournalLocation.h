#ifndef JOURNALLOCATION_H
#define JOURNALLOCATION_H

#include <QString>

// Where a journal chosen by the operator lives, read from its URL:
//   sqlite:PATH
//   postgresql://[user@][host][:port]/dbname[?host=FOLDER&connect_timeout=N&sslmode=M&sslrootcert=FILE]
//   none
// An empty host with ?host=/a/folder is a Unix socket in that folder, as libpq reads it.
struct MJournalLocation
{
    enum Kind
    {
        jkNone,      // no journal at all: nothing recorded, nothing guarded
        jkSqlite,    // a file
        jkPostgresql // a database server
    };

    Kind kind = jkNone;
    QString filePath; // jkSqlite
    QString user;     // the fields of jkPostgresql; empty when the URL leaves them out
    QString password; // only from the environment; never shown
    QString host;     // a name, an address, or a socket folder (starting with "/")
    int port = 0;     // 0: libpq's default
    QString databaseName;
    int connectTimeoutSeconds = 5;
    QString sslMode;     // empty: verify-full for a TCP host, none for a socket
    QString sslRootCert; // empty: libpq's default

    // A Unix socket folder rather than a TCP host.
    bool isSocket() const { return host.isEmpty() || host.startsWith(QLatin1Char('/')); }
    // The mode the connection uses: the URL's, or verify-full for a TCP host.
    QString effectiveSslMode() const;
    // True when the URL asks for less than a verified server on a TCP host.
    bool isWeakTls() const;
    // The URL as it can be shown: never the password.
    QString displayText() const;
};

namespace MJournalLocations {

// Reads url into location; false with a reason in error when it is none of the forms,
// takes a query key other than host, connect_timeout, sslmode and sslrootcert, or holds a
// ";" or a control byte. passwordAllowed: false for a URL from the command line, which
// shows in ps and in the shell's history; then a URL holding a password is refused.
bool parse(const QString &url, bool passwordAllowed, MJournalLocation &location, QString &error);

} // namespace MJournalLocations

#endif // JOURNALLOCATION_H
