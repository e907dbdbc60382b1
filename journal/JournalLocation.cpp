#include "JournalLocation.h"

#include <QStringList>

namespace {

const QString kPostgresqlScheme = QStringLiteral("postgresql://");
const QString kSqliteScheme = QStringLiteral("sqlite:");

// A ";" would end the driver's option list early and a control byte has no place in a
// host, a path or a name: either is a URL made to smuggle something in.
bool hasForbiddenByte(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char(';') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QString decoded(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

bool isSslMode(const QString &mode)
{
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes.contains(mode);
}

bool parseHostAndPort(const QString &hostPort, MJournalLocation &location, QString &error)
{
    QString host = hostPort;
    QString port;
    if (host.startsWith(QLatin1Char('['))) {
        const int close = host.indexOf(QLatin1Char(']'));
        if (close < 0) {
            error = QStringLiteral("an IPv6 host without its closing \"]\"");
            return false;
        }
        port = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!port.isEmpty() && !port.startsWith(QLatin1Char(':'))) {
            error = QStringLiteral("text after the IPv6 host");
            return false;
        }
        port = port.mid(1);
    } else {
        const int colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
        }
    }
    location.host = decoded(host);
    if (port.isEmpty())
        return true;
    bool ok = false;
    location.port = port.toInt(&ok);
    if (!ok || location.port < 1 || location.port > 65535) {
        error = QStringLiteral("the port is no number from 1 to 65535");
        return false;
    }
    return true;
}

bool parseQuery(const QString &query, MJournalLocation &location, QString &error)
{
    if (query.isEmpty())
        return true;
    for (const QString &pair : query.split(QLatin1Char('&'))) {
        const int equals = pair.indexOf(QLatin1Char('='));
        const QString key = pair.left(equals);
        const QString value = equals < 0 ? QString() : decoded(pair.mid(equals + 1));
        if (equals < 0 || value.isEmpty()) {
            error = QStringLiteral("the query key \"%1\" has no value").arg(key);
            return false;
        }
        if (hasForbiddenByte(value)) {
            error =
                QStringLiteral("the value of \"%1\" holds \";\" or a control character").arg(key);
            return false;
        }
        if (key == QLatin1String("host")) {
            location.host = value;
        } else if (key == QLatin1String("connect_timeout")) {
            bool ok = false;
            location.connectTimeoutSeconds = value.toInt(&ok);
            if (!ok || location.connectTimeoutSeconds < 1 || value.startsWith(QLatin1Char('+'))) {
                error = QStringLiteral("connect_timeout is no whole number of seconds above 0");
                return false;
            }
        } else if (key == QLatin1String("sslmode")) {
            if (!isSslMode(value)) {
                error = QStringLiteral("sslmode \"%1\" is none of libpq's modes").arg(value);
                return false;
            }
            location.sslMode = value;
        } else if (key == QLatin1String("sslrootcert")) {
            location.sslRootCert = value;
        } else {
            error = QStringLiteral("the query key \"%1\" is not taken (host, connect_timeout, "
                                   "sslmode and sslrootcert are)")
                        .arg(key);
            return false;
        }
    }
    return true;
}

bool parsePostgresql(const QString &rest, bool passwordAllowed, MJournalLocation &location,
                     QString &error)
{
    location.kind = MJournalLocation::jkPostgresql;
    const int question = rest.indexOf(QLatin1Char('?'));
    const QString beforeQuery = rest.left(question);
    const QString query = question < 0 ? QString() : rest.mid(question + 1);
    const int slash = beforeQuery.indexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 == beforeQuery.size()) {
        error = QStringLiteral("the URL names no database");
        return false;
    }
    const QString authority = beforeQuery.left(slash);
    location.databaseName = decoded(beforeQuery.mid(slash + 1));
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        const int colon = userInfo.indexOf(QLatin1Char(':'));
        location.user = decoded(userInfo.left(colon));
        if (colon >= 0) {
            if (!passwordAllowed) {
                error = QStringLiteral("a password is not taken from the command line (it shows "
                                       "in ps); give it in Q6SNFIXER_JOURNAL, PGPASSFILE or "
                                       "~/.pgpass");
                return false;
            }
            location.password = decoded(userInfo.mid(colon + 1));
        }
    }
    if (!parseHostAndPort(authority.mid(at + 1), location, error) ||
        !parseQuery(query, location, error))
        return false;
    for (const QString &value :
         {location.user, location.password, location.host, location.databaseName}) {
        if (hasForbiddenByte(value)) {
            error = QStringLiteral("the URL holds \";\" or a control character");
            return false;
        }
    }
    return true;
}

} // namespace

QString MJournalLocation::effectiveSslMode() const
{
    if (!sslMode.isEmpty())
        return sslMode;
    return isSocket() ? QString() : QStringLiteral("verify-full");
}

bool MJournalLocation::isWeakTls() const
{
    return kind == jkPostgresql && !isSocket() &&
           effectiveSslMode() != QLatin1String("verify-full");
}

QString MJournalLocation::displayText() const
{
    switch (kind) {
    case jkNone:
        return QStringLiteral("none");
    case jkSqlite:
        return kSqliteScheme + filePath;
    case jkPostgresql:
        break;
    }
    QString text = kPostgresqlScheme;
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    if (!isSocket())
        text += host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    if (port != 0)
        text += QLatin1Char(':') + QString::number(port);
    text += QLatin1Char('/') + databaseName;
    if (isSocket() && !host.isEmpty())
        text += QStringLiteral("?host=") + host;
    return text;
}

namespace MJournalLocations {

bool parse(const QString &url, bool passwordAllowed, MJournalLocation &location, QString &error)
{
    location = MJournalLocation();
    error.clear();
    if (hasForbiddenByte(url)) {
        error = QStringLiteral("the journal's URL holds \";\" or a control character");
        return false;
    }
    if (url == QLatin1String("none"))
        return true;
    if (url.startsWith(kSqliteScheme)) {
        location.kind = MJournalLocation::jkSqlite;
        location.filePath = url.mid(kSqliteScheme.size());
        if (location.filePath.isEmpty()) {
            error = QStringLiteral("sqlite: names no file");
            return false;
        }
        return true;
    }
    if (url.startsWith(kPostgresqlScheme))
        return parsePostgresql(url.mid(kPostgresqlScheme.size()), passwordAllowed, location, error);
    error = QStringLiteral("a journal is sqlite:PATH, postgresql://... or none");
    return false;
}

} // namespace MJournalLocations
