// The board's serial-number file: replaced whole, through a symbolic link to its target,
// and never seen empty or half written by a program reading it at the same time.

#include "SerialNumberFile.h"

#include "DazovErrors.h"
#include "RefusedFiles.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

using namespace DAZOV_TSXLIB;

class tst_SerialNumberFile : public QObject
{
    Q_OBJECT

private slots:
    void writeReplacesTheTarget_data();
    void writeReplacesTheTarget();
    void fileMode_data();
    void fileMode();
    void failedWriteGivesTheSystemReason_data();
    void failedWriteGivesTheSystemReason();
    void readerNeverSeesAPartialNumber();
    void hostileKinds_data();
    void hostileKinds();
};

void tst_SerialNumberFile::writeReplacesTheTarget_data()
{
    // When linkTo is not empty, etc/macno is a symbolic link. A leading '@' asks for an absolute
    // link to the target's full path instead of the text as written.
    QTest::addColumn<QString>("linkTo"); // empty: etc/macno is a plain file
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("plain file") << QString() << true;
    QTest::newRow("no file yet") << QString() << false;
    QTest::newRow("relative link") << "../data/macno" << true;
    QTest::newRow("absolute link") << "@/data/macno" << true;
    // The link points to data/macno, which does not exist yet, so the write must create the target
    // through the link.
    QTest::newRow("dangling link") << "../data/macno" << false;
}

void tst_SerialNumberFile::writeReplacesTheTarget()
{
    QFETCH(QString, linkTo);
    QFETCH(bool, targetExists);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("etc")));
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("data")));
    const QString path = tree.filePath(QStringLiteral("etc/macno"));
    QString target = path;
    if (!linkTo.isEmpty()) {
        target = tree.filePath(QStringLiteral("data/macno"));
        const QString linkText = linkTo.startsWith(QLatin1Char('@')) ? target : linkTo;
        QVERIFY(QFile::link(linkText, path));
    }
    if (targetExists) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is longer than the new number, so a write that only overwrote in place
        // would leave part of this tail behind.
        old.write("OLD0000000000 and a longer tail\n");
    }

    QCOMPARE(WriteSerialNumberFile(path.toStdString(), "NEW0000000042"), 0);

    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file holds the number and a newline; ReadSerialNumberFile returns it without the
    // newline.
    QCOMPARE(written.readAll(), QByteArray("NEW0000000042\n"));
    // Through a link, etc/macno must still be a link afterwards; the target behind it is what gets
    // replaced.
    QCOMPARE(QFileInfo(path).isSymLink(), !linkTo.isEmpty());
    QCOMPARE(ReadSerialNumberFile(path.toStdString()), std::string("NEW0000000042"));
    // No temporary file is left beside the target.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::System).size(), 1);
}

namespace {

// The process's file-creation mask for the life of the object; the old one after it.
class UmaskFor
{
public:
    // umask returns the mask it replaces, and the destructor puts that mask back. Copying is
    // deleted so the restore happens exactly once.
    explicit UmaskFor(mode_t mask) : fPrevious(::umask(mask)) {}
    ~UmaskFor() { ::umask(fPrevious); }
    UmaskFor(const UmaskFor &) = delete;
    UmaskFor &operator=(const UmaskFor &) = delete;

private:
    mode_t fPrevious;
};

int permissionsOf(const QString &path)
{
    struct stat info = {};
    // Masking with 07777 keeps the permission and setuid, setgid and sticky bits and drops the
    // file type. A failed stat gives -1.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

void tst_SerialNumberFile::fileMode_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<int>("expectedMode");

    // The board's programs that read the number do not run as root: a new file is readable
    // by all whatever mask the writer runs with; a mode someone chose for an existing one
    // stays.
    QTest::newRow("new, mask 077") << -1 << 077 << false << 0644;
    QTest::newRow("new, mask 022") << -1 << 022 << false << 0644;
    QTest::newRow("new, mask 0") << -1 << 0 << false << 0644;
    QTest::newRow("new behind a dangling link, mask 077") << -1 << 077 << true << 0644;
    QTest::newRow("existing 0600, mask 022") << 0600 << 022 << false << 0600;
    QTest::newRow("existing 0640, mask 077") << 0640 << 077 << false << 0640;
    QTest::newRow("existing 0664, mask 077") << 0664 << 077 << false << 0664;
    QTest::newRow("existing 0600 behind a link, mask 0") << 0600 << 0 << true << 0600;
}

void tst_SerialNumberFile::fileMode()
{
    QFETCH(int, existingMode);
    QFETCH(int, mask);
    QFETCH(bool, throughLink);
    QFETCH(int, expectedMode);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("etc")));
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("data")));
    const QString target =
        tree.filePath(throughLink ? QStringLiteral("data/macno") : QStringLiteral("etc/macno"));
    if (throughLink)
        QVERIFY(QFile::link(QStringLiteral("../data/macno"), tree.filePath("etc/macno")));
    if (existingMode >= 0) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("OLD0000000000\n");
        old.close();
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(existingMode)), 0);
    }
    qputenv("Q6_SYSROOT", QFile::encodeName(tree.path()));
    // SerialNumberFilePath is read while Q6_SYSROOT points at the tree, so it must come back as
    // the tree's etc/macno.
    const std::string path = SerialNumberFilePath();
    qunsetenv("Q6_SYSROOT");
    QCOMPARE(QString::fromStdString(path), tree.filePath(QStringLiteral("etc/macno")));

    int result = -1;
    {
        // The umask is process-wide, so it is changed only around the write and restored before
        // any checks run.
        UmaskFor masked{mode_t(mask)};
        result = WriteSerialNumberFile(path, "NEW0000000042");
    }
    QCOMPARE(result, 0);
    // Compared as octal text, so a failure prints modes such as 644 and 600.
    QCOMPARE(QString::number(permissionsOf(target), 8), QString::number(expectedMode, 8));
    QCOMPARE(ReadSerialNumberFile(path), std::string("NEW0000000042"));
}

void tst_SerialNumberFile::failedWriteGivesTheSystemReason_data()
{
    QTest::addColumn<QString>("path"); // in the tree
    QTest::addColumn<bool>("folderInPlace");
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<int>("error");
    const QByteArray number("NEW0000000042");
    // Failures return the errno value: EISDIR for a folder in the way and ENOENT for a missing
    // parent folder.
    QTest::newRow("a folder in place of the file") << "etc/macno" << true << number << int(EISDIR);
    QTest::newRow("no folder for the file") << "gone/macno" << false << number << int(ENOENT);
    // A damaged answer from the module must not make a two-line file.
    QTest::newRow("a line break in the number")
        << "etc/macno" << false << QByteArray("NEW00\n0000042") << int(EINVAL);
    QTest::newRow("an escape in the number")
        << "etc/macno" << false << QByteArray("NEW\x1b[2J00042") << int(EINVAL);
}

void tst_SerialNumberFile::failedWriteGivesTheSystemReason()
{
    QFETCH(QString, path);
    QFETCH(bool, folderInPlace);
    QFETCH(QByteArray, number);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("etc")));
    if (folderInPlace)
        QVERIFY(QDir(tree.path()).mkpath(path));

    // QTEST compares the return value with the row's "error" column.
    QTEST(WriteSerialNumberFile(tree.filePath(path).toStdString(), number.toStdString()), "error");

    // Nothing is left behind, and a folder in the way stays as it was.
    QCOMPARE(QDir(tree.filePath(QStringLiteral("etc")))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
             folderInPlace ? QStringList{"macno"} : QStringList());
    // A folder that stood in the way must still be a folder; where there was none, nothing may
    // have been created.
    QCOMPARE(QFileInfo(tree.filePath(path)).isDir(), folderInPlace);
}

void tst_SerialNumberFile::readerNeverSeesAPartialNumber()
{
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("data")));
    const std::string target = tree.filePath(QStringLiteral("data/macno")).toStdString();
    const std::string link = tree.filePath(QStringLiteral("macno")).toStdString();
    QVERIFY(QFile::link(QStringLiteral("data/macno"), QString::fromStdString(link)));
    // Both numbers have the same length, so the reader's compare catches a mixed or cut-off read.
    const std::string numbers[] = {"AAA0000000001", "BBB0000000002"};
    QCOMPARE(WriteSerialNumberFile(link, numbers[0]), 0);

    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::atomic<long> bad{0};
    std::string firstBad;
    std::thread reader([&] {
        while (!done) {
            const std::string seen = ReadSerialNumberFile(link);
            ++reads;
            // Only the first bad read is stored: bad++ == 0 holds once. The main thread reads
            // firstBad only after join.
            if (seen != numbers[0] && seen != numbers[1] && bad++ == 0)
                firstBad = seen;
        }
    });
    bool allWritten = true;
    for (int i = 0; i < 10000; ++i)
        allWritten = WriteSerialNumberFile(link, numbers[i % 2]) == 0 && allWritten;
    done = true;
    reader.join();
    // The read count shows that the reader actually overlapped the rewrites.
    qInfo("%ld reads during 10000 rewrites", reads.load());
    QVERIFY(allWritten);
    QVERIFY2(bad == 0, qPrintable(QStringLiteral("%1 bad reads, first \"%2\"")
                                      .arg(bad.load())
                                      .arg(QString::fromStdString(firstBad))));
    QVERIFY(QFileInfo(QString::fromStdString(link)).isSymLink());
    // The last rewrite has i = 9999, which is odd, so the target must hold numbers[1].
    QCOMPARE(ReadSerialNumberFile(target), numbers[1]);
}

namespace {

// What stands at a path, as far as the tests below care.
QString kindAt(const QString &path)
{
    struct stat info;
    // lstat looks at the path itself, so a link is reported as a link. The next step follows it by
    // recursing on its target.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + kindAt(QFileInfo(path).symLinkTarget());
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("FIFO");
    if (S_ISCHR(info.st_mode))
        return QStringLiteral("character device");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("file");
}

} // namespace

void tst_SerialNumberFile::hostileKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<int>("writeError");
    QTest::addColumn<QString>("kindAfter");
    using namespace RefusedFiles;
    // For the kinds that are refused, the expected read is a run of '0' characters as long as a
    // serial number.
    const QByteArray unreadable(kSerialNumberLength, '0');
    QTest::newRow("FIFO") << int(rfFifo) << qint64(0) << unreadable << kErrorFileNotRegular
                          << "FIFO";
    QTest::newRow("link to a device node") << int(rfDeviceLink) << qint64(0) << unreadable
                                           << kErrorFileNotRegular << "link to character device";
    QTest::newRow("folder") << int(rfFolder) << qint64(0) << unreadable << int(EISDIR) << "folder";
    QTest::newRow("empty") << int(rfEmpty) << qint64(0) << QByteArray() << 0 << "file";
    // A sparse file of 1 << 30 bytes. Reading must still return at once, and the write replaces it
    // with a regular file holding the new number.
    QTest::newRow("1 GiB sparse") << int(rfSparse) << (qint64(1) << 30) << unreadable << 0
                                  << "file";
    // Where nothing stood, the read gives the '0' run, and the write creates a plain file there.
    QTest::newRow("missing") << int(rfMissing) << qint64(0) << unreadable << 0 << "file";
}

// Whatever stands at /etc/macno, reading returns at once and writing replaces only a
// regular file (or puts one where nothing was); anything else stays what it was.
void tst_SerialNumberFile::hostileKinds()
{
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(int, writeError);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    const QString path = RefusedFiles::make(tree.filePath(QStringLiteral("macno")), kind, size);
    // Making the device node needs mknod, so without root the row is skipped instead of failed.
    if (path.isEmpty() && kind == RefusedFiles::rfDeviceLink && ::geteuid() != 0)
        QSKIP("a device node of our own needs root (mknod)");
    QVERIFY2(!path.isEmpty(), RefusedFiles::kindName(kind));
    const std::string local = QFile::encodeName(path).toStdString();

    std::string read;
    int error = -1;
    {
        RefusedFiles::FifoGuard guard(path);
        read = ReadSerialNumberFile(local);
        error = WriteSerialNumberFile(local, "NEW0000000042");
        // Both the read and the write run while the guard exists, and hung() must stay false for
        // them.
        QVERIFY2(!guard.hung(), "the file was opened as if it were one");
    }
    QTEST(QByteArray::fromStdString(read), "read");
    QCOMPARE(error, writeError);
    QTEST(kindAt(path), "kindAfter");
    // The new number is read back only when the write succeeded.
    if (writeError == 0)
        QCOMPARE(ReadSerialNumberFile(local), std::string("NEW0000000042"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(tree.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                 .filter(QStringLiteral("macno.")),
             kind == RefusedFiles::rfDeviceLink ? QStringList{"macno.node"} : QStringList());
}

QTEST_GUILESS_MAIN(tst_SerialNumberFile)
#include "tst_serialnumberfile.moc"
