// The guard against one serial number on two modules, on both stores: an SQLite file and
// a PostgreSQL server the test starts itself. What the guard lets through and what it
// refuses, whom it names, and a server's tables that a board does not make.
#include "JournalSchema.h"
#include "PostgresServer.h"
#include "RunJournal.h"
#include "TestSupport.h"

#include <QtTest>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>


namespace {

const QString kSerial = QStringLiteral("ABCDE12345678");

// A connection of the test's own to the same database, as another program would open it.
class RawDatabase
{
public:
    explicit RawDatabase(const MJournalLocation &location)
        : fName(QStringLiteral("raw-%1").arg(quintptr(this)))
    {
        const bool server = location.kind == MJournalLocation::jkPostgresql;
        QSqlDatabase db = QSqlDatabase::addDatabase(
            server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), fName);
        if (server) {
            db.setHostName(location.host);
            db.setDatabaseName(location.databaseName);
            db.setUserName(location.user);
            db.setPassword(location.password);
        } else {
            db.setDatabaseName(location.filePath);
        }
        fOpen = db.open();
    }
    ~RawDatabase()
    {
        QSqlDatabase::database(fName, false).close();
        QSqlDatabase::removeDatabase(fName);
    }
    bool isOpen() const { return fOpen; }
    bool execute(const QString &statement, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(fName, false));
        query.prepare(statement);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        return query.exec();
    }
    // The first column of the first row; an invalid value when there is none.
    QVariant value(const QString &statement, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(fName, false));
        query.prepare(statement);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec() || !query.next())
            return QVariant();
        return query.value(0);
    }

private:
    QString fName;
    bool fOpen = false;
};

MJournalRun runOn(const QString &deviceId)
{
    MJournalRun run;
    run.runId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    run.startedAt = QDateTime::currentDateTimeUtc();
    run.hostName = QSysInfo::machineHostName();
    run.port = QStringLiteral("/dev/ttyS1");
    run.baudRate = QStringLiteral("115200");
    run.toolVersion = QStringLiteral("0.0.0.2");
    run.deviceId = deviceId;
    run.model = QStringLiteral("VE515");
    run.serialBefore = QStringLiteral("OLDSN00000001");
    run.serialRequested = kSerial;
    return run;
}

} // namespace

class tst_JournalGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void guardDecides_data();
    void guardDecides();
    void serverTablesAreTheOwners();

private:
    // A new, empty journal of the store ("sqlite" or "postgresql"); false when it cannot be
    // made (the test then fails or skips).
    bool newLocation(const QString &store, MJournalLocation &location);

    QTemporaryDir fFiles;
    PostgresServer fServer;
    bool fServerUp = false;
    int fDatabases = 0;
};

void tst_JournalGuard::initTestCase()
{
    QVERIFY(fFiles.isValid());
    qputenv("Q6_SYSROOT", QFile::encodeName(fFiles.path()));
    if (PostgresServer::binaryFolder().isEmpty() ||
        !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return;
    fServerUp = fServer.start();
    QVERIFY2(fServerUp, qPrintable(fServer.error()));
}

bool tst_JournalGuard::newLocation(const QString &store, MJournalLocation &location)
{
    const QString name = QStringLiteral("guard%1").arg(++fDatabases);
    QString url = QStringLiteral("sqlite:%1/%2.sqlite").arg(fFiles.path(), name);
    if (store == QLatin1String("postgresql")) {
        if (!fServer.psql(QStringLiteral("postgres"),
                          {QStringLiteral("CREATE DATABASE %1 OWNER owner").arg(name)}))
            return false;
        url = QStringLiteral("postgresql://owner:%1@/%2?host=%3")
                  .arg(fServer.ownerPassword(), name, fServer.socketFolder());
    }
    QString error;
    return MJournalLocations::parse(url, true, location, error);
}

// Earlier runs of kSerial, each "DEVICE:how": confirmed (read back), unconfirmed (finished,
// read back something else), going (this process, unfinished), gone (unfinished, its
// process dead), elsewhere (unfinished, on another host after its own boot).
void tst_JournalGuard::guardDecides_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QStringList>("earlier");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("moduleHoldsSerial");
    QTest::addColumn<bool>("reassign");
    QTest::addColumn<int>("holder"); // the earlier run named in the refusal; -1: claimed

    for (const QString &store : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        const bool shared = store == QLatin1String("postgresql");
        const auto add = [&](const char *name, const QStringList &earlier, const char *device,
                             bool holds, bool reassign, int holder) {
            QTest::addRow("%s: %s", qPrintable(store), name)
                << store << earlier << QString::fromLatin1(device) << holds << reassign << holder;
        };
        add("a new number", {}, "B", false, false, -1);
        add("confirmed on A, to B", {"A:confirmed"}, "B", false, false, 0);
        add("confirmed on A, to B with --reassign", {"A:confirmed"}, "B", false, true, -1);
        add("confirmed on A, B reports it already", {"A:confirmed"}, "B", true, false, -1);
        add("confirmed on A, to A again", {"A:confirmed"}, "A", false, false, -1);
        add("reassigned to B, to A that still reports it", {"A:confirmed", "B:confirmed"}, "A",
            true, false, -1);
        add("reassigned to B, to A that no longer reports it", {"A:confirmed", "B:confirmed"}, "A",
            false, false, 1);
        add("only an unconfirmed run", {"B:unconfirmed"}, "C", false, false, -1);
        add("confirmed on A, then an unconfirmed run on B", {"A:confirmed", "B:unconfirmed"}, "C",
            false, false, 0);
        add("a run going on", {"A:going"}, "B", false, false, 0);
        add("a run going on, the module reports it", {"A:going"}, "B", true, false, -1);
        add("a run going on, --reassign", {"A:going"}, "B", false, true, -1);
        add("a run whose process is gone", {"A:gone"}, "B", false, false, -1);
        // Another board's run cannot be judged from here: on a shared server it holds the
        // number; in a file, another boot's run is over.
        add("a run of another host", {"A:elsewhere"}, "B", false, false, shared ? 0 : -1);
    }
}

void tst_JournalGuard::guardDecides()
{
    QFETCH(QString, store);
    QFETCH(QStringList, earlier);
    QFETCH(QString, device);
    QFETCH(bool, moduleHoldsSerial);
    QFETCH(bool, reassign);
    QFETCH(int, holder);
    if (store == QLatin1String("postgresql") && !fServerUp)
        QSKIP("PostgreSQL or Qt's PostgreSQL driver is not installed");

    MJournalLocation location;
    QVERIFY(newLocation(store, location));
    MRunJournal setup(location);
    QVERIFY2(setup.initialise(), qPrintable(setup.errorText()));
    MRunJournal going(location); // holds the runs left going on
    QVERIFY2(going.open(), qPrintable(going.errorText()));
    RawDatabase raw(location);
    QVERIFY(raw.isOpen());

    QStringList earlierIds;
    for (const QString &step : earlier) {
        const QString how = step.section(QLatin1Char(':'), 1);
        MJournalRun run = runOn(step.section(QLatin1Char(':'), 0, 0));
        run.reassigned = true; // the earlier runs are set up, not judged
        MJournalRun none;
        MRunJournal &journal =
            how == QLatin1String("confirmed") || how == QLatin1String("unconfirmed") ? setup
                                                                                     : going;
        QCOMPARE(journal.claimAndBegin(run, false, none), MRunJournal::coClaimed);
        earlierIds << run.runId;
        if (how == QLatin1String("gone")) {
            QVERIFY(raw.execute(QStringLiteral("UPDATE claims SET process_id = ?"),
                                {TestSupport::deadProcessId()}));
        } else if (how == QLatin1String("elsewhere")) {
            QVERIFY(raw.execute(
                QStringLiteral("UPDATE claims SET host = 'station-9', boot_id = 'another-boot'")));
        } else if (how != QLatin1String("going")) {
            run.finishedAt = QDateTime::currentDateTimeUtc();
            run.readBack = how == QLatin1String("confirmed") ? kSerial : QStringLiteral("");
            run.verdict = QStringLiteral("Result: test.");
            run.exitCode = how == QLatin1String("confirmed") ? 0 : 1;
            QVERIFY2(setup.finish(run), qPrintable(setup.errorText()));
        }
        // Finish times a millisecond apart at least, so that "newest" is never a tie.
        QTest::qWait(2);
    }

    MRunJournal journal(location);
    QVERIFY2(journal.open(), qPrintable(journal.errorText()));
    MJournalRun run = runOn(device);
    run.reassigned = reassign;
    MJournalRun named;
    const MRunJournal::ClaimOutcome outcome = journal.claimAndBegin(run, moduleHoldsSerial, named);
    const QVariant rowState =
        raw.value(QStringLiteral("SELECT state FROM runs WHERE run_id = ?"), {run.runId});
    const QVariant claimedBy =
        raw.value(QStringLiteral("SELECT run_id FROM claims WHERE serial = ?"), {kSerial});
    if (holder < 0) {
        QCOMPARE(outcome, MRunJournal::coClaimed);
        QCOMPARE(rowState.toString(), QStringLiteral("started"));
        QCOMPARE(claimedBy.toString(), run.runId);
        QCOMPARE(
            raw.value(QStringLiteral("SELECT reassigned FROM runs WHERE run_id = ?"), {run.runId})
                .toInt(),
            reassign ? 1 : 0);
        return;
    }
    QCOMPARE(outcome, MRunJournal::coRefused);
    QCOMPARE(named.runId, earlierIds.at(holder));
    QCOMPARE(named.deviceId, earlier.at(holder).section(QLatin1Char(':'), 0, 0));
    QVERIFY(named.startedAt.isValid());
    QVERIFY(!named.hostName.isEmpty());
    // A refused run leaves no row and the claim where it was.
    QVERIFY(!rowState.isValid());
    QVERIFY(claimedBy.toString() != run.runId);
}

// A board's run never makes a server's tables: it names --journal-init and leaves the
// database empty; the owner's --journal-init makes them, once, at this program's version.
void tst_JournalGuard::serverTablesAreTheOwners()
{
    if (!fServerUp)
        QSKIP("PostgreSQL or Qt's PostgreSQL driver is not installed");
    MJournalLocation location;
    QVERIFY(newLocation(QStringLiteral("postgresql"), location));
    RawDatabase raw(location);
    QVERIFY(raw.isOpen());
    const QString tableCount =
        QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename IN ('runs', 'claims', "
                       "'journal_version')");

    MRunJournal board(location);
    QVERIFY(!board.open());
    QVERIFY2(board.errorText().contains(QLatin1String("--journal-init")),
             qPrintable(board.errorText()));
    QCOMPARE(raw.value(tableCount).toInt(), 0);

    MRunJournal owner(location);
    QVERIFY2(owner.initialise(), qPrintable(owner.errorText()));
    QCOMPARE(raw.value(tableCount).toInt(), 3);
    QCOMPARE(raw.value(QStringLiteral("SELECT max(version) FROM journal_version")).toInt(),
             MJournalSchema::kCurrentVersion);
    MRunJournal again(location);
    QVERIFY2(again.initialise(), qPrintable(again.errorText()));
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM journal_version")).toInt(), 1);
    MRunJournal later(location);
    QVERIFY2(later.open(), qPrintable(later.errorText()));

    // An older version on the server is the owner's to upgrade, not a board's.
    QVERIFY(raw.execute(QStringLiteral("UPDATE journal_version SET version = 2")));
    MRunJournal older(location);
    QVERIFY(!older.open());
    QVERIFY2(older.errorText().contains(QLatin1String("--journal-init")),
             qPrintable(older.errorText()));
}

QTEST_GUILESS_MAIN(tst_JournalGuard)
#include "tst_journalguard.moc"
