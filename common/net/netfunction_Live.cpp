// MNetwork: live queries and actions through ip, ifconfig, ethtool, ping, systemctl and
// the network start scripts, and the system's address lists.

#include "netfunction.h"

#include "QtJson.h"
#include "netfunction_p.h"
#include "runfunction.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QVariant>

using MNetworkPrivate::debugLine;
using MNetworkPrivate::etcPath;

namespace {

const int kDriverTimeoutMs = 15000;
const int kPingTimeoutMs = 20000;
const int kSystemctlTimeoutMs = 120000;
const int kRouteTimeoutMs = 30000;
const int kIpLinkTimeoutMs = 120000;
const int kIfconfigTimeoutMs = 3000;
// The start scripts bring links up and ask for leases: they may take long.
const int kInitScriptTimeoutMs = 120000;

// Names and hosts go to the tools as arguments of their own; one that starts with "-"
// would be read as an option, so it is refused before anything runs.
bool isPlainArgument(const QString &text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1Char('-'));
}

bool runsWithSuccess(const QString &program, const QStringList &args, int timeoutMs)
{
    return MRunFunction::runSimpleExtProgramm(program, args, timeoutMs) == 0;
}

bool isServiceEnabled(const QString &service)
{
    return runsWithSuccess(QStringLiteral("systemctl"),
                           {QStringLiteral("-q"), QStringLiteral("is-enabled"), service},
                           kSystemctlTimeoutMs);
}

bool pingHostText(const QString &host, const QString &iface)
{
    if (!isPlainArgument(host) || (!iface.isEmpty() && !isPlainArgument(iface)))
        return false;
    QStringList args{QStringLiteral("-c"), QStringLiteral("3"), QStringLiteral("-W"),
                     QStringLiteral("5")};
    if (!iface.isEmpty())
        args << QStringLiteral("-I") << iface;
    args << host;
    const bool reached = runsWithSuccess(QStringLiteral("ping"), args, kPingTimeoutMs);
    const QString where = iface.isEmpty() ? QStringLiteral("all") : iface;
    debugLine("pingHost", reached ? QStringLiteral("Ping address %1 (%2) success.").arg(host, where)
                                  : QStringLiteral("Ping address %1 (%2) err!").arg(host, where));
    return reached;
}

struct IfconfigReply
{
    bool ran = false;
    QString output;
    QString errors;
};

// ifconfig [-a] name; ran is false when it could not start or did not end in time.
IfconfigReply runIfconfig(const QString &name, bool all)
{
    IfconfigReply reply;
    if (!isPlainArgument(name))
        return reply;
    QStringList args;
    if (all)
        args << QStringLiteral("-a");
    args << name;
    QByteArray output;
    QByteArray errors;
    reply.ran = MRunFunction::runExtProgrammAndRead(QStringLiteral("ifconfig"), args, &output,
                                                    &errors, QByteArray(), kIfconfigTimeoutMs) >= 0;
    reply.output = QString::fromLocal8Bit(output);
    reply.errors = QString::fromLocal8Bit(errors);
    return reply;
}

bool deviceNotFound(const IfconfigReply &reply)
{
    const QLatin1String notFound("Device not found");
    return reply.output.contains(notFound) || reply.errors.contains(notFound);
}

// The text matching value on the first line that matches line; empty when none does.
QString valueOnLine(const QString &text, const QRegularExpression &line,
                    const QRegularExpression &value)
{
    for (const QString &candidate : text.split(QLatin1Char('\n'))) {
        if (line.match(candidate).hasMatch())
            return value.match(candidate).captured(0);
    }
    return QString();
}

bool isLoopback(const QHostAddress &address)
{
    return address == QHostAddress(QHostAddress::LocalHost);
}

bool isLinkLocal(const QHostAddress &address)
{
    return address.toString().startsWith(QLatin1String("169.254."));
}

// The IPv4 addresses of the interface other than 127.0.0.1; link-local ones only when
// asked for.
QList<QHostAddress> ipv4Addresses(const QNetworkInterface &iface, bool withLinkLocal)
{
    QList<QHostAddress> addresses;
    for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
        const QHostAddress address = entry.ip();
        if (address.protocol() != QAbstractSocket::IPv4Protocol || isLoopback(address))
            continue;
        if (!withLinkLocal && isLinkLocal(address))
            continue;
        addresses << address;
    }
    return addresses;
}

QStringList addressTexts(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses)
        texts << address.toString();
    return texts;
}

QHostAddress defaultRouteGateway(const QByteArray &routesJson)
{
    bool parsed = false;
    const QVariant routes = QtJson::parse(QString::fromUtf8(routesJson), parsed);
    if (!parsed)
        return QHostAddress();
    for (const QVariant &route : routes.toList()) {
        const QVariantMap fields = route.toMap();
        if (fields.value(QStringLiteral("dst")).toString() == QLatin1String("default"))
            return QHostAddress(fields.value(QStringLiteral("gateway")).toString());
    }
    return QHostAddress();
}

} // namespace

QString MNetwork::getInterfaceDriver(const QString &name)
{
    if (!isPlainArgument(name))
        return QString();
    static const QRegularExpression driverLine(QStringLiteral("^driver: .*$"));
    static const QRegularExpression driverName(QStringLiteral("(?:driver:\\s+)(.*)$"));
    const QString output =
        MRunFunction::getReturnTextFromExtProgramm(QStringLiteral("ethtool"),
                                                   {QStringLiteral("-i"), name}, kDriverTimeoutMs)
            .join(QLatin1Char(' '));
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (driverLine.match(line).hasMatch())
            return driverName.match(line).captured(1).trimmed();
    }
    return QString();
}

bool MNetwork::pingHost(const QUrl &url, const QString &iface)
{
    return pingHostText(url.host(), iface);
}

bool MNetwork::pingHost(const QHostAddress &address, const QString &iface)
{
    return !address.isNull() && pingHostText(address.toString(), iface);
}

bool MNetwork::isEnabledDHCPCD()
{
    return isServiceEnabled(QStringLiteral("dhcpcd"));
}

bool MNetwork::disableDHCPCD()
{
    if (!isEnabledDHCPCD())
        return true;
    const bool masked = runsWithSuccess(QStringLiteral("systemctl"),
                                        {QStringLiteral("-q"), QStringLiteral("--now"),
                                         QStringLiteral("mask"), QStringLiteral("dhcpcd")},
                                        kSystemctlTimeoutMs);
    debugLine("disableDHCPCD", masked ? QStringLiteral("Disable DHCPCD success.")
                                      : QStringLiteral("Disable DHCPCD err!"));
    return masked;
}

bool MNetwork::enDisHostAPServices(bool enable)
{
    bool inWishedState = false;
    for (const QString &service : {QStringLiteral("hostapd"), QStringLiteral("dnsmasq")}) {
        inWishedState = isServiceEnabled(service) == enable;
        if (!inWishedState) {
            inWishedState = runsWithSuccess(
                QStringLiteral("systemctl"),
                {QStringLiteral("-q"),
                 enable ? QStringLiteral("enable") : QStringLiteral("disable"), service},
                kSystemctlTimeoutMs);
        }
    }
    return inWishedState; // of dnsmasq, the last one
}

QHostAddress MNetwork::getDefaultGateway(const QString &iface)
{
    QHostAddress gateway;
    if (isPlainArgument(iface)) {
        QByteArray routes;
        QByteArray errors;
        const int code = MRunFunction::runExtProgrammAndRead(
            QStringLiteral("ip"),
            {QStringLiteral("-j"), QStringLiteral("route"), QStringLiteral("show"),
             QStringLiteral("dev"), iface},
            &routes, &errors, QByteArray(), kRouteTimeoutMs);
        if (code == 0)
            gateway = defaultRouteGateway(routes);
    }
    if (gateway.isNull())
        debugLine("getDefaultGateway",
                  QStringLiteral("Get gateway for interface %1 err!").arg(iface));
    return gateway;
}

bool MNetwork::restartInterface(const QString &iface)
{
    if (!isPlainArgument(iface))
        return false;
    struct Step
    {
        QStringList args;
        const char *done;
        const char *failed;
    };
    const Step steps[] = {
        {{QStringLiteral("address"), QStringLiteral("flush"), QStringLiteral("dev"), iface},
         "Flush %1 address end",
         "Flush %1 address err!"},
        {{QStringLiteral("link"), QStringLiteral("set"), iface, QStringLiteral("down")},
         "Stop %1 end",
         "Stop %1 err!"},
        {{QStringLiteral("link"), QStringLiteral("set"), iface, QStringLiteral("up")},
         "Start %1 end",
         "Start %1 err!"},
    };
    for (const Step &step : steps) {
        const bool done = runsWithSuccess(QStringLiteral("ip"), step.args, kIpLinkTimeoutMs);
        debugLine("restartInterface",
                  QString::fromLatin1(done ? step.done : step.failed).arg(iface));
        if (!done)
            return false;
    }
    return true;
}

bool MNetwork::restartNetworks(bool withWiFi, const QString &unused)
{
    Q_UNUSED(unused)
    struct Step
    {
        const char *script;
        bool wifi;
        QStringList args;
    };
    const QStringList stop{QStringLiteral("stop")};
    const QStringList start{QStringLiteral("start")};
    const Step steps[] = {
        {"init.d/S45ifplugd", false, {QStringLiteral("stop"), QStringLiteral("auto")}},
        {"init.d/S41wifi", true, stop},
        {"init.d/S40network", false, stop},
        {"init.d/S40network", false, start},
        {"init.d/S41wifi", true, start},
        {"init.d/S45ifplugd", false, start},
    };
    for (const Step &step : steps) {
        if (step.wifi && !withWiFi)
            continue;
        MRunFunction::runExtProgrammServingEvents(etcPath(QLatin1String(step.script)), step.args,
                                                  kInitScriptTimeoutMs);
    }
    return true;
}

QString MNetwork::getRealMACAddress(const QString &name)
{
    // BusyBox prints "HWaddr"; other ifconfig builds differ in letter case.
    static const QRegularExpression line(
        QStringLiteral("(.*\\s+HWaddr)(\\s+)(\\w{2}\\:){5}\\w{2}.*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mac(
        QStringLiteral("\\w{2}\\:\\w{2}\\:\\w{2}\\:\\w{2}\\:\\w{2}\\:\\w{2}"));
    const IfconfigReply reply = runIfconfig(name, false);
    if (!reply.ran || !reply.errors.isEmpty() || deviceNotFound(reply))
        return QString();
    return valueOnLine(reply.output, line, mac);
}

QString MNetwork::getRealIPAddress(const QString &name)
{
    static const QRegularExpression line(
        QStringLiteral("(.*\\s+inet addr:)(\\d{1,3}\\.){3}\\d{1,3}.*"));
    static const QRegularExpression address(
        QStringLiteral("\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}"));
    if (!interfaceActive(name, false))
        return QString();
    const IfconfigReply reply = runIfconfig(name, true);
    if (!reply.ran)
        return QString();
    return valueOnLine(reply.output, line, address);
}

bool MNetwork::interfaceActive(const QString &name, bool all)
{
    const IfconfigReply reply = runIfconfig(name, all);
    return reply.ran && reply.errors.isEmpty() && !deviceNotFound(reply);
}

bool MNetwork::interfaceExists(const QString &name)
{
    return interfaceActive(name, true);
}

QList<QHostAddress> MNetwork::getAllRunIPs()
{
    QList<QHostAddress> addresses;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !isLoopback(address) &&
            !isLinkLocal(address))
            addresses << address;
    }
    return addresses;
}

QStringList MNetwork::getAllRunIPsToString()
{
    return addressTexts(getAllRunIPs());
}

QList<QHostAddress> MNetwork::getAllIPs(const QString &name)
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (name.isEmpty() || iface.name() == name)
            addresses << ipv4Addresses(iface, false);
    }
    return addresses;
}

QStringList MNetwork::getAllIPsToString()
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        addresses << ipv4Addresses(iface, true);
    return addressTexts(addresses);
}
