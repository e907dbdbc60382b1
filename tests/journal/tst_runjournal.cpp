// The run journal against real SQLite files in a temporary board tree: what a row keeps,
// how a run cut short is found, the duplicate look-up, the history, and the journals it
// must not use or damage.
#include "JournalSchema.h"
#include "RunJournal.h"
#include "TestSupport.h"

#include <QtTest>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(MJournalRun)

namespace {

// A connection of the test's own to the journal file, as another program would open it.
class RawJournal
{
public:
    explicit RawJournal(const QString &path) : fName(QStringLiteral("raw-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fName);
        db.setDatabaseName(path);
        fOpen = db.open();
    }
    ~RawJournal()
    {
        QSqlDatabase::database(fName, false).close();
        QSqlDatabase::removeDatabase(fName);
    }
    bool isOpen() const { return fOpen; }
    QSqlDatabase db() const { return QSqlDatabase::database(fName, false); }
    // The first column of the first row, or an error text in its place.
    QVariant value(const QString &statement) const
    {
        QSqlQuery query(db());
        if (!query.exec(statement) || !query.next())
            return QStringLiteral("error: ") + query.lastError().text();
        return query.value(0);
    }
    bool execute(const QString &statement) const
    {
        QSqlQuery query(db());
        return query.exec(statement);
    }
    // Each column of the row with that run id, by column name.
    QVariantMap row(const QString &runId) const
    {
        QSqlQuery query(db());
        query.prepare(QStringLiteral("SELECT * FROM runs WHERE run_id = :id"));
        query.bindValue(QStringLiteral(":id"), runId);
        QVariantMap columns;
        if (!query.exec() || !query.next())
            return columns;
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            columns.insert(record.fieldName(i), query.value(i));
        return columns;
    }
    // A started row as another process on this or another boot left it.
    bool insertStarted(const QString &runId, const QString &serial, qint64 pid,
                       const QString &bootId, const QString &startedAt) const
    {
        QSqlQuery query(db());
        query.prepare(QStringLiteral(
            "INSERT INTO runs (run_id, state, started_at, host, port, serial_requested, "
            "process_id, boot_id) VALUES (:id, 'started', :at, 'h', '/dev/ttyS1', :serial, "
            ":pid, :boot)"));
        query.bindValue(QStringLiteral(":id"), runId);
        query.bindValue(QStringLiteral(":at"), startedAt);
        query.bindValue(QStringLiteral(":serial"), serial);
        query.bindValue(QStringLiteral(":pid"), pid);
        query.bindValue(QStringLiteral(":boot"), bootId);
        return query.exec();
    }

private:
    QString fName;
    bool fOpen = false;
};

MJournalRun sampleRun(const QString &runId, const QString &deviceId, const QString &serial,
                      const QDateTime &startedAt)
{
    MJournalRun run;
    run.runId = runId;
    run.startedAt = startedAt;
    run.hostName = QStringLiteral("station-1");
    run.port = QStringLiteral("/dev/ttyS1");
    run.baudRate = QStringLiteral("115200");
    run.toolVersion = QStringLiteral("0.0.0.2");
    run.deviceId = deviceId;
    run.model = QStringLiteral("VE515");
    run.serialBefore = QStringLiteral("OLDSN00000001");
    run.serialRequested = serial;
    return run;
}

QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 5, 4), QTime(10, minute, 0, 125), Qt::UTC);
}

// Begins and finishes a run with that read-back (none: the run stays started).
bool record(MRunJournal &journal, MJournalRun run, const QString &readBack, bool finish = true)
{
    if (!journal.begin(run))
        return false;
    if (!finish)
        return true;
    run.finishedAt = run.startedAt.addSecs(3);
    run.readBack = readBack;
    run.verdict = readBack == run.serialRequested
                      ? QStringLiteral("Result: serial number %1 written and read back.")
                            .arg(run.serialRequested)
                      : QStringLiteral("Result: not provisioned.");
    run.exitCode = readBack == run.serialRequested ? 0 : 1;
    return journal.finish(run);
}

QStringList runIds(const QList<MJournalRun> &runs)
{
    QStringList ids;
    for (const MJournalRun &run : runs)
        ids << run.runId;
    return ids;
}

bool loadSqlFixture(const QString &databasePath, const QString &sqlPath)
{
    QFile file(sqlPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    RawJournal raw(databasePath);
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith("--"))
            continue;
        if (!raw.execute(QString::fromUtf8(line)))
            return false;
    }
    return true;
}

} // namespace

class tst_RunJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createsJournalWithItsModes();
    void rowKeepsEveryField();
    void valuesAreBoundNotSpliced_data();
    void valuesAreBoundNotSpliced();
    void abandonedRunsAreReportedOnce_data();
    void abandonedRunsAreReportedOnce();
    void confirmedOnOtherModules_data();
    void confirmedOnOtherModules();
    void historyNewestFirstAndFiltered_data();
    void historyNewestFirstAndFiltered();
    void olderJournalIsUpgradedRowsKept();
    void journalItCannotUse_data();
    void journalItCannotUse();
    void readingLeavesMissingJournalMissing();

private:
    QScopedPointer<QTemporaryDir> fBoard;
    QString journalPath() const
    {
        return fBoard->filePath(QStringLiteral("var/lib/q6snfixer/journal.sqlite"));
    }
};

void tst_RunJournal::init()
{
    fBoard.reset(new QTemporaryDir);
    QVERIFY(fBoard->isValid());
    qputenv("Q6_SYSROOT", QFile::encodeName(fBoard->path()));
}

void tst_RunJournal::cleanup()
{
    qunsetenv("Q6_SYSROOT");
    fBoard.reset();
}

void tst_RunJournal::createsJournalWithItsModes()
{
    QCOMPARE(MJournalStore::defaultLocation(), journalPath());
    // The modes are the journal's, not the umask's: a strict one must not lock out the
    // group that reads the journal.
    const mode_t previous = ::umask(077);
    bool opened = false;
    {
        MRunJournal journal;
        opened = journal.open();
        QVERIFY2(opened, qPrintable(journal.errorText()));
        QVERIFY(journal.begin(sampleRun("r1", "1", "ABCDE12345678", at(1))));
    }
    ::umask(previous);
    struct stat folder, file;
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(journalPath()).path()).constData(), &folder), 0);
    QCOMPARE(::stat(QFile::encodeName(journalPath()).constData(), &file), 0);
    QCOMPARE(int(folder.st_mode & 07777), 0750);
    QCOMPARE(int(file.st_mode & 07777), 0640);

    RawJournal raw(journalPath());
    QVERIFY(raw.isOpen());
    QCOMPARE(raw.value("PRAGMA user_version").toInt(), MJournalSchema::kCurrentVersion);
    QCOMPARE(raw.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(raw.value("SELECT count(*) FROM runs").toInt(), 1);
}

void tst_RunJournal::rowKeepsEveryField()
{
    MRunJournal journal;
    QVERIFY2(journal.open(), qPrintable(journal.errorText()));
    MJournalRun run =
        sampleRun("3e1f5a8c-0000-4000-8000-00000000abcd", "7", "ABCDE12345678", at(5));
    QVERIFY2(journal.begin(run), qPrintable(journal.errorText()));

    RawJournal raw(journalPath());
    // Committed before the write goes out: another connection sees it started.
    QVariantMap started = raw.row(run.runId);
    QCOMPARE(started.value("state").toString(), QStringLiteral("started"));
    QCOMPARE(started.value("process_id").toLongLong(), qint64(::getpid()));
    QVERIFY(started.value("finished_at").isNull());
    QVERIFY(started.value("exit_code").isNull());

    run.finishedAt = at(5).addMSecs(2500);
    run.readBack = QStringLiteral("ABCDE12345678");
    run.verdict = QStringLiteral("Result: serial number ABCDE12345678 written and read back.");
    run.exitCode = 0;
    QVERIFY2(journal.finish(run), qPrintable(journal.errorText()));

    const QVariantMap expected{
        {"run_id", run.runId},
        {"state", "finished"},
        {"started_at", "2026-05-04T10:05:00.125Z"},
        {"finished_at", "2026-05-04T10:05:02.625Z"},
        {"host", "station-1"},
        {"port", "/dev/ttyS1"},
        {"baud_rate", "115200"},
        {"tool_version", "0.0.0.2"},
        {"device_id", "7"},
        {"model", "VE515"},
        {"serial_before", "OLDSN00000001"},
        {"serial_requested", "ABCDE12345678"},
        {"read_back", "ABCDE12345678"},
        {"verdict", "Result: serial number ABCDE12345678 written and read back."},
        {"exit_code", 0},
        {"process_id", qint64(::getpid())},
        {"boot_id", MRunJournal::currentBootId()},
        {"reassigned", 0}};
    const QVariantMap finished = raw.row(run.runId);
    QCOMPARE(finished.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(finished.value(it.key()).toString(), it.value().toString());

    // A run that is not in the journal is not finished silently.
    MJournalRun stranger = run;
    stranger.runId = QStringLiteral("not-there");
    QVERIFY(!journal.finish(stranger));
}

void tst_RunJournal::valuesAreBoundNotSpliced_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << "VE'515";
    QTest::newRow("statement") << "x'); DROP TABLE runs; --";
    QTest::newRow("placeholder") << ":serial_requested";
    QTest::newRow("control and Cyrillic") << QString::fromUtf8("Весы\x01\x1b[2J\"\\");
    QTest::newRow("percent") << "%1 %2";
}

// Outside texts (the module's model and numbers, the host name) reach the database as
// values: none of them can change a statement.
void tst_RunJournal::valuesAreBoundNotSpliced()
{
    QFETCH(QString, text);
    MRunJournal journal;
    QVERIFY2(journal.open(), qPrintable(journal.errorText()));
    MJournalRun run = sampleRun("r1", text, text, at(1));
    run.model = text;
    run.hostName = text;
    run.serialBefore = text;
    QVERIFY2(record(journal, run, text), qPrintable(journal.errorText()));
    QList<MJournalRun> runs;
    QVERIFY(journal.history(runs, text));
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).model, text);
    QCOMPARE(runs.at(0).hostName, text);
    QCOMPARE(runs.at(0).deviceId, text);
    QCOMPARE(runs.at(0).serialBefore, text);
    QCOMPARE(runs.at(0).readBack, text);
    QCOMPARE(runs.at(0).serialRequested, text);
}

void tst_RunJournal::abandonedRunsAreReportedOnce_data()
{
    QTest::addColumn<bool>("deadProcess");
    QTest::addColumn<bool>("sameBoot");
    QTest::addColumn<bool>("abandoned");
    QTest::newRow("process gone") << true << true << true;
    QTest::newRow("earlier boot, pid alive") << false << false << true;
    // Another run on this board right now: its row is started and must stay so.
    QTest::newRow("run still going on") << false << true << false;
}

void tst_RunJournal::abandonedRunsAreReportedOnce()
{
    QFETCH(bool, deadProcess);
    QFETCH(bool, sameBoot);
    QFETCH(bool, abandoned);
    // The board tree has a boot id of its own, so "another boot" is a real difference.
    QVERIFY(QDir(fBoard->path()).mkpath("proc/sys/kernel/random"));
    QFile bootId(fBoard->filePath("proc/sys/kernel/random/boot_id"));
    QVERIFY(bootId.open(QIODevice::WriteOnly));
    bootId.write("0c1d2e3f-aaaa-bbbb-cccc-000000000001\n");
    bootId.close();
    QCOMPARE(MRunJournal::currentBootId(), QStringLiteral("0c1d2e3f-aaaa-bbbb-cccc-000000000001"));

    MRunJournal journal;
    QVERIFY2(journal.open(), qPrintable(journal.errorText()));
    {
        RawJournal raw(journalPath());
        const qint64 pid = deadProcess ? TestSupport::deadProcessId() : qint64(::getpid());
        QVERIFY(raw.insertStarted("lost", "ABCDE12345678", pid,
                                  sameBoot ? MRunJournal::currentBootId() : "an-earlier-boot",
                                  "2026-05-04T09:00:00.000Z"));
    }
    // A finished run is never reported.
    QVERIFY(record(journal, sampleRun("done", "1", "ABCDE12345670", at(2)), "ABCDE12345670"));

    const QList<MJournalRun> first = journal.takeAbandonedRuns();
    QCOMPARE(runIds(first), abandoned ? QStringList{"lost"} : QStringList());
    if (abandoned) {
        QCOMPARE(first.at(0).serialRequested, QStringLiteral("ABCDE12345678"));
        QCOMPARE(MJournalRunText::timeText(first.at(0).startedAt),
                 QStringLiteral("2026-05-04T09:00:00.000Z"));
    }
    // Reported by the next run only.
    QCOMPARE(runIds(journal.takeAbandonedRuns()), QStringList());

    QList<MJournalRun> history;
    QVERIFY(journal.history(history));
    QCOMPARE(runIds(history), (QStringList{"done", "lost"}));
    QCOMPARE(int(history.at(1).state),
             int(abandoned ? MJournalRun::rsUnfinished : MJournalRun::rsStarted));
}

void tst_RunJournal::confirmedOnOtherModules_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QStringList>("expected");
    // The journal below: S confirmed on module 2 twice (a, then b), on module 1 (c), on
    // module 3 not confirmed (d reads back another number), on module 4 unfinished (e),
    // on a module that reported no identifier (f); another number on module 5 (g).
    QTest::newRow("a new module") << "9" << QStringList{"c", "b"};
    QTest::newRow("a module that did not confirm it") << "3" << QStringList{"c", "b"};
    QTest::newRow("a module whose run did not finish") << "4" << QStringList{"c", "b"};
    QTest::newRow("a module that holds it, last") << "1" << QStringList{};
    QTest::newRow("a module that holds it, first") << "2" << QStringList{};
}

void tst_RunJournal::confirmedOnOtherModules()
{
    QFETCH(QString, deviceId);
    QFETCH(QStringList, expected);
    const QString s = QStringLiteral("ABCDE12345678");
    MRunJournal journal;
    QVERIFY2(journal.open(), qPrintable(journal.errorText()));
    QVERIFY(record(journal, sampleRun("a", "2", s, at(1)), s));
    QVERIFY(record(journal, sampleRun("b", "2", s, at(2)), s));
    QVERIFY(record(journal, sampleRun("c", "1", s, at(3)), s));
    QVERIFY(record(journal, sampleRun("d", "3", s, at(4)), "ABCDE00000000"));
    QVERIFY(record(journal, sampleRun("e", "4", s, at(5)), QString(), false));
    QVERIFY(record(journal, sampleRun("f", "", s, at(6)), s));
    QVERIFY(record(journal, sampleRun("g", "5", "ABCDE99999999", at(7)), "ABCDE99999999"));
    QCOMPARE(runIds(journal.confirmedOnOtherModules(s, deviceId)), expected);
}

void tst_RunJournal::historyNewestFirstAndFiltered_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << "" << QStringList{"later", "read-back", "asked", "before"};
    QTest::newRow("asked for") << "ABCDE00000002" << QStringList{"asked"};
    QTest::newRow("held before") << "OLDSN00000009" << QStringList{"before"};
    QTest::newRow("read back instead") << "ZZZZZ00000001" << QStringList{"read-back"};
    QTest::newRow("in two runs") << "ABCDE00000004" << QStringList{"later", "before"};
    QTest::newRow("in none") << "NONEE00000000" << QStringList{};
}

void tst_RunJournal::historyNewestFirstAndFiltered()
{
    QFETCH(QString, serial);
    QFETCH(QStringList, expected);
    MRunJournal journal;
    QVERIFY2(journal.open(), qPrintable(journal.errorText()));
    MJournalRun before = sampleRun("before", "1", "ABCDE00000004", at(1));
    before.serialBefore = QStringLiteral("OLDSN00000009");
    QVERIFY(record(journal, before, "ABCDE00000004"));
    QVERIFY(record(journal, sampleRun("asked", "1", "ABCDE00000002", at(2)), "ABCDE00000002"));
    QVERIFY(record(journal, sampleRun("read-back", "1", "ABCDE00000003", at(3)), "ZZZZZ00000001"));
    // Rows in the same millisecond keep the order they were written in.
    QVERIFY(record(journal, sampleRun("later", "2", "ABCDE00000004", at(3)), "ABCDE00000004"));
    QList<MJournalRun> runs;
    QVERIFY2(journal.history(runs, serial), qPrintable(journal.errorText()));
    QCOMPARE(runIds(runs), expected);
}

void tst_RunJournal::olderJournalIsUpgradedRowsKept()
{
    QVERIFY(QDir(fBoard->path()).mkpath("var/lib/q6snfixer"));
    QVERIFY(loadSqlFixture(journalPath(), QStringLiteral(Q6_TEST_DATA_DIR "/journal-v1.sql")));
    {
        RawJournal raw(journalPath());
        QCOMPARE(raw.value("PRAGMA user_version").toInt(), 1);
    }
    {
        // Read only, the history leaves an old journal as it is.
        MRunJournal reader;
        QVERIFY(!reader.openForReading());
        QVERIFY2(reader.errorText().contains("version 1"), qPrintable(reader.errorText()));
    }
    MRunJournal journal;
    QVERIFY2(journal.open(), qPrintable(journal.errorText()));
    QList<MJournalRun> runs;
    QVERIFY2(journal.history(runs), qPrintable(journal.errorText()));
    QCOMPARE(runIds(runs), (QStringList{"5b2c9a71-44e0-4f2b-a1d6-3c7e8f905a12",
                                        "0f6d3f8e-1a3b-4c55-9e0d-8f9a6b1c2d3e"}));
    const MJournalRun old = runs.at(1);
    QCOMPARE(int(old.state), int(MJournalRun::rsFinished));
    QCOMPARE(old.deviceId, QStringLiteral("7"));
    QCOMPARE(old.readBack, QStringLiteral("ABCDE12345678"));
    QCOMPARE(old.exitCode, 0);
    QCOMPARE(old.baudRate, QString()); // the first journal did not record it
    QCOMPARE(int(runs.at(0).state), int(MJournalRun::rsUnfinished));
    // The old confirmed write counts for the duplicate warning.
    QCOMPARE(runIds(journal.confirmedOnOtherModules("ABCDE12345678", "1")),
             QStringList{"0f6d3f8e-1a3b-4c55-9e0d-8f9a6b1c2d3e"});
    QVERIFY(record(journal, sampleRun("new", "1", "ABCDE00000001", at(1)), "ABCDE00000001"));

    RawJournal raw(journalPath());
    QCOMPARE(raw.value("PRAGMA user_version").toInt(), MJournalSchema::kCurrentVersion);
    QCOMPARE(raw.value("SELECT count(*) FROM runs").toInt(), 3);
    QCOMPARE(raw.value("SELECT baud_rate FROM runs WHERE run_id = 'new'").toString(),
             QStringLiteral("115200"));
}

void tst_RunJournal::journalItCannotUse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a database")
        << QByteArray("serial numbers of the week\n" + QByteArray(4096, 'x')) << 0
        << "not a database";
    QTest::newRow("newer version")
        << QByteArray() << MJournalSchema::kCurrentVersion + 1 << "newer";
}

// A journal the program cannot use is left as it was found: the run goes on without it.
void tst_RunJournal::journalItCannotUse()
{
    QFETCH(QByteArray, content);
    QFETCH(int, version);
    QVERIFY(QDir(fBoard->path()).mkpath("var/lib/q6snfixer"));
    if (version > 0) {
        RawJournal raw(journalPath());
        QVERIFY(raw.execute("CREATE TABLE runs (run_id TEXT)"));
        QVERIFY(raw.execute(QStringLiteral("PRAGMA user_version = %1").arg(version)));
    } else {
        QFile file(journalPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QFile file(journalPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    {
        MRunJournal journal;
        QVERIFY(!journal.open());
        QFETCH(QString, reason);
        QVERIFY2(journal.errorText().contains(reason), qPrintable(journal.errorText()));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    if (version > 0) {
        RawJournal raw(journalPath());
        QCOMPARE(raw.value("PRAGMA user_version").toInt(), version);
    }
}

void tst_RunJournal::readingLeavesMissingJournalMissing()
{
    MRunJournal journal;
    QVERIFY(journal.openForReading());
    QList<MJournalRun> runs{sampleRun("stale", "1", "S", at(1))};
    QVERIFY(journal.history(runs));
    QVERIFY(runs.isEmpty());
    QVERIFY(!QFileInfo::exists(QFileInfo(journalPath()).path()));
}

QTEST_GUILESS_MAIN(tst_RunJournal)
#include "tst_runjournal.moc"
