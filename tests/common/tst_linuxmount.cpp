// Mounting calls the mount system calls itself, so this test re-runs itself inside a
// private mount namespace (unshare -m --propagation private): whatever it mounts there is
// invisible to the machine and gone when it exits. Without unshare the tests are skipped.

#include "SysRoot.h"
#include "TestSupport.h"
#include "linuxfunction.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

const PrivateNamespace kNamespace("mnt", {"-m", "--propagation", "private"});

// The options of the mount at path, read straight from the kernel; empty when path is
// no mount point.
QByteArray mountOptions(const QString &path)
{
    const QList<QByteArray> lines = readFile("/proc/self/mountinfo").split('\n');
    const QByteArray wanted = QFile::encodeName(QDir::cleanPath(path));
    QByteArray options;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 5 && fields.at(4) == wanted)
            options = fields.at(5); // the last one stacked on the path counts
    }
    return options;
}

bool isMounted(const QString &path)
{
    return !mountOptions(path).isEmpty();
}

bool mountTmpfs(const QString &path)
{
    return QDir().mkpath(path) &&
           ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=1m") == 0;
}

} // namespace

class tst_LinuxMount : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void helpersGetOptionsAndArguments_data();
    void helpersGetOptionsAndArguments();
    void missingDeviceNodeIsAwaited();
    void mountingIsSerialisedWithShortWait();
    void unmount_data();
    void unmount();
    void testMountAndUnMount();
    void remountTo();
    void remountBoot();

private:
    QTemporaryDir *fWork = nullptr;
    QString work(const QString &name) const { return fWork->path() + '/' + name; }
};

void tst_LinuxMount::init()
{
    if (!kNamespace.isEntered())
        QSKIP("no private mount namespace (unshare -m is not possible here)");
    fWork = new QTemporaryDir;
    QVERIFY(fWork->isValid());
}

void tst_LinuxMount::cleanup()
{
    if (fWork) {
        // Anything a failed test left mounted goes first, so the folder can be removed.
        for (const char *name : {"usb", "usb1", "boot"})
            ::umount2(QFile::encodeName(work(QLatin1String(name))).constData(), MNT_DETACH);
    }
    delete fWork;
    fWork = nullptr;
}

void tst_LinuxMount::helpersGetOptionsAndArguments_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("exfatCode"); // -1: no exFAT helper on the board
    QTest::addColumn<int>("ntfsCode");  // -1: no NTFS helper
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("exfatRun");
    QTest::addColumn<bool>("ntfsRun");
    QTest::newRow("read-only") << 1 << 0 << 0 << true << "-o\nro\n" << true << false;
    QTest::newRow("synchronous") << 16 << 0 << 0 << true << "-o\nsync\n" << true << false;
    QTest::newRow("read-only wins") << 17 << 0 << 0 << true << "-o\nro\n" << true << false;
    QTest::newRow("no options, no -o") << 0 << 0 << 0 << true << "" << true << false;
    QTest::newRow("exFAT fails, NTFS mounts") << 1 << 1 << 0 << true << "-o\nro\n" << true << true;
    QTest::newRow("only NTFS helper") << 0 << -1 << 0 << true << "" << false << true;
    QTest::newRow("both fail") << 0 << 2 << 3 << false << "" << true << true;
    QTest::newRow("no helpers") << 1 << -1 << -1 << false << "" << false << false;
}

void tst_LinuxMount::helpersGetOptionsAndArguments()
{
    QFETCH(int, flags);
    QFETCH(int, exfatCode);
    QFETCH(int, ntfsCode);
    QFETCH(bool, expected);
    QFETCH(QString, options);
    QFETCH(bool, exfatRun);
    QFETCH(bool, ntfsRun);
    SysRoot root;
    FakePrograms fakes;
    if (exfatCode >= 0)
        QVERIFY(root.write("/sbin/mount.exfat",
                           "#!/bin/sh\n" + fakes.recorderBody("exfat", exfatCode), true));
    if (ntfsCode >= 0)
        QVERIFY(root.write("/sbin/mount.ntfs-3g",
                           "#!/bin/sh\n" + fakes.recorderBody("ntfs", ntfsCode), true));
    // A plain file is no block device: every kernel file system refuses it, so the
    // helpers are reached without touching a real disk.
    const QString device = work("sdz1");
    QVERIFY(writeFile(device, QByteArray(4096, '\0')));
    const QString mountPoint = work("media/usb 0");

    QCOMPARE(MLinuxFunction::USBMount(device, mountPoint, flags), expected);
    QVERIFY(QFileInfo(mountPoint).isDir());
    QVERIFY(!isMounted(mountPoint));
    const QByteArray expectedArgs = (options + device + '\n' + mountPoint + '\n').toLocal8Bit();
    QCOMPARE(fakes.wasRun("exfat"), exfatRun);
    QCOMPARE(fakes.wasRun("ntfs"), ntfsRun);
    if (exfatRun)
        QCOMPARE(fakes.args("exfat"), expectedArgs);
    if (ntfsRun)
        QCOMPARE(fakes.args("ntfs"), expectedArgs);
}

void tst_LinuxMount::missingDeviceNodeIsAwaited()
{
    SysRoot root;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!MLinuxFunction::USBMount(work("sdz9"), work("usb"), 0));
    QVERIFY2(timer.elapsed() >= 1900, "no wait for the device node to appear");
}

void tst_LinuxMount::mountingIsSerialisedWithShortWait()
{
    SysRoot root;
    // The first mount's helper holds the lock until the test lets it go (or, should the
    // second caller wait for it, until it gives up after 10 s and fails).
    const QString started = work("helper-started");
    const QString release = work("helper-release");
    QVERIFY(
        root.write("/sbin/mount.exfat",
                   QStringLiteral("#!/bin/sh\ntouch %1\n"
                                  "for i in $(seq 100); do [ -e %2 ] && exit 0; sleep 0.1; "
                                  "done\nexit 1\n")
                       .arg(MRunFunction::shellQuote(started), MRunFunction::shellQuote(release))
                       .toLocal8Bit(),
                   true));
    const QString device = work("sdz1");
    QVERIFY(writeFile(device, QByteArray(4096, '\0')));

    bool firstResult = false;
    QScopedPointer<QThread> first(
        QThread::create([&] { firstResult = MLinuxFunction::USBMount(device, work("first"), 0); }));
    first->start();
    // Whatever fails below, the first mount is let go and waited for.
    const auto letGo = qScopeGuard([&] {
        writeFile(release, QByteArray());
        first->wait(60000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 5000);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!MLinuxFunction::USBMount(device, work("second"), 0));
    // It tried the lock for a while before it gave up...
    QVERIFY2(timer.elapsed() >= 190, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!QFileInfo::exists(work("second")));
    // ...and gave up while the first mount still held it: its helper is still waiting.
    QVERIFY(!first->isFinished());

    QVERIFY(writeFile(release, QByteArray()));
    QVERIFY(first->wait(60000));
    QVERIFY(firstResult);
    // Released on the way out: the next caller gets the lock.
    QVERIFY(MLinuxFunction::USBMount(device, work("third"), 0));
}

void tst_LinuxMount::unmount_data()
{
    QTest::addColumn<QString>("mounted");
    QTest::addColumn<QString>("unmounted");
    QTest::addColumn<bool>("syncRun");
    QTest::newRow("mounted") << "usb"
                             << "usb" << true;
    QTest::newRow("not mounted") << ""
                                 << "usb" << false;
    QTest::newRow("only a longer name mounted") << "usb1"
                                                << "usb" << false;
}

void tst_LinuxMount::unmount()
{
    QFETCH(QString, mounted);
    QFETCH(QString, unmounted);
    QFETCH(bool, syncRun);
    FakePrograms fakes;
    QVERIFY(fakes.addRecorder("sync"));
    QVERIFY(QDir().mkpath(work(unmounted)));
    if (!mounted.isEmpty())
        QVERIFY(mountTmpfs(work(mounted)));

    QVERIFY(MLinuxFunction::USBUMount(work(unmounted)));
    QVERIFY(!isMounted(work(unmounted)));
    QCOMPARE(fakes.wasRun("sync"), syncRun);
    if (!mounted.isEmpty() && mounted != unmounted)
        QVERIFY(isMounted(work(mounted)));
}

void tst_LinuxMount::testMountAndUnMount()
{
    FakePrograms fakes;
    QVERIFY(fakes.addRecorder("sync"));
    QVERIFY(QDir().mkpath(work("usb")));
    QVERIFY(!MLinuxFunction::USBTestMount(work("usb")));
    QVERIFY(!MLinuxFunction::USBTestMountAndUnMount(work("usb")));
    QVERIFY(mountTmpfs(work("usb")));
    QVERIFY(MLinuxFunction::USBTestMount(work("usb")));
    QVERIFY(MLinuxFunction::USBTestMount(work("usb") + '/'));
    QVERIFY(MLinuxFunction::USBTestMountAndUnMount(work("usb")));
    QVERIFY(!isMounted(work("usb")));
}

void tst_LinuxMount::remountTo()
{
    const QDir usb(work("usb"));
    QVERIFY(QDir().mkpath(usb.path()));
    QVERIFY(!MLinuxFunction::remountTo(usb, true));
    QVERIFY(mountTmpfs(usb.path()));

    QVERIFY(MLinuxFunction::remountTo(usb, false));
    QVERIFY(mountOptions(usb.path()).startsWith("ro"));
    QVERIFY(!writeFile(usb.filePath("x"), "x"));
    QVERIFY(MLinuxFunction::remountTo(usb, true));
    QVERIFY(mountOptions(usb.path()).startsWith("rw"));
    QVERIFY(writeFile(usb.filePath("x"), "x"));
}

void tst_LinuxMount::remountBoot()
{
    ScopedEnv sysroot("Q6_SYSROOT", QFile::encodeName(fWork->path()));
    QVERIFY(!MLinuxFunction::remountBootToRO());
    QVERIFY(mountTmpfs(work("boot")));
    QVERIFY(MLinuxFunction::remountBootToRO());
    QVERIFY(mountOptions(work("boot")).startsWith("ro"));
    QVERIFY(MLinuxFunction::remountBootToRW());
    QVERIFY(mountOptions(work("boot")).startsWith("rw"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int exitCode = 0;
    if (kNamespace.rerunInside(app, &exitCode))
        return exitCode;
    tst_LinuxMount test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linuxmount.moc"
