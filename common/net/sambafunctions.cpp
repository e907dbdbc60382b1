#include "sambafunctions.h"

#include "FilesWorks.h"
#include "QtCompat.h"
#include "SysRoot.h"
#include "runfunction.h"

#include <QByteArrayList>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

#include <atomic>
#include <climits>

#include <signal.h>

namespace {

const char kConfigFile[] = "/etc/samba/smb.conf";
const char kHostsFile[] = "/etc/hosts";
const char kHostNameFile[] = "/etc/hostname";
const char kFlagDir[] = "/etc/q6.conf";
const char kFlagFile[] = "/etc/q6.conf/ensamba.conf";
const char kNmbdProgram[] = "/usr/sbin/nmbd";
const char kLocalHostAddress[] = "127.0.1.1";
const int kRunTimeoutMs = 15000;
const int kMountListTimeoutMs = 5000;
const int kReapTimeoutMs = 5000;

std::atomic<int> gProcessListTimeoutMs{200};

QString boardFile(const char *path)
{
    return MSysRoot::path(QLatin1String(path));
}

// A line end would end the setting early and start one of the text's own choosing.
bool holdsLineEnd(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Standard output of the program; empty when it did not finish within timeoutMs.
QByteArray programOutput(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    process.start(program, args, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs) || !process.waitForFinished(timeoutMs)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kReapTimeoutMs);
        }
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

// Every line of the file that starts with key becomes newLine; the rest stays byte for
// byte. The file is replaced whole, following a link to its target, so a power cut leaves
// the old or the new settings. 0 on success.
int replaceLinesStartingWith(const QString &path, const QByteArray &key, const QByteArray &newLine)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return 1;
    QFile current(target);
    if (!current.open(QIODevice::ReadOnly))
        return 1;
    QByteArrayList lines = current.readAll().split('\n');
    current.close();
    for (QByteArray &line : lines) {
        if (line.startsWith(key))
            line = newLine;
    }
    const QByteArray text = lines.join('\n');
    QSaveFile replacement(target);
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(text) != text.size() ||
        !replacement.commit())
        return 1;
    return 0;
}

int setConfigValue(const char *key, const QString &text)
{
    if (holdsLineEnd(text))
        return 1;
    const QByteArray keyBytes(key);
    return replaceLinesStartingWith(boardFile(kConfigFile), keyBytes,
                                    keyBytes + " = " + text.toLocal8Bit());
}

bool processListHolds(const QByteArray &command)
{
    return programOutput(QStringLiteral("ps"), {}, SambaFunctions::processListTimeoutMs())
        .contains(command);
}

// Sends signal to every process id pidof prints for the daemon. Only positive ids count:
// 0 and negative numbers would reach whole process groups. 0 when every id was
// signalled; 1 when none was printed or a signal failed, as kill reports it.
int signalDaemon(const QString &daemon, int signal)
{
    const QByteArrayList words =
        programOutput(QStringLiteral("pidof"), {daemon}, kRunTimeoutMs).simplified().split(' ');
    QList<pid_t> pids;
    for (const QByteArray &word : words) {
        bool isNumber = false;
        const qlonglong pid = word.toLongLong(&isNumber);
        if (isNumber && pid > 0 && pid <= INT_MAX)
            pids << pid_t(pid);
    }
    if (pids.isEmpty())
        return 1;
    int status = 0;
    for (const pid_t pid : pids) {
        if (::kill(pid, signal) != 0)
            status = 1;
    }
    return status;
}

} // namespace

bool SambaFunctions::sambaExists()
{
    return QFileInfo::exists(boardFile(kNmbdProgram));
}

bool SambaFunctions::isEnabledSamba()
{
    QFile flag(boardFile(kFlagFile));
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    const QString firstLine = QString::fromLocal8Bit(flag.readLine());
    return firstLine.simplified().toLower() == QLatin1String("enabled");
}

bool SambaFunctions::setEnabledSamba(bool enabled)
{
    QDir().mkpath(boardFile(kFlagDir));
    return MFilesWorks::createFlagFile(QFileInfo(boardFile(kFlagFile)),
                                       enabled ? QStringLiteral("ENABLED")
                                               : QStringLiteral("DISABLED"));
}

int SambaFunctions::setServerString(const QString &text)
{
    return setConfigValue("server string", text);
}

int SambaFunctions::setWorkgroup(const QString &text)
{
    return setConfigValue("workgroup", text);
}

int SambaFunctions::setNetbiosName(const QString &name)
{
    if (holdsLineEnd(name))
        return 1;
    QFile hostName(boardFile(kHostNameFile));
    if (!hostName.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return 1;
    const QByteArray nameBytes = name.toLocal8Bit();
    const bool written = hostName.write(nameBytes) == nameBytes.size();
    hostName.close();
    if (!written)
        return 1;
    const QByteArray address(kLocalHostAddress);
    if (replaceLinesStartingWith(boardFile(kHostsFile), address, address + ' ' + nameBytes) != 0)
        return 1;
    return setConfigValue("netbios name", name);
}

int SambaFunctions::changeSambaPassword(const QString &userName, const QString &password)
{
    if (!sambaExists() || !isEnabledSamba())
        return 0;
    if (userName.startsWith(QLatin1Char('-')) || holdsLineEnd(password))
        return 1;
    // smbpasswd -s reads the new password and its confirmation, one per line. They used
    // to pass through echo -e in a shell line, which expanded $, backquotes and backslash
    // sequences; now the password arrives exactly as typed and never on a command line.
    const QByteArray line = password.toLocal8Bit() + '\n';
    const int code = MRunFunction::runSimpleExtProgrammWithInput(
        QStringLiteral("smbpasswd"),
        {QStringLiteral("-L"), QStringLiteral("-s"), QStringLiteral("-a"), QStringLiteral("-U"),
         userName},
        line + line, kRunTimeoutMs);
    return code == 0 ? 0 : 1;
}

bool SambaFunctions::nmbdRunning()
{
    return processListHolds("nmbd -D");
}

bool SambaFunctions::smbdRunning()
{
    return processListHolds("smbd -D");
}

int SambaFunctions::startServices()
{
    if (!nmbdRunning())
        MRunFunction::runSimpleDeatachExtProgramm(QStringLiteral("nmbd"), {QStringLiteral("-D")});
    if (!smbdRunning())
        MRunFunction::runSimpleDeatachExtProgramm(QStringLiteral("smbd"), {QStringLiteral("-D")});
    return 0;
}

int SambaFunctions::stopServices()
{
    int status = 0;
    if (nmbdRunning())
        status += signalDaemon(QStringLiteral("nmbd"), SIGKILL);
    if (smbdRunning())
        status += signalDaemon(QStringLiteral("smbd"), SIGKILL);
    return status;
}

int SambaFunctions::restartServices()
{
    return stopServices() + startServices();
}

int SambaFunctions::reloadParams()
{
    return signalDaemon(QStringLiteral("smbd"), SIGHUP);
}

int SambaFunctions::smbMount()
{
    return 0;
}

QString SambaFunctions::getSambaParam(const QString &key, const QString &group)
{
    QSettings config(boardFile(kConfigFile), QSettings::IniFormat);
    useUtf8IniCodec(config);
    const QVariant value = config.value(group + QLatin1Char('/') + key);
    // The INI reader splits a value at its commas ("lo, eth0"); the caller wants the text.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

QMap<int, MSambaMountItem> SambaFunctions::getSambaMountList()
{
    const QString mounts =
        QString::fromLocal8Bit(programOutput(QStringLiteral("mount"), {}, kMountListTimeoutMs));
    QStringList shares;
    for (const QString &line : mounts.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("type cifs")))
            shares << line;
    }
    qDebug().noquote() << "getSambaMountList" << shares.join(QLatin1Char('\n'));
    return {};
}

int SambaFunctions::processListTimeoutMs()
{
    return gProcessListTimeoutMs;
}

void SambaFunctions::setProcessListTimeoutMs(int ms)
{
    gProcessListTimeoutMs = ms;
}
