// The journal's URL as the operator gives it: the forms taken, what each names, what is
// refused (a password on the command line, a key libpq would take but the program does
// not, a ";" or a control byte), the connection options handed to the driver, and the
// URL as shown, without its password.
#include "JournalLocation.h"
#include "PostgresJournalStore.h"

#include <QtTest>

class tst_JournalLocation : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void refuses_data();
    void refuses();
    void tlsOfTheLocation_data();
    void tlsOfTheLocation();
};

// In every server row an unset port reads 0 and an unset connect_timeout reads 5, and the host may
// come from a "?host=" query key. The shown text drops the password and query keys such as
// connect_timeout, though it keeps host.
void tst_JournalLocation::parses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("passwordAllowed");
    QTest::addColumn<int>("kind");
    // For a server: user, password, host, port, database, timeout; for a file: its path.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("shown");

    const int none = MJournalLocation::jkNone;
    const int file = MJournalLocation::jkSqlite;
    const int server = MJournalLocation::jkPostgresql;
    QTest::newRow("none") << "none" << false << none << QStringList{} << "none";
    QTest::newRow("a file") << "sqlite:/var/lib/j.sqlite" << false << file
                            << QStringList{"/var/lib/j.sqlite"} << "sqlite:/var/lib/j.sqlite";
    QTest::newRow("a socket folder")
        << "postgresql://board@/journal?host=/run/pg" << false << server
        << QStringList{"board", "", "/run/pg", "0", "journal", "5"}
        << "postgresql://board@/journal?host=/run/pg";
    // With nothing between "//" and "/", both user and host stay empty.
    QTest::newRow("libpq's default socket")
        << "postgresql:///journal" << false << server
        << QStringList{"", "", "", "0", "journal", "5"} << "postgresql:///journal";
    QTest::newRow("a host and port")
        << "postgresql://board@db.example:6543/journal?connect_timeout=2" << false << server
        << QStringList{"board", "", "db.example", "6543", "journal", "2"}
        << "postgresql://board@db.example:6543/journal";
    // The brackets are stripped from the stored IPv6 host but kept in the shown URL, since the
    // port follows it.
    QTest::newRow("an IPv6 host") << "postgresql://board@[2001:db8::1]:5432/journal" << false
                                  << server
                                  << QStringList{"board", "", "2001:db8::1", "5432", "journal", "5"}
                                  << "postgresql://board@[2001:db8::1]:5432/journal";
    // User, database and the host query value are percent-decoded, and the shown URL is built from
    // the decoded parts, so "b%40rd" is shown as "b@rd".
    QTest::newRow("percent-encoded")
        << "postgresql://b%40rd@/j%20x?host=%2Frun%2Fpg" << false << server
        << QStringList{"b@rd", "", "/run/pg", "0", "j x", "5"}
        << "postgresql://b@rd@/j x?host=/run/pg";
    // Only with passwordAllowed true is a password taken; "s%3Acret" is decoded to "s:cret", and
    // the shown URL omits it.
    QTest::newRow("a password from the environment")
        << "postgresql://board:s%3Acret@db/journal" << true << server
        << QStringList{"board", "s:cret", "db", "0", "journal", "5"}
        << "postgresql://board@db/journal";
}

void tst_JournalLocation::parses()
{
    QFETCH(QString, url);
    QFETCH(bool, passwordAllowed);
    QFETCH(int, kind);
    QFETCH(QStringList, fields);
    QFETCH(QString, shown);
    MJournalLocation location;
    QString error;
    // On refusal, parse returns false and puts the reason in error.
    QVERIFY2(MJournalLocations::parse(url, passwordAllowed, location, error), qPrintable(error));
    QCOMPARE(int(location.kind), kind);
    if (kind == MJournalLocation::jkSqlite)
        QCOMPARE(QStringList{location.filePath}, fields);
    if (kind == MJournalLocation::jkPostgresql)
        QCOMPARE((QStringList{location.user, location.password, location.host,
                              QString::number(location.port), location.databaseName,
                              QString::number(location.connectTimeoutSeconds)}),
                 fields);
    QCOMPARE(location.displayText(), shown);
}

void tst_JournalLocation::refuses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason"); // a part of the error

    // Every row parses with passwordAllowed false, so both a non-empty and an empty password after
    // ":" are refused.
    QTest::newRow("a password on the command line") << "postgresql://board:secret@/journal"
                                                    << "not taken from the command line";
    QTest::newRow("an empty password on the command line") << "postgresql://board:@/journal"
                                                           << "not taken from the command line";
    QTest::newRow("another scheme") << "mysql://board@/journal"
                                    << "sqlite:PATH";
    QTest::newRow("postgres:// is not libpq's long form") << "postgres://board@/journal"
                                                          << "sqlite:PATH";
    QTest::newRow("no database") << "postgresql://board@host/"
                                 << "names no database";
    QTest::newRow("no database nor slash") << "postgresql://board@host"
                                           << "names no database";
    // Only some query keys are taken; any other key is refused, and the error quotes its name.
    QTest::newRow("a query key not taken")
        << "postgresql://board@/journal?options=-csearch_path%3Devil"
        << "\"options\"";
    QTest::newRow("a key without value") << "postgresql://b@/j?sslmode"
                                         << "no value";
    // ";" is refused both raw and as %3B, so the check runs after decoding; the options string
    // handed to the driver separates its entries with ";", as the TLS rows show.
    QTest::newRow("a semicolon") << "postgresql://b@/j?host=/run;x"
                                 << "\";\"";
    QTest::newRow("an encoded semicolon") << "postgresql://b@/j?sslrootcert=%3Bx"
                                          << "\";\"";
    // Control bytes are refused in both schemes, raw or percent-encoded.
    QTest::newRow("an encoded control byte") << "postgresql://b@/j%0Ax"
                                             << "control";
    QTest::newRow("a control byte") << "sqlite:/tmp/a\tb"
                                    << "control";
    // 70000 is above 65535, the largest TCP port.
    QTest::newRow("a port out of range") << "postgresql://b@h:70000/j"
                                         << "port";
    QTest::newRow("a port no number") << "postgresql://b@h:x/j"
                                      << "port";
    // connect_timeout must be a whole number above zero: both 0 and "5s" are refused.
    QTest::newRow("a time-out of 0") << "postgresql://b@/j?connect_timeout=0"
                                     << "connect_timeout";
    QTest::newRow("a time-out no number") << "postgresql://b@/j?connect_timeout=5s"
                                          << "connect_timeout";
    QTest::newRow("an unknown TLS mode") << "postgresql://b@h/j?sslmode=maybe"
                                         << "sslmode";
    QTest::newRow("an empty file") << "sqlite:"
                                   << "names no file";
}

void tst_JournalLocation::refuses()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    MJournalLocation location;
    QString error;
    // passwordAllowed is false, so the password rows fail here; "secret" is the only password any
    // row uses.
    QVERIFY(!MJournalLocations::parse(url, false, location, error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The refusal never repeats a password.
    QVERIFY(!error.contains(QLatin1String("secret")));
}

void tst_JournalLocation::tlsOfTheLocation_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("options"); // what the driver is handed
    QTest::addColumn<bool>("weak");

    // A TCP host without a mode gets sslmode=verify-full, and connect_timeout always comes first,
    // 5 when not given.
    QTest::newRow("a TCP host: verify-full") << "postgresql://b@db/j"
                                             << "connect_timeout=5;sslmode=verify-full" << false;
    // The decoded certificate path is put in single quotes, so its space stays inside one option.
    QTest::newRow("its root certificate")
        << "postgresql://b@db/j?sslrootcert=/etc/q6/ca%20root.pem&connect_timeout=3"
        << "connect_timeout=3;sslmode=verify-full;sslrootcert='/etc/q6/ca root.pem'" << false;
    // A quote inside the path is escaped with a backslash within the single quotes.
    QTest::newRow("a quote in the certificate's path")
        << "postgresql://b@db/j?sslrootcert=/etc/it's.pem"
        << "connect_timeout=5;sslmode=verify-full;sslrootcert='/etc/it\\'s.pem'" << false;
    // A weaker mode the operator names is passed through and makes isWeakTls true.
    QTest::newRow("a weaker mode named") << "postgresql://b@db/j?sslmode=require"
                                         << "connect_timeout=5;sslmode=require" << true;
    // A host that is a socket folder gets no sslmode added, and a mode named for a socket, even
    // disable, is passed through without counting as weak.
    QTest::newRow("a socket: none needed") << "postgresql://b@/j?host=/run/pg"
                                           << "connect_timeout=5" << false;
    QTest::newRow("a socket with a mode named") << "postgresql://b@/j?host=/run/pg&sslmode=disable"
                                                << "connect_timeout=5;sslmode=disable" << false;
}

void tst_JournalLocation::tlsOfTheLocation()
{
    QFETCH(QString, url);
    MJournalLocation location;
    QString error;
    QVERIFY2(MJournalLocations::parse(url, false, location, error), qPrintable(error));
    // QTEST compares against the current row's column of that name.
    QTEST(MPostgresJournalStore::connectOptions(location), "options");
    QTEST(location.isWeakTls(), "weak");
}

QTEST_GUILESS_MAIN(tst_JournalLocation)
#include "tst_journallocation.moc"
