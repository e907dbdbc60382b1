/*
 * Tests the log singleton end to end: messages go in through logWrite, stream operators, Qt's
 * message handler or settings files, a writer thread puts them in the log file, and each test
 * waits on sync() before reading the file back with the LogTestFiles helpers. The file holds a
 * header framed by lines of 90 stars, then numbered entries that carry level, time and text.
 * init() drains the writer, resets the log and hides console output, so no test sees another's
 * lines. Two tests run this same program again as a child, chosen by environment variables read in
 * main, to watch what the log does as a process ends.
 */
#include "LogSystem.h"
#include "LogTestFiles.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace LogTestFiles;

class tst_LogSystem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerBeforeFirstLine();
    void stringWritedCarriesMessageAndLine();
    void folding_data();
    void folding();
    void foldingAcrossThreads();
    void specialMessages_data();
    void specialMessages();
    void uptimeAfterStartWork();
    void maxSize_data();
    void maxSize();
    void pendingLinesBeforeFileName();
    void threadsKeepTheirOrder();
    void callerDoesNotWaitForTheWriter();
    void fileNamePlacement_data();
    void fileNamePlacement();
    void directoryThatCannotBeMadeKeepsOldName();
    void alwaysClearRemovesOldFile();
    void unopenableFileSetsOpenError();
    void clearLogStartsNewHeader();
    void messageHandler_data();
    void messageHandler();
    void installedHandlerLogsQtMessages();
    void streamOperators();
    void messagesCannotForgeEntries();
    void levelNames_data();
    void levelNames();
    void settingsEnableLog();
    void settingsDisableLog();
    void settingsThresholdAndCounting();
    void settingsSaveLogDays_data();
    void settingsSaveLogDays();
    void settingsLogPathWithNul();
    void settingsExtendedLog();
    void settingsRotate();
    void endWorkClosesLog();
    void destructorWritesClosingLines();
    void queuedLinesAreWrittenWhenTheApplicationEnds();

private:
    static bool runChild(const QString &mode, const QString &file, QByteArray *output = nullptr);
    QString logFile() const { return fDir->filePath(QStringLiteral("app.log")); }
    QString writeSettings(const QString &text) const;
    static void drain();

    MLogSystem *fLog = MLogSystem::instance();
    std::unique_ptr<QTemporaryDir> fDir;
};

namespace {

// The header's frame line, and what #LINE writes: 90 stars.
const QString kStars(90, QLatin1Char('*'));
// Far more lines than the writer keeps up with before the child's application object goes.
const int kApplicationEndLines = 20000;

// The repeat summary without its elapsed time, which no test can know.
QString withoutElapsed(QString text)
{
    static const QRegularExpression elapsed(QStringLiteral("first message: \\d+ ms\\."));
    return text.replace(elapsed, QStringLiteral("first message: N ms."));
}

QStringList withoutElapsed(const QStringList &texts)
{
    QStringList result;
    for (const QString &text : texts)
        result << withoutElapsed(text);
    return result;
}

// Expected wording of a repeat summary, with N for the time as withoutElapsed leaves it.
QString summary(int count)
{
    return QStringLiteral("Last message repeated %1 times. Time from first message: N ms.")
        .arg(count);
}

// Runs `body(index)` on `count` threads at once and waits for all of them.
template <typename Body> void onThreads(int count, Body body)
{
    QList<QThread *> threads;
    // Each thread gets its own copy of body and its index; all are started before any is waited
    // for.
    for (int i = 0; i < count; ++i)
        threads << QThread::create([body, i] { body(i); });
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // Each thread is waited for before it is deleted.
        thread->wait();
        delete thread;
    }
}

} // namespace

// Static so it can be called outside a test object; sync() is false while lines wait, and the
// check gives up after two minutes.
void tst_LogSystem::drain()
{
    QElapsedTimer waited;
    waited.start();
    while (!MLogSystem::instance()->sync())
        QVERIFY2(waited.elapsed() < 120000, "the writer did not finish");
}

void tst_LogSystem::init()
{
    // The previous test's lines go to its own file before the log is reset, and the message
    // handler is put back in case a test left it installed.
    drain();
    fLog->restoreMessageHandler();
    fLog->init();
    // Keeps log lines off the console; settingsExtendedLog checks that settings turn it back on.
    MLogSystem::fShowLogInConsole = false;
    fDir.reset(new QTemporaryDir);
    QVERIFY(fDir->isValid());
}

void tst_LogSystem::cleanup()
{
    drain();
    fLog->restoreMessageHandler();
}

// Returns the path even when the file could not be written, so a failed write shows up as missing
// settings.
QString tst_LogSystem::writeSettings(const QString &text) const
{
    const QString path = fDir->filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

void tst_LogSystem::headerBeforeFirstLine()
{
    fLog->setLogFileName(logFile());
    fLog->logWrite(QStringLiteral("first"), MLogSystem::llInformation);
    fLog->logWrite(QStringLiteral("second"), MLogSystem::llWarning);
    drain();

    const QString text = QString::fromUtf8(contents(logFile()));
    // The header opens with an empty line and a line of stars, then Time run:, and ends with
    // stars, an empty line and Events:, straight before entry 1.
    QVERIFY2(text.startsWith(QLatin1String("\n") + kStars + QLatin1String("\nTime run:")),
             qPrintable(text));
    QVERIFY(text.contains(QLatin1String("\nQT version:         ") + QLatin1String(qVersion()) +
                          QLatin1String("\n")));
    QVERIFY(text.contains(QLatin1String("\nApplication:        tst_logsystem\n")));
    QVERIFY(text.contains(QLatin1String("\nBuild for:          ARM linux\n")));
    QVERIFY(text.contains(QLatin1String("\n") + kStars + QLatin1String("\n\nEvents:\n000001: ")));

    const QStringList lines = eventLines(logFile());
    QCOMPARE(lines.size(), 2);
    // An entry is a six-digit number, the level in braces, the time to milliseconds and the date
    // as dd.MM.yyyy; llInformation is level 1 and llWarning 4.
    static const QRegularExpression first(
        QStringLiteral("^000001: \\{1\\} \\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "
                       "\\[\\d\\d\\.\\d\\d\\.\\d{4}\\] first$"));
    QVERIFY2(first.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QCOMPARE(parse(lines[1]).number, 2);
    QCOMPARE(parse(lines[1]).level, 4);
    QCOMPARE(parse(lines[1]).text, QStringLiteral("second"));
}

void tst_LogSystem::stringWritedCarriesMessageAndLine()
{
    QMutex mutex;
    QStringList seen;
    // The signal can come from a thread other than the caller's, as callerDoesNotWaitForTheWriter
    // relies on, so the connection is direct and the list is locked.
    const auto connection = connect(
        fLog, &MLogSystem::stringWrited, this,
        [&](const QString &text) {
            QMutexLocker locker(&mutex);
            seen << text;
        },
        Qt::DirectConnection);
    // loLogNr alone gives entries with number and level but no time or date.
    fLog->setLogOptions({MLogSystem::loLogNr});
    fLog->setLogFileName(logFile());
    fLog->logWrite(QStringLiteral("hello"));
    drain();
    disconnect(connection);
    // Two emissions per message: first the bare text, then the line as written, with the level 0
    // that logWrite gives by default.
    QCOMPARE(seen, (QStringList{"hello", "000001: {0} hello\n"}));
}

void tst_LogSystem::folding_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("written");

    // Counts include the first message, a run of two still gets a summary, and four-character
    // messages are written every time.
    QTest::newRow("three identical, then another")
        << QStringList{"hello", "hello", "hello", "world"}
        << QStringList{"hello", summary(3), "world"};
    QTest::newRow("four characters never folded") << QStringList{"abcd", "abcd", "abcd", "abcd"}
                                                  << QStringList{"abcd", "abcd", "abcd", "abcd"};
    QTest::newRow("runs of two messages")
        << QStringList{"hello", "hello", "world", "world", "hello"}
        << QStringList{"hello", summary(2), "world", summary(2), "hello"};
}

void tst_LogSystem::folding()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, written);
    fLog->setLogFileName(logFile());
    for (const QString &message : messages)
        fLog->logWrite(message, MLogSystem::llInformation);
    drain();
    QCOMPARE(withoutElapsed(eventTexts(logFile())), written);
}

void tst_LogSystem::foldingAcrossThreads()
{
    // However the threads interleave, every repeat is counted exactly once.
    fLog->setLogFileName(logFile());
    // 4 threads times 1000 repeats: whatever the interleaving, one summary counts 4000.
    onThreads(4, [](int) {
        for (int i = 0; i < 1000; ++i)
            MLogSystem::instance()->logWrite(QStringLiteral("same message"), MLogSystem::llWarning);
    });
    fLog->logWrite(QStringLiteral("the end"), MLogSystem::llWarning);
    drain();
    QCOMPARE(withoutElapsed(eventTexts(logFile())),
             (QStringList{"same message", summary(4000), "the end"}));
}

void tst_LogSystem::specialMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("startsWith");
    QTest::addColumn<QString>("endsWith");

    // #LINE and #line write a line of stars, #Cr an empty line, #HEADER a whole new header; none
    // takes an entry number.
    QTest::newRow("#LINE") << "#LINE" << kStars + "\n" << kStars + "\n";
    QTest::newRow("#line") << "#line" << kStars + "\n" << kStars + "\n";
    QTest::newRow("#Cr") << "#Cr"
                         << "\n"
                         << "\n";
    QTest::newRow("#HEADER") << "#HEADER"
                             << "\n" + kStars + "\nTime run:" << kStars + "\n\nEvents:\n";
}

void tst_LogSystem::specialMessages()
{
    QFETCH(QString, message);
    QFETCH(QString, startsWith);
    QFETCH(QString, endsWith);

    fLog->setLogFileName(logFile());
    fLog->logWrite(QStringLiteral("before"));
    fLog->logWrite(message);
    fLog->logWrite(QStringLiteral("after"));
    drain();

    const QString text = QString::fromUtf8(contents(logFile()));
    // The special output is what lies between the end of entry 1's line and the start of entry 2,
    // so "after" must still be number 2.
    const int before = text.indexOf(QLatin1String("000001: {0} "));
    const int begin = text.indexOf(QLatin1Char('\n'), before) + 1;
    const int end = text.indexOf(QLatin1String("000002: {0} "));
    QVERIFY2(before > 0 && end > begin, qPrintable(text));
    const QString special = text.mid(begin, end - begin);
    QVERIFY2(special.startsWith(startsWith) && special.endsWith(endsWith), qPrintable(special));
    QVERIFY(text.endsWith(QLatin1String("] after\n")));
}

void tst_LogSystem::uptimeAfterStartWork()
{
    fLog->setLogFileName(logFile());
    // After logAppStartWork, entries carry milliseconds of uptime in place of time and date; only
    // its first line, Boot start., keeps them.
    logAppStartWork();
    QTest::qSleep(150);
    fLog->logWrite(QStringLiteral("text"), MLogSystem::llCreate);
    drain();

    const QStringList lines = eventLines(logFile());
    QCOMPARE(lines.size(), 3);
    static const QRegularExpression withDate(
        QStringLiteral("^000001: \\{2\\} \\[[0-9:.]{12}\\] \\[[0-9.]{10}\\] "
                       "logAppStartWork: Boot start\\.$"));
    QVERIFY2(withDate.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    static const QRegularExpression uptime(
        QStringLiteral("^(\\d{6}): \\{2\\} \\[(\\d{6,})\\] (.*)$"));
    const QRegularExpressionMatch starting = uptime.match(lines[1]);
    QVERIFY2(starting.hasMatch(), qPrintable(lines[1]));
    QCOMPARE(starting.captured(3), QStringLiteral("logAppStartWork: Starting programm..."));
    const QRegularExpressionMatch later = uptime.match(lines[2]);
    QVERIFY2(later.hasMatch(), qPrintable(lines[2]));
    QCOMPARE(later.captured(1), QStringLiteral("000003"));
    QCOMPARE(later.captured(3), QStringLiteral("text"));
    // The difference covers the 150 ms sleep, with up to 5 seconds allowed for a slow machine.
    const qint64 ms = later.captured(2).toLongLong() - starting.captured(2).toLongLong();
    QVERIFY2(ms >= 150 && ms < 5000, qPrintable(later.captured(2)));
}

// The default is 5000000; 512 or less, zero and negatives included, is ignored, and 513 is taken.
void tst_LogSystem::maxSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expected");

    QTest::newRow("512 ignored") << 512 << 5000000;
    QTest::newRow("513 taken") << 513 << 513;
    QTest::newRow("0 ignored") << 0 << 5000000;
    QTest::newRow("negative ignored") << -1 << 5000000;
    QTest::newRow("large taken") << 20000000 << 20000000;
}

void tst_LogSystem::maxSize()
{
    QFETCH(int, size);
    QFETCH(int, expected);
    QCOMPARE(fLog->logMaxSize(), 5000000);
    fLog->setLogMaxSize(size);
    QCOMPARE(fLog->logMaxSize(), expected);
}

// Lines written before any file name are held, then written to the first file under one header,
// numbered 1 to 3 before four.
void tst_LogSystem::pendingLinesBeforeFileName()
{
    for (const char *text : {"one", "two", "three"})
        fLog->logWrite(QString::fromLatin1(text));
    drain();
    QVERIFY(!QFile::exists(logFile()));

    fLog->setLogFileName(logFile());
    fLog->logWrite(QStringLiteral("four"));
    drain();
    const QStringList lines = eventLines(logFile());
    QCOMPARE(eventTexts(logFile()), (QStringList{"one", "two", "three", "four"}));
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(parse(lines[i]).number, i + 1);
    QCOMPARE(QString::fromUtf8(contents(logFile())).count(QLatin1String("Events:")), 1);
}

// Entry numbers run without gaps across all threads, and each thread's lines keep their own order,
// checked against the next index expected per thread.
void tst_LogSystem::threadsKeepTheirOrder()
{
    const int threads = 4;
    const int perThread = 5000;
    fLog->setLogFileName(logFile());
    onThreads(threads, [](int thread) {
        for (int i = 0; i < perThread; ++i)
            MLogSystem::instance()->logWrite(
                QStringLiteral("thread %1 line %2 of this thread").arg(thread).arg(i),
                MLogSystem::llInformation);
    });
    drain();

    const QStringList lines = eventLines(logFile());
    QCOMPARE(lines.size(), threads * perThread);
    static const QRegularExpression whole(
        QStringLiteral("^thread (\\d) line (\\d+) of this thread$"));
    QVector<int> next(threads, 0);
    for (int i = 0; i < lines.size(); ++i) {
        const Event event = parse(lines[i]);
        QCOMPARE(event.number, i + 1);
        const QRegularExpressionMatch match = whole.match(event.text);
        QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
        const int thread = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[thread]);
        ++next[thread];
    }
}

void tst_LogSystem::callerDoesNotWaitForTheWriter()
{
    // The writer is held at its first line, so every call below must come back without it.
    const int count = 100000;
    // It starts with no resources, so acquire blocks until the release below.
    QSemaphore gate;
    std::atomic<bool> held{false};
    QThread *caller = QThread::currentThread();
    const auto connection = connect(
        fLog, &MLogSystem::stringWrited, this,
        [&](const QString &) {
            // Only the first call from a thread other than the test's blocks, which holds the
            // writer at its first line; exchange makes sure no later call waits again.
            if (QThread::currentThread() != caller && !held.exchange(true))
                gate.acquire();
        },
        Qt::DirectConnection);
    fLog->setLogFileName(logFile());

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        fLog->logWrite(QStringLiteral("distinct line %1").arg(i), MLogSystem::llInformation);
    const qint64 callerNs = timer.nsecsElapsed();
    // At most the held line can be in the file while the writer waits.
    QVERIFY(eventLines(logFile()).size() <= 1);

    timer.restart();
    gate.release();
    drain();
    const qint64 writerNs = timer.nsecsElapsed();
    disconnect(connection);

    const QStringList lines = eventLines(logFile());
    QCOMPARE(lines.size(), count);
    for (int i = 0; i < count; ++i) {
        const Event event = parse(lines[i]);
        QCOMPARE(event.number, i + 1);
        QCOMPARE(event.text, QStringLiteral("distinct line %1").arg(i));
    }
    // Timings are printed, not checked.
    qInfo("%d lines: caller %.2f us per line, writer %.2f us per line", count,
          callerNs / 1000.0 / count, writerNs / 1000.0 / count);
}

// The suffix becomes .log, dots inside the base name stay, missing folders are made and ..
// segments are resolved.
void tst_LogSystem::fileNamePlacement_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");

    QTest::newRow("other suffix") << "%1/app.txt"
                                  << "%1/app.log";
    QTest::newRow("dots in the name") << "%1/app.2.log"
                                      << "%1/app.2.log";
    QTest::newRow("missing directories") << "%1/a/b/app"
                                         << "%1/a/b/app.log";
    QTest::newRow("dot segments") << "%1/a/../app.log"
                                  << "%1/app.log";
}

void tst_LogSystem::fileNamePlacement()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    const QString root = fDir->path();
    fLog->setLogFileName(given.arg(root));
    // logFileName returns the name as placed, and the line lands there.
    QCOMPARE(fLog->logFileName(), expected.arg(root));
    fLog->logWrite(QStringLiteral("placed"));
    drain();
    QCOMPARE(eventTexts(expected.arg(root)), QStringList{"placed"});
}

void tst_LogSystem::directoryThatCannotBeMadeKeepsOldName()
{
    fLog->setLogFileName(logFile());
    // A plain file named plain stops the folder plain/sub from being made; the log then reports an
    // open error and keeps its previous name.
    QFile blocker(fDir->filePath(QStringLiteral("plain")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    fLog->setLogFileName(fDir->filePath(QStringLiteral("plain/sub/app.log")));
    QVERIFY(fLog->hasOpenError());
    QCOMPARE(fLog->logFileName(), logFile());

    // A name without a directory goes beside the program.
    const QString beside =
        QCoreApplication::applicationDirPath() + QStringLiteral("/tst_logsystem_beside.log");
    // A name without a folder goes beside the program, with its suffix changed to .log.
    fLog->setLogFileName(QStringLiteral("tst_logsystem_beside.txt"));
    QCOMPARE(fLog->logFileName(), beside);
    QFile::remove(beside);
}

void tst_LogSystem::alwaysClearRemovesOldFile()
{
    QFile old(logFile());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents\n");
    old.close();
    QSet<MLogSystem::MLogSystem_Option> options = fLog->logOptions();
    options.insert(MLogSystem::loLogAlwaysClear);
    fLog->setLogOptions(options);
    // With loLogAlwaysClear, setting the name deletes the existing file at once, before anything
    // is written.
    fLog->setLogFileName(logFile());
    QVERIFY(!QFile::exists(logFile()));
    fLog->logWrite(QStringLiteral("new"));
    drain();
    QVERIFY(!contents(logFile()).contains("old contents"));
    QCOMPARE(eventTexts(logFile()), QStringList{"new"});
}

void tst_LogSystem::unopenableFileSetsOpenError()
{
    // A folder at the log's path makes the file unopenable; the line is kept back rather than
    // lost.
    QVERIFY(QDir().mkpath(logFile()));
    fLog->setLogFileName(logFile());
    fLog->logWrite(QStringLiteral("held back"));
    drain();
    QVERIFY(fLog->hasOpenError());

    // The line held back goes to the next file that can be written, before the new one.
    const QString good = fDir->filePath(QStringLiteral("good.log"));
    fLog->setLogFileName(good);
    fLog->logWrite(QStringLiteral("kept"));
    drain();
    QVERIFY(!fLog->hasOpenError());
    // The held line comes first in the new file, numbered 1, and the new line is 2.
    QCOMPARE(eventTexts(good), (QStringList{"held back", "kept"}));
    QCOMPARE(parse(eventLines(good).last()).number, 2);
}

void tst_LogSystem::clearLogStartsNewHeader()
{
    fLog->setLogFileName(logFile());
    fLog->logWrite(QStringLiteral("first"));
    fLog->logWrite(QStringLiteral("second"));
    drain();
    // clearLog restarts numbering at 1 under a new header; the file then holds both headers.
    fLog->clearLog();
    fLog->logWrite(QStringLiteral("again"));
    drain();
    const QString text = QString::fromUtf8(contents(logFile()));
    QCOMPARE(text.count(QLatin1String("Events:\n")), 2);
    QVERIFY(text.contains(QLatin1String("Events:\n000001: {0} ")));
    QCOMPARE(parse(eventLines(logFile()).last()).number, 1);
}

// Qt message types map to levels: debug and info 1, warning 4, critical 5, each text prefixed with
// its type.
void tst_LogSystem::messageHandler_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");

    QTest::newRow("debug") << int(QtDebugMsg) << "Debug: said" << 1;
    QTest::newRow("info") << int(QtInfoMsg) << "Info: said" << 1;
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning: said" << 4;
    QTest::newRow("critical") << int(QtCriticalMsg) << "Critical: said" << 5;
}

void tst_LogSystem::messageHandler()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(int, level);
    fLog->setLogFileName(logFile());
    // Called directly with an empty context, so no handler needs installing.
    MLogSystem::messageHandler(QtMsgType(type), QMessageLogContext(), QStringLiteral("said"));
    drain();
    const QStringList lines = eventLines(logFile());
    QCOMPARE(lines.size(), 1);
    QCOMPARE(parse(lines[0]).text, text);
    QCOMPARE(parse(lines[0]).level, level);
}

void tst_LogSystem::installedHandlerLogsQtMessages()
{
    fLog->setLogFileName(logFile());
    fLog->installMessageHandler();
    fLog->installMessageHandler(); // twice must not make the handler its own predecessor
    qWarning("through the handler");
    // After restoring, qDebug no longer reaches the log.
    fLog->restoreMessageHandler();
    qDebug("after the handler");
    drain();
    QCOMPARE(eventTexts(logFile()), QStringList{"Warning: through the handler"});
}

void tst_LogSystem::streamOperators()
{
    // A QByteArray is cut at its first NUL, so the five bytes ab, NUL, cd give ab; bytes are read
    // as UTF-8, numbers written in decimal, and every streamed entry gets level 0.
    fLog->setLogFileName(logFile());
    // Bytes are UTF-8 text, as the character form takes them.
    const QString cyrillic = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    *fLog << QByteArray("ab\0cd", 5) << cyrillic.toUtf8() << QByteArray("\xc3\xa9t\xc3\xa9")
          << QStringLiteral("text") << -42 << "chars" << cyrillic.toUtf8().constData();
    drain();
    QCOMPARE(eventTexts(logFile()), (QStringList{"ab", cyrillic, QStringLiteral("\u00e9t\u00e9"),
                                                 "text", "-42", "chars", cyrillic}));
    QCOMPARE(parse(eventLines(logFile()).first()).level, 0);
}

void tst_LogSystem::messagesCannotForgeEntries()
{
    fLog->setLogFileName(logFile());
    // An embedded line break makes the rest a continuation line indented by four spaces, so it
    // cannot read as entry 99.
    fLog->logWrite(QStringLiteral("before\n000099: {5} [00:00:00.000] [01.01.2000] FORGED entry"),
                   MLogSystem::llInformation);
    // The NUL is written as the text \x00, never as a byte.
    fLog->logWrite(QString::fromLatin1("NUL\0inside", 10), MLogSystem::llInformation);
    // #line inside a message is plain text, not a special, and #cr after the break is a
    // continuation line.
    fLog->logWrite(QStringLiteral("#line\n#cr"), MLogSystem::llInformation);
    fLog->logWrite(QStringLiteral("after"), MLogSystem::llInformation);
    drain();

    const QByteArray bytes = contents(logFile());
    QVERIFY(!bytes.contains('\0'));
    // The lines that read as entries are the four written, in order.
    static const QRegularExpression entry(QStringLiteral("^\\d{6,}: \\{\\d\\} "));
    QList<qint64> numbers;
    for (const QString &line : eventLines(logFile())) {
        if (entry.match(line).hasMatch())
            numbers << parse(line).number;
    }
    QCOMPARE(numbers, (QList<qint64>{1, 2, 3, 4}));
    // Continuation lines parse with an empty text, hence the two null strings.
    QCOMPARE(eventTexts(logFile()),
             (QStringList{"before", QString(), "NUL\\x00inside", "#line", QString(), "after"}));
    QVERIFY(eventLines(logFile()).contains(
        QStringLiteral("    000099: {5} [00:00:00.000] [01.01.2000] FORGED entry")));
    QVERIFY(eventLines(logFile()).contains(QStringLiteral("    #cr")));
    // No line of stars was written.
    QVERIFY(!eventLines(logFile()).contains(kStars));
}

void tst_LogSystem::levelNames_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "llNone";
    QTest::newRow("4") << 4 << "llWarning";
    QTest::newRow("7") << 7 << "llMaxLevel";
}

// logEventToNameName turns a level into its enumerator name; 7 is llMaxLevel.
void tst_LogSystem::levelNames()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    QCOMPARE(MLogSystem::logEventToNameName(MLogSystem::MLogSystem_EventLevel(level)), name);
}

void tst_LogSystem::settingsEnableLog()
{
    const QString logs = fDir->filePath(QStringLiteral("logs"));
    // LogPath alone enables the log: the file is named after the application, in that folder.
    fLog->setLogSystemParams(writeSettings(QStringLiteral("[Logging]\nLogPath=%1\n").arg(logs)),
                             false);
    const QString file = logs + QStringLiteral("/tst_logsystem.log");
    QCOMPARE(fLog->logFileName(), file);
    drain();
    // Applying the settings writes two entries at level 2, the second naming file and folder.
    QCOMPARE(eventTexts(file),
             (QStringList{
                 "Log enabled.",
                 QStringLiteral("Log filename: <tst_logsystem.log>. Log path: <%1>.").arg(logs)}));
    QCOMPARE(parse(eventLines(file).first()).level, 2);
}

void tst_LogSystem::settingsDisableLog()
{
    const QString logs = fDir->filePath(QStringLiteral("logs"));
    fLog->setLogSystemParams(
        writeSettings(QStringLiteral("[Logging]\nEnableLog=false\nLogPath=%1\n").arg(logs)), false);
    QVERIFY(fLog->logOptions().contains(MLogSystem::loNoLog));
    // With loNoLog set, a later file name and an error still write nothing, and the folder is
    // never made.
    fLog->setLogFileName(logFile());
    fLog->logWrite(QStringLiteral("dropped"), MLogSystem::llError);
    drain();
    QVERIFY(!QFile::exists(logFile()));
    QVERIFY(!QFile::exists(logs));
}

void tst_LogSystem::settingsThresholdAndCounting()
{
    const QString logs = fDir->filePath(QStringLiteral("logs"));
    // LogMaxEvent=4 drops information (level 1) and keeps warning (4) and error; with counting off
    // the three equal warnings are written one by one.
    fLog->setLogSystemParams(writeSettings(QStringLiteral("[Logging]\nLogPath=%1\nLogMaxEvent=4\n"
                                                          "EnableCountingLogMessaging=false\n")
                                               .arg(logs)),
                             false);
    drain();
    const QString file = logs + QStringLiteral("/tst_logsystem.log");
    // Lines written while applying the settings are counted and skipped.
    const int before = eventLines(file).size();
    fLog->logWrite(QStringLiteral("information"), MLogSystem::llInformation);
    for (int i = 0; i < 3; ++i)
        fLog->logWrite(QStringLiteral("warning"), MLogSystem::llWarning);
    fLog->logWrite(QStringLiteral("error"), MLogSystem::llError);
    drain();
    QCOMPARE(eventTexts(file).mid(before), (QStringList{"warning", "warning", "warning", "error"}));
}

// Any int is taken as given, zero and negatives too; a value that is not an int is refused, 7
// used, and the refused text kept.
void tst_LogSystem::settingsSaveLogDays_data()
{
    QTest::addColumn<QString>("value"); // empty: the key is not set
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("refused");

    QTest::newRow("not set") << "" << 7 << false;
    QTest::newRow("3") << "3" << 3 << false;
    QTest::newRow("0") << "0" << 0 << false;
    QTest::newRow("negative") << "-5" << -5 << false;
    QTest::newRow("largest int") << "2147483647" << 2147483647 << false;
    QTest::newRow("beyond an int") << "99999999999" << 7 << true;
    QTest::newRow("below an int") << "-2147483649" << 7 << true;
    QTest::newRow("not a number") << "seven" << 7 << true;
}

void tst_LogSystem::settingsSaveLogDays()
{
    QFETCH(QString, value);
    QFETCH(int, days);
    QFETCH(bool, refused);

    const QString logs = fDir->filePath(QStringLiteral("logs"));
    QString text = QStringLiteral("[Logging]\nLogPath=%1\n").arg(logs);
    if (!value.isEmpty())
        text += QStringLiteral("SaveLogDays=%1\n").arg(value);
    const QString settingsFile = writeSettings(text);
    {
        // readLogSettings is checked straight on the file; then setLogSystemParams must report a
        // refusal as one level-4 entry.
        QSettings settings(settingsFile, QSettings::IniFormat);
        const MLogSystem::LogSettings values =
            MLogSystem::readLogSettings(settings, QFileInfo(logs + QStringLiteral("/x.log")));
        QCOMPARE(values.saveLogDays, days);
        QCOMPARE(values.refusedSaveLogDays, refused ? value : QString());
    }

    fLog->setLogSystemParams(settingsFile, false);
    drain();
    const QStringList lines = eventLines(logs + QStringLiteral("/tst_logsystem.log"));
    QStringList refusals;
    for (const QString &line : lines) {
        if (parse(line).text.contains(QLatin1String("SaveLogDays")))
            refusals << QStringLiteral("{%1} %2").arg(parse(line).level).arg(parse(line).text);
    }
    QStringList expected;
    if (refused)
        expected << QStringLiteral("{4} MLogSystem: Logging/SaveLogDays <%1> is not a number of "
                                   "days; 7 used.")
                        .arg(value);
    QCOMPARE(refusals, expected);
}

// A folder name holding a NUL names nothing the system can open, and Qt hands such a path
// back as it was: the log would land relative to whatever the working folder is.
void tst_LogSystem::settingsLogPathWithNul()
{
    const QString logs = fDir->filePath(QStringLiteral("logs"));
    const QString settingsFile = writeSettings(QStringLiteral("[Logging]\nLogPath=../Log") +
                                               QChar(0) + QStringLiteral("9\n"));
    QSettings settings(settingsFile, QSettings::IniFormat);
    const MLogSystem::LogSettings values =
        MLogSystem::readLogSettings(settings, QFileInfo(logs + QStringLiteral("/x.log")));
    // The folder falls back to the folder of the default file given.
    QCOMPARE(values.logDirectory, logs);
    QCOMPARE(values.logFile, logs + QStringLiteral("/x.log"));
}

void tst_LogSystem::settingsExtendedLog()
{
    const QString logs = fDir->filePath(QStringLiteral("logs"));
    fLog->setLogSystemParams(writeSettings(QStringLiteral("[Logging]\nLogPath=%1\n"
                                                          "TransferLogToConsole=true\n"
                                                          "EnableExtendedLog=true\n")
                                               .arg(logs)),
                             false);
    // TransferLogToConsole sets the console flag that init cleared.
    QVERIFY(MLogSystem::fShowLogInConsole);
    qWarning("reaches the log");
    // EnableExtendedLog installed the message handler; it is put back here so later Qt messages
    // stay out of the file.
    fLog->restoreMessageHandler();
    drain();
    const QStringList texts = eventTexts(logs + QStringLiteral("/tst_logsystem.log"));
    QVERIFY2(texts.contains(QStringLiteral("main: Ext log enabled.")), qPrintable(texts.join('|')));
    QVERIFY(texts.contains(QStringLiteral("Debug: setLogSystemParams Ext log file enabled.")));
    QCOMPARE(texts.last(), QStringLiteral("Warning: reaches the log"));
}

void tst_LogSystem::settingsRotate()
{
    const QString logs = fDir->filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(logs));
    const QString file = logs + QStringLiteral("/tst_logsystem.log");
    QFile previous(file);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("yesterday's line\n");
    previous.close();

    // true rotates the existing file into today's day file while applying the settings;
    // compression is off, so no archiver runs.
    fLog->setLogSystemParams(
        writeSettings(
            QStringLiteral("[Logging]\nLogPath=%1\nCompressOldLogFiles=false\n").arg(logs)),
        true);
    drain();
    const QString day =
        logs + QStringLiteral("/tst_logsystem_%1.log")
                   .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(contents(day), QByteArray("yesterday's line\n"));
    // The new current file records where the old lines went.
    QVERIFY(eventTexts(file).contains(
        QStringLiteral("MLogSystem: Created new log file <%1>.").arg(day)));
}

void tst_LogSystem::endWorkClosesLog()
{
    fLog->setLogFileName(logFile());
    // logAppEndWork writes two level-3 entries and closes the log, so even an error afterwards is
    // dropped.
    logAppEndWork(3);
    fLog->logWrite(QStringLiteral("after the end"), MLogSystem::llError);
    drain();
    const QStringList lines = eventLines(logFile());
    QCOMPARE(eventTexts(logFile()),
             (QStringList{"logAppEndWork: Work end...", "logAppEndWork: Return code: 3"}));
    QCOMPARE(parse(lines[0]).level, 3);
    QCOMPARE(parse(lines[1]).level, 3);
}

// Runs this program as a child in the given mode, logging to file; true when it ended
// normally with exit code 0, its standard output in output.
bool tst_LogSystem::runChild(const QString &mode, const QString &file, QByteArray *output)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("Q6_LOG_CHILD_MODE"), mode);
    environment.insert(QStringLiteral("Q6_LOG_CHILD_FILE"), file);
    child.setProcessEnvironment(environment);
    // The same test program, which main sends into the child mode named in the environment.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // A failed start, a hang past a minute or a crash all give false.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
        return false;
    if (output)
        *output = child.readAllStandardOutput();
    return child.exitCode() == 0;
}

void tst_LogSystem::destructorWritesClosingLines()
{
    QVERIFY(runChild(QStringLiteral("closing-lines"), logFile()));

    const QStringList lines = eventLines(logFile());
    // After the child's one line the destructor adds entry 2 at level 3, a line of stars and an
    // empty line.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(parse(lines[0]).text, QStringLiteral("child line"));
    QCOMPARE(parse(lines[1]).number, 2);
    QCOMPARE(parse(lines[1]).level, 3);
    QCOMPARE(parse(lines[1]).text, QStringLiteral("SystemLog: Log object destroed."));
    QCOMPARE(lines[2], kStars);
    QCOMPARE(lines[3], QString());
}

// A program that returns from main with lines still queued must not have them written
// while the process exit tears down what the writer uses (it crashed there): they are
// written, all of them, as the application object goes.
void tst_LogSystem::queuedLinesAreWrittenWhenTheApplicationEnds()
{
    QByteArray found;
    QVERIFY2(runChild(QStringLiteral("application-end"), logFile(), &found),
             "the child did not end normally");
    // The child prints the line count once its application object is gone; all 20000 lines must be
    // there by then.
    QCOMPARE(found.trimmed(), QByteArray::number(kApplicationEndLines));
}

namespace {

// The child of destructorWritesClosingLines: one line, then the log system's destructor
// runs at exit.
int childWritingClosingLines(int argc, char *argv[], const QString &file)
{
    // Returning from here destroys the application object, and the log's destructor runs at exit.
    QCoreApplication app(argc, argv);
    MLogSystem::instance()->setLogFileName(file);
    MLogSystem::instance()->logWrite(QStringLiteral("child line"), MLogSystem::llInformation);
    return 0;
}

// The child of queuedLinesAreWrittenWhenTheApplicationEnds: far more lines than the writer
// keeps up with, then the application object goes; prints how many lines the file holds
// at that moment, before the process begins to exit.
int childEndingWithQueuedLines(int argc, char *argv[], const QString &file)
{
    {
        // The application object lives only inside this block, so its end is the point the queued
        // lines must be written by.
        QCoreApplication app(argc, argv);
        MLogSystem::instance()->setLogFileName(file);
        for (int i = 0; i < kApplicationEndLines; ++i)
            MLogSystem::instance()->logWrite(QStringLiteral("queued line %1").arg(i),
                                             MLogSystem::llInformation);
    }
    // Counted before returning, so the process exit plays no part in the number.
    std::printf("%lld\n", static_cast<long long>(eventLines(file).size()));
    return 0;
}

} // namespace

// Child modes are chosen before any test runs, each with its own application object; otherwise
// this is a normal QtTest run.
int main(int argc, char *argv[])
{
    const QString childMode = qEnvironmentVariable("Q6_LOG_CHILD_MODE");
    const QString childFile = qEnvironmentVariable("Q6_LOG_CHILD_FILE");
    if (childMode == QLatin1String("closing-lines"))
        return childWritingClosingLines(argc, argv, childFile);
    if (childMode == QLatin1String("application-end"))
        return childEndingWithQueuedLines(argc, argv, childFile);
    QCoreApplication app(argc, argv);
    tst_LogSystem test;
    // Gives QtTest this source's path, as QTEST_MAIN would.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logsystem.moc"
