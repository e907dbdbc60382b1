// The library's one way to open a data file of the board: whatever stands at the path, the
// open returns at once, takes only a regular file within the caller's bound, says why it
// refused, and leaves no descriptor behind.

#include "BoardFile.h"

#include "RefusedFiles.h"

#include <QtTest>

#include <dirent.h>

using namespace DAZOV_TSXLIB;

Q_DECLARE_METATYPE(BoardFile::Status)

namespace {

// One mebibyte, 1048576 bytes. The bound is inclusive: the rows at the bound open, and one byte
// more is refused with both numbers in the reason.
constexpr long long kBound = 1024 * 1024;

// Counts the process's open descriptors from /proc/self/fd. A count before the open, compared with
// one after Close, shows whether the open left a descriptor behind.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace

class tst_BoardFile : public QObject
{
    Q_OBJECT

private slots:
    void hostileKinds_data();
    void hostileKinds();
    void releasedDescriptorReadsTheFile();
};

void tst_BoardFile::hostileKinds_data()
{
    QTest::addColumn<int>("kind");
    // For sparse and byte files this is the size the file is made with. For opened rows it is also
    // the size Size() must report.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<BoardFile::Status>("status");
    QTest::addColumn<QString>("reason");
    using namespace RefusedFiles;
    const QString notRegular = QStringLiteral("not a regular file");
    QTest::newRow("FIFO") << int(rfFifo) << qint64(0) << BoardFile::bfNotRegular << notRegular;
    QTest::newRow("link to a device node")
        << int(rfDeviceLink) << qint64(0) << BoardFile::bfNotRegular << notRegular;
    QTest::newRow("/dev/zero") << int(rfDevZero) << qint64(0) << BoardFile::bfNotRegular
                               << notRegular;
    QTest::newRow("folder") << int(rfFolder) << qint64(0) << BoardFile::bfNotRegular << notRegular;
    QTest::newRow("empty") << int(rfEmpty) << qint64(0) << BoardFile::bfOpened << QString();
    // 1 << 30 is 1073741824 bytes, far beyond the bound. The sparse file is refused by its size
    // alone.
    QTest::newRow("1 GiB sparse") << int(rfSparse) << (qint64(1) << 30) << BoardFile::bfTooLarge
                                  << "1073741824 bytes, more than 1048576";
    QTest::newRow("one byte over") << int(rfSparse) << kBound + 1 << BoardFile::bfTooLarge
                                   << "1048577 bytes, more than 1048576";
    QTest::newRow("at the bound") << int(rfSparse) << kBound << BoardFile::bfOpened << QString();
    QTest::newRow("missing") << int(rfMissing) << qint64(0) << BoardFile::bfMissing
                             << "no such file";
    QTest::newRow("some bytes") << int(rfBytes) << qint64(14) << BoardFile::bfOpened << QString();
}

void tst_BoardFile::hostileKinds()
{
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(BoardFile::Status, status);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // make returns an empty path when it cannot build that kind of file.
    const QString path = RefusedFiles::make(dir.filePath(QStringLiteral("file")), kind, size);
    // Only the device link is skipped when it cannot be made. Every other kind must be buildable,
    // or the check below fails with the kind's name.
    if (path.isEmpty() && kind == RefusedFiles::rfDeviceLink && ::geteuid() != 0)
        QSKIP("a device node of our own needs root (mknod)");
    QVERIFY2(!path.isEmpty(), RefusedFiles::kindName(kind));
    const int descriptorsBefore = openDescriptors();

    BoardFile file;
    {
        RefusedFiles::FifoGuard guard(path);
        QCOMPARE(file.Open(QFile::encodeName(path).toStdString(), kBound), status);
        QVERIFY2(!guard.hung(), "the open waited for the other end of the FIFO");
    }
    QCOMPARE(file.LastStatus(), status);
    QTEST(QString::fromStdString(file.Reason()), "reason");
    // A descriptor is held exactly when the status is bfOpened. No refused status leaves one.
    QCOMPARE(file.Fd() >= 0, status == BoardFile::bfOpened);
    if (status == BoardFile::bfOpened)
        QCOMPARE(file.Size(), size);
    file.Close();
    QCOMPARE(openDescriptors(), descriptorsBefore);
}

void tst_BoardFile::releasedDescriptorReadsTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path =
        RefusedFiles::make(dir.filePath(QStringLiteral("data")), RefusedFiles::rfBytes, 9);
    BoardFile file;
    QCOMPARE(file.Open(QFile::encodeName(path).toStdString(), BoardFile::kAnySize),
             BoardFile::bfOpened);
    // After Release the descriptor belongs to the caller: Fd() reads -1, and this test closes fd
    // itself.
    const int fd = file.Release();
    QVERIFY(fd >= 0);
    QCOMPARE(file.Fd(), -1);
    file.Close(); // must not close what was handed over
    char bytes[16] = {};
    // The file holds 9 bytes, so a 16-byte read returns 9. That shows the descriptor is still open
    // and still reads from the start of the file.
    QCOMPARE(::read(fd, bytes, sizeof bytes), ssize_t(9));
    QCOMPARE(QByteArray(bytes, 9), QByteArray("not what "));
    ::close(fd);
}

QTEST_GUILESS_MAIN(tst_BoardFile)
#include "tst_boardfile.moc"
