/*
 * Tests the file helpers of MFilesWorks and MPathWorks, each test in temporary directories of its
 * own. TestSupport gives writeFile and readFile and a SysRoot board tree, used where the code
 * under test resolves board paths such as /boot or /usr/bin. The tests cover how flag files are
 * read, written and created, and how files and directories are removed by modification age or
 * recursively. Throughout, links must be removed or kept as links and never followed to their
 * targets. The two local helpers age files and directories by setting their modification times
 * before the removal calls.
 */
#include "FilesWorks.h"
#include "PathWorks.h"
#include "TestSupport.h"

#include <QStorageInfo>
#include <QtTest>

using namespace TestSupport;

namespace {

// setFileTime needs an open file, so the file is opened for reading and writing first. Any failed
// step returns false.
bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Runs the touch command with an ISO date, so touch must be on PATH. Only exit code 0 counts as
// success, which includes the case where the process cannot start.
bool setDirModified(const QString &path, const QDateTime &when)
{
    // QFile cannot open a directory for writing; touch sets its time.
    return QProcess::execute("touch", {"-d", when.toString(Qt::ISODate), path}) == 0;
}

} // namespace

class tst_FilesWork : public QObject
{
    Q_OBJECT

private slots:
    void readCountFromFlagFile_data();
    void readCountFromFlagFile();
    void writeCountReplacesContent();
    void checkFlagFileState_data();
    void checkFlagFileState();
    void createFlagFile();
    void createBootFlagFileNeedsBoot();
    void removeFlagFile();
    void removeOldFilesKeepsRecentFilesAndLinks();
    void removeOldDirs();
    void removeDirDoesNotFollowLinks_data();
    void removeDirDoesNotFollowLinks();
    void diskSpace();
    void checkMD5Sum_data();
    void checkMD5Sum();
};

void tst_FilesWork::readCountFromFlagFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("expected");
    // Rows: blanks are trimmed, only the first line is read, negatives pass through, and a letter,
    // a second number, an empty file or a missing file all give -1. A stored -1 therefore reads
    // the same as an error.
    QTest::newRow("blanks around") << QByteArray(" 12 \n") << true << 12;
    QTest::newRow("letter") << QByteArray("a") << true << -1;
    QTest::newRow("negative") << QByteArray("-3") << true << -3;
    QTest::newRow("only the first line") << QByteArray("7\n8\n") << true << 7;
    QTest::newRow("two numbers") << QByteArray("12 34\n") << true << -1;
    QTest::newRow("empty") << QByteArray() << true << -1;
    QTest::newRow("missing") << QByteArray() << false << -1;
}

void tst_FilesWork::readCountFromFlagFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("count.flag");
    if (exists)
        QVERIFY(writeFile(path, content));
    QCOMPARE(MFilesWorks::readCountFromFlagFile(QFileInfo(path)), expected);
}

void tst_FilesWork::writeCountReplacesContent()
{
    QTemporaryDir dir;
    const QFileInfo flag(dir.filePath("count.flag"));
    // The old content is longer and has a second line, so a write that did not truncate would
    // leave old bytes behind "42".
    QVERIFY(writeFile(flag.filePath(), "123456789\nmore\n"));
    QVERIFY(MFilesWorks::writeCountFromFlagFile(flag, 42));
    QCOMPARE(readFile(flag.filePath()), QByteArray("42"));
    QCOMPARE(MFilesWorks::readCountFromFlagFile(flag), 42);
    // A missing parent directory makes the write fail; it is not created.
    QVERIFY(!MFilesWorks::writeCountFromFlagFile(QFileInfo(dir.filePath("no/dir/flag")), 1));
}

void tst_FilesWork::checkFlagFileState_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // The first line need not equal the text: case is ignored, "ok done" matches "OK", and blanks
    // around "ENABLED" do not matter. An empty text tests only whether the file exists.
    QTest::newRow("letter case ignored") << QByteArray("ok done\n") << true << "OK" << true;
    QTest::newRow("enabled") << QByteArray("  ENABLED  \nDISABLED\n") << true << "ENABLED" << true;
    QTest::newRow("disabled") << QByteArray("DISABLED\n") << true << "ENABLED" << false;
    QTest::newRow("only the first line") << QByteArray("\nENABLED\n") << true << "ENABLED" << false;
    QTest::newRow("missing with text") << QByteArray() << false << "ENABLED" << false;
    QTest::newRow("exists without text") << QByteArray() << true << "" << true;
    QTest::newRow("missing without text") << QByteArray() << false << "" << false;
}

void tst_FilesWork::checkFlagFileState()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("enwifi.conf");
    if (exists)
        QVERIFY(writeFile(path, content));
    QCOMPARE(MFilesWorks::checkFlagFileState(QFileInfo(path), text), expected);
}

void tst_FilesWork::createFlagFile()
{
    QTemporaryDir dir;
    const QFileInfo flag(dir.filePath("state.flag"));
    QVERIFY(writeFile(flag.filePath(), "old content that is longer\n"));
    // The text replaces the whole old content, with no newline added.
    QVERIFY(MFilesWorks::createFlagFile(flag, "ENABLED"));
    QCOMPARE(readFile(flag.filePath()), QByteArray("ENABLED"));

    const QFileInfo stamps(dir.filePath("stamps.flag"));
    // Without text each call appends one timestamp line, so two calls give two lines plus the
    // empty part after the last newline: 3 parts.
    QVERIFY(MFilesWorks::createFlagFile(stamps));
    QVERIFY(MFilesWorks::createFlagFile(stamps));
    const QList<QByteArray> lines = readFile(stamps.filePath()).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression stamp("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$");
    QVERIFY2(stamp.match(QString::fromLatin1(lines.at(0))).hasMatch(), lines.at(0).constData());
    QVERIFY(stamp.match(QString::fromLatin1(lines.at(1))).hasMatch());

    QVERIFY(!MFilesWorks::createFlagFile(QFileInfo(dir.filePath("no/dir/flag")), "x"));
}

void tst_FilesWork::createBootFlagFileNeedsBoot()
{
    // The tree starts without /boot.
    SysRoot root;
    const QFileInfo flag(root.path("/boot/update.flag"));
    // Without /boot the call fails and creates nothing; once the directory exists it writes "1".
    QVERIFY(!MFilesWorks::createBootFlagFile(flag, "1"));
    QVERIFY(!flag.exists());
    QVERIFY(QDir().mkpath(root.path("/boot")));
    QVERIFY(MFilesWorks::createBootFlagFile(flag, "1"));
    QCOMPARE(root.read("/boot/update.flag"), QByteArray("1"));
}

void tst_FilesWork::removeFlagFile()
{
    QTemporaryDir dir;
    const QFileInfo flag(dir.filePath("x.flag"));
    // Removing a flag that does not exist also reports success.
    QVERIFY(MFilesWorks::removeFlagFile(flag));
    QVERIFY(writeFile(flag.filePath(), "x"));
    QVERIFY(MFilesWorks::removeFlagFile(flag));
    QVERIFY(!QFileInfo::exists(flag.filePath()));
}

void tst_FilesWork::removeOldFilesKeepsRecentFilesAndLinks()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    // Ages: old.log is 10 days old and is removed at a limit of 5 days, while new.log is 2 days
    // old and stays. link.log points at a 10-day-old target outside, yet both the link and its
    // target stay, and the old sub folder stays too.
    const QDateTime tenDaysAgo = QDateTime::currentDateTime().addDays(-10);
    QVERIFY(writeFile(dir.filePath("old.log"), "o"));
    QVERIFY(setModified(dir.filePath("old.log"), tenDaysAgo));
    QVERIFY(writeFile(dir.filePath("new.log"), "n"));
    QVERIFY(setModified(dir.filePath("new.log"), QDateTime::currentDateTime().addDays(-2)));
    QVERIFY(writeFile(outside.filePath("target.log"), "t"));
    QVERIFY(setModified(outside.filePath("target.log"), tenDaysAgo));
    QVERIFY(QFile::link(outside.filePath("target.log"), dir.filePath("link.log")));
    QVERIFY(QDir().mkpath(dir.filePath("sub")));
    QVERIFY(setDirModified(dir.filePath("sub"), tenDaysAgo));

    MFilesWorks::removeOldFiles(QDir(dir.path()), 5);
    QVERIFY(!QFileInfo::exists(dir.filePath("old.log")));
    QVERIFY(QFileInfo::exists(dir.filePath("new.log")));
    QVERIFY(QFileInfo(dir.filePath("link.log")).isSymLink());
    QVERIFY(QFileInfo::exists(outside.filePath("target.log")));
    QVERIFY(QFileInfo(dir.filePath("sub")).isDir());
}

void tst_FilesWork::removeOldDirs()
{
    QTemporaryDir dir;
    const QDateTime tenDaysAgo = QDateTime::currentDateTime().addDays(-10);
    // old/: files only, goes. oldnested/: its files go, its sub-directory keeps it.
    // recent/: untouched.
    QVERIFY(writeFile(dir.filePath("old/a.log"), "a"));
    QVERIFY(writeFile(dir.filePath("oldnested/b.log"), "b"));
    QVERIFY(writeFile(dir.filePath("oldnested/inner/c.log"), "c"));
    QVERIFY(writeFile(dir.filePath("recent/d.log"), "d"));
    QVERIFY(setDirModified(dir.filePath("old"), tenDaysAgo));
    QVERIFY(setDirModified(dir.filePath("oldnested"), tenDaysAgo));

    MFilesWorks::removeOldDirs(QDir(dir.path()), 5);
    // old held only files and goes; oldnested loses its files but stays because inner is not
    // empty.
    QVERIFY(!QFileInfo::exists(dir.filePath("old")));
    QVERIFY(!QFileInfo::exists(dir.filePath("oldnested/b.log")));
    QVERIFY(QFileInfo::exists(dir.filePath("oldnested/inner/c.log")));
    QVERIFY(QFileInfo::exists(dir.filePath("recent/d.log")));
}

void tst_FilesWork::removeDirDoesNotFollowLinks_data()
{
    QTest::addColumn<bool>("removeSelf");
    QTest::newRow("contents only") << false;
    QTest::newRow("with the directory") << true;
}

void tst_FilesWork::removeDirDoesNotFollowLinks()
{
    QFETCH(bool, removeSelf);
    QTemporaryDir parent;
    QTemporaryDir outside;
    const QString dir = parent.filePath("work");
    QVERIFY(writeFile(dir + "/a.txt", "a"));
    QVERIFY(writeFile(dir + "/.hidden", "h"));
    QVERIFY(writeFile(dir + "/sub/deeper/b.txt", "b"));
    QVERIFY(writeFile(outside.filePath("keep.txt"), "k"));
    // A link inside the tree points at the outside directory. Removal must delete the link itself
    // and leave keep.txt in place.
    QVERIFY(QFile::link(outside.path(), dir + "/sub/link-to-outside"));

    QVERIFY(MPathWorks::removeDir(QDir(dir), removeSelf));
    QCOMPARE(QFileInfo::exists(dir), !removeSelf);
    if (!removeSelf)
        QVERIFY(QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System));
    QVERIFY(QFileInfo::exists(outside.filePath("keep.txt")));
}

void tst_FilesWork::diskSpace()
{
    QTemporaryDir dir;
    const QStorageInfo storage(dir.path());
    const qint64 total = MFilesWorks::getTotalSpace(dir.path());
    const qint64 free = MFilesWorks::getFreeSpace(dir.path());
    // Total must equal QStorageInfo's value. Free is only checked to be positive and not above
    // total, since it can change between calls. A missing path gives 0 for both.
    QCOMPARE(total, storage.bytesTotal());
    QVERIFY(free > 0);
    QVERIFY(free <= total);
    QCOMPARE(MFilesWorks::getTotalSpace(dir.filePath("missing/dir")), qint64(0));
    QCOMPARE(MFilesWorks::getFreeSpace(dir.filePath("missing/dir")), qint64(0));
}

void tst_FilesWork::checkMD5Sum_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("expected");
    QTest::newRow("matching") << QByteArray("firmware image") << true;
    QTest::newRow("damaged") << QByteArray("firmware imagE") << false;
}

void tst_FilesWork::checkMD5Sum()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expected);
    SysRoot root;
    // md5sum changes nothing: the real one stands in the board tree.
    QVERIFY(QDir().mkpath(root.path("/usr/bin")));
    const QString md5sum = QStandardPaths::findExecutable("md5sum");
    // Skips on hosts without md5sum, since the link below needs the real one.
    if (md5sum.isEmpty())
        QSKIP("md5sum is not installed");
    QVERIFY(QFile::link(md5sum, root.path("/usr/bin/md5sum")));

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("fw.bin"), content));
    // The checksum is always that of "firmware image", so the damaged row differs by one letter
    // and must fail.
    QVERIFY(writeFile(dir.filePath("fw.md5"),
                      QCryptographicHash::hash("firmware image", QCryptographicHash::Md5).toHex() +
                          "  fw.bin\n"));
    // The md5 file is found in dir.path(): the /elsewhere directory does not exist, so only the
    // file name of the first argument takes part.
    QCOMPARE(MFilesWorks::checkMD5Sum(QFileInfo("/elsewhere/fw.md5"), dir.path()), expected);
}

QTEST_GUILESS_MAIN(tst_FilesWork)
#include "tst_fileswork.moc"
