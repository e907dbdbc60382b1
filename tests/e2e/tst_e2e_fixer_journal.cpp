// The run journal as the board keeps it: a real SQLite file in the run's board tree, read
// here through Qt's own SQLite driver. A run's row with every field, a run killed after
// the write went out, two runs at once, a number already on another module, and the
// journals a run cannot use.
#include "E2EFixerSupport.h"
#include "tst_e2e_fixer.h"

#include "QtJson.h"

#include <QtTest>

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString journalPath(const QString &boardRoot)
{
    return boardRoot + QStringLiteral("/var/lib/q6snfixer/journal.sqlite");
}

// Every row of the journal, oldest first, each column by name; empty when there is none.
QList<QVariantMap> journalRows(const QString &boardRoot)
{
    QList<QVariantMap> rows;
    if (!QFileInfo::exists(journalPath(boardRoot)))
        return rows;
    const QString name = QStringLiteral("e2e-journal");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(journalPath(boardRoot));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT * FROM runs ORDER BY started_at"))) {
            while (query.next()) {
                QVariantMap row;
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    row.insert(record.fieldName(i), query.value(i));
                rows << row;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Starts q6snfixer itself (no syslog wrapper), so that its pid is the program's.
void startFixer(QProcess &process, const QStringList &arguments, const QString &boardRoot)
{
    QDir(boardRoot).mkpath(QStringLiteral("etc"));
    QStringList command =
        launchCommand(kFixerProgramVariable, QStringLiteral(Q6SNFIXER_PATH), arguments);
    process.setProcessEnvironment(fixerEnvironment(boardRoot));
    const QString program = command.takeFirst();
    process.start(program, command);
}

// Another module on the same board: its simulator's line linked in as /dev/NAME there, for
// --port NAME.
QStringList onLine(const QString &boardRoot, const SimHarness::SimRun &sim, const QString &name)
{
    QDir(boardRoot).mkpath(QStringLiteral("dev"));
    QFile::link(sim.linkPath(), boardRoot + QStringLiteral("/dev/") + name);
    return {QStringLiteral("--port"), name};
}

bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kRunLimitMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

QList<QByteArray> warnings(const Run &run)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : consoleLines(run)) {
        if (line.startsWith("Warning:"))
            lines << line;
    }
    return lines;
}

// The console line right before the write's result: where the journal's warnings stand.
QByteArray lineBeforeWrite(const Run &run)
{
    const QList<QByteArray> lines = consoleLines(run);
    const int write = int(lines.indexOf("Fix serial number: true"));
    return write > 0 ? lines.at(write - 1) : QByteArray("(no write)");
}

int fileMode(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                     : -1;
}

// The program's system-log entries between its start and its end entries.
QList<QByteArray> entriesBetweenStartAndEnd(const Run &run)
{
    const QList<QByteArray> entries = programMessages(run.syslog);
    return entries.size() < 2 ? entries : entries.mid(1, entries.size() - 2);
}

// The verdict's entry of a run that wrote and read back the new serial number.
QByteArray writtenVerdictEntry()
{
    return "user.notice q6snfixer: Q6 serial number fixer (version 2). serial number \"" +
           kNewSerial + "\": " + kWritten;
}

} // namespace

void tst_E2EFixer::journalKeepsTheRun()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--id", "7", "--model", " VE515  Super ", "--serial", "OLDSN00000001"}),
             qPrintable(sim.error()));
    const Run run = runFixer({QString::fromLatin1(kNewSerial)}, sim.root());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(warnings(run).isEmpty(), run.err.constData());
    // Runs that write nothing leave no row.
    QCOMPARE(runFixer({QStringLiteral("--read")}, sim.root()).exitCode, 0);
    QCOMPARE(runFixer({QStringLiteral("ABCDE1234567X")}, sim.root()).exitCode, 2);

    const QList<QVariantMap> rows = journalRows(sim.root());
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = rows.at(0);
    const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QVERIFY2(uuid.match(row.value("run_id").toString()).hasMatch(),
             qPrintable(row.value("run_id").toString()));
    const QRegularExpression utc(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    const QString started = row.value("started_at").toString();
    const QString finished = row.value("finished_at").toString();
    QVERIFY2(utc.match(started).hasMatch(), qPrintable(started));
    QVERIFY2(utc.match(finished).hasMatch(), qPrintable(finished));
    QVERIFY2(started <= finished, qPrintable(started + " " + finished));
    const QDateTime startedAt = QDateTime::fromString(started, Qt::ISODateWithMs);
    QVERIFY(qAbs(startedAt.secsTo(QDateTime::currentDateTimeUtc())) < 120);

    const QVariantMap expected{{"state", "finished"},
                               {"host", QSysInfo::machineHostName()},
                               {"port", "/dev/ttyS1"},
                               {"baud_rate", "115200"},
                               {"tool_version", "0.0.0.2"},
                               {"device_id", "7"},
                               {"model", "VE515 Super"},
                               {"serial_before", "OLDSN00000001"},
                               {"serial_requested", kNewSerial},
                               {"read_back", kNewSerial},
                               {"verdict", kWritten},
                               {"exit_code", "0"}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(row.value(it.key()).toString(), it.value().toString());

    QCOMPARE(fileMode(sim.root() + QStringLiteral("/var/lib/q6snfixer")), 0750);
    QCOMPARE(fileMode(journalPath(sim.root())), 0640);
}

// A run killed (a power cut, kill -9) once the number is on the line leaves its row
// started; the next run on the board says so, and the history shows the run unfinished.
void tst_E2EFixer::killedRunIsReportedAndShown()
{
    SimHarness::SimRun held;
    // The module holds its answer to the write: the run is inside the write when killed.
    QVERIFY2(held.start({"--delay", "0x5020:30000"}), qPrintable(held.error()));
    const QString board = held.root();
    QProcess killed;
    startFixer(killed, {QString::fromLatin1(kNewSerial)}, board);
    QVERIFY(killed.waitForStarted());
    QVERIFY(waitUntil([&] { return !receivedCommand(held, kSetMacId).isEmpty(); }));
    killed.kill(); // SIGKILL to the pid this test started
    QVERIFY(killed.waitForFinished(kRunLimitMs));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);

    QList<QVariantMap> rows = journalRows(board);
    QCOMPARE(rows.size(), 1);
    const QVariantMap lost = rows.at(0);
    QCOMPARE(lost.value("state").toString(), QStringLiteral("started"));
    QCOMPARE(lost.value("serial_requested").toByteArray(), kNewSerial);
    QCOMPARE(lost.value("serial_before").toString(), QStringLiteral("SIM0000000001"));
    QVERIFY(lost.value("exit_code").isNull());
    QVERIFY(lost.value("finished_at").isNull());

    SimHarness::SimRun next;
    QVERIFY2(next.start({"--id", "2"}), qPrintable(next.error()));
    const Run run = runFixer(onLine(board, next, QStringLiteral("ttyS2")) +
                                 QStringList{QString::fromLatin1(kNewSerial)},
                             board);
    QCOMPARE(run.exitCode, 0);
    const QByteArray warning =
        QStringLiteral("Warning: an earlier run (%1, %2) did not finish; "
                       "the module may hold %3.")
            .arg(lost.value("run_id").toString(), lost.value("started_at").toString(),
                 QString::fromLatin1(kNewSerial))
            .toUtf8();
    QCOMPARE(warnings(run), QList<QByteArray>{warning});
    QCOMPARE(lineBeforeWrite(run), warning);
    if (canCatchSyslog())
        QVERIFY2(run.syslog.contains("user.warn q6snfixer: " + warning), run.syslog.constData());

    rows = journalRows(board);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value("state").toString(), QStringLiteral("unfinished"));
    QCOMPARE(rows.at(1).value("state").toString(), QStringLiteral("finished"));
    // Reported once: a third run says nothing of it.
    QVERIFY(warnings(runFixer(QStringList{QStringLiteral("--port"), QStringLiteral("ttyS2"),
                                          QString::fromLatin1(kNewSerial)},
                              board))
                .isEmpty());

    const Run history =
        runFixer({QStringLiteral("--history"), QString::fromLatin1(kNewSerial)}, board);
    QCOMPARE(history.exitCode, 0);
    QCOMPARE(history.err, kFixerBanner);
    const QList<QByteArray> lines = history.out.split('\n');
    QCOMPARE(lines.size(), 4); // three runs and the empty text after the last line break
    QVERIFY2(lines.at(0).endsWith("  " + kWritten), lines.at(0).constData());
    QVERIFY2(lines.at(1).contains("  module 2  \"VE515\"  \"SIM0000000001\" -> \"" + kNewSerial +
                                  "\" -> \"" + kNewSerial + "\"  " + kWritten),
             lines.at(1).constData());
    QVERIFY2(lines.at(2).startsWith(lost.value("started_at").toByteArray() + "  "),
             lines.at(2).constData());
    QVERIFY2(lines.at(2).endsWith("  Unfinished: the module may hold " + kNewSerial + "."),
             lines.at(2).constData());
    // Another number's history does not hold them.
    const Run other =
        runFixer({QStringLiteral("--history"), QStringLiteral("ZZZZZ00000000")}, board);
    QCOMPARE(other.exitCode, 0);
    QCOMPARE(other.out, QByteArray());

    const Run json = runFixer(
        {QStringLiteral("--history"), QString::fromLatin1(kNewSerial), QStringLiteral("--json")},
        board);
    QCOMPARE(json.exitCode, 0);
    bool ok = false;
    const QVariantList array = QtJson::parse(QString::fromUtf8(json.out), ok).toList();
    QVERIFY2(ok, json.out.constData());
    QCOMPARE(array.size(), 3);
    const QVariantMap unfinished = array.at(2).toMap();
    QCOMPARE(unfinished.value("runId").toString(), lost.value("run_id").toString());
    QCOMPARE(unfinished.value("state").toString(), QStringLiteral("unfinished"));
    QVERIFY(!unfinished.value("exitCode").isValid());
    QCOMPARE(array.at(1).toMap().value("runId").toString(), rows.at(1).value("run_id").toString());
    QCOMPARE(array.at(1).toMap().value("state").toString(), QStringLiteral("finished"));
    QCOMPARE(array.at(1).toMap().value("deviceId").toString(), QStringLiteral("2"));
}

// SIGTERM inside the write: the run winds down and completes its row with the verdict it
// printed, so the next run has no lost run to report.
void tst_E2EFixer::interruptedRunIsCompleted()
{
    SimHarness::SimRun held;
    QVERIFY2(held.start({"--delay", "0x5020:30000"}), qPrintable(held.error()));
    QProcess fixer;
    startFixer(fixer, {QString::fromLatin1(kNewSerial)}, held.root());
    QVERIFY(fixer.waitForStarted());
    QVERIFY(waitUntil([&] { return !receivedCommand(held, kSetMacId).isEmpty(); }));
    fixer.terminate(); // SIGTERM to the pid this test started
    const Run run = finishRun(fixer);
    QCOMPARE(run.exitCode, 143);
    const QList<QByteArray> lines = consoleLines(run);
    const QByteArray verdict(
        "Interrupted after the serial number was sent; the module may hold it.");
    QCOMPARE(lines.value(lines.size() - 2), verdict);

    const QList<QVariantMap> rows = journalRows(held.root());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).value("state").toString(), QStringLiteral("finished"));
    QCOMPARE(rows.at(0).value("verdict").toByteArray(), verdict);
    QCOMPARE(rows.at(0).value("exit_code").toInt(), 143);
}

// Two lines, two modules, one board: both runs at once, both rows complete, and neither
// takes the other's row for a lost run.
void tst_E2EFixer::twoRunsOnOneBoard()
{
    SimHarness::SimRun first, second;
    // Each module takes a while over the write, so that the runs overlap.
    QVERIFY2(first.start({"--id", "1", "--delay", "0x5020:300"}), qPrintable(first.error()));
    QVERIFY2(second.start({"--id", "2", "--delay", "0x5020:300"}), qPrintable(second.error()));
    const QString board = first.root();
    QProcess a, b;
    startFixer(a, {QString::fromLatin1(kNewSerial)}, board);
    startFixer(b,
               onLine(board, second, QStringLiteral("ttyS2")) +
                   QStringList{QStringLiteral("ABCDE00000002")},
               board);
    const Run runA = finishRun(a);
    const Run runB = finishRun(b);
    QCOMPARE(runA.exitCode, 0);
    QCOMPARE(runB.exitCode, 0);
    QVERIFY2(warnings(runA).isEmpty(), runA.err.constData());
    QVERIFY2(warnings(runB).isEmpty(), runB.err.constData());

    const QList<QVariantMap> rows = journalRows(board);
    QCOMPARE(rows.size(), 2);
    QStringList serials;
    for (const QVariantMap &row : rows) {
        QCOMPARE(row.value("state").toString(), QStringLiteral("finished"));
        QCOMPARE(row.value("exit_code").toInt(), 0);
        QCOMPARE(row.value("read_back").toString(), row.value("serial_requested").toString());
        serials << row.value("serial_requested").toString();
    }
    serials.sort();
    QCOMPARE(serials, (QStringList{"ABCDE00000002", QString::fromLatin1(kNewSerial)}));
    // The runs did overlap: each began before the other finished.
    for (int i = 0; i < 2; ++i)
        QVERIFY2(rows.at(i).value("started_at").toString() <
                     rows.at(1 - i).value("finished_at").toString(),
                 "the two runs did not overlap");
}

void tst_E2EFixer::numberOnAnotherModuleIsWarned()
{
    SimHarness::SimRun one, two;
    QVERIFY2(one.start({"--id", "1"}), qPrintable(one.error()));
    QVERIFY2(two.start({"--id", "2"}), qPrintable(two.error()));
    const QString board = one.root();
    const Run first = runFixer({QString::fromLatin1(kNewSerial)}, board);
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(warnings(first).isEmpty(), first.err.constData());
    const QVariantMap confirmed = journalRows(board).value(0);

    const Run duplicate = runFixer(onLine(board, two, QStringLiteral("ttyS2")) +
                                       QStringList{QString::fromLatin1(kNewSerial)},
                                   board);
    const QByteArray warning =
        QStringLiteral("Warning: %1 was written to module 1 on %2 at %3 "
                       "(run %4).")
            .arg(QString::fromLatin1(kNewSerial), QSysInfo::machineHostName(),
                 confirmed.value("started_at").toString(), confirmed.value("run_id").toString())
            .toUtf8();
    QCOMPARE(warnings(duplicate), QList<QByteArray>{warning});
    QCOMPARE(lineBeforeWrite(duplicate), warning);
    // The run goes on: the number is written into the second module all the same.
    QCOMPARE(duplicate.exitCode, 0);
    QCOMPARE(receivedCommand(two, kSetMacId).size(), 1);
    QVERIFY(consoleLines(duplicate).contains(kWritten));
    if (canCatchSyslog())
        QCOMPARE(entriesBetweenStartAndEnd(duplicate),
                 (QList<QByteArray>{"user.warn q6snfixer: " + warning, writtenVerdictEntry()}));

    // The first module again: it holds the number by the journal, nothing to warn of.
    const Run again = runFixer({QString::fromLatin1(kNewSerial)}, board);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(warnings(again).isEmpty(), again.err.constData());
    QCOMPARE(journalRows(board).size(), 3);
}

void tst_E2EFixer::journalUnavailable_data()
{
    QTest::addColumn<QString>("mode");    // with-journal-mount's mode, empty for none
    QTest::addColumn<QString>("folder");  // below the board root
    QTest::addColumn<bool>("earlierRun"); // a journal with one run is there before
    QTest::addColumn<QByteArray>("file"); // the journal file's content before, when set
    QTest::newRow("read-only, no journal yet") << "ro"
                                               << "var" << false << QByteArray();
    QTest::newRow("read-only journal") << "ro"
                                       << "var" << true << QByteArray();
    QTest::newRow("disk full") << "full"
                               << "var/lib/q6snfixer" << false << QByteArray();
    QTest::newRow("not a database")
        << ""
        << "" << false << QByteArray("serial numbers\n" + QByteArray(4096, 'x'));
}

// The run provisions as it would without a journal, with one warning line where warnings
// stand, in the system log too, and says so in its report.
void tst_E2EFixer::journalUnavailable()
{
    QFETCH(QString, mode);
    QFETCH(QString, folder);
    QFETCH(bool, earlierRun);
    QFETCH(QByteArray, file);
    if (!mode.isEmpty() && ::geteuid() != 0)
        QSKIP("the private mount namespace needs root");
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const QString board = sim.root();
    if (earlierRun)
        QCOMPARE(runFixer({QStringLiteral("ABCDE00000001")}, board).exitCode, 0);
    if (!file.isEmpty())
        QVERIFY(writeFile(journalPath(board), file));
    const QStringList wrapper = mode.isEmpty()
                                    ? QStringList()
                                    : QStringList{QStringLiteral(WITH_JOURNAL_MOUNT_PATH), mode,
                                                  board + QLatin1Char('/') + folder};

    const Run run = runFixer({QStringLiteral("--json"), QString::fromLatin1(kNewSerial)}, board,
                             QString(), wrapper);
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> warned = warnings(run);
    QCOMPARE(warned.size(), 1);
    const QByteArray warning = warned.at(0);
    QVERIFY2(warning.startsWith("Warning: the journal " + QFile::encodeName(journalPath(board)) +
                                " cannot be used ("),
             warning.constData());
    QVERIFY2(warning.endsWith("); this run is not recorded."), warning.constData());
    QCOMPARE(lineBeforeWrite(run), warning);
    QCOMPARE(consoleText(consoleLines(run), "New serial number:").toLatin1(), kNewSerial);
    QCOMPARE(consoleLines(run).value(consoleLines(run).size() - 2), kWritten);
    bool ok = false;
    const QVariantMap report = QtJson::parse(QString::fromUtf8(run.out), ok).toMap();
    QVERIFY2(ok, run.out.constData());
    QCOMPARE(report.value("journal").toString(), QStringLiteral("unavailable"));
    QCOMPARE(report.value("verified").toBool(), true);
    if (canCatchSyslog())
        QCOMPARE(entriesBetweenStartAndEnd(run),
                 (QList<QByteArray>{"user.warn q6snfixer: " + warning, writtenVerdictEntry()}));

    // What was there is left as it was.
    if (!file.isEmpty())
        QCOMPARE(readFile(journalPath(board)), file);
    const QList<QVariantMap> rows = journalRows(board);
    QCOMPARE(rows.size(), earlierRun ? 1 : 0);
    if (earlierRun)
        QCOMPARE(rows.at(0).value("state").toString(), QStringLiteral("finished"));
}
