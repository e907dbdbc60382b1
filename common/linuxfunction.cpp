#include "linuxfunction.h"

#include "davizazovedov.h"

#include "ConfigFiles.h"
#include "DelaysWorks.h"
#include "SysRoot.h"
#include "runfunction.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

static_assert(int(MLinuxFunction::mfReadOnly) == int(MS_RDONLY), "read-only flag of mount(2)");
static_assert(int(MLinuxFunction::mfSynchronous) == int(MS_SYNCHRONOUS),
              "synchronous flag of mount(2)");

namespace {

const char kClassName[] = "MLinuxFunction";
const int kQueryTimeoutMs = 1000;
const int kMountLockTimeoutMs = 200;
const int kDeviceSettleMs = 2000;

// Mounting is serialised: the hot-plug thread and the applications may mount at once.
QMutex fMountMutex;

class MountMutexReleaser
{
public:
    ~MountMutexReleaser() { fMountMutex.unlock(); }
};

QString boardFile(const char *path)
{
    return MSysRoot::path(QLatin1String(path));
}

QByteArray readWholeFile(const QString &path, bool *ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

QStringList nonEmptyLines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One line of output of a short query program, blanks collapsed.
QString queryOutput(const QString &program, const QStringList &args)
{
    return MRunFunction::getReturnTextFromExtProgramm(program, args, kQueryTimeoutMs)
        .join(QLatin1Char(' '))
        .simplified();
}

// The names of a host-table line (the fields after the address, up to a comment); empty
// for comments and blank lines.
QStringList hostNamesOf(const QString &line, QString *address = nullptr)
{
    const QString text = line.section(QLatin1Char('#'), 0, 0).simplified();
    QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (address)
        *address = fields.value(0);
    return fields.mid(1);
}

// The host table with the board's name: as it is when a line names it already (names are
// whole fields; the C library compares them without letter case); otherwise the
// "127.0.0.1<tab>name" line replaces the line that named only the old name, or follows the
// first 127.0.0.1 line. A missing or empty table gets the localhost line and the name's.
// Null when nothing changes.
QByteArray hostsWithName(const QByteArray &hosts, const QString &name, const QString &oldName)
{
    const QString nameLine = QString::fromLatin1("127.0.0.1\t%1").arg(name);
    if (hosts.trimmed().isEmpty())
        return QString::fromLatin1("127.0.0.1\tlocalhost\n%1\n").arg(nameLine).toLocal8Bit();
    QString text = QString::fromLocal8Bit(hosts);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QStringList lines = text.split(QLatin1Char('\n'));
    // A board still called localhost keeps its localhost line: other programs resolve it.
    const bool oldIsLocalhost =
        oldName.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        oldName.startsWith(QLatin1String("localhost."), Qt::CaseInsensitive);
    int oldLine = -1;
    int firstLoopback = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString address;
        const QStringList names = hostNamesOf(lines.at(i), &address);
        if (names.contains(name, Qt::CaseInsensitive))
            return QByteArray();
        if (address != QLatin1String("127.0.0.1"))
            continue;
        if (firstLoopback < 0)
            firstLoopback = i;
        if (oldLine < 0 && !oldName.isEmpty() && !oldIsLocalhost && names.size() == 1 &&
            names.first().compare(oldName, Qt::CaseInsensitive) == 0)
            oldLine = i;
    }
    if (oldLine >= 0)
        lines[oldLine] = nameLine;
    else
        lines.insert(firstLoopback + 1, nameLine);
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit();
}

QString captureOfFirstMatchingLine(const QStringList &lines,
                                   std::initializer_list<const QRegularExpression *> patterns)
{
    for (const QString &line : lines) {
        for (const QRegularExpression *pattern : patterns) {
            const QRegularExpressionMatch match = pattern->match(line);
            if (match.hasMatch())
                return match.captured(1).trimmed();
        }
    }
    return QString();
}

bool mountWithKernelFileSystems(const QString &device, const QString &mountPoint, int flags)
{
    const QByteArray source = QFile::encodeName(device);
    const QByteArray target = QFile::encodeName(mountPoint);
    for (const char *type : {"vfat", "ext2", "ext3", "ext4"}) {
        if (::mount(source.constData(), target.constData(), type, static_cast<unsigned long>(flags),
                    "") == 0)
            return true;
    }
    return false;
}

// exFAT and NTFS are mounted by their user-space helpers when the board has them.
bool mountWithHelpers(const QString &device, const QString &mountPoint, int flags)
{
    QStringList options;
    if (flags & MLinuxFunction::mfReadOnly)
        options << QStringLiteral("ro");
    else if (flags & MLinuxFunction::mfSynchronous)
        options << QStringLiteral("sync");
    QStringList args;
    if (!options.isEmpty())
        args << QStringLiteral("-o") << options.join(QLatin1Char(','));
    args << device << mountPoint;

    for (const char *helper : {"/sbin/mount.exfat", "/sbin/mount.ntfs-3g"}) {
        const QString helperPath = boardFile(helper);
        if (QFileInfo::exists(helperPath) &&
            MRunFunction::runSimpleExtProgramm(helperPath, args) == 0)
            return true;
    }
    return false;
}

bool runRemount(const QString &path, bool readWrite)
{
    const QString options = readWrite ? QStringLiteral("remount,rw") : QStringLiteral("remount,ro");
    return MRunFunction::runSimpleExtProgramm(QStringLiteral("mount"),
                                              {QStringLiteral("-o"), options, path}) == 0;
}

} // namespace

bool MLinuxFunction::setDateTime(const QDateTime &dateTime)
{
    const QStringList args = {
        QStringLiteral("--set"),
        QString::fromLatin1("%1 %2").arg(dateTime.date().toString(QStringLiteral("yyyy-MM-dd")),
                                         dateTime.time().toString(QStringLiteral("hh:mm:ss")))};
    const int code = MRunFunction::runSimpleExtProgramm(boardFile("/bin/date"), args, 3000);
    if (code != 0) {
        qDebug().noquote() << QString::fromLatin1(
                                  "%1: Error set date/time. Command: /bin/date %2 (%3).")
                                  .arg(QLatin1String(kClassName), args.join(QLatin1Char(' ')))
                                  .arg(code);
        return false;
    }
    qDebug().noquote() << QString::fromLatin1("%1: Set date/time success. Command: /bin/date %2")
                              .arg(QLatin1String(kClassName), args.join(QLatin1Char(' ')));
    return setDateTimeToHWClock();
}

bool MLinuxFunction::setDateTimeToHWClock()
{
    const int code =
        MRunFunction::runSimpleExtProgramm(QStringLiteral("hwclock"), {QStringLiteral("-w")}, 5000);
    if (code == 0)
        return true;
    qDebug().noquote() << QString::fromLatin1("%1: Error HW sync date/time (%2).")
                              .arg(QLatin1String(kClassName))
                              .arg(code);
    return false;
}

bool MLinuxFunction::testHardwareRTC()
{
    const QString rtc0 = boardFile("/dev/rtc0");
    const QString rtc1 = boardFile("/dev/rtc1");
    const bool hasRtc1 = QFileInfo::exists(rtc1);
    if (!hasRtc1 && !QFileInfo::exists(rtc0))
        return false;
    QFile rtc(hasRtc1 ? rtc1 : rtc0);
    return rtc.open(QIODevice::ReadOnly);
}

bool MLinuxFunction::setDateTimeFromInternet()
{
    return MRunFunction::runSimpleExtProgramm(boardFile("/usr/bin/q6_settime.sh"), {}, 20000) == 0;
}

bool MLinuxFunction::setHostName(const QString &name)
{
    // The name goes into the host table and onto hostnamectl's command line: only a name
    // that every resolver reads as one host name passes (no blank, line end or leading
    // '-').
    if (!MConfigFiles::isBoardHostName(name)) {
        qWarning().noquote() << QString::fromLatin1("%1: Refused host name: \"%2\".")
                                    .arg(QLatin1String(kClassName), MConfigFiles::shown(name));
        return false;
    }
    const QString hostsPath = boardFile("/etc/hosts");
    const QString oldName =
        QString::fromLocal8Bit(MConfigFiles::readAll(boardFile("/etc/hostname")))
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    const QByteArray hosts = hostsWithName(MConfigFiles::readAll(hostsPath), name, oldName);
    // The table is written beside its target first and put in place only when hostnamectl
    // took the name: a refused name leaves the table as it was.
    MConfigFiles::PendingFiles pending;
    if (!hosts.isNull() && !pending.prepare({qMakePair(hostsPath, hosts)})) {
        qWarning().noquote()
            << QString::fromLatin1("%1: Write %2 err!").arg(QLatin1String(kClassName), hostsPath);
        return false;
    }
    const int code = MRunFunction::runSimpleExtProgramm(boardFile("/usr/bin/hostnamectl"),
                                                        {QStringLiteral("set-hostname"), name});
    if (code != 0)
        return false;
    return pending.commit();
}

QString MLinuxFunction::getHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name).simplified();
}

// Like "id -u -n": the effective user, nothing when the user database has no entry for it.
QString MLinuxFunction::getUserName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name).simplified() : QString();
}

QString MLinuxFunction::getLinuxKernelRelease()
{
    return queryOutput(QStringLiteral("uname"), {QStringLiteral("-r")});
}

QString MLinuxFunction::getLinuxKernelVersion()
{
    return queryOutput(QStringLiteral("uname"), {QStringLiteral("-v")});
}

QString MLinuxFunction::getCommadLineLinuxKernel()
{
    return queryOutput(QStringLiteral("cat"), {boardFile("/proc/cmdline")});
}

QString MLinuxFunction::getCPUModel()
{
    static const QRegularExpression model(QStringLiteral("^Model(?:\\s*|\\t*):\\s(.*)$"));
    static const QRegularExpression hardware(QStringLiteral("^Hardware(?:\\s*|\\t*):\\s(.*)$"));
    const QStringList lines =
        nonEmptyLines(QString::fromLatin1(readWholeFile(boardFile("/proc/cpuinfo"))));
    return captureOfFirstMatchingLine(lines, {&model, &hardware});
}

QString MLinuxFunction::getCPUSerial()
{
    bool opened = false;
    const QString text = QString::fromLatin1(readWholeFile(boardFile("/proc/cpuinfo"), &opened));
    if (!opened) {
        qDebug() << "getCPUSerial"
                 << "no file";
        return QString();
    }
    static const QRegularExpression serial(QStringLiteral(".*Serial(?:\\s*|\\t*):\\s(\\w+)\\n"));
    return serial.match(text).captured(1).trimmed();
}

QStringList MLinuxFunction::getOSReleaseFullInfo()
{
    return nonEmptyLines(QString::fromLocal8Bit(readWholeFile(boardFile("/etc/os-release"))));
}

QString MLinuxFunction::getOSReleaseDateBuild()
{
    static const QString prefix = QStringLiteral("BUILD DATE/TIME:");
    for (const QString &line : getOSReleaseFullInfo()) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return QString();
}

int MLinuxFunction::changeSystemPassword(const QString &userName, const QString &password)
{
    // passwd reads the new password line by line: a line end inside it would set only
    // its first part.
    if (userName.isEmpty() || userName.startsWith(QLatin1Char('-')) ||
        password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r')))
        return -1;
    const QByteArray line = password.toLocal8Bit() + '\n';
    // Three times: the current password (asked of non-root users), the new one and its
    // confirmation.
    return MRunFunction::runSimpleExtProgrammWithInput(QStringLiteral("passwd"), {userName},
                                                       line + line + line);
}

bool MLinuxFunction::changeVNCPassword(const QString &)
{
    return false;
}

bool MLinuxFunction::restartVNCService()
{
    return true;
}

bool MLinuxFunction::startCalibrate(const QString &fileName)
{
    return MRunFunction::runExtProgramm(QStringLiteral("launchcalibrate"),
                                        QFileInfo(fileName).absoluteFilePath(), true, 0, -1);
}

void MLinuxFunction::pause(int ms)
{
    MDelayWorks::delayMs(ms);
}

QString MLinuxFunction::errnoToString(int errorNumber)
{
    return DazovFunction::errnoToString(errorNumber);
}

QByteArray MLinuxFunction::Ba16ToBa10(QByteArray &hexDigits)
{
    // Card and tag numbers: each leading zero stays a zero, the digits after it are read
    // in pairs, and the last four digits form one group.
    int leadingZeros = 0;
    while (leadingZeros < hexDigits.size() && hexDigits.at(leadingZeros) == '0')
        ++leadingZeros;
    QByteArray result(leadingZeros, '0');
    if (leadingZeros == hexDigits.size())
        return result;

    hexDigits.remove(0, leadingZeros);
    if (hexDigits.size() % 2 != 0)
        hexDigits.prepend('0');

    int position = 0;
    while (hexDigits.size() - position > 4) {
        const int pair = hexDigits.mid(position, 2).toInt(nullptr, 16);
        result += QByteArray::number(pair).rightJustified(2, '0');
        position += 2;
    }
    const int lastGroup = hexDigits.mid(position).toInt(nullptr, 16);
    result += QByteArray::number(lastGroup).rightJustified(4, '0');
    return result;
}

bool MLinuxFunction::USBMount(const QString &device, const QString &mountPoint, int flags)
{
    if (!fMountMutex.tryLock(kMountLockTimeoutMs))
        return false;
    const MountMutexReleaser releaser;

    QDir().mkpath(mountPoint);
    // A device that was just plugged in may not have its node yet.
    if (!QFileInfo::exists(device))
        pause(kDeviceSettleMs);
    if (mountWithKernelFileSystems(device, mountPoint, flags))
        return true;
    return mountWithHelpers(device, mountPoint, flags);
}

bool MLinuxFunction::USBTestMount(const QString &path)
{
    // Compared word by word: /media/usb must not count as mounted because /media/usb1 is.
    const QStringList words = queryOutput(QStringLiteral("mount"), {}).split(QLatin1Char(' '));
    return words.contains(QDir::cleanPath(path));
}

bool MLinuxFunction::USBUMount(const QString &path)
{
    const QString absolutePath = QDir(path).absolutePath();
    if (!USBTestMount(absolutePath))
        return true;
    if (!QFileInfo(absolutePath).isDir())
        return false;
    MRunFunction::runSyncToDisk();
    // Read-only first, so that whatever the unmount leaves behind is already on the medium.
    runRemount(absolutePath, false);
    return ::umount(QFile::encodeName(absolutePath).constData()) == 0;
}

bool MLinuxFunction::USBTestMountAndUnMount(const QString &path)
{
    return USBTestMount(path) && USBUMount(path);
}

bool MLinuxFunction::remountTo(const QDir &dir, bool readWrite)
{
    const QString path = dir.absolutePath();
    if (!USBTestMount(path))
        return false;
    return runRemount(path, readWrite);
}

bool MLinuxFunction::remountBootToRW()
{
    return remountTo(QDir(boardFile("/boot")), true);
}

bool MLinuxFunction::remountBootToRO()
{
    return remountTo(QDir(boardFile("/boot")), false);
}

bool MLinuxFunction::enBootRW(bool readWrite)
{
    const QString fstabPath = boardFile("/etc/fstab");
    bool opened = false;
    QStringList lines = nonEmptyLines(QString::fromLocal8Bit(readWholeFile(fstabPath, &opened)));
    if (!opened)
        return false;
    static const QRegularExpression bootLine(QStringLiteral(".*/dev/mmcblk0p1\\s+/boot.*"));
    const int index = lines.indexOf(bootLine);
    if (index < 0)
        return false;
    const QString from = readWrite ? QStringLiteral(",ro") : QStringLiteral(",rw");
    const QString to = readWrite ? QStringLiteral(",rw") : QStringLiteral(",ro");
    if (!lines.at(index).contains(from))
        return false;
    lines[index].replace(from, to);

    // fstab decides whether the board boots: a power cut must leave the old or the new
    // file, never half of one.
    QSaveFile fstab(fstabPath);
    const QByteArray text = lines.join(QLatin1Char('\n')).toLocal8Bit();
    if (!fstab.open(QIODevice::WriteOnly) || fstab.write(text) != text.size() || !fstab.commit())
        return false;
    MRunFunction::runSyncToDisk();
    qDebug() << "enBootRW" << (readWrite ? "Set RW BOOT mount." : "Set RO BOOT mount.");
    return true;
}
