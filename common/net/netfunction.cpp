// MNetwork: the configuration files (interfaces, link daemon, resolver), the defaults and
// the one-enabled-interface choice. Reading and editing the interfaces file line by line
// is in netfunction_Interfaces.cpp, the live queries in netfunction_Live.cpp.

#include "netfunction.h"

#include "ConfigFiles.h"
#include "FilesConsts.h"
#include "FilesWorks.h"
#include "QtCompat.h"
#include "netfunction_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <utility>

using MNetworkPrivate::debugLine;
using MNetworkPrivate::editedInterfaces;
using MNetworkPrivate::etcPath;
using MNetworkPrivate::inetStanzaNames;
using MNetworkPrivate::joinLines;
using MNetworkPrivate::readLines;
using MNetworkPrivate::refusal;
using MNetworkPrivate::settingsFromLines;
using MNetworkPrivate::shown;

// Off by default, so debugLine prints nothing until a caller sets it; refusals go through qWarning
// regardless.
bool MNetwork::fEnDebug = false;

namespace {

// Every path below is relative and is resolved by etcPath, so the same names serve whichever root
// it applies.
const char kInterfacesFile[] = "network/interfaces";
const char kResolvConfFile[] = "resolv.conf";
const char kIfPlugdDir[] = "ifplugd";
const char kIfPlugdConfFile[] = "ifplugd/ifplugd.conf";
const char kAllNetworksFlagFile[] = "q6.conf/enallnetwork.conf";
const char kEnabledInterfaceKey[] = "Global/CurrentNetworkInterface";
const char kAPPassPhraseKey[] = "Global/AccessPointPassPhrase";
const char kAPPassPhraseDefault[] = "4719305586";

QString interfacesFilePath()
{
    return etcPath(QLatin1String(kInterfacesFile));
}

// Replaces the first line matching pattern by line, or appends line when none matches.
void replaceOrAppend(QStringList *lines, const QRegularExpression &pattern, const QString &line)
{
    // The loop takes each line by reference, so assigning to existing edits the list in place;
    // only the first match changes, and later duplicates of the key stay as they were.
    for (QString &existing : *lines) {
        if (pattern.match(existing).hasMatch()) {
            existing = line;
            return;
        }
    }
    lines->append(line);
}

bool anyLineMatches(const QStringList &lines, const QRegularExpression &pattern)
{
    for (const QString &line : lines) {
        if (pattern.match(line).hasMatch())
            return true;
    }
    return false;
}

// The link daemon's settings for the list: its file's lines with the interface lines set.
QByteArray ifPlugdText(const QList<MInterfaceSettings> &list, const QString &path)
{
    QStringList managed;
    QStringList hotplug;
    for (const MInterfaceSettings &settings : list) {
        // Only enabled interfaces with a DHCP or static method are handed to the daemon, so the
        // loopback, disabled entries and unknown methods never appear in its interface lines.
        if (!settings.fEnabled || (settings.fMethod != MInterfaceSettings::imDHCP &&
                                   settings.fMethod != MInterfaceSettings::imStatic))
            continue;
        managed << settings.fName;
        // A name containing "wlan" goes to both lists. For example eth0 static, wlan0 DHCP and lo
        // give INTERFACES="eth0 wlan0" and HOTPLUG_INTERFACES="wlan0".
        if (settings.fName.contains(QLatin1String("wlan")))
            hotplug << settings.fName;
    }

    QFile file(path);
    QStringList lines;
    if (file.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    replaceOrAppend(&lines, QRegularExpression(QStringLiteral("^INTERFACES=.*")),
                    QStringLiteral("INTERFACES=\"%1\"").arg(managed.join(QLatin1Char(' '))));
    replaceOrAppend(
        &lines, QRegularExpression(QStringLiteral("^HOTPLUG_INTERFACES=.*")),
        QStringLiteral("HOTPLUG_INTERFACES=\"%1\"").arg(hotplug.join(QLatin1Char(' '))));
    // ARGS and each ARGS_<name> get a default only when absent, so values already in the file
    // survive every save.
    if (!anyLineMatches(lines, QRegularExpression(QStringLiteral("^ARGS=.*"))))
        lines << QStringLiteral("ARGS=\"-MfI -u2 -d2\"");
    for (const QString &name : std::as_const(hotplug)) {
        // The name is escaped so that characters with a meaning in patterns match themselves
        // instead of widening the search.
        const QRegularExpression argsLine(
            QStringLiteral("^ARGS_%1=.*").arg(QRegularExpression::escape(name)));
        if (!anyLineMatches(lines, argsLine))
            lines << QStringLiteral("ARGS_%1=\"-fMwI -u5 -d2\"").arg(name);
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// The names of the list, checked as the link daemon's settings take them.
QString refusedIfPlugdName(const QList<MInterfaceSettings> &list)
{
    for (const MInterfaceSettings &settings : list) {
        // The first name that fails the check decides the refusal; an empty result means every
        // name passed.
        if (!MConfigFiles::isInterfaceName(settings.fName))
            return QStringLiteral("Refused interface name: \"%1\".").arg(shown(settings.fName));
    }
    return QString();
}

// Whether the board runs the link daemon at all: without its folder there is nothing to
// configure.
bool hasIfPlugd()
{
    return QFileInfo(etcPath(QLatin1String(kIfPlugdDir))).isDir();
}

// The address of a resolver line as the C library's resolver reads it: the word after
// "nameserver", cut at a blank, ';' or '#'. Leading blanks are allowed, as the program
// always read them.
QString nameServerOf(const QString &line)
{
    const QLatin1String keyword("nameserver");
    const QString text = line.trimmed();
    if (!text.startsWith(keyword) || text.size() <= keyword.size() ||
        !text.at(keyword.size()).isSpace())
        return QString();
    const QString value = text.mid(keyword.size()).trimmed();
    int cut = 0;
    while (cut < value.size() && !value.at(cut).isSpace() && value.at(cut) != QLatin1Char(';') &&
           value.at(cut) != QLatin1Char('#'))
        ++cut;
    return value.left(cut);
}

bool isNameServerLine(const QString &line)
{
    return !nameServerOf(line).isEmpty();
}

bool allInterfacesEnabled()
{
    // A set flag means all interfaces are enabled, which the one-interface functions below
    // represent as an empty name.
    return MFilesWorks::checkFlagFileState(QFileInfo(etcPath(QLatin1String(kAllNetworksFlagFile))),
                                           QStringLiteral("ENABLED"));
}

QString globalSettingsPath()
{
    return MFilesConsts::getQ6GlobalSettingsFileName().absoluteFilePath();
}

} // namespace

namespace MNetworkPrivate {

void debugLine(const char *operation, const QString &text)
{
    if (MNetwork::fEnDebug)
        qDebug().noquote() << operation << text;
}

} // namespace MNetworkPrivate

MNetwork::MNetwork(QObject *parent) : QObject(parent)
{
    // The pass phrase of the access point is a setting; the built-in value is only its
    // default.
    QSettings settings(globalSettingsPath(), QSettings::IniFormat);
    useUtf8IniCodec(settings);
    // The pass phrase is read once, here; a later change to the settings file is seen only by an
    // MNetwork made afterwards.
    fAPPassPhrase =
        settings.value(QLatin1String(kAPPassPhraseKey), QLatin1String(kAPPassPhraseDefault))
            .toString();
}

QStringList MNetwork::getInterfacesList()
{
    return inetStanzaNames(readLines(interfacesFilePath()));
}

MInterfaceSettings MNetwork::getInterfaceSettings(const QString &name)
{
    return settingsFromLines(readLines(interfacesFilePath()), name);
}

void MNetwork::enumerateInterfaces()
{
    fInterfaces.clear();
    // getInterfacesList already drops duplicate names, so each interface is read and stored once.
    for (const QString &name : getInterfacesList()) {
        const MInterfaceSettings settings = getInterfaceSettings(name);
        if (!settings.fPresent)
            continue;
        fInterfaces << settings;
        // The loopback is kept in the list but left out of the debug text.
        if (name != QLatin1String("lo")) {
            const QString address = settings.fMethod == MInterfaceSettings::imDHCP
                                        ? QStringLiteral("DHCP")
                                        : settings.fAddress.toString();
            debugLine("enumerateInterfaces",
                      QStringLiteral("Interface: %1. Exists: %2. Enabled: %3. IP: %4.")
                          .arg(name,
                               settings.fPresent ? QStringLiteral("yes") : QStringLiteral("no"),
                               settings.fEnabled ? QStringLiteral("yes") : QStringLiteral("no"),
                               address));
        }
    }
}

bool MNetwork::saveInterfaces()
{
    const QString path = interfacesFilePath();
    bool exists = false;
    // The old bytes are taken before the edit so that the ".bak" copy holds the file exactly as it
    // was, and exists decides whether a copy is made at all.
    const QByteArray old = MConfigFiles::readAll(path, &exists);
    QString refused;
    // The edit also refuses names listed twice and bad fields; on a refusal nothing is written and
    // fInterfaces is left as it is.
    const QStringList lines = editedInterfaces(readLines(path), fInterfaces, &refused);
    if (!refused.isEmpty()) {
        refusal("saveInterfaces", refused);
        return false;
    }
    // The old file as "<name>.bak", the new one and the link daemon's settings are
    // written all or none: a save that fails half-way would leave the daemon watching
    // interfaces that no longer come up.
    QList<QPair<QString, QByteArray>> files;
    if (exists)
        files << qMakePair(QStringLiteral("%1.bak").arg(path), old);
    files << qMakePair(path, joinLines(lines));
    // Without the daemon's folder its settings file is neither created nor touched, and the save
    // can still succeed.
    if (hasIfPlugd()) {
        const QString ifPlugdPath = etcPath(QLatin1String(kIfPlugdConfFile));
        files << qMakePair(ifPlugdPath, ifPlugdText(fInterfaces, ifPlugdPath));
    } else {
        debugLine("saveInterfaces", QStringLiteral("No link daemon: %1 left alone.")
                                        .arg(etcPath(QLatin1String(kIfPlugdConfFile))));
    }
    QString failed;
    // On failure failed names the file that could not be written, and it goes into the warning.
    if (!MConfigFiles::replaceFiles(files, &failed)) {
        refusal("saveInterfaces", QStringLiteral("Write %1 err!").arg(failed));
        return false;
    }
    return true;
}

bool MNetwork::saveIfPlugdConf()
{
    const QString path = etcPath(QLatin1String(kIfPlugdConfFile));
    // Leaving the file alone counts as success, so callers need not check for the daemon first.
    if (!hasIfPlugd()) {
        debugLine("saveIfPlugdConf", QStringLiteral("No link daemon: %1 left alone.").arg(path));
        return true;
    }
    // Unlike saveInterfaces, only the names are checked here, because the daemon's lines hold
    // nothing but names.
    const QString refused = refusedIfPlugdName(fInterfaces);
    if (!refused.isEmpty()) {
        refusal("saveIfPlugdConf", refused);
        return false;
    }
    if (!MConfigFiles::replaceFile(path, ifPlugdText(fInterfaces, path))) {
        refusal("saveIfPlugdConf", QStringLiteral("Write %1 err!").arg(path));
        return false;
    }
    return true;
}

void MNetwork::enumerateResolvConf()
{
    // All three lists are read anew, so reading twice never doubles an entry.
    fNameServers.clear();
    fSearchList.clear();
    fDomainList.clear();
    for (const QString &line : readLines(etcPath(QLatin1String(kResolvConfFile)))) {
        // A server keeps its place with a comment after it, as the resolver reads it.
        const QString server = nameServerOf(line);
        if (!server.isEmpty()) {
            // A server whose word does not parse as an address still counts as a nameserver line,
            // so it is skipped rather than read as a domain or search line; it just adds no
            // address.
            const QHostAddress address(server);
            if (!address.isNull())
                fNameServers << address;
            continue;
        }
        // Only lines of exactly two words are taken, so "search a.example b.example" adds nothing
        // to either list.
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != 2)
            continue;
        const QString &key = words.at(0);
        if (key == QLatin1String("domain"))
            fDomainList << words.at(1);
        else if (key == QLatin1String("search"))
            fSearchList << words.at(1);
    }
}

bool MNetwork::saveResolvConf()
{
    const QString path = etcPath(QLatin1String(kResolvConfFile));
    bool exists = false;
    const QStringList lines = readLines(path, &exists);
    // A missing resolver file is not created; the save fails before anything else is checked.
    if (!exists)
        return false;
    // An address that never parsed is null and would be written as an empty "nameserver" line, so
    // the whole save is refused first.
    for (const QHostAddress &server : std::as_const(fNameServers)) {
        if (server.isNull()) {
            refusal("saveResolvConf", QStringLiteral("Refused nameserver: an empty address."));
            return false;
        }
    }
    // Only the nameserver lines are the program's. The n-th line takes the n-th server;
    // a line whose server stays keeps its comment; servers beyond the old lines follow
    // the last of them (or open the file), lines beyond the servers go.
    QStringList out;
    int next = 0;
    int lastServerLine = -1;
    for (const QString &line : lines) {
        if (!isNameServerLine(line)) {
            out << line;
            continue;
        }
        // Once the servers run out, later nameserver lines are neither kept nor replaced, so they
        // disappear from the output.
        if (next < fNameServers.size()) {
            const QHostAddress &server = fNameServers.at(next++);
            // The line's address is compared as a parsed address, not as text, so a kept server
            // keeps its trailing comment and spacing.
            out << (QHostAddress(nameServerOf(line)) == server
                        ? line
                        : QStringLiteral("nameserver %1").arg(server.toString()));
            // This records the output index, not the input index, so the inserts below land right
            // after the last written server line.
            lastServerLine = out.size() - 1;
        }
    }
    QStringList added;
    for (; next < fNameServers.size(); ++next)
        added << QStringLiteral("nameserver %1").arg(fNameServers.at(next).toString());
    // With no old server line lastServerLine is -1, so the new lines open the file at index 0, 1
    // and so on, in list order.
    for (int i = 0; i < added.size(); ++i)
        out.insert(lastServerLine + 1 + i, added.at(i));
    if (!MConfigFiles::replaceFile(path, joinLines(out))) {
        refusal("saveResolvConf", QStringLiteral("Write %1 err!").arg(path));
        return false;
    }
    return true;
}

QString MNetwork::allResolvNameServers() const
{
    QStringList servers;
    // Duplicates are removed by their text form, keeping the first place, so servers a, b, a give
    // "a;b".
    for (const QHostAddress &server : fNameServers) {
        const QString text = server.toString();
        if (!servers.contains(text))
            servers << text;
    }
    return servers.join(QLatin1Char(';'));
}

bool MNetwork::resetNetworksToDefault()
{
    MInterfaceSettings loopback;
    loopback.fName = QStringLiteral("lo");
    loopback.fMethod = MInterfaceSettings::imLoopback;
    loopback.fPresent = true;
    loopback.fEnabled = true;

    MInterfaceSettings wired;
    wired.fName = QStringLiteral("eth0");
    wired.fMethod = MInterfaceSettings::imStatic;
    wired.fPresent = true;
    wired.fEnabled = true;
    wired.fAddress = QHostAddress(QStringLiteral("192.168.0.150"));
    wired.fNetmask = QHostAddress(QStringLiteral("255.255.255.0"));
    wired.fGateway = QHostAddress(QStringLiteral("192.168.0.5"));
    wired.fMetric = 1;

    MInterfaceSettings wireless;
    wireless.fName = QStringLiteral("wlan0");
    wireless.fMethod = MInterfaceSettings::imDHCP;
    wireless.fPresent = true;
    wireless.fEnabled = false;

    // The defaults replace the lists in memory before saving, so they stay in the object even when
    // a save is refused.
    fInterfaces = {loopback, wired, wireless};
    fNameServers = {QHostAddress(QStringLiteral("8.8.8.8"))};
    // Both results are taken before combining them, so the resolver file is written even when the
    // interfaces save fails.
    const bool interfacesSaved = saveInterfaces();
    const bool resolverSaved = saveResolvConf();
    return interfacesSaved && resolverSaved;
}

bool MNetwork::globalSaveEnabledInterface(const QString &name)
{
    // When the all-networks flag is set, the stored choice becomes empty whatever name the caller
    // passed.
    const QString wanted = allInterfacesEnabled() ? QString() : name;
    QSettings settings(globalSettingsPath(), QSettings::IniFormat);
    useUtf8IniCodec(settings);
    const QString current = settings.value(QLatin1String(kEnabledInterfaceKey)).toString();
    debugLine("globalSaveEnabledInterface",
              QStringLiteral("Current enabled interface: %1.").arg(current));
    // The key is written only when its value changes, which avoids rewriting the settings file on
    // every call.
    if (current != wanted) {
        settings.setValue(QLatin1String(kEnabledInterfaceKey), wanted);
        debugLine("globalSaveEnabledInterface",
                  QStringLiteral("New enabled interface: %1.").arg(wanted));
    }
    // sync writes pending changes, so the status seen afterwards includes any write error.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString MNetwork::globalEnabledInterface()
{
    // The flag takes precedence over the stored key, so a name saved earlier is ignored while the
    // flag is set.
    if (allInterfacesEnabled()) {
        debugLine("globalEnabledInterface", QStringLiteral("Current enabled interface: ALL."));
        return QString();
    }
    QSettings settings(globalSettingsPath(), QSettings::IniFormat);
    useUtf8IniCodec(settings);
    const QString name = settings.value(QLatin1String(kEnabledInterfaceKey)).toString();
    debugLine("globalEnabledInterface", QStringLiteral("Current enabled interface: %1.").arg(name));
    return name;
}

bool MNetwork::saveHostAPConf()
{
    return true;
}

bool MNetwork::restartWiFiAPServices()
{
    return true;
}

bool MNetwork::disableNotEnabledInterfaces(const QStringList &names, bool enable)
{
    Q_UNUSED(names)
    Q_UNUSED(enable)
    return true;
}

MInterfaceSettings MNetwork::intFindInterface(const QString &name)
{
    Q_UNUSED(name)
    return MInterfaceSettings();
}
