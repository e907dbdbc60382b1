// --history as the operator and a station's script read it: one line per run with the
// module's texts escaped, one JSON array, and the exit code for a journal that is missing,
// empty or unreadable.
#include "FixerHistory.h"
#include "QtJson.h"
#include "RunJournal.h"
#include "StandardStreams.h"

#include <QtTest>

// QtTest stores row data as QVariant, so MJournalRun must be a declared metatype to sit in a data
// column.
Q_DECLARE_METATYPE(MJournalRun)

namespace {

// A completed run with every field filled. It ends 2500 ms after it starts, so its JSON finishedAt
// reads 2.625 s where startedAt reads 0.125 s.
MJournalRun finishedRun()
{
    MJournalRun run;
    run.runId = QStringLiteral("6f2833fe-da84-4f5f-8725-2aaec5ba7a9e");
    run.state = MJournalRun::rsFinished;
    run.startedAt = QDateTime(QDate(2026, 5, 4), QTime(10, 5, 0, 125), Qt::UTC);
    run.finishedAt = run.startedAt.addMSecs(2500);
    run.hostName = QStringLiteral("station-1");
    run.port = QStringLiteral("/dev/ttyS1");
    run.baudRate = QStringLiteral("115200");
    run.toolVersion = QStringLiteral("0.0.0.2");
    run.deviceId = QStringLiteral("7");
    run.model = QStringLiteral("VE515 Super");
    run.serialBefore = QStringLiteral("OLDSN00000001");
    run.serialRequested = QStringLiteral("ABCDE12345678");
    run.readBack = QStringLiteral("ABCDE12345678");
    run.verdict = QStringLiteral("Result: serial number ABCDE12345678 written and read back.");
    run.exitCode = 0;
    return run;
}

// The same run as the journal holds it mid-way: no end time, no read-back, no verdict, and exit
// code -1.
MJournalRun unfinishedRun()
{
    MJournalRun run = finishedRun();
    run.state = MJournalRun::rsUnfinished;
    run.finishedAt = QDateTime();
    run.readBack.clear();
    run.verdict.clear();
    run.exitCode = -1;
    return run;
}

} // namespace

class tst_FixerHistory : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void json();
    void print_data();
    void print();
};

void tst_FixerHistory::line_data()
{
    QTest::addColumn<MJournalRun>("run");
    QTest::addColumn<QString>("line");
    // Each line opens with the start time in UTC ISO form with milliseconds, then the host and the
    // port, each followed by two spaces.
    const QString head = QStringLiteral("2026-05-04T10:05:00.125Z  station-1  /dev/ttyS1  ");
    QTest::newRow("finished")
        << finishedRun()
        << head + "module 7  \"VE515 Super\"  \"OLDSN00000001\" -> \"ABCDE12345678\" -> "
                  "\"ABCDE12345678\"  Result: serial number ABCDE12345678 written and read back.";
    // With no verdict, an unfinished run names the number the module may hold, taken from
    // serialRequested.
    QTest::newRow("unfinished")
        << unfinishedRun()
        << head + "module 7  \"VE515 Super\"  \"OLDSN00000001\" -> \"ABCDE12345678\" -> \"\"  "
                  "Unfinished: the module may hold ABCDE12345678.";
    MJournalRun running = unfinishedRun();
    running.state = MJournalRun::rsStarted;
    // A started run has the same empty fields but reads "Running.", so the state, not the empty
    // verdict, picks the text.
    QTest::newRow("running") << running
                             << head + "module 7  \"VE515 Super\"  \"OLDSN00000001\" -> "
                                       "\"ABCDE12345678\" -> \"\"  Running.";
    // What the module sent may hold a terminal escape or a line break: shown escaped, so
    // one run stays one line.
    MJournalRun odd = finishedRun();
    // An empty deviceId is shown as "-" after "module".
    odd.deviceId.clear();
    odd.model = QStringLiteral("VE\x1b[2J515");
    odd.serialBefore = QStringLiteral("OLD\nSN\"1\"");
    odd.readBack = QStringLiteral("ABCDE1234567\x7f");
    odd.verdict = QStringLiteral("Result: not provisioned.");
    QTest::newRow("module texts escaped")
        << odd
        << head + "module -  \"VE\\x1B[2J515\"  \"OLD\\x0ASN\\\"1\\\"\" -> \"ABCDE12345678\" -> "
                  "\"ABCDE1234567\\x7F\"  Result: not provisioned.";
}

void tst_FixerHistory::line()
{
    QFETCH(MJournalRun, run);
    QTEST(MFixerHistory::line(run), "line");
}

void tst_FixerHistory::json()
{
    MJournalRun odd = finishedRun();
    odd.model = QString::fromUtf8("Весы \"TS\"\\\x01");
    // The unfinished run goes in first and must come out at index 0, so the input order is kept.
    const QByteArray json = MFixerHistory::toJson({unfinishedRun(), odd});
    QVERIFY(json.endsWith('\n'));
    // Exactly one newline, at the end: the whole array is a single line.
    QCOMPARE(json.count('\n'), 1);
    bool ok = false;
    const QVariantList array = QtJson::parse(QString::fromUtf8(json), ok).toList();
    QVERIFY2(ok, json.constData());
    QCOMPARE(array.size(), 2);
    // exitCode is given as qlonglong to match the type the parsed number is compared as.
    const QVariantMap finished{{"runId", "6f2833fe-da84-4f5f-8725-2aaec5ba7a9e"},
                               {"state", "finished"},
                               {"startedAt", "2026-05-04T10:05:00.125Z"},
                               {"finishedAt", "2026-05-04T10:05:02.625Z"},
                               {"host", "station-1"},
                               {"port", "/dev/ttyS1"},
                               {"baudRate", "115200"},
                               {"toolVersion", "0.0.0.2"},
                               {"deviceId", "7"},
                               {"model", odd.model},
                               {"serialBefore", "OLDSN00000001"},
                               {"serialRequested", "ABCDE12345678"},
                               {"readBack", "ABCDE12345678"},
                               {"verdict", odd.verdict},
                               {"exitCode", qlonglong(0)}};
    QCOMPARE(array.at(1).toMap(), finished);
    // An unfinished run has no end and no exit code: null, not a made-up value.
    const QVariantMap unfinished = array.at(0).toMap();
    QCOMPARE(unfinished.value("state").toString(), QStringLiteral("unfinished"));
    // contains demands the key itself; an invalid value is what a JSON null parses to, so both a
    // dropped key and a made-up value would fail.
    QVERIFY(unfinished.contains("finishedAt") && !unfinished.value("finishedAt").isValid());
    QVERIFY(unfinished.contains("exitCode") && !unfinished.value("exitCode").isValid());
    // An empty list still gives a valid array with the writer's spacing and the trailing newline.
    QCOMPARE(MFixerHistory::toJson({}), QByteArray("[  ]\n"));
}

void tst_FixerHistory::print_data()
{
    // none leaves no file, empty opens a journal with no runs, runs records two, and garbage fills
    // the path with 4096 bytes that are not a database.
    QTest::addColumn<QByteArray>("journal"); // "none", "empty", "runs", "garbage"
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("lines");
    QTest::newRow("no journal") << QByteArray("none") << false << 0 << 0;
    QTest::newRow("no journal, json") << QByteArray("none") << true << 0 << 1;
    QTest::newRow("empty journal") << QByteArray("empty") << false << 0 << 0;
    QTest::newRow("two runs") << QByteArray("runs") << false << 0 << 2;
    QTest::newRow("two runs, json") << QByteArray("runs") << true << 0 << 1;
    // Only the unreadable file fails, with exit 1. A journal that is absent or empty succeeds, and
    // with --json it still prints one line.
    QTest::newRow("not a database") << QByteArray("garbage") << false << 1 << 0;
}

void tst_FixerHistory::print()
{
    QFETCH(QByteArray, journal);
    QFETCH(bool, json);
    // The temporary directory is removed when the test ends, so every row starts with no journal.
    QTemporaryDir board;
    const QString path = board.filePath(QStringLiteral("journal.sqlite"));
    if (journal == "garbage") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else if (journal != "none") {
        MRunJournal writer(path);
        QVERIFY2(writer.open(), qPrintable(writer.errorText()));
        if (journal == "runs") {
            MJournalRun run = finishedRun();
            QVERIFY(writer.begin(run));
            QVERIFY(writer.finish(run));
            // The second run gets its own runId and starts 60 s later, so the journal holds two
            // distinct rows.
            run.runId = QStringLiteral("second");
            run.startedAt = run.startedAt.addSecs(60);
            run.serialRequested = QStringLiteral("ABCDE00000001");
            QVERIFY(writer.begin(run));
            QVERIFY(writer.finish(run));
        }
    }
    int exitCode = -1;
    QByteArray err;
    const QByteArray out = standardOutputOf([&] {
        // Both streams are captured. print gets an empty first argument, the json switch and the
        // journal path.
        err = captureStandardError([&] { exitCode = MFixerHistory::print(QString(), json, path); });
    });
    QTEST(exitCode, "exitCode");
    QFETCH(int, lines);
    QCOMPARE(out.count('\n'), lines);
    if (exitCode != 0) {
        // On failure only the error text and the absence of output lines are checked.
        QVERIFY2(err.startsWith("Cannot read the journal "), err.constData());
        return;
    }
    QVERIFY(err.isEmpty());
    if (journal == "runs" && !json)
        QVERIFY2(out.startsWith("2026-05-04T10:06:00.125Z  station-1"), out.constData());
    if (json) {
        bool ok = false;
        const QVariantList array = QtJson::parse(QString::fromUtf8(out), ok).toList();
        QVERIFY2(ok, out.constData());
        QCOMPARE(array.size(), journal == "runs" ? 2 : 0);
    }
    // Reading never makes a journal.
    if (journal == "none")
        QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(tst_FixerHistory)
#include "tst_fixerhistory.moc"
