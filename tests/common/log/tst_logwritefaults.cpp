// The log file stops taking lines for a while: its disk is full, or a folder stands where
// the file was. Afterwards every line in the file must be whole, no line may hold two
// entries, and every line logged in between is either in the file or counted by the one
// entry that reports lost lines.
//
// The full disk is a small tmpfs, so this test re-runs itself inside a private mount
// namespace (unshare -m --propagation private): the mount is invisible to the machine and
// gone when the test exits. Without it the full-disk rows are skipped.

#include "LogSystem.h"
#include "LogTestFiles.h"
#include "RefusedFiles.h"
#include "TestSupport.h"

#include <QtTest>

#include <QElapsedTimer>

#include <sys/mount.h>

using namespace LogTestFiles;

namespace {

const TestSupport::PrivateNamespace kNamespace("mnt", {"-m", "--propagation", "private"});

enum class Fault
{
    DiskFull,
    FolderInPlace
};

// Lines of different lengths, so that a piece of one glued to another shows.
QString lineText(int number)
{
    return QStringLiteral("line %1 ").arg(number) + QString(40 + number % 37, QLatin1Char('x'));
}

// "000012: {1} [14:03:22.051] [05.12.2026] text": the whole line, nothing before or after.
const QRegularExpression &entryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{6}): \\{(\\d)\\} \\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "
                       "\\[\\d\\d\\.\\d\\d\\.\\d{4}\\] (.*)$"));
    return pattern;
}

const QRegularExpression &lineTextPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^line (\\d+) x+$"));
    return pattern;
}

const QRegularExpression &lostPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^MLogSystem: (\\d+) log lines lost: the log file <(.*)> could not be "
                       "written\\.$"));
    return pattern;
}

const QRegularExpression &pendingLostPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^MLogSystem: (\\d+) log lines lost: logged before a log file was "
                       "named, beyond what is kept until then\\.$"));
    return pattern;
}

// Fills the file system that holds folder until a write fails.
bool fillUp(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class tst_LogWriteFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linesAreWholeAndLossIsCounted_data();
    void linesAreWholeAndLossIsCounted();
    void pendingLinesAreBounded_data();
    void pendingLinesAreBounded();
    void refusedLogFile_data();
    void refusedLogFile();
    void fifoLogFileLetsTheProgramExit();

private:
    void drain();
    void logLines(int from, int count);

    MLogSystem *fLog = MLogSystem::instance();
    std::unique_ptr<QTemporaryDir> fDir;
    QString fMountPoint;
};

void tst_LogWriteFaults::drain()
{
    QElapsedTimer waited;
    waited.start();
    while (!fLog->sync())
        QVERIFY2(waited.elapsed() < 120000, "the writer did not finish");
}

void tst_LogWriteFaults::logLines(int from, int count)
{
    for (int number = from; number < from + count; ++number)
        fLog->logWrite(lineText(number), MLogSystem::llInformation);
}

void tst_LogWriteFaults::init()
{
    drain();
    fLog->init();
    fDir.reset(new QTemporaryDir);
    QVERIFY(fDir->isValid());
}

void tst_LogWriteFaults::cleanup()
{
    drain();
    fLog->init();
    if (!fMountPoint.isEmpty())
        ::umount2(QFile::encodeName(fMountPoint).constData(), MNT_DETACH);
    fMountPoint.clear();
}

void tst_LogWriteFaults::linesAreWholeAndLossIsCounted_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("linesDuringFault");
    QTest::addColumn<bool>("someLost");

    // The first rows stay within what the log system holds back; the others go beyond.
    const int beyond = MLogSystem::kHeldLinesLimit + 150;
    QTest::newRow("disk full, lines held") << Fault::DiskFull << 150 << false;
    QTest::newRow("disk full, lines lost") << Fault::DiskFull << beyond << true;
    QTest::newRow("folder in place of the file, lines held")
        << Fault::FolderInPlace << 150 << false;
    QTest::newRow("folder in place of the file, lines lost")
        << Fault::FolderInPlace << beyond << true;
}

void tst_LogWriteFaults::linesAreWholeAndLossIsCounted()
{
    QFETCH(Fault, fault);
    QFETCH(int, linesDuringFault);
    QFETCH(bool, someLost);

    const QString folder = fDir->filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(folder));
    if (fault == Fault::DiskFull) {
        if (!kNamespace.isEntered())
            QSKIP("no private mount namespace for a small tmpfs (unshare -m needs root)");
        // Room enough for every line held back, once the filler is gone.
        QCOMPARE(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=4m"), 0);
        fMountPoint = folder;
    }
    const QString file = folder + QStringLiteral("/app.log");
    fLog->setLogFileName(file);

    const int before = 20;
    const int after = 20;
    logLines(1, before);
    drain();
    QVERIFY(!fLog->hasOpenError());

    // The lines from before the fault that stay in the file, and where they went.
    QStringList lines;
    const QString movedAway = folder + QStringLiteral("/app.log.before");
    if (fault == Fault::DiskFull) {
        QVERIFY(fillUp(folder));
    } else {
        QVERIFY(QFile::rename(file, movedAway));
        QVERIFY(QDir().mkpath(file));
    }

    logLines(before + 1, linesDuringFault);
    drain();
    QVERIFY(fLog->hasOpenError());

    if (fault == Fault::DiskFull)
        QVERIFY(QFile::remove(folder + QStringLiteral("/filler")));
    else
        QVERIFY(QDir().rmdir(file));

    const int first = before + linesDuringFault + 1;
    logLines(first, after);
    drain();
    QVERIFY(!fLog->hasOpenError());

    if (fault == Fault::FolderInPlace)
        lines = eventLines(movedAway);
    const QStringList written = eventLines(file);
    lines += written;

    // Every line is one whole entry, numbered without a gap: lines that were never written
    // took no number.
    QList<int> found;
    QList<qint64> lostCounts;
    qint64 previousNumber = 0;
    for (const QString &line : std::as_const(lines)) {
        const QRegularExpressionMatch entry = entryPattern().match(line);
        QVERIFY2(entry.hasMatch(), qPrintable(line));
        QCOMPARE(entry.captured(1).toLongLong(), previousNumber + 1);
        previousNumber = entry.captured(1).toLongLong();
        const QString text = entry.captured(3);
        const QRegularExpressionMatch lost = lostPattern().match(text);
        if (lost.hasMatch()) {
            QCOMPARE(entry.captured(2), QStringLiteral("5"));
            QCOMPARE(lost.captured(2), file);
            lostCounts << lost.captured(1).toLongLong();
            continue;
        }
        const QRegularExpressionMatch ours = lineTextPattern().match(text);
        QVERIFY2(ours.hasMatch(), qPrintable(line));
        const int number = ours.captured(1).toInt();
        QCOMPARE(text, lineText(number));
        QVERIFY2(found.isEmpty() || number > found.last(), qPrintable(line));
        found << number;
    }

    // Everything logged before and after the fault is there; what is missing from the
    // fault's lines is what the one entry reports.
    const int total = before + linesDuringFault + after;
    for (int number = 1; number <= before; ++number)
        QVERIFY2(found.contains(number), qPrintable(lineText(number)));
    for (int number = first; number <= total; ++number)
        QVERIFY2(found.contains(number), qPrintable(lineText(number)));
    const qint64 missing = total - found.size();
    if (someLost) {
        QVERIFY(missing > 0);
        QCOMPARE(lostCounts, QList<qint64>{missing});
    } else {
        QCOMPARE(missing, qint64(0));
        QCOMPARE(lostCounts, QList<qint64>());
    }
    // The report comes before the lines logged after the fault.
    if (!lostCounts.isEmpty()) {
        int reportAt = -1;
        for (int i = 0; i < written.size(); ++i)
            if (lostPattern().match(parse(written[i]).text).hasMatch())
                reportAt = i;
        QCOMPARE(parse(written.value(reportAt + 1)).text, lineText(first));
    }
}

void tst_LogWriteFaults::pendingLinesAreBounded_data()
{
    QTest::addColumn<int>("linesBeforeFile");
    QTest::addColumn<int>("lost");
    const int bound = MLogSystem::kHeldLinesLimit;
    QTest::newRow("within the bound") << bound - 1 << 0;
    QTest::newRow("at the bound") << bound << 0;
    QTest::newRow("one over") << bound + 1 << 1;
    // A program that never names a file (the provisioning flow) logs on regardless.
    QTest::newRow("200 000 lines") << 200000 << 200000 - bound;
}

// Lines logged while no file is named wait in memory up to the bound; the first ones are
// kept, and once a file is named they come first, then one entry for those that did not
// fit, then what is logged from then on, numbered without a gap.
void tst_LogWriteFaults::pendingLinesAreBounded()
{
    QFETCH(int, linesBeforeFile);
    QFETCH(int, lost);
    logLines(1, linesBeforeFile);
    drain();
    const QString file = fDir->filePath(QStringLiteral("app.log"));
    fLog->setLogFileName(file);
    logLines(linesBeforeFile + 1, 1);
    drain();
    QVERIFY(!fLog->hasOpenError());

    const QStringList lines = eventLines(file);
    const int kept = linesBeforeFile - lost;
    QCOMPARE(lines.size(), kept + (lost > 0 ? 1 : 0) + 1);
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch entry = entryPattern().match(lines[i]);
        QVERIFY2(entry.hasMatch(), qPrintable(lines[i]));
        QCOMPARE(entry.captured(1).toInt(), i + 1);
        const QString text = entry.captured(3);
        if (i < kept) {
            QCOMPARE(text, lineText(i + 1));
        } else if (i == kept && lost > 0) {
            const QRegularExpressionMatch report = pendingLostPattern().match(text);
            QVERIFY2(report.hasMatch(), qPrintable(text));
            QCOMPARE(report.captured(1).toInt(), lost);
            QCOMPARE(entry.captured(2), QStringLiteral("5"));
        } else {
            QCOMPARE(text, lineText(linesBeforeFile + 1));
        }
    }
}

void tst_LogWriteFaults::refusedLogFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withReader"); // a FIFO that a reader holds open
    using namespace RefusedFiles;
    QTest::newRow("FIFO") << int(rfFifo) << false;
    QTest::newRow("FIFO with a reader") << int(rfFifo) << true;
    QTest::newRow("link to a device node") << int(rfDeviceLink) << false;
    QTest::newRow("folder") << int(rfFolder) << false;
}

// The log takes only a regular file: anything else is an open error, found at once, and
// nothing is written into it.
void tst_LogWriteFaults::refusedLogFile()
{
    QFETCH(int, kind);
    QFETCH(bool, withReader);
    const QString path = RefusedFiles::make(fDir->filePath(QStringLiteral("app.log")), kind, 0);
    if (path.isEmpty() && kind == RefusedFiles::rfDeviceLink && ::geteuid() != 0)
        QSKIP("a device node of our own needs root (mknod)");
    QVERIFY2(!path.isEmpty(), RefusedFiles::kindName(kind));
    const int reader =
        withReader ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK) : -1;
    QVERIFY(!withReader || reader >= 0);

    {
        RefusedFiles::FifoGuard guard(path);
        logLines(1, 3);
        fLog->setLogFileName(path);
        logLines(4, 3);
        drain();
        QVERIFY2(!guard.hung(), "the log opened a FIFO as if it were a file");
    }
    QVERIFY(fLog->hasOpenError());
    if (reader >= 0) {
        char byte = 0;
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // no writer ever, so no bytes
        ::close(reader);
    }
    if (kind == RefusedFiles::rfDeviceLink) {
        struct stat node;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &node), 0);
        QVERIFY(S_ISCHR(node.st_mode));
    }
}

// A program whose log file is a FIFO ends as any other: its closing lines at exit are
// refused like the others instead of waiting for a reader that never comes.
void tst_LogWriteFaults::fifoLogFileLetsTheProgramExit()
{
    const QString fifo =
        RefusedFiles::make(fDir->filePath(QStringLiteral("app.log")), RefusedFiles::rfFifo);
    QVERIFY(!fifo.isEmpty());
    QProcess program;
    program.start(QStringLiteral(LOGFLOOD_PATH), {QStringLiteral("10"), fifo});
    QVERIFY(program.waitForStarted());
    const bool ended = program.waitForFinished(10000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the program did not end within 10 s");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int exitCode = 0;
    if (kNamespace.rerunInside(app, &exitCode))
        return exitCode;
    tst_LogWriteFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logwritefaults.moc"
