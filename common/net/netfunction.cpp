// MNetwork: the configuration files (interfaces, link daemon, resolver), the defaults and
// the one-enabled-interface choice. The live queries are in netfunction_Live.cpp.

#include "netfunction.h"

#include "FilesConsts.h"
#include "FilesWorks.h"
#include "QtCompat.h"
#include "netfunction_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <utility>

using MNetworkPrivate::debugLine;
using MNetworkPrivate::etcPath;

bool MNetwork::fEnDebug = false;

namespace {

const char kInterfacesFile[] = "network/interfaces";
const char kResolvConfFile[] = "resolv.conf";
const char kIfPlugdConfFile[] = "ifplugd/ifplugd.conf";
const char kAllNetworksFlagFile[] = "q6.conf/enallnetwork.conf";
const char kEnabledInterfaceKey[] = "Global/CurrentNetworkInterface";
const char kAPPassPhraseKey[] = "Global/AccessPointPassPhrase";
const char kAPPassPhraseDefault[] = "4719305586";

QString interfacesFilePath()
{
    return etcPath(QLatin1String(kInterfacesFile));
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Replaces the file in one step (through a symbolic link, to its target): a failed write
// or a power cut leaves the old file whole.
bool replaceFile(const QString &path, const QByteArray &content)
{
    // Unbuffered: QSaveFile notices a failed write only while the data is handed over; a
    // failure in the final flush would still be committed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(content) != content.size() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QRegularExpression caseless(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

QString firstMatch(const QRegularExpression &pattern, const QString &text, int group = 0)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(group) : QString();
}

QHostAddress firstDottedQuad(const QString &line)
{
    static const QRegularExpression quad(
        QStringLiteral("\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}"));
    return QHostAddress(firstMatch(quad, line));
}

// The option lines of a stanza set its fields; the first pattern that matches a line wins.
void readStanzaOption(const QString &line, MInterfaceSettings *settings)
{
    static const QRegularExpression address =
        caseless(QStringLiteral("((^|\\s+)address)(\\s+)(\\d{1,3}\\.){3}\\d{1,3}"));
    static const QRegularExpression netmask =
        caseless(QStringLiteral("((^|\\s+)netmask)(\\s+)(\\d{1,3}\\.){3}\\d{1,3}"));
    static const QRegularExpression gateway =
        caseless(QStringLiteral("((^|\\s+)gateway)(\\s+)(\\d{1,3}\\.){3}\\d{1,3}"));
    static const QRegularExpression metric =
        caseless(QStringLiteral("((^|\\s+)metric)(\\s+)\\d{1,6}"));
    static const QRegularExpression hwAddress =
        caseless(QStringLiteral("((^|\\s+)hwaddress ether)(\\s+)(\\w{2}\\:){5}\\w{2}"));
    static const QRegularExpression wpaConf =
        caseless(QStringLiteral("(?:^|\\s+)wpa-conf\\s+(.*)"));
    static const QRegularExpression dnsDomain =
        caseless(QStringLiteral("(?:^|\\s+)dns-domain\\s+(.*)"));
    static const QRegularExpression dnsServers =
        caseless(QStringLiteral("(?:^|\\s+)dns-nameservers\\s+(.*)"));
    static const QRegularExpression number(QStringLiteral("\\d+"));
    static const QRegularExpression macAddress(QStringLiteral("(\\w{2}\\:){5}\\w{2}"));

    if (address.match(line).hasMatch()) {
        settings->fAddress = firstDottedQuad(line);
    } else if (netmask.match(line).hasMatch()) {
        settings->fNetmask = firstDottedQuad(line);
    } else if (gateway.match(line).hasMatch()) {
        settings->fGateway = firstDottedQuad(line);
    } else if (metric.match(line).hasMatch()) {
        settings->fMetric = firstMatch(number, line).toInt();
    } else if (hwAddress.match(line).hasMatch()) {
        settings->fHwAddress = firstMatch(macAddress, line);
    } else if (wpaConf.match(line).hasMatch()) {
        settings->fWpaConf = firstMatch(wpaConf, line, 1).trimmed();
    } else if (dnsDomain.match(line).hasMatch()) {
        settings->fDnsDomain = firstMatch(dnsDomain, line, 1).trimmed();
    } else if (dnsServers.match(line).hasMatch()) {
        const QStringList servers =
            firstMatch(dnsServers, line, 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &server : servers) {
            const QHostAddress serverAddress(server.trimmed());
            if (!serverAddress.isNull())
                settings->fDnsServers << serverAddress;
        }
    }
}

int methodOfIfaceLine(const QString &line, bool *unknown)
{
    *unknown = false;
    if (line.contains(caseless(QStringLiteral("\\bdhcp\\b"))))
        return MInterfaceSettings::imDHCP;
    if (line.contains(caseless(QStringLiteral("\\bstatic\\b"))))
        return MInterfaceSettings::imStatic;
    if (line.contains(caseless(QStringLiteral("\\bloopback\\b"))))
        return MInterfaceSettings::imLoopback;
    *unknown = true;
    return MInterfaceSettings::imUnknown;
}

QString commentForInterface(const QString &name)
{
    static const struct
    {
        const char *prefix;
        const char *comment;
    } comments[] = {
        {"eth0", "# The wired interface\n"},
        {"wlan10", "# The AP wireless interface\n"},
        {"wlan0", "# The wireless interface\n"},
        {"ppp0", "# The GRPS/3G/4G interface\n"},
    };
    for (const auto &entry : comments) {
        if (name.startsWith(QLatin1String(entry.prefix), Qt::CaseInsensitive))
            return QLatin1String(entry.comment);
    }
    return QString();
}

QString stanzaText(const MInterfaceSettings &settings)
{
    if (settings.fMethod == MInterfaceSettings::imLoopback)
        return QStringLiteral("# The loopback interface\nauto lo\niface lo inet loopback\n\n");
    if (!settings.fPresent || !settings.fEnabled)
        return QString();
    const bool isStatic = settings.fMethod == MInterfaceSettings::imStatic;
    if (isStatic && settings.fAddress.isNull())
        return QString();

    QString text = commentForInterface(settings.fName);
    text += QStringLiteral("auto %1\n").arg(settings.fName);
    text += QStringLiteral("iface %1 inet %2\n")
                .arg(settings.fName, isStatic ? QStringLiteral("static") : QStringLiteral("dhcp"));
    if (isStatic) {
        text += QStringLiteral(" address %1\n").arg(settings.fAddress.toString());
        if (!settings.fNetmask.isNull())
            text += QStringLiteral(" netmask %1\n").arg(settings.fNetmask.toString());
        if (!settings.fGateway.isNull())
            text += QStringLiteral(" gateway %1\n").arg(settings.fGateway.toString());
    }
    if (settings.fMetric > 0)
        text += QStringLiteral(" metric %1\n").arg(settings.fMetric);
    if (!settings.fDnsDomain.isEmpty())
        text += QStringLiteral(" dns-domain %1\n").arg(settings.fDnsDomain);
    if (!settings.fDnsServers.isEmpty()) {
        text += QLatin1String(" dns-nameservers");
        for (const QHostAddress &server : settings.fDnsServers)
            text += QStringLiteral(" %1").arg(server.toString());
        text += QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    return text;
}

// Keeps the old file as "<name>.bak" beside it, replacing an older copy.
void backUpFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    const QString backup = QStringLiteral("%1.bak").arg(path);
    QFile::remove(backup);
    QFile::copy(path, backup);
}

// Replaces the first line matching pattern by line, or appends line when none matches.
void replaceOrAppend(QStringList *lines, const QRegularExpression &pattern, const QString &line)
{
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

bool allInterfacesEnabled()
{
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
    fAPPassPhrase =
        settings.value(QLatin1String(kAPPassPhraseKey), QLatin1String(kAPPassPhraseDefault))
            .toString();
}

QStringList MNetwork::getInterfacesList()
{
    static const QRegularExpression ifaceLine = caseless(QStringLiteral("^iface.*\\sinet.*"));
    static const QRegularExpression ifaceName =
        caseless(QStringLiteral("(?:^iface\\s+)(.*)(?:\\s+inet.*)"));
    QStringList names;
    for (const QString &line : readLines(interfacesFilePath())) {
        if (ifaceLine.match(line).hasMatch())
            names << firstMatch(ifaceName, line, 1).trimmed();
    }
    // An interface with an inet and an inet6 stanza is still one interface: listing it
    // twice would write its stanza twice.
    names.removeDuplicates();
    return names;
}

MInterfaceSettings MNetwork::getInterfaceSettings(const QString &name)
{
    const QString escaped = QRegularExpression::escape(name);
    const QRegularExpression autoLine =
        caseless(QStringLiteral("^auto.*\\s\\b%1\\b.*").arg(escaped));
    const QRegularExpression hotplugLine =
        caseless(QStringLiteral("^allow-hotplug.*\\s\\b%1\\b.*").arg(escaped));
    const QRegularExpression ifaceLine =
        caseless(QStringLiteral("^iface\\s+%1\\s+inet.*").arg(escaped));
    static const QRegularExpression stanzaEnd =
        caseless(QStringLiteral("^(auto|iface|allow-hotplug|mapping).*"));

    MInterfaceSettings settings;
    settings.fName = name;
    const QStringList lines = readLines(interfacesFilePath());
    for (const QString &line : lines) {
        if (autoLine.match(line).hasMatch() || hotplugLine.match(line).hasMatch())
            settings.fEnabled = true;
    }
    for (int i = 0; i < lines.size(); ++i) {
        if (ifaceLine.match(lines.at(i)).hasMatch()) {
            settings.fPresent = true;
            settings.fIndex = i;
            break;
        }
    }
    if (!settings.fPresent)
        return settings;

    settings.fMethod = methodOfIfaceLine(lines.at(settings.fIndex), &settings.fUnknownMethod);
    for (int i = settings.fIndex + 1; i < lines.size(); ++i) {
        if (stanzaEnd.match(lines.at(i)).hasMatch())
            break;
        readStanzaOption(lines.at(i), &settings);
    }
    return settings;
}

void MNetwork::enumerateInterfaces()
{
    fInterfaces.clear();
    for (const QString &name : getInterfacesList()) {
        const MInterfaceSettings settings = getInterfaceSettings(name);
        if (!settings.fPresent)
            continue;
        fInterfaces << settings;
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
    backUpFile(path);
    QString text = QStringLiteral("#\n# Network configuration file.\n");
    text += QStringLiteral("# Created by Morvanta software (%1).\n\n")
                .arg(QCoreApplication::applicationName());
    for (const MInterfaceSettings &settings : std::as_const(fInterfaces))
        text += stanzaText(settings);
    if (!replaceFile(path, text.toUtf8())) {
        debugLine("saveInterfaces", QStringLiteral("Write %1 err!").arg(path));
        return false;
    }
    return saveIfPlugdConf();
}

bool MNetwork::saveIfPlugdConf()
{
    QStringList managed;
    QStringList hotplug;
    for (const MInterfaceSettings &settings : std::as_const(fInterfaces)) {
        if (!settings.fEnabled || (settings.fMethod != MInterfaceSettings::imDHCP &&
                                   settings.fMethod != MInterfaceSettings::imStatic))
            continue;
        managed << settings.fName;
        if (settings.fName.contains(QLatin1String("wlan")))
            hotplug << settings.fName;
    }

    const QString path = etcPath(QLatin1String(kIfPlugdConfFile));
    QStringList lines = readLines(path);
    replaceOrAppend(&lines, QRegularExpression(QStringLiteral("^INTERFACES=.*")),
                    QStringLiteral("INTERFACES=\"%1\"").arg(managed.join(QLatin1Char(' '))));
    replaceOrAppend(
        &lines, QRegularExpression(QStringLiteral("^HOTPLUG_INTERFACES=.*")),
        QStringLiteral("HOTPLUG_INTERFACES=\"%1\"").arg(hotplug.join(QLatin1Char(' '))));
    if (!anyLineMatches(lines, QRegularExpression(QStringLiteral("^ARGS=.*"))))
        lines << QStringLiteral("ARGS=\"-MfI -u2 -d2\"");
    for (const QString &name : std::as_const(hotplug)) {
        const QRegularExpression argsLine(
            QStringLiteral("^ARGS_%1=.*").arg(QRegularExpression::escape(name)));
        if (!anyLineMatches(lines, argsLine))
            lines << QStringLiteral("ARGS_%1=\"-fMwI -u5 -d2\"").arg(name);
    }
    if (!replaceFile(path, lines.join(QLatin1Char('\n')).toUtf8())) {
        debugLine("saveIfPlugdConf", QStringLiteral("Write %1 err!").arg(path));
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
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() != 2)
            continue;
        const QString &key = words.at(0);
        if (key == QLatin1String("nameserver")) {
            const QHostAddress server(words.at(1));
            if (!server.isNull())
                fNameServers << server;
        } else if (key == QLatin1String("domain")) {
            fDomainList << words.at(1);
        } else if (key == QLatin1String("search")) {
            fSearchList << words.at(1);
        }
    }
}

bool MNetwork::saveResolvConf()
{
    const QString path = etcPath(QLatin1String(kResolvConfFile));
    if (!QFileInfo::exists(path))
        return false;
    QByteArray text;
    for (const QHostAddress &server : std::as_const(fNameServers))
        text += QStringLiteral("nameserver %1\n").arg(server.toString()).toUtf8();
    return replaceFile(path, text);
}

QString MNetwork::allResolvNameServers() const
{
    QStringList servers;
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

    fInterfaces = {loopback, wired, wireless};
    fNameServers = {QHostAddress(QStringLiteral("8.8.8.8"))};
    const bool interfacesSaved = saveInterfaces();
    const bool resolverSaved = saveResolvConf();
    return interfacesSaved && resolverSaved;
}

bool MNetwork::globalSaveEnabledInterface(const QString &name)
{
    const QString wanted = allInterfacesEnabled() ? QString() : name;
    QSettings settings(globalSettingsPath(), QSettings::IniFormat);
    useUtf8IniCodec(settings);
    const QString current = settings.value(QLatin1String(kEnabledInterfaceKey)).toString();
    debugLine("globalSaveEnabledInterface",
              QStringLiteral("Current enabled interface: %1.").arg(current));
    if (current != wanted) {
        settings.setValue(QLatin1String(kEnabledInterfaceKey), wanted);
        debugLine("globalSaveEnabledInterface",
                  QStringLiteral("New enabled interface: %1.").arg(wanted));
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString MNetwork::globalEnabledInterface()
{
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
