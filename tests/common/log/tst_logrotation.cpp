/*
 * Exercises rotation, clean-up by age and archiving of the log singleton against a fresh temporary
 * folder per test. Each test builds log files with chosen sizes, contents and ages, calls
 * rotateLog or one of the archive calls, and then checks names, contents, inodes and zip listings.
 * Archiving runs zip as child processes of the log, so tests wait for those children to go before
 * checking; small shell scripts named zip, put first on PATH, play a zip that never ends or one
 * that only makes a file of a given size. Q6_SYSROOT and TMPDIR point into the temporary folder,
 * where the tests expect the log's system files and exported archives to be.
 */
#include "LogSystem.h"
#include "LogTestFiles.h"

#include <QtTest>

#include <QPointer>
#include <QProcess>

#include <memory>
#include <sys/stat.h>

using namespace LogTestFiles;

class tst_LogRotation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cleanUpByAge_data();
    void cleanUpByAge();
    void cleanUpTakesOnlyTheLogsOwnFiles_data();
    void cleanUpTakesOnlyTheLogsOwnFiles();
    void rotatingTwiceOnOneDayAppends();
    void moveOrCopy_data();
    void moveOrCopy();
    void largeAppendThroughTemporaryFile_data();
    void largeAppendThroughTemporaryFile();
    void unopenableDayFileLeavesBothFiles();
    void compressesOlderDayFilesOnly();
    void setAppCloseKillsArchivers();
    void missingZip();
    void archiveSplitting_data();
    void archiveSplitting();
    void archiveLogsWithRealZip();
    void archiveAllLogs();
    void archiveSystemLogs();

private:
    QString path(const QString &name) const { return fDir->filePath(name); }
    QString logFile() const { return path(QStringLiteral("app.log")); }
    // The log's base name with the current date as yyyy-MM-dd.
    QString dayFile() const
    {
        return path(QStringLiteral("app_%1.log")
                        .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    }
    // Folder for the zip scripts; it stays empty unless a test writes one, so missingZip can make
    // it the whole PATH and leave no zip to find.
    QString fakeProgramsDir() const { return path(QStringLiteral("bin")); }
    void putFirstOnPath(const QString &directory);
    bool waitForArchivers();
    void drain();

    // The one log instance shared by all tests; drain() and init() bring it to a known state
    // before each test.
    MLogSystem *fLog = MLogSystem::instance();
    // Replaced in each init, which removes the previous test's folder with everything in it.
    std::unique_ptr<QTemporaryDir> fDir;
    // PATH as it was before the test: restored in cleanup, and the base that putFirstOnPath
    // prepends to.
    QByteArray fPath;
};

namespace {

// True only when the file opened and every byte went in; WriteOnly empties an existing file first.
bool writeFile(const QString &file, const QByteArray &data)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

// A file of `size` bytes that starts with `head`; the rest is a hole, so it costs no disk.
bool writeSizedFile(const QString &file, qint64 size, const QByteArray &head = "head\n")
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(head) == head.size() && out.resize(size);
}

// Ages a file by that many days and half a day more, and returns the time it was given
// (invalid when it could not be set). An age in the middle of a day, never on a day's
// edge: a cut-off one day off then deletes or keeps the file every time, however long the
// test takes between ageing the file and rotating.
QDateTime setAgeDays(const QString &file, int days)
{
    const QDateTime time = QDateTime::currentDateTime().addDays(-days).addSecs(-12 * 60 * 60);
    QFile f(file);
    // ReadWrite keeps the contents where WriteOnly would empty the file, and setFileTime needs the
    // file open.
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(time, QFileDevice::FileModificationTime))
        return QDateTime();
    return time;
}

// Zero when the file cannot be stat'ed; moveOrCopy compares these numbers, as a rename keeps the
// inode and a copy makes a new one.
ino_t inode(const QString &file)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
}

// The last count bytes, or an empty array when the file cannot be opened or the seek fails.
QByteArray tail(const QString &file, qint64 count)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(in.size() - count))
        return QByteArray();
    return in.readAll();
}

// Lists a zip's entry names with unzip -Z1, one per line; the list is empty when unzip cannot
// start, fails, or prints nothing within 30 seconds.
QStringList zipEntries(const QString &archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    unzip.waitForFinished(30000);
    return QString::fromLocal8Bit(unzip.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// sync() is false while the writer still has lines, so this spins until it is true; after two
// minutes the check fails the test and returns from drain.
void tst_LogRotation::drain()
{
    QElapsedTimer waited;
    waited.start();
    while (!fLog->sync())
        QVERIFY2(waited.elapsed() < 120000, "the writer did not finish");
}

// Archivers are QProcess children of the log. Events run for up to a minute so their finished
// signals arrive, and deferred deletes are sent by hand because processEvents does not carry them
// out, so processes given to deleteLater are destroyed and leave the child list.
bool tst_LogRotation::waitForArchivers()
{
    QElapsedTimer waited;
    waited.start();
    while (!fLog->findChildren<QProcess *>().isEmpty() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // True when no archiver is left, false when the minute ran out.
    return fLog->findChildren<QProcess *>().isEmpty();
}

// Prepends to the saved PATH, not the current one, so calling it twice does not pile up folders.
void tst_LogRotation::putFirstOnPath(const QString &directory)
{
    qputenv("PATH", QFile::encodeName(directory) + ':' + fPath);
}

void tst_LogRotation::init()
{
    // Lines the previous test queued are written before init() is called on the log.
    drain();
    fLog->init();
    fDir.reset(new QTemporaryDir);
    QVERIFY(fDir->isValid());
    QVERIFY(QDir().mkpath(fakeProgramsDir()));
    fPath = qgetenv("PATH");
    // The tests expect the log's paths under the system root, such as opt and var/log, and its
    // exported archives to fall inside the temporary folder through these two variables.
    qputenv("Q6_SYSROOT", QFile::encodeName(path(QStringLiteral("root"))));
    qputenv("TMPDIR", QFile::encodeName(path(QStringLiteral("tmp"))));
    // TMPDIR must exist for archives to be written there.
    QVERIFY(QDir().mkpath(path(QStringLiteral("tmp"))));
}

void tst_LogRotation::cleanup()
{
    // Archivers are waited for first, since a zip still running would otherwise work in a folder
    // the next init removes.
    QVERIFY(waitForArchivers());
    drain();
    qputenv("PATH", fPath);
    qunsetenv("Q6_SYSROOT");
    qunsetenv("TMPDIR");
}

void tst_LogRotation::cleanUpByAge_data()
{
    QTest::addColumn<int>("saveDays");
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<bool>("kept");

    // A saveDays of zero or below turns clean-up by age off, so even ten-year-old files stay.
    QTest::newRow("0 days to keep: nothing deleted") << 0 << 3650 << true;
    QTest::newRow("negative days to keep: nothing deleted") << -5 << 3650 << true;
    // Ages are half a day past the days given: 7 days and 12 hours against 7 days to keep
    // is older, 6 days and 12 hours younger.
    QTest::newRow("older than the days to keep") << 7 << 7 << false;
    QTest::newRow("younger than the days to keep") << 7 << 6 << true;
    QTest::newRow("1 day to keep, a day and a half old") << 1 << 1 << false;
    QTest::newRow("1 day to keep, half a day old") << 1 << 0 << true;
    QTest::newRow("a hundred years to keep") << 36500 << 3650 << true;
    // Beyond a hundred years the logs are kept for good; the largest int once made the
    // cut-off date overflow and every old log went.
    QTest::newRow("more than a hundred years: kept for good") << 36501 << 3650 << true;
    QTest::newRow("largest int: kept for good") << 2147483647 << 3650 << true;
}

void tst_LogRotation::cleanUpByAge()
{
    QFETCH(int, saveDays);
    QFETCH(int, ageDays);
    QFETCH(bool, kept);

    // Three of the log's own names: a day file, a day archive and the archive of the logs;
    // other.log shares the folder but is not the log's, and must stay whatever its age.
    const QStringList ours{"app_2020-01-01.log", "app_2020-01-01.zip", "app.zip"};
    for (const QString &name : ours) {
        QVERIFY(writeFile(path(name), "old\n"));
        QVERIFY(setAgeDays(path(name), ageDays).isValid());
    }
    const QString stranger = path(QStringLiteral("other.log"));
    QVERIFY(writeFile(stranger, "not ours\n"));
    QVERIFY(setAgeDays(stranger, ageDays).isValid());
    QVERIFY(writeFile(logFile(), "current\n"));
    // The current log is as old as the rest, yet it is rotated into today's day file and must not
    // be deleted with them.
    QVERIFY(setAgeDays(logFile(), ageDays).isValid());

    // false: no compression, so only deletion by age acts and no archiver runs.
    fLog->rotateLog(logFile(), false, saveDays);

    for (const QString &name : ours)
        QVERIFY2(QFile::exists(path(name)) == kept, qPrintable(name));
    QVERIFY(QFile::exists(stranger));
    QCOMPARE(contents(dayFile()), QByteArray("current\n"));
    QVERIFY(!QFile::exists(logFile()));
}

void tst_LogRotation::cleanUpTakesOnlyTheLogsOwnFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<QString>("outcome"); // "kept", "deleted" or "archived"

    // The log's own files.
    QTest::newRow("an old day file") << "app_2020-01-01.log" << 10 << "deleted";
    QTest::newRow("a recent day file") << "app_2020-01-02.log" << 1 << "archived";
    QTest::newRow("an old day archive") << "app_2020-01-01.zip" << 10 << "deleted";
    QTest::newRow("an old archive of the logs") << "app.zip" << 10 << "deleted";
    QTest::newRow("an old piece of a split archive") << "app.zip.aab" << 10 << "deleted";
    // Files that merely share the start of the name, in a folder shared with others.
    QTest::newRow("settings") << "app.ini" << 10 << "kept";
    QTest::newRow("a database") << "application.db" << 10 << "kept";
    QTest::newRow("another program's old log") << "app-helper.log" << 10 << "kept";
    QTest::newRow("another program's current log") << "app-helper.log" << 1 << "kept";
    QTest::newRow("a log of another base name") << "app.hex.log" << 1 << "kept";
    QTest::newRow("no date in the day's place") << "app_2020-13-45.log" << 10 << "kept";
    QTest::newRow("a copy of a day file") << "app_2020-01-01.log.bak" << 10 << "kept";
    QTest::newRow("not a piece of a split archive") << "app.zip.old1" << 10 << "kept";
    QTest::newRow("an unrelated file") << "unrelated.txt" << 10 << "kept";
}

void tst_LogRotation::cleanUpTakesOnlyTheLogsOwnFiles()
{
    QFETCH(QString, name);
    QFETCH(int, ageDays);
    QFETCH(QString, outcome);

    const QByteArray content = "contents of " + name.toLatin1() + '\n';
    QVERIFY(writeFile(path(name), content));
    const QDateTime aged = setAgeDays(path(name), ageDays);
    QVERIFY(aged.isValid());
    QVERIFY(writeFile(logFile(), "current\n"));
    // The current log is ten days old, past the 7 days given below, and its day file is still
    // kept.
    QVERIFY(setAgeDays(logFile(), 10).isValid());

    // true: older day files are compressed; with 7 days to keep, the 10-day-old rows are deleted
    // and the 1-day-old day file is archived.
    fLog->rotateLog(logFile(), true, 7);
    QVERIFY(waitForArchivers());

    // The current log became today's day file, which stays.
    QCOMPARE(contents(dayFile()), QByteArray("current\n"));
    // QFileInfo::baseName stops at the first dot, so app_2020-01-02.log gives app_2020-01-02.zip
    // and app.zip.aab gives app.zip.
    const QString archive = path(QFileInfo(name).baseName() + QStringLiteral(".zip"));
    if (outcome == QLatin1String("kept")) {
        QCOMPARE(contents(path(name)), content);
        // A kept file keeps both its contents and its modification time, to the second.
        QCOMPARE(QFileInfo(path(name)).lastModified().toSecsSinceEpoch(), aged.toSecsSinceEpoch());
    } else {
        QVERIFY(!QFile::exists(path(name)));
    }
    if (outcome == QLatin1String("archived"))
        QCOMPARE(zipEntries(archive), QStringList{name});
    // Nothing else was archived.
    QStringList archives = QDir(fDir->path()).entryList({"*.zip*"}, QDir::Files);
    // The pattern also matches a kept file of the test's own, such as app.zip.old1, which is taken
    // off before comparing.
    if (outcome == QLatin1String("kept") && name.contains(QLatin1String(".zip")))
        archives.removeOne(name);
    QCOMPARE(archives, outcome == QLatin1String("archived")
                           ? QStringList{QFileInfo(archive).fileName()}
                           : QStringList());
}

// The second rotation on the same day appends to the existing day file instead of replacing it.
void tst_LogRotation::rotatingTwiceOnOneDayAppends()
{
    QVERIFY(writeFile(logFile(), "first part\n"));
    fLog->rotateLog(logFile(), false, 7);
    QVERIFY(!QFile::exists(logFile()));
    QVERIFY(writeFile(logFile(), "second part\n"));
    fLog->rotateLog(logFile(), false, 7);
    QVERIFY(!QFile::exists(logFile()));
    QCOMPARE(contents(dayFile()), QByteArray("first part\nsecond part\n"));
    drain();
}

void tst_LogRotation::moveOrCopy_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<bool>("moved");

    // Above 20000000 bytes the current log is renamed into the day file, at or below it is copied;
    // the first two rows sit one byte either side.
    QTest::newRow("one byte over 20000000: moved") << qint64(20000001) << 0 << true;
    QTest::newRow("exactly 20000000: copied") << qint64(20000000) << 0 << false;
    // A move keeps the file's time; the day file it makes is today's all the same, and the
    // same rotation must not take it for an old log.
    QTest::newRow("21 MB, last written ten days ago: moved") << qint64(21000000) << 10 << true;
    QTest::newRow("small, last written ten days ago: copied") << qint64(100) << 10 << false;
}

void tst_LogRotation::moveOrCopy()
{
    QFETCH(qint64, size);
    QFETCH(int, ageDays);
    QFETCH(bool, moved);
    // The file is sparse, so the 21 MB row costs no disk.
    QVERIFY(writeSizedFile(logFile(), size, "start of the log\n"));
    QVERIFY(setAgeDays(logFile(), ageDays).isValid());
    const ino_t before = inode(logFile());

    fLog->rotateLog(logFile(), false, 7);

    QVERIFY(!QFile::exists(logFile()));
    QCOMPARE(QFileInfo(dayFile()).size(), size);
    QVERIFY(contents(dayFile()).startsWith("start of the log\n"));
    // A rename keeps the inode and a copy gets a new one, which tells the two apart.
    QCOMPARE(inode(dayFile()) == before, moved);
    // daysTo counts calendar days, so 0 means the day file carries today's date even after a
    // ten-day-old file was moved.
    QCOMPARE(QFileInfo(dayFile()).lastModified().daysTo(QDateTime::currentDateTime()), qint64(0));
}

// The row names give the cases: either file above 10000000 bytes takes the temporary file under
// root/opt when that folder exists; without it the append is made in place. The test checks only
// the result.
void tst_LogRotation::largeAppendThroughTemporaryFile_data()
{
    QTest::addColumn<qint64>("daySize");
    QTest::addColumn<qint64>("currentSize");
    QTest::addColumn<bool>("withOpt");

    QTest::newRow("large day file") << qint64(10000001) << qint64(5) << true;
    QTest::newRow("large current file") << qint64(5) << qint64(10000001) << true;
    QTest::newRow("no /opt: appended in place") << qint64(10000001) << qint64(5) << false;
}

void tst_LogRotation::largeAppendThroughTemporaryFile()
{
    QFETCH(qint64, daySize);
    QFETCH(qint64, currentSize);
    QFETCH(bool, withOpt);
    // A stale file at the temporary path is left there first, and must be gone afterwards as well.
    const QString temporary = path(QStringLiteral("root/opt/tmp.log"));
    if (withOpt) {
        QVERIFY(QDir().mkpath(path(QStringLiteral("root/opt"))));
        QVERIFY(writeFile(temporary, "stale\n"));
    }
    QVERIFY(writeSizedFile(dayFile(), daySize, "day"));
    QVERIFY(writeSizedFile(logFile(), currentSize, "cur"));
    // Five bytes go after the hole, so the end of the day file shows that the current log was
    // appended after the day's own bytes.
    QFile current(logFile());
    QVERIFY(current.open(QIODevice::Append));
    current.write("last!");
    current.close();

    fLog->rotateLog(logFile(), false, 7);

    QVERIFY(!QFile::exists(logFile()));
    QVERIFY(!QFile::exists(temporary));
    // Sizes add up: for the first row 10000001 + 5 + 5 = 10000011 bytes.
    QCOMPARE(QFileInfo(dayFile()).size(), daySize + currentSize + 5);
    QVERIFY(contents(dayFile()).startsWith("day"));
    QCOMPARE(tail(dayFile(), 5), QByteArray("last!"));
}

void tst_LogRotation::unopenableDayFileLeavesBothFiles()
{
    const QString status = path(QStringLiteral("status/status.log"));
    // The log writes its own lines to a separate file, so its error can be read apart from the
    // file being rotated.
    fLog->setLogFileName(status);
    // A folder sits where the day file would go, so it cannot be opened for appending.
    QVERIFY(QDir().mkpath(dayFile()));
    QVERIFY(writeFile(logFile(), "keep me\n"));

    fLog->rotateLog(logFile(), false, 7);
    drain();

    QCOMPARE(contents(logFile()), QByteArray("keep me\n"));
    QVERIFY(QFileInfo(dayFile()).isDir());
    const QStringList lines = eventLines(status);
    QVERIFY(!lines.isEmpty());
    // The log's last line is the error, at level 5, naming the day file.
    QCOMPARE(parse(lines.last()).text,
             QStringLiteral("MLogSystem: Error open log file <%1>.").arg(dayFile()));
    QCOMPARE(parse(lines.last()).level, 5);
}

void tst_LogRotation::compressesOlderDayFilesOnly()
{
    const QString older = path(QStringLiteral("app_2020-01-01.log"));
    QVERIFY(writeFile(older, "an older day\n"));
    QVERIFY(writeFile(logFile(), "today so far\n"));
    // The rotated file is also the log's current file, so the log's lines about compressing land
    // in the new file made after rotation.
    fLog->setLogFileName(logFile());

    fLog->rotateLog(logFile(), true, 7);
    QVERIFY(waitForArchivers());
    drain();

    const QString archive = path(QStringLiteral("app_2020-01-01.zip"));
    QVERIFY(!QFile::exists(older));
    QCOMPARE(zipEntries(archive), QStringList{"app_2020-01-01.log"});
    // The day file made by this rotation and the new current file stay as they are.
    QCOMPARE(contents(dayFile()).left(13), QByteArray("today so far\n"));
    QCOMPARE(QDir(fDir->path()).entryList({"*.zip"}, QDir::Files),
             QStringList{"app_2020-01-01.zip"});
    QCOMPARE(fLog->lastArchiveName(), archive);

    const QStringList texts = eventTexts(logFile());
    // The command line is the archiver's arguments joined with "; ": compression level 7, paths
    // dropped, the source moved into the archive, then archive and source.
    QVERIFY2(texts.contains(QStringLiteral("MLogSystem: Compress old log file. Command line: "
                                           "-7; -j; -m; %1; %2")
                                .arg(archive, older)),
             qPrintable(texts.join('\n')));
    // The sender is a number that may be negative, so only its form is matched.
    static const QRegularExpression finished(QStringLiteral(
        "^MLogSystem: Archiving finished\\. Return code=<0>\\. Exit status: <normal>\\. "
        "Sender: \\[-?\\d+\\]\\.$"));
    QVERIFY2(!texts.filter(finished).isEmpty(), qPrintable(texts.join('\n')));
}

void tst_LogRotation::setAppCloseKillsArchivers()
{
    // A stand-in zip that says it runs and then waits for input that never comes: the
    // archiver is known to be running when the log is told the application closes, however
    // fast or slow the machine.
    const QString running = path(QStringLiteral("zip-running"));
    // The script writes its own process id, then exec hands that id to cat, which reads standard
    // input until killed; so the id in the file equals the QProcess's processId.
    const QString fakeZip = fakeProgramsDir() + QStringLiteral("/zip");
    QVERIFY(writeFile(fakeZip, "#!/bin/sh\n"
                               "echo \"$$\" > \"" +
                                   QFile::encodeName(running) +
                                   "\"\n"
                                   "exec cat > /dev/null\n"));
    QVERIFY(QFile::setPermissions(fakeZip, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    putFirstOnPath(fakeProgramsDir());
    const QString older = path(QStringLiteral("app_2020-01-01.log"));
    QVERIFY(writeFile(older, "an older day\n"));

    fLog->rotateLog(logFile(), true, 7);
    // One older day file gives exactly one archiver.
    const QList<QProcess *> archivers = fLog->findChildren<QProcess *>();
    QCOMPARE(archivers.size(), 1);
    // Should the log leave it running, the test stops it itself rather than wait for it.
    struct StopLeftOver
    {
        // QPointer becomes null when the log deletes the process, so the destructor does not touch
        // a deleted object.
        QPointer<QProcess> archiver;
        ~StopLeftOver()
        {
            if (archiver && archiver->state() != QProcess::NotRunning) {
                archiver->kill();
                archiver->waitForFinished(5000);
            }
        }
    } leftOver{archivers.first()};
    // Waiting for the id file and the Running state means setAppClose meets a running zip, not one
    // still starting.
    QTRY_VERIFY_WITH_TIMEOUT(!contents(running).isEmpty(), 30000);
    QCOMPARE(contents(running).trimmed(), QByteArray::number(archivers.first()->processId()));
    QTRY_COMPARE_WITH_TIMEOUT(archivers.first()->state(), QProcess::Running, 30000);

    // Qt 5's spy keeps only arguments of registered types.
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    QSignalSpy finished(archivers.first(),
                        QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));

    fLog->setAppClose();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(waitForArchivers());
    // A process killed through setAppClose ends with CrashExit; the older log is untouched and no
    // archive is left.
    QCOMPARE(finished.first().at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    QCOMPARE(contents(older), QByteArray("an older day\n"));
    QVERIFY(!QFile::exists(path(QStringLiteral("app_2020-01-01.zip"))));
}

void tst_LogRotation::missingZip()
{
    // No zip on PATH: the archiver that never started is not kept, and the log stays.
    qputenv("PATH", QFile::encodeName(fakeProgramsDir()));
    const QString older = path(QStringLiteral("app_2020-01-01.log"));
    QVERIFY(writeFile(older, "an older day\n"));

    fLog->rotateLog(logFile(), true, 7);
    QVERIFY(waitForArchivers());
    QVERIFY(QFile::exists(older));

    QVERIFY(QDir().mkpath(path(QStringLiteral("logs"))));
    // archiveLogs returns an empty string when zip cannot run.
    QCOMPARE(fLog->archiveLogs(path(QStringLiteral("export")), QDir(path(QStringLiteral("logs")))),
             QString());
}

// Archives above 50000000 bytes are cut into pieces of at most 51200000 bytes named .aaa, .aab and
// so on: 51200001 gives 51200000 and 1.
void tst_LogRotation::archiveSplitting_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("pieces"); // empty: not split

    QTest::newRow("exactly 50000000: not split") << qint64(50000000) << QList<qint64>{};
    QTest::newRow("one byte over: split") << qint64(50000001) << QList<qint64>{50000001};
    QTest::newRow("over one piece") << qint64(51200001) << QList<qint64>{51200000, 1};
}

void tst_LogRotation::archiveSplitting()
{
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, pieces);

    // The archive's size is all that matters here, so a stand-in zip makes one of it.
    const QString fakeZip = fakeProgramsDir() + QStringLiteral("/zip");
    // The script exits 9 unless its first argument is -r8, and sets the archive named by its
    // second argument to the size in Q6_FAKE_ZIP_SIZE.
    QVERIFY(writeFile(fakeZip, "#!/bin/sh\n"
                               "[ \"$1\" = -r8 ] || exit 9\n"
                               "truncate -s \"$Q6_FAKE_ZIP_SIZE\" \"$2\"\n"));
    QVERIFY(QFile::setPermissions(fakeZip, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    putFirstOnPath(fakeProgramsDir());
    qputenv("Q6_FAKE_ZIP_SIZE", QByteArray::number(size));

    const QString base = path(QStringLiteral("export"));
    const QString archive = fLog->archiveLogs(base, QDir(fDir->path()));
    qunsetenv("Q6_FAKE_ZIP_SIZE");

    // The name returned is the .zip one even when only pieces remain.
    QCOMPARE(archive, base + QStringLiteral(".zip"));
    QList<qint64> found;
    for (const char *suffix : {".aaa", ".aab", ".aac"}) {
        const QFileInfo piece(archive + QLatin1String(suffix));
        if (piece.exists())
            found << piece.size();
    }
    QCOMPARE(found, pieces);
    // After splitting, the whole archive is gone.
    QCOMPARE(QFile::exists(archive), pieces.isEmpty());
    if (pieces.isEmpty())
        QCOMPARE(QFileInfo(archive).size(), size);
}

void tst_LogRotation::archiveLogsWithRealZip()
{
    const QString logs = path(QStringLiteral("logs"));
    // A subfolder shows that the folder is taken recursively.
    QVERIFY(QDir().mkpath(logs + QStringLiteral("/sub")));
    QVERIFY(writeFile(logs + QStringLiteral("/a.log"), "a\n"));
    QVERIFY(writeFile(logs + QStringLiteral("/sub/b.log"), "b\n"));

    const QString archive = fLog->archiveLogs(path(QStringLiteral("export")), QDir(logs));
    QCOMPARE(archive, path(QStringLiteral("export.zip")));
    const QStringList entries = zipEntries(archive);
    const QString stored = logs.mid(1); // zip keeps the path without its leading slash
    QVERIFY2(entries.contains(stored + QStringLiteral("/a.log")), qPrintable(entries.join(' ')));
    QVERIFY(entries.contains(stored + QStringLiteral("/sub/b.log")));

    // A folder that does not exist gives an empty string.
    QCOMPARE(fLog->archiveLogs(path(QStringLiteral("none")), QDir(path(QStringLiteral("missing")))),
             QString());
}

void tst_LogRotation::archiveAllLogs()
{
    // With no log file set since init, there is nothing to export and the result is empty.
    QCOMPARE(fLog->archiveAllLogs(), QString());

    const QString logs = path(QStringLiteral("logs"));
    fLog->setLogFileName(logs + QStringLiteral("/app.log"));
    fLog->logWrite(QStringLiteral("a line to export"));
    drain();
    const QString previousName = QCoreApplication::applicationName();
    // The archive name is built from this: spaces and the final dot go, parentheses stay, then the
    // date and time follow.
    QCoreApplication::setApplicationName(QStringLiteral("Q6 serial number fixer (version 2)."));
    const QString archive = fLog->archiveAllLogs();
    // Restored at once, so a failing check below leaves the name as it was.
    QCoreApplication::setApplicationName(previousName);

    static const QRegularExpression name(QStringLiteral(
        "^Q6serialnumberfixer\\(version2\\)_\\d\\d-\\d\\d-\\d{4}_\\d\\d-\\d\\d-\\d\\d_"
        "logs\\.zip$"));
    // The archive lands in TMPDIR, which init points at the tmp subfolder.
    QCOMPARE(QFileInfo(archive).absolutePath(), path(QStringLiteral("tmp")));
    QVERIFY2(name.match(QFileInfo(archive).fileName()).hasMatch(), qPrintable(archive));
    QVERIFY(zipEntries(archive).contains(logs.mid(1) + QStringLiteral("/app.log")));
}

void tst_LogRotation::archiveSystemLogs()
{
    // The system logs are taken from var/log under Q6_SYSROOT.
    const QString varLog = path(QStringLiteral("root/var/log"));
    QVERIFY(QDir().mkpath(varLog));
    QVERIFY(writeFile(varLog + QStringLiteral("/messages"), "kernel: hello\n"));

    const QString archive = fLog->archiveSystemLogs();
    static const QRegularExpression name(
        QStringLiteral("^SystemLogs_\\d\\d-\\d\\d-\\d{4}_\\d\\d-\\d\\d-\\d\\d_logs\\.zip$"));
    QCOMPARE(QFileInfo(archive).absolutePath(), path(QStringLiteral("tmp")));
    QVERIFY2(name.match(QFileInfo(archive).fileName()).hasMatch(), qPrintable(archive));
    QVERIFY(zipEntries(archive).contains(varLog.mid(1) + QStringLiteral("/messages")));
}

QTEST_GUILESS_MAIN(tst_LogRotation)
#include "tst_logrotation.moc"
