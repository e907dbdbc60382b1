#include "sambafunctions.h"

#include "ConfigFiles.h"
#include "FilesWorks.h"
#include "SysRoot.h"
#include "runfunction.h"

#include <QByteArrayList>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

// A line end would end the password's line early and start one of the text's own choosing.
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

// One logical line of smb.conf as Samba reads it: physical lines joined while one ends
// in a backslash.
struct ConfLine
{
    int first = 0; // index of its first physical line
    int count = 1; // physical lines it spans
    QString text;  // the joined text, backslashes of the joins removed
};

QList<ConfLine> logicalLines(const QStringList &lines)
{
    QList<ConfLine> logical;
    for (int i = 0; i < lines.size(); ++i) {
        ConfLine line;
        line.first = i;
        QString text = lines.at(i);
        while (text.trimmed().endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            text = text.trimmed();
            text.chop(1);
            text += lines.at(++i);
            ++line.count;
        }
        line.text = text;
        logical << line;
    }
    return logical;
}

bool isConfComment(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) ||
           trimmed.startsWith(QLatin1Char(';'));
}

// The section a "[name]" line opens; empty for any other line.
QString sectionOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return QString();
    const int end = trimmed.indexOf(QLatin1Char(']'));
    return end > 0 ? trimmed.mid(1, end - 1).trimmed() : QString();
}

// Parameter names as Samba compares them: letter case and blanks do not count.
QString canonicalKey(const QString &key)
{
    QString canonical;
    for (const QChar c : key) {
        if (!c.isSpace())
            canonical += c.toLower();
    }
    return canonical;
}

// The parameter name of a "name = value" line, as written (trimmed); empty for others.
QString keyOf(const QString &text)
{
    if (isConfComment(text) || !sectionOf(text).isEmpty())
        return QString();
    const int equals = text.indexOf(QLatin1Char('='));
    return equals > 0 ? text.left(equals).trimmed() : QString();
}

QString valueOf(const QString &text)
{
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QString indentOf(const QString &line)
{
    int i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return line.left(i);
}

// Samba reads both names as its global section.
bool isGlobalSection(const QString &name)
{
    return name.compare(QLatin1String("global"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("globals"), Qt::CaseInsensitive) == 0;
}

// The file as lines, without the empty part after a final line end.
QStringList confLines(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QByteArray joinConfLines(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    return text;
}

// smb.conf with the global parameter set: every line of it in [global] (or before the
// first section, which Samba reads as global too) becomes "name = value", keeping its
// indent and spelling; an absent parameter is added at the end of the global part.
QStringList withGlobalParameter(const QStringList &lines, const QString &key, const QString &value)
{
    const QList<ConfLine> logical = logicalLines(lines);
    QStringList out;
    bool inGlobal = true; // lines before any section are global
    bool found = false;
    int globalEnd = -1;  // in out: after the last global parameter
    int globalOpen = -1; // in out: after the first "[global]" line
    QString indent;
    bool hasIndent = false;
    for (const ConfLine &line : logical) {
        const QString section = sectionOf(line.text);
        if (!section.isEmpty()) {
            inGlobal = isGlobalSection(section);
            for (int i = 0; i < line.count; ++i)
                out << lines.at(line.first + i);
            if (inGlobal && globalOpen < 0)
                globalOpen = out.size();
            continue;
        }
        const QString lineKey = keyOf(line.text);
        if (inGlobal && !lineKey.isEmpty() && canonicalKey(lineKey) == canonicalKey(key)) {
            out << QStringLiteral("%1%2 = %3").arg(indentOf(line.text), lineKey, value);
            found = true;
        } else {
            for (int i = 0; i < line.count; ++i)
                out << lines.at(line.first + i);
        }
        if (inGlobal && !lineKey.isEmpty()) {
            if (!hasIndent)
                indent = indentOf(line.text);
            hasIndent = true;
            globalEnd = out.size();
        }
    }
    if (found)
        return out;
    const QString added = QStringLiteral("%1%2 = %3").arg(indent, key, value);
    if (globalEnd >= 0) {
        out.insert(globalEnd, added);
    } else if (globalOpen >= 0) {
        out.insert(globalOpen, added);
    } else {
        out.prepend(added);
        out.prepend(QStringLiteral("[global]"));
    }
    return out;
}

// A value Samba reads back as written: no control character (a line end would start a
// line of the value's own choosing, a NUL ends Samba's reading) and no trailing
// backslash, which would join the next line to this one.
bool isUsableValue(const QString &value)
{
    return !MConfigFiles::holdsControl(value) && !value.trimmed().endsWith(QLatin1Char('\\'));
}

void refusal(const char *operation, const QString &text)
{
    qWarning().noquote() << operation << text;
}

int setConfigValue(const char *operation, const char *key, const QString &text)
{
    if (!isUsableValue(text)) {
        refusal(operation, QStringLiteral("Refused %1: \"%2\".")
                               .arg(QLatin1String(key), MConfigFiles::shown(text)));
        return 1;
    }
    const QString path = boardFile(kConfigFile);
    bool exists = false;
    const QByteArray old = MConfigFiles::readAll(path, &exists);
    if (!exists) {
        refusal(operation, QStringLiteral("No %1.").arg(path));
        return 1;
    }
    const QByteArray edited =
        joinConfLines(withGlobalParameter(confLines(old), QLatin1String(key), text));
    if (!MConfigFiles::replaceFile(path, edited)) {
        refusal(operation, QStringLiteral("Write %1 err!").arg(path));
        return 1;
    }
    return 0;
}

// The host table with its 127.0.1.1 line naming the board: every line whose address
// field is 127.0.1.1 becomes "127.0.1.1 name"; without one, the line is added after the
// last 127.0.0.1 line (or at the end).
QStringList withLocalHostName(const QStringList &lines, const QString &name)
{
    const QString line = QStringLiteral("%1 %2").arg(QLatin1String(kLocalHostAddress), name);
    QStringList out = lines;
    bool found = false;
    int lastLoopback = -1;
    for (int i = 0; i < out.size(); ++i) {
        const QString address = out.at(i).simplified().section(QLatin1Char(' '), 0, 0);
        if (address == QLatin1String(kLocalHostAddress)) {
            out[i] = line;
            found = true;
        } else if (address == QLatin1String("127.0.0.1")) {
            lastLoopback = i;
        }
    }
    if (!found)
        out.insert(lastLoopback >= 0 ? lastLoopback + 1 : out.size(), line);
    return out;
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
    return setConfigValue("setServerString", "server string", text);
}

int SambaFunctions::setWorkgroup(const QString &text)
{
    return setConfigValue("setWorkgroup", "workgroup", text);
}

int SambaFunctions::setNetbiosName(const QString &name)
{
    if (!MConfigFiles::isNetbiosName(name)) {
        refusal("setNetbiosName",
                QStringLiteral("Refused netbios name: \"%1\".").arg(MConfigFiles::shown(name)));
        return 1;
    }
    // The host name, the host table and smb.conf change together or not at all: a board
    // whose host name and NetBIOS name differ answers to neither reliably.
    const QString configPath = boardFile(kConfigFile);
    const QString hostsPath = boardFile(kHostsFile);
    bool configExists = false;
    bool hostsExists = false;
    const QByteArray config = MConfigFiles::readAll(configPath, &configExists);
    const QByteArray hosts = MConfigFiles::readAll(hostsPath, &hostsExists);
    if (!configExists || !hostsExists) {
        refusal("setNetbiosName",
                QStringLiteral("No %1.").arg(configExists ? hostsPath : configPath));
        return 1;
    }
    QString failed;
    if (!MConfigFiles::replaceFiles(
            {qMakePair(boardFile(kHostNameFile), name.toLocal8Bit()),
             qMakePair(hostsPath, joinConfLines(withLocalHostName(confLines(hosts), name))),
             qMakePair(configPath, joinConfLines(withGlobalParameter(
                                       confLines(config), QStringLiteral("netbios name"), name)))},
            &failed)) {
        refusal("setNetbiosName", QStringLiteral("Write %1 err!").arg(failed));
        return 1;
    }
    return 0;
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
    // Read as Samba reads it: the value is the text after '=', blanks around it removed,
    // quotes, ';' and '#' inside it kept; the last line of the key wins.
    const QStringList lines = confLines(MConfigFiles::readAll(boardFile(kConfigFile)));
    QString section = QStringLiteral("global");
    QString value;
    for (const ConfLine &line : logicalLines(lines)) {
        const QString opened = sectionOf(line.text);
        if (!opened.isEmpty()) {
            section = opened;
            continue;
        }
        const QString lineKey = keyOf(line.text);
        const bool inGroup = isGlobalSection(group)
                                 ? isGlobalSection(section)
                                 : section.compare(group, Qt::CaseInsensitive) == 0;
        if (!lineKey.isEmpty() && inGroup && canonicalKey(lineKey) == canonicalKey(key))
            value = valueOf(line.text);
    }
    return value;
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
