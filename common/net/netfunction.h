#ifndef NETFUNCTION_H
#define NETFUNCTION_H

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// One interface stanza of the Debian-style interfaces file.
class MInterfaceSettings
{
public:
    enum MInterfaceMethod
    {
        imUnknown = 0,
        imLoopback = 1,
        imDHCP = 2,
        imStatic = 3
    };

    bool fUnknownMethod = false; // the iface line names none of dhcp, static, loopback
    bool fEnabled = false;       // an "auto", "allow-auto" or "allow-hotplug" line names it
    bool fPresent = false;       // an iface line with the inet family exists
    int fIndex = -1;             // line index of that iface line (its first, when continued)
    bool fSpare = false;
    QString fName;
    QString fWpaConf = QStringLiteral("/etc/wpa1.conf");
    QString fDnsDomain;
    int fMethod = imUnknown;
    QHostAddress fAddress;
    QHostAddress fNetmask;
    QHostAddress fGateway;
    int fMetric = 0; // 0: none
    QList<QHostAddress> fDnsServers;
    QString fHwAddress;
};

// The board's network configuration: the interfaces file, the resolver file, the link
// daemon's settings, the network start scripts, and a few live queries through ip,
// ifconfig, ethtool, ping and systemctl. Board paths go through MSysRoot.
class MNetwork : public QObject
{
    Q_OBJECT
public:
    // Switches on the debug texts of every operation.
    static bool fEnDebug;

    explicit MNetwork(QObject *parent = nullptr);

    // ---- the interfaces file
    static QStringList getInterfacesList();
    static MInterfaceSettings getInterfaceSettings(const QString &name);
    // Reads every interface of the file; keeps those that are present.
    void enumerateInterfaces();
    // Edits the interfaces file to interfaces(), keeping every line it does not own and a
    // ".bak" copy of the old file, and sets the link daemon's settings when the board has
    // the daemon (its folder /etc/ifplugd). The files are replaced together; false, with
    // every file as it was, when a value is refused (logged as a warning naming the field)
    // or a file cannot be written.
    bool saveInterfaces();
    // The link daemon's interface lines; true without writing anything on a board without
    // the daemon.
    bool saveIfPlugdConf();
    // Loopback, a static eth0, a disabled DHCP wlan0 and the name server 8.8.8.8, saved.
    // True when both files were written.
    bool resetNetworksToDefault();

    QList<MInterfaceSettings> &interfaces() { return fInterfaces; }
    const QList<MInterfaceSettings> &interfaces() const { return fInterfaces; }

    // ---- the resolver file
    void enumerateResolvConf();
    // Sets the nameserver lines of an existing file, keeping every other line (and the
    // comment of a server that stays); false when there is no file, a server is empty or
    // the write failed.
    bool saveResolvConf();
    QList<QHostAddress> &nameServers() { return fNameServers; }
    const QList<QHostAddress> &nameServers() const { return fNameServers; }
    QStringList searchList() const { return fSearchList; }
    QStringList domainList() const { return fDomainList; }
    // The name servers as "a;b;c", each once.
    QString allResolvNameServers() const;

    // ---- the one enabled interface (empty: all are enabled)
    static bool globalSaveEnabledInterface(const QString &name);
    static QString globalEnabledInterface();

    // ---- live queries and actions
    static QString getInterfaceDriver(const QString &name);
    static bool pingHost(const QUrl &url, const QString &iface = QString());
    static bool pingHost(const QHostAddress &address, const QString &iface = QString());
    static bool isEnabledDHCPCD();
    static bool disableDHCPCD();
    static bool enDisHostAPServices(bool enable);
    static QHostAddress getDefaultGateway(const QString &iface);
    static bool restartInterface(const QString &iface);
    static bool restartNetworks(bool withWiFi, const QString &unused = QString());
    static QString getRealMACAddress(const QString &name);
    static QString getRealIPAddress(const QString &name);
    static bool interfaceActive(const QString &name, bool all);
    static bool interfaceExists(const QString &name);

    // ---- the system's address lists (IPv4, loopback left out)
    static QList<QHostAddress> getAllRunIPs();
    static QStringList getAllRunIPsToString();
    static QList<QHostAddress> getAllIPs(const QString &name = QString());
    static QStringList getAllIPsToString();

    // ---- access point: not built; the defaults are only held
    bool saveHostAPConf();
    bool restartWiFiAPServices();
    bool disableNotEnabledInterfaces(const QStringList &names, bool enable);
    MInterfaceSettings intFindInterface(const QString &name);

    QString apSSID() const { return fAPSSID; }
    QString apInterface() const { return fAPInterface; }
    int apChannel() const { return fAPChannel; }
    QString apPassPhrase() const { return fAPPassPhrase; }
    QString apNetwork() const { return fAPNetwork; }

private:
    QList<MInterfaceSettings> fInterfaces;
    QList<QHostAddress> fNameServers;
    QStringList fSearchList;
    QStringList fDomainList;
    bool fSpare = false;

    QString fAPSSID = QStringLiteral("R6OVevov");
    QString fAPInterface = QStringLiteral("wlan10");
    int fAPChannel = 7;
    QString fAPPassPhrase;
    QString fAPNetwork = QStringLiteral("192.168.100.0");
};

#endif // NETFUNCTION_H
