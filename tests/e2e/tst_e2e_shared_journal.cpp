// The journal that boards share, as the operator and the fleet's administrator use it:
// q6snfixer against module simulators and a journal chosen by URL, a PostgreSQL server
// this test starts itself (its tables made by --journal-init, a board role with the rights
// it prints) and an SQLite file for the same checks. Two boards writing one number at
// once, the guard's refusals and --reassign, the journals a run cannot ask, and the
// passwords that must never show.
#include "E2EFixerSupport.h"
#include "PostgresServer.h"

#include <QtTest>

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QUuid>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kBoardRole = QStringLiteral("board");
const QString kDatabase = QStringLiteral("journal");

const QByteArray kRefusedTail = "; --reassign writes it again.";

// The last console line: the verdict.
QByteArray verdictOf(const Run &run)
{
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last();
}

// The line that names a usage error, before the usage text.
QByteArray usageErrorOf(const Run &run)
{
    for (const QByteArray &line : run.err.split('\n')) {
        if (line.startsWith("q6snfixer: "))
            return line;
    }
    return QByteArray();
}

QByteArray refusal(const QString &serial, const QVariantMap &holder)
{
    return QStringLiteral("Result: refused by the journal, %1 was written to module %2 on %3 at "
                          "%4 (run %5); --reassign writes it again.")
        .arg(serial, holder.value("device_id").toString(), holder.value("host").toString(),
             holder.value("started_at").toString(), holder.value("run_id").toString())
        .toUtf8();
}

// Another module on the same board: its simulator's line linked in as /dev/NAME there.
QStringList onLine(const QString &boardRoot, const SimHarness::SimRun &sim, const QString &name)
{
    QDir(boardRoot).mkpath(QStringLiteral("dev"));
    QFile::link(sim.linkPath(), boardRoot + QStringLiteral("/dev/") + name);
    return {QStringLiteral("--port"), name};
}

int setMacIdCount(const SimHarness::SimRun &sim)
{
    return receivedCommand(sim, kSetMacId).size();
}

} // namespace

class tst_E2ESharedJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void journalInitPrintsTheGrants();
    void twoBoardsOneNumber_data();
    void twoBoardsOneNumber();
    void guardSequence_data();
    void guardSequence();
    void refusedBeforeTheWrite_data();
    void refusedBeforeTheWrite();
    void stoppedServerRefusesTheRun();
    void silentServerRefusesTheRun();
    void noneKeepsNoJournal();
    void noPasswordAnywhere();

private:
    // The journal URL of a store, without a password; a new SQLite file each time asked
    // for "sqlite".
    QString journalUrl(const QString &store);
    QProcessEnvironment environment(const QString &boardRoot,
                                    const QMap<QString, QString> &extra = {}) const;
    void start(QProcess &process, const QStringList &arguments, const QString &boardRoot,
               const QString &logFile, const QMap<QString, QString> &extra = {}) const;
    // Runs q6snfixer to its end; every run is kept for the password check.
    Run run(const QStringList &arguments, const QString &boardRoot,
            const QMap<QString, QString> &extra = {});
    Run finish(QProcess &process, const QString &logFile);
    // The rows of a table of the store's journal (the URL's), oldest first.
    QList<QVariantMap> rows(const QString &url, const QString &table) const;
    bool requireServer(const QString &store);
    bool initialiseJournal();

    QTemporaryDir fFiles;
    PostgresServer fServer;
    bool fServerUp = false;
    QString fBoardPassword;
    QString fPassFile;
    int fSqliteFiles = 0;
    QList<Run> fRuns;
    Run fInit;
};

void tst_E2ESharedJournal::initTestCase()
{
    QVERIFY(fFiles.isValid());
    fBoardPassword = QStringLiteral("pw-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    if (PostgresServer::binaryFolder().isEmpty() ||
        !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return;
    QVERIFY2(fServer.start(), qPrintable(fServer.error()));
    QVERIFY2(
        fServer.psql(
            QStringLiteral("postgres"),
            {QStringLiteral("CREATE DATABASE %1 OWNER owner").arg(kDatabase),
             QStringLiteral("CREATE DATABASE empty OWNER owner"),
             QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kBoardRole, fBoardPassword)}),
        qPrintable(fServer.error()));
    // The board's password where libpq looks for it: a file only its owner reads.
    fPassFile = fFiles.filePath(QStringLiteral("pgpass"));
    QVERIFY(writeFile(fPassFile,
                      QStringLiteral("*:*:*:%1:%2\n").arg(kBoardRole, fBoardPassword).toUtf8()));
    QVERIFY(QFile::setPermissions(fPassFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY2(initialiseJournal(), fInit.err.constData());
    fServerUp = true;
}

QString tst_E2ESharedJournal::journalUrl(const QString &store)
{
    if (store == QLatin1String("postgresql"))
        return fServer.url(kBoardRole, kDatabase);
    return QStringLiteral("sqlite:%1/shared-%2.sqlite").arg(fFiles.path()).arg(++fSqliteFiles);
}

bool tst_E2ESharedJournal::requireServer(const QString &store)
{
    return store != QLatin1String("postgresql") || fServerUp;
}

QProcessEnvironment tst_E2ESharedJournal::environment(const QString &boardRoot,
                                                      const QMap<QString, QString> &extra) const
{
    QProcessEnvironment env = fixerEnvironment(boardRoot);
    env.remove(QStringLiteral("Q6SNFIXER_JOURNAL"));
    env.insert(QStringLiteral("PGPASSFILE"), fPassFile);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

void tst_E2ESharedJournal::start(QProcess &process, const QStringList &arguments,
                                 const QString &boardRoot, const QString &logFile,
                                 const QMap<QString, QString> &extra) const
{
    QDir(boardRoot).mkpath(QStringLiteral("etc"));
    QStringList command = fixerCommand(arguments, logFile);
    process.setProcessEnvironment(environment(boardRoot, extra));
    const QString program = command.takeFirst();
    process.start(program, command);
}

Run tst_E2ESharedJournal::finish(QProcess &process, const QString &logFile)
{
    Run result = finishRun(process);
    QFile log(logFile);
    if (log.open(QIODevice::ReadOnly))
        result.syslog = log.readAll();
    fRuns << result;
    return result;
}

Run tst_E2ESharedJournal::run(const QStringList &arguments, const QString &boardRoot,
                              const QMap<QString, QString> &extra)
{
    QTemporaryDir logDir;
    const QString logFile = logDir.filePath(QStringLiteral("syslog.txt"));
    QProcess process;
    start(process, arguments, boardRoot, logFile, extra);
    return finish(process, logFile);
}

QList<QVariantMap> tst_E2ESharedJournal::rows(const QString &url, const QString &table) const
{
    QList<QVariantMap> result;
    const QString name = QStringLiteral("e2e-shared-rows");
    {
        const bool server = url.startsWith(QLatin1String("postgresql:"));
        QSqlDatabase db = QSqlDatabase::addDatabase(
            server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
        if (server) {
            db.setHostName(fServer.socketFolder());
            db.setDatabaseName(kDatabase);
            db.setUserName(fServer.ownerRole());
            db.setPassword(fServer.ownerPassword());
        } else {
            db.setDatabaseName(url.mid(int(qstrlen("sqlite:"))));
        }
        QSqlQuery query(db);
        const QString order =
            table == QLatin1String("runs") ? QStringLiteral(" ORDER BY started_at") : QString();
        if (db.open() && query.exec(QStringLiteral("SELECT * FROM %1%2").arg(table, order))) {
            while (query.next()) {
                QVariantMap row;
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    row.insert(record.fieldName(i), query.value(i));
                result << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The owner's --journal-init, its password given in the environment, and the rights it
// printed, which the board's role then runs with (in initTestCase: every test needs them).
bool tst_E2ESharedJournal::initialiseJournal()
{
    QTemporaryDir board;
    const QString ownerUrl = QStringLiteral("postgresql://owner:%1@/%2?host=%3")
                                 .arg(fServer.ownerPassword(), kDatabase, fServer.socketFolder());
    fInit = run({QStringLiteral("--journal-init")}, board.path(),
                {{QStringLiteral("Q6SNFIXER_JOURNAL"), ownerUrl}});
    QStringList grants;
    for (const QByteArray &line : fInit.out.split('\n')) {
        if (line.startsWith("GRANT "))
            grants << QString::fromUtf8(line).replace(QStringLiteral("BOARD_ROLE"), kBoardRole);
    }
    return fInit.exitCode == 0 && fServer.psql(kDatabase, grants);
}

void tst_E2ESharedJournal::journalInitPrintsTheGrants()
{
    if (!fServerUp)
        QSKIP("PostgreSQL or Qt's PostgreSQL driver is not installed");
    QCOMPARE(fInit.exitCode, 0);
    const QByteArray expected =
        QStringLiteral("The journal postgresql://owner@/%1?host=%2 is ready.\n"
                       "A board's role needs these rights (BOARD_ROLE: its name):\n"
                       "GRANT SELECT ON journal_version TO BOARD_ROLE;\n"
                       "GRANT SELECT, INSERT, UPDATE ON runs, claims TO BOARD_ROLE;\n")
            .arg(kDatabase, fServer.socketFolder())
            .toUtf8();
    QCOMPARE(fInit.out, expected);
    // A second --journal-init, by the board's role, finds the tables current and leaves
    // them as they are.
    QTemporaryDir board;
    const Run again = run({QStringLiteral("--journal"), journalUrl(QStringLiteral("postgresql")),
                           QStringLiteral("--journal-init")},
                          board.path());
    QCOMPARE(again.exitCode, 0);
}

void tst_E2ESharedJournal::twoBoardsOneNumber_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// Two boards, two modules, one number, one journal, both runs at once: one module gets
// the number, the other run is refused before its write. Twenty times, each a new number.
void tst_E2ESharedJournal::twoBoardsOneNumber()
{
    QFETCH(QString, store);
    if (!requireServer(store))
        QSKIP("PostgreSQL or Qt's PostgreSQL driver is not installed");
    const QString url = journalUrl(store);
    SimHarness::SimRun a, b;
    QVERIFY2(a.start({"--id", "11"}), qPrintable(a.error()));
    QVERIFY2(b.start({"--id", "12"}), qPrintable(b.error()));
    const SimHarness::SimRun *sims[2] = {&a, &b};
    // Made first, as a fleet makes its journal: two runs that both find no file race over
    // setting it up, which is not what this checks.
    QCOMPARE(run({QStringLiteral("--journal"), url, QStringLiteral("--journal-init")}, a.root())
                 .exitCode,
             0);
    QTemporaryDir logs;
    for (int round = 0; round < 20; ++round) {
        const QString serial = QStringLiteral("RACEX%1").arg(round + 1, 8, 10, QLatin1Char('0'));
        const int before[2] = {setMacIdCount(a), setMacIdCount(b)};
        QProcess processes[2];
        QString logFiles[2];
        for (int i = 0; i < 2; ++i) {
            logFiles[i] = logs.filePath(QStringLiteral("syslog-%1-%2").arg(round).arg(i));
            start(processes[i], {QStringLiteral("--journal"), url, serial}, sims[i]->root(),
                  logFiles[i]);
        }
        const Run runs[2] = {finish(processes[0], logFiles[0]), finish(processes[1], logFiles[1])};
        const int winner = runs[0].exitCode == 0 ? 0 : 1;
        const int loser = 1 - winner;
        const QByteArray context =
            "round " + QByteArray::number(round) + ":\n" + runs[0].err + "\n---\n" + runs[1].err;
        QVERIFY2(runs[winner].exitCode == 0 && runs[loser].exitCode == 3, context.constData());
        QCOMPARE(verdictOf(runs[winner]), QByteArray("Result: serial number " + serial.toLatin1() +
                                                     " written and read back."));
        QVERIFY2(verdictOf(runs[loser])
                         .startsWith("Result: refused by the journal, " + serial.toLatin1() +
                                     " was written to module " + QByteArray::number(11 + winner) +
                                     " on ") &&
                     verdictOf(runs[loser]).endsWith(kRefusedTail),
                 context.constData());
        // The refused module was sent nothing; the other got the number once.
        QCOMPARE(setMacIdCount(*sims[loser]), before[loser]);
        QCOMPARE(setMacIdCount(*sims[winner]), before[winner] + 1);
    }
    // One row per written number, each confirmed; the refused runs wrote none.
    const QList<QVariantMap> runRows = rows(url, QStringLiteral("runs"));
    QCOMPARE(runRows.size(), 20);
    for (const QVariantMap &row : runRows) {
        QCOMPARE(row.value("state").toString(), QStringLiteral("finished"));
        QCOMPARE(row.value("read_back").toString(), row.value("serial_requested").toString());
    }
    const QList<QVariantMap> claims = rows(url, QStringLiteral("claims"));
    QCOMPARE(claims.size(), 20);
    for (const QVariantMap &claim : claims)
        QCOMPARE(claim.value("finished").toInt(), 1);
}

void tst_E2ESharedJournal::guardSequence_data()
{
    twoBoardsOneNumber_data();
}

// One number through the guard's cases on one board with three modules: confirmed on A,
// refused on B, written to B with --reassign, again to A that still holds it; and a
// number the board failed to confirm on C, then written to B.
void tst_E2ESharedJournal::guardSequence()
{
    QFETCH(QString, store);
    if (!requireServer(store))
        QSKIP("PostgreSQL or Qt's PostgreSQL driver is not installed");
    const QString url = journalUrl(store);
    const QString serial = store == QLatin1String("sqlite") ? QStringLiteral("GUARD00000001")
                                                            : QStringLiteral("GUARD00000002");
    SimHarness::SimRun a, b, c;
    QVERIFY2(a.start({"--id", "21"}), qPrintable(a.error()));
    QVERIFY2(b.start({"--id", "22"}), qPrintable(b.error()));
    QVERIFY2(c.start({"--id", "23", "--error", "0x5020:22"}), qPrintable(c.error()));
    const QString board = a.root();
    // --journal wins over the environment, which is then not even read: a malformed value
    // there changes nothing.
    const QStringList journal{QStringLiteral("--journal"), url};
    const QStringList lineB = onLine(board, b, QStringLiteral("ttyS2"));
    const QStringList lineC = onLine(board, c, QStringLiteral("ttyS3"));
    const auto rowOf = [&](const QString &serialNumber, int index) {
        QList<QVariantMap> matching;
        for (const QVariantMap &row : rows(url, QStringLiteral("runs"))) {
            if (row.value("serial_requested").toString() == serialNumber)
                matching << row;
        }
        return matching.value(index);
    };

    const Run onA = run(journal + QStringList{serial}, board);
    QCOMPARE(onA.exitCode, 0);
    const QVariantMap confirmedOnA = rowOf(serial, 0);
    QCOMPARE(confirmedOnA.value("device_id").toString(), QStringLiteral("21"));

    const Run onB = run(journal + lineB + QStringList{serial}, board);
    QCOMPARE(onB.exitCode, 3);
    QCOMPARE(verdictOf(onB), refusal(serial, confirmedOnA));
    QCOMPARE(setMacIdCount(b), 0);

    const Run reassigned =
        run(journal + lineB + QStringList{QStringLiteral("--reassign"), serial}, board);
    QCOMPARE(reassigned.exitCode, 0);
    QCOMPARE(setMacIdCount(b), 1);
    QCOMPARE(rowOf(serial, 1).value("device_id").toString(), QStringLiteral("22"));
    QCOMPARE(rowOf(serial, 1).value("reassigned").toInt(), 1);
    QCOMPARE(rowOf(serial, 0).value("reassigned").toInt(), 0);

    // Module A reports the number still: writing it there again is no new duplicate.
    const Run backOnA = run(journal + QStringList{serial}, board);
    QCOMPARE(backOnA.exitCode, 0);
    QCOMPARE(setMacIdCount(a), 2);

    // C refuses the number: the board's run is finished but confirmed nothing.
    const QString other = QStringLiteral("OTHER") + serial.right(8);
    const Run onC = run(journal + lineC + QStringList{other}, board);
    QCOMPARE(onC.exitCode, 1);
    const Run afterUnconfirmed = run(journal + lineB + QStringList{other}, board);
    QCOMPARE(afterUnconfirmed.exitCode, 0);
    int written = 0;
    for (const QVariantMap &row : rows(url, QStringLiteral("runs")))
        written += QStringList{serial, other}.contains(row.value("serial_requested").toString());
    QCOMPARE(written, 5);
}

void tst_E2ESharedJournal::refusedBeforeTheWrite_data()
{
    QTest::addColumn<QString>("url");        // %S: the server's socket folder
    QTest::addColumn<bool>("inEnvironment"); // in Q6SNFIXER_JOURNAL rather than --journal
    QTest::addColumn<bool>("needsServer");
    QTest::addColumn<int>("exitCode");
    // A pattern for the verdict, the console's last line; for a usage error, its line.
    QTest::addColumn<QString>("expected");

    QTest::newRow("password on the command line")
        << QStringLiteral("postgresql://board:%P@/journal?host=%S") << false << false << 2
        << QStringLiteral("^q6snfixer: option --journal: a password is not taken from the "
                          "command line \\(it shows in ps\\); give it in Q6SNFIXER_JOURNAL, "
                          "PGPASSFILE or ~/.pgpass$");
    QTest::newRow("a query key not taken")
        << QStringLiteral("postgresql://board@/journal?host=%S&options=-c") << false << false << 2
        << QStringLiteral("^q6snfixer: option --journal: the query key \"options\" is not "
                          "taken \\(host, connect_timeout, sslmode and sslrootcert are\\)$");
    QTest::newRow("a semicolon")
        << QStringLiteral("sqlite:/tmp/a;b") << false << false << 2
        << QStringLiteral("^q6snfixer: option --journal: the journal's URL holds \";\" or a "
                          "control character$");
    QTest::newRow("the environment's URL with a semicolon")
        << QStringLiteral("sqlite:/tmp/a;b") << true << false << 2
        << QStringLiteral("^q6snfixer: Q6SNFIXER_JOURNAL: the journal's URL holds \";\" or a "
                          "control character$");
    QTest::newRow("tables missing")
        << QStringLiteral("postgresql://board@/empty?host=%S") << false << true << 3
        << QStringLiteral("^Result: refused, the journal postgresql://board@/empty\\?host=%S "
                          "cannot be used \\(.*--journal-init.*\\)\\. Nothing was sent\\.$");
    QTest::newRow("no such database")
        << QStringLiteral("postgresql://board@/nosuch?host=%S&connect_timeout=2") << false << true
        << 3
        << QStringLiteral("^Result: refused, the journal postgresql://board@/nosuch\\?host=%S "
                          "cannot be used \\(.+\\)\\. Nothing was sent\\.$");
    // Nothing listens on port 1 of the loopback: the connection is refused at once.
    QTest::newRow("a TCP host without verification")
        << QStringLiteral("postgresql://board@127.0.0.1:1/journal?sslmode=disable&"
                          "connect_timeout=2")
        << false << false << 3
        << QStringLiteral("^Result: refused, the journal postgresql://board@127.0.0.1:1/journal "
                          "cannot be used \\(.+\\)\\. Nothing was sent\\.$");
}

// A journal the run cannot use, or a URL it does not take: nothing reaches the module.
void tst_E2ESharedJournal::refusedBeforeTheWrite()
{
    QFETCH(QString, url);
    QFETCH(bool, inEnvironment);
    QFETCH(bool, needsServer);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    if (needsServer && !fServerUp)
        QSKIP("PostgreSQL or Qt's PostgreSQL driver is not installed");
    const QString folder = fServerUp ? fServer.socketFolder() : fFiles.path();
    url.replace(QStringLiteral("%S"), folder).replace(QStringLiteral("%P"), fBoardPassword);
    expected.replace(QStringLiteral("%S"), QRegularExpression::escape(folder));
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--id", "31"}), qPrintable(sim.error()));
    // --journal wins over the environment, which is then not even read: a malformed value
    // there changes nothing.
    const QStringList journal{QStringLiteral("--journal"), url};
    const Run refused = run((inEnvironment ? QStringList() : journal) +
                                QStringList{QString::fromLatin1(kNewSerial)},
                            sim.root(),
                            {{QStringLiteral("Q6SNFIXER_JOURNAL"),
                              inEnvironment ? url : QStringLiteral("sqlite:/tmp/unused;")}});
    QCOMPARE(refused.exitCode, exitCode);
    const QByteArray line = exitCode == 2 ? usageErrorOf(refused) : verdictOf(refused);
    QVERIFY2(QRegularExpression(expected).match(QString::fromUtf8(line)).hasMatch(),
             refused.err.constData());
    QCOMPARE(setMacIdCount(sim), 0);
    if (url.contains(QLatin1String("sslmode=disable")))
        QVERIFY2(refused.err.contains("\nWarning: the journal "
                                      "postgresql://board@127.0.0.1:1/journal is reached with "
                                      "sslmode=disable: the server's identity is not "
                                      "verified.\n"),
                 refused.err.constData());
}

// A server that is down: the run asked for the guard, so it is refused, with a small
// time-out, and the module keeps its number.
void tst_E2ESharedJournal::stoppedServerRefusesTheRun()
{
    if (!fServerUp)
        QSKIP("PostgreSQL or Qt's PostgreSQL driver is not installed");
    PostgresServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    const QString url = server.url(kBoardRole, kDatabase) + QStringLiteral("&connect_timeout=1");
    QVERIFY(server.stop());
    QVERIFY(!server.isRunning());
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--id", "41"}), qPrintable(sim.error()));
    const Run refused =
        run({QStringLiteral("--journal"), url, QString::fromLatin1(kNewSerial)}, sim.root());
    QCOMPARE(refused.exitCode, 3);
    const QByteArray prefix = QStringLiteral("Result: refused, the journal "
                                             "postgresql://board@/journal?host=%1 cannot be used (")
                                  .arg(server.socketFolder())
                                  .toUtf8();
    QVERIFY2(verdictOf(refused).startsWith(prefix), refused.err.constData());
    QVERIFY(verdictOf(refused).endsWith("). Nothing was sent."));
    QCOMPARE(setMacIdCount(sim), 0);
}

// A socket that takes the connection and never answers: the run gives up after its
// connect_timeout instead of hanging, and is refused.
void tst_E2ESharedJournal::silentServerRefusesTheRun()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral(".s.PGSQL.5432")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    const bool listening =
        ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::listen(listener, 4) == 0;
    SimHarness::SimRun sim;
    const bool simStarted = listening && sim.start({"--id", "42"});
    const Run refused =
        simStarted ? run({QStringLiteral("--journal"),
                          QStringLiteral("postgresql://board@/journal?host=%1&connect_timeout=1")
                              .arg(folder.path()),
                          QString::fromLatin1(kNewSerial)},
                         sim.root())
                   : Run();
    ::close(listener);
    QVERIFY(listening);
    QVERIFY2(simStarted, qPrintable(sim.error()));
    QVERIFY2(refused.finished, "the run hung on a server that does not answer");
    QCOMPARE(refused.exitCode, 3);
    QVERIFY2(verdictOf(refused).startsWith(
                 QStringLiteral("Result: refused, the journal "
                                "postgresql://board@/journal?host=%1 cannot be used (")
                     .arg(folder.path())
                     .toUtf8()),
             refused.err.constData());
    QCOMPARE(setMacIdCount(sim), 0);
}

// --journal none: no row anywhere, not even in the board's own journal, and no guard.
void tst_E2ESharedJournal::noneKeepsNoJournal()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--id", "61"}), qPrintable(sim.error()));
    const Run written = run({QStringLiteral("--journal"), QStringLiteral("none"),
                             QStringLiteral("--json"), QString::fromLatin1(kNewSerial)},
                            sim.root());
    QCOMPARE(written.exitCode, 0);
    QCOMPARE(verdictOf(written), kWritten);
    QVERIFY(!written.out.contains("\"journal\""));
    QVERIFY(!QFileInfo::exists(sim.root() + QStringLiteral("/var/lib/q6snfixer")));
}

// The passwords given by environment and by pgpass: in no console line, report, system
// log entry or row of any run above, nor of a run given the board's password in
// Q6SNFIXER_JOURNAL.
void tst_E2ESharedJournal::noPasswordAnywhere()
{
    if (!fServerUp)
        QSKIP("PostgreSQL or Qt's PostgreSQL driver is not installed");
    const QString withPassword = QStringLiteral("postgresql://board:%1@/%2?host=%3")
                                     .arg(fBoardPassword, kDatabase, fServer.socketFolder());
    const QMap<QString, QString> fromEnvironment{
        {QStringLiteral("Q6SNFIXER_JOURNAL"), withPassword},
        {QStringLiteral("PGPASSFILE"), QStringLiteral("/nonexistent")}};
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--id", "51"}), qPrintable(sim.error()));
    const Run written = run({QStringLiteral("--json"), QStringLiteral("PASSW00000001")}, sim.root(),
                            fromEnvironment);
    QCOMPARE(written.exitCode, 0);
    QVERIFY(written.out.contains("\"journal\""));
    // The same number on another module: refused, and the refusal names no password.
    SimHarness::SimRun other;
    QVERIFY2(other.start({"--id", "52"}), qPrintable(other.error()));
    const Run refused = run({QStringLiteral("PASSW00000001")}, other.root(), fromEnvironment);
    QCOMPARE(refused.exitCode, 3);
    // A database that is not there: the reason is libpq's, the URL shown without password.
    QMap<QString, QString> wrongDatabase = fromEnvironment;
    wrongDatabase[QStringLiteral("Q6SNFIXER_JOURNAL")] =
        QString(withPassword).replace(QStringLiteral("/journal?"), QStringLiteral("/nosuch?"));
    const Run unreachable = run({QStringLiteral("PASSW00000002")}, other.root(), wrongDatabase);
    QCOMPARE(unreachable.exitCode, 3);
    const Run history = run({QStringLiteral("--history")}, sim.root(), fromEnvironment);
    QCOMPARE(history.exitCode, 0);
    QVERIFY(history.out.contains("PASSW00000001"));

    const QByteArray secrets[] = {fBoardPassword.toUtf8(), fServer.ownerPassword().toUtf8()};
    QVERIFY(fRuns.size() > 40);
    for (const Run &each : qAsConst(fRuns)) {
        for (const QByteArray &secret : secrets) {
            QVERIFY2(!each.err.contains(secret), each.err.constData());
            QVERIFY2(!each.out.contains(secret), each.out.constData());
            QVERIFY2(!each.syslog.contains(secret), each.syslog.constData());
        }
    }
    const QString url = fServer.url(kBoardRole, kDatabase);
    for (const QString &table : {QStringLiteral("runs"), QStringLiteral("claims")}) {
        const QList<QVariantMap> tableRows = rows(url, table);
        QVERIFY(!tableRows.isEmpty());
        for (const QVariantMap &row : tableRows) {
            for (const QVariant &value : row) {
                for (const QByteArray &secret : secrets)
                    QVERIFY2(!value.toString().toUtf8().contains(secret),
                             qPrintable(value.toString()));
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_E2ESharedJournal)
#include "tst_e2e_shared_journal.moc"
