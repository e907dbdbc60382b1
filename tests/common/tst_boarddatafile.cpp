// The one way Qt code opens a data file of the board: whatever stands at the path, the
// open returns at once, takes only a regular file within the caller's bound, says why it
// refused, leaves no descriptor behind, and never truncates or writes what it refused.

#include "BoardDataFile.h"

#include "RefusedFiles.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Registers the status enum as a metatype so it can travel in a QTest data column and be read back
// with QFETCH and compared with QCOMPARE.
Q_DECLARE_METATYPE(MBoardDataFile::Status)

namespace {

// Bound given to every open in hostileKinds: 1048576 bytes. The sparse rows sit exactly at it and
// at 1 GiB above it, so the expected refusal text "1073741824 bytes, more than 1048576" is built
// from these two numbers.
constexpr qint64 kBound = 1024 * 1024;

// Counts the entries of /proc/self/fd, so it needs a procfs. Comparing the count before the open
// and after the close shows whether a descriptor was left open.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// The kind and identity of what stands at a path, links not followed.
QString identity(const QString &path)
{
    // lstat rather than stat, so the link row reports the link itself and not the device node it
    // points at.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    // Joins the type bits, the inode and, for regular files only, the size. A truncation changes
    // the size, a replacement changes the inode, and a creation turns "nothing" into a triple. A
    // FIFO or folder always shows size 0.
    return QStringLiteral("%1:%2:%3")
        .arg(info.st_mode & S_IFMT)
        .arg(info.st_ino)
        .arg(S_ISREG(info.st_mode) ? info.st_size : 0);
}

} // namespace

class tst_BoardDataFile : public QObject
{
    Q_OBJECT

private slots:
    void hostileKinds_data();
    void hostileKinds();
    void writingAppendsOrTruncates_data();
    void writingAppendsOrTruncates();
};

void tst_BoardDataFile::hostileKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("forWriting");
    QTest::addColumn<MBoardDataFile::Status>("status");
    QTest::addColumn<QString>("reason");
    using namespace RefusedFiles;
    const QString notRegular = QStringLiteral("not a regular file");
    // Every kind except the missing one is tried for reading and for writing, so a refusal must
    // hold even when the mode asks to create or truncate.
    for (const bool writing : {false, true}) {
        const char *how = writing ? "write" : "read";
        QTest::addRow("FIFO, %s", how)
            << int(rfFifo) << qint64(0) << writing << MBoardDataFile::bfNotRegular << notRegular;
        QTest::addRow("link to a device node, %s", how)
            << int(rfDeviceLink) << qint64(0) << writing << MBoardDataFile::bfNotRegular
            << notRegular;
        QTest::addRow("folder, %s", how)
            << int(rfFolder) << qint64(0) << writing << MBoardDataFile::bfNotRegular << notRegular;
        // An empty regular file is within any bound, so it opens and the expected reason is an
        // empty string.
        QTest::addRow("empty, %s", how)
            << int(rfEmpty) << qint64(0) << writing << MBoardDataFile::bfOpened << QString();
        QTest::addRow("1 GiB sparse, %s", how)
            << int(rfSparse) << (qint64(1) << 30) << writing << MBoardDataFile::bfTooLarge
            << "1073741824 bytes, more than 1048576";
        // Exactly kBound bytes still opens, so only a size above the bound is refused.
        QTest::addRow("at the bound, %s", how)
            << int(rfSparse) << kBound << writing << MBoardDataFile::bfOpened << QString();
    }
    // Reading needs the file; writing makes it.
    QTest::newRow("missing, read")
        << int(rfMissing) << qint64(0) << false << MBoardDataFile::bfMissing << "no such file";
    // Writing may create a missing file, so this row opens and skips the identity check at the
    // end.
    QTest::newRow("missing, write")
        << int(rfMissing) << qint64(0) << true << MBoardDataFile::bfOpened << QString();
}

void tst_BoardDataFile::hostileKinds()
{
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(bool, forWriting);
    QFETCH(MBoardDataFile::Status, status);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // make returns the path it built, or an empty string when it could not build that kind.
    const QString path = RefusedFiles::make(dir.filePath(QStringLiteral("data")), kind, size);
    // Only the device-link row may fail to build, and only for a non-root user; for root an empty
    // path falls through to the QVERIFY2 below and fails with the kind's name.
    if (path.isEmpty() && kind == RefusedFiles::rfDeviceLink && ::geteuid() != 0)
        QSKIP("a device node of our own needs root (mknod)");
    QVERIFY2(!path.isEmpty(), RefusedFiles::kindName(kind));
    const QString before = identity(path);
    const int descriptorsBefore = openDescriptors();

    QFile file(path);
    // Preset so open has to write the reason: opened rows expect an empty string, not "unset".
    QString reason = QStringLiteral("unset");
    {
        // The guard lives only for the open, and hung() is asked before it leaves scope.
        RefusedFiles::FifoGuard guard(path);
        const QIODevice::OpenMode mode =
            forWriting ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadOnly;
        QCOMPARE(MBoardDataFile::open(file, mode, kBound, &reason), status);
        QVERIFY2(!guard.hung(), "the open waited for the other end of the FIFO");
    }
    QTEST(reason, "reason");
    // The QFile must be open exactly when the status says opened, and closed after every refusal.
    QCOMPARE(file.isOpen(), status == MBoardDataFile::bfOpened);
    // Closes before counting, so the descriptor of an opened row does not count as a leak.
    file.close();
    QCOMPARE(openDescriptors(), descriptorsBefore);
    // What was refused is as it was: not truncated, not replaced, not created.
    if (status != MBoardDataFile::bfOpened)
        QCOMPARE(identity(path), before);
}

void tst_BoardDataFile::writingAppendsOrTruncates_data()
{
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("append") << false << QByteArray("old\nnew\n");
    QTest::newRow("truncate") << true << QByteArray("new\n");
}

void tst_BoardDataFile::writingAppendsOrTruncates()
{
    QFETCH(bool, truncate);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("app.log")));
    // Seeds the file with "old\n" through a plain open, so the append row can show that the old
    // bytes survive.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("old\n"), qint64(4));
    file.close();

    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (truncate ? QIODevice::Truncate : QIODevice::Append);
    // kAnySize lifts the size bound. The same QFile, closed above, is opened again through the
    // function under test.
    QCOMPARE(MBoardDataFile::open(file, mode, MBoardDataFile::kAnySize), MBoardDataFile::bfOpened);
    // The descriptor blocks again like any: the flag was only for the open.
    QCOMPARE(::fcntl(file.handle(), F_GETFL) & O_NONBLOCK, 0);
    QCOMPARE(file.write("new\n"), qint64(4));
    file.close();
    // Reads back through a fresh QFile, so the content comes from the file and not from the
    // writing object.
    QFile written(dir.filePath(QStringLiteral("app.log")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QTEST(written.readAll(), "expected");
}

QTEST_GUILESS_MAIN(tst_BoardDataFile)
#include "tst_boarddatafile.moc"
