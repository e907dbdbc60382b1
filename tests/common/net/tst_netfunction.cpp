// The configuration files of MNetwork in a board tree, and its program runs against
// fakes first on PATH. The live queries against real tools are in tst_netlive.

#include "../TestSupport.h"
#include "FilesConsts.h"
#include "SysRoot.h"
#include "netfunction.h"

#include <QSettings>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace TestSupport;

Q_DECLARE_METATYPE(QList<QHostAddress>)

namespace {

const char kInterfaces[] = "/etc/network/interfaces";
const char kResolvConf[] = "/etc/resolv.conf";
const char kIfPlugdConf[] = "/etc/ifplugd/ifplugd.conf";

// "name method enabled [address]" per entry, entries separated by ";": the interface list
// of a table row. Every entry is present.
QList<MInterfaceSettings> interfacesFrom(const QString &description)
{
    QList<MInterfaceSettings> list;
    for (const QString &entry : description.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        MInterfaceSettings settings;
        settings.fName = words.at(0);
        const QString method = words.at(1);
        settings.fMethod = method == "static"     ? MInterfaceSettings::imStatic
                           : method == "dhcp"     ? MInterfaceSettings::imDHCP
                           : method == "loopback" ? MInterfaceSettings::imLoopback
                                                  : MInterfaceSettings::imUnknown;
        settings.fPresent = true;
        settings.fEnabled = words.at(2) == "enabled";
        if (words.size() > 3)
            settings.fAddress = QHostAddress(words.at(3));
        list << settings;
    }
    return list;
}

QByteArray fileHeader()
{
    return "#\n# Network configuration file.\n# Created by Morvanta software (" +
           QCoreApplication::applicationName().toUtf8() + ").\n\n";
}

// Lowers the file-size limit of this process while it lives; writes beyond it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &fOld);
        rlimit lowered = fOld;
        lowered.rlim_cur = bytes;
        fValid = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &fOld);
        std::signal(SIGXFSZ, fOldHandler);
    }
    bool isValid() const { return fValid; }

private:
    rlimit fOld{};
    void (*fOldHandler)(int) = nullptr;
    bool fValid = false;
};

} // namespace

class TestNetFunction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readStanza_data();
    void readStanza();
    void interfacesListAndEnumeration();
    void savedStanzas_data();
    void savedStanzas();
    void defaultsAreSaved();
    void ifplugdConf_data();
    void ifplugdConf();
    void resolverIsRead_data();
    void resolverIsRead();
    void resolverIsWrittenOnlyWhenPresent();
    void resolverLinkStaysLink();
    void nameServersText_data();
    void nameServersText();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void enabledInterfaceChoice_data();
    void enabledInterfaceChoice();
    void restartNetworksRunsScriptsInOrder_data();
    void restartNetworksRunsScriptsInOrder();
    void systemctlSwitches_data();
    void systemctlSwitches();
    void pingArguments_data();
    void pingArguments();
    void ifconfigReplies_data();
    void ifconfigReplies();
    void gatewayFromRoutes_data();
    void gatewayFromRoutes();
    void driverFromEthtool_data();
    void driverFromEthtool();
    void accessPointDefaults();
};

void TestNetFunction::init()
{
    MNetwork::fEnDebug = false;
}

void TestNetFunction::readStanza_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("unknownMethod");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<int>("metric");
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("hwAddress");
    QTest::addColumn<QString>("wpaConf");

    const QString noWpa = "/etc/wpa1.conf";
    QTest::newRow("static with indented address")
        << QByteArray("auto eth0\niface eth0 inet static\n    address 10.0.0.2\n") << "eth0" << true
        << true << 3 << false << 1 << "10.0.0.2"
        << ""
        << "" << 0 << ""
        << ""
        << "" << noWpa;
    QTest::newRow("every option")
        << QByteArray(
               "# c\nallow-hotplug lo eth1\niface eth1 inet static\n\taddress 192.168.1.7/24\n"
               " netmask 255.255.0.0\n gateway 192.168.1.1\n metric 20\n"
               " hwaddress ether 00:1a:2B:3c:4d:5e\n wpa-conf /etc/wpa_supplicant.conf\n"
               " dns-domain example.org\n dns-nameservers 8.8.8.8  1.1.1.1\n")
        << "eth1" << true << true << 3 << false << 2 << "192.168.1.7"
        << "255.255.0.0"
        << "192.168.1.1" << 20 << "8.8.8.8 1.1.1.1"
        << "example.org"
        << "00:1a:2B:3c:4d:5e"
        << "/etc/wpa_supplicant.conf";
    QTest::newRow("dhcp on allow-hotplug")
        << QByteArray("allow-hotplug wlan0\niface wlan0 inet dhcp\n wpa-conf /etc/wpa1.conf\n")
        << "wlan0" << true << true << 2 << false << 1 << ""
        << ""
        << "" << 0 << ""
        << ""
        << "" << noWpa;
    QTest::newRow("present, not enabled") << QByteArray("auto lo\niface wlan0 inet dhcp\n")
                                          << "wlan0" << true << false << 2 << false << 1 << ""
                                          << ""
                                          << "" << 0 << ""
                                          << ""
                                          << "" << noWpa;
    QTest::newRow("enabled, not present") << QByteArray("auto eth0\niface eth1 inet dhcp\n")
                                          << "eth0" << false << true << 0 << false << -1 << ""
                                          << ""
                                          << "" << 0 << ""
                                          << ""
                                          << "" << noWpa;
    QTest::newRow("options end at the next stanza")
        << QByteArray("iface eth0 inet static\nauto eth0\n address 10.1.1.1\n") << "eth0" << true
        << true << 3 << false << 0 << ""
        << ""
        << "" << 0 << ""
        << ""
        << "" << noWpa;
    QTest::newRow("loopback") << QByteArray("auto lo\niface lo inet loopback\n") << "lo" << true
                              << true << 1 << false << 1 << ""
                              << ""
                              << "" << 0 << ""
                              << ""
                              << "" << noWpa;
    QTest::newRow("manual is unknown")
        << QByteArray("iface usb0 inet manual\n") << "usb0" << true << false << 0 << true << 0 << ""
        << ""
        << "" << 0 << ""
        << ""
        << "" << noWpa;
    QTest::newRow("letter case ignored")
        << QByteArray("AUTO eth0\nIFACE eth0 INET STATIC\n ADDRESS 10.0.0.9\n") << "eth0" << true
        << true << 3 << false << 1 << "10.0.0.9"
        << ""
        << "" << 0 << ""
        << ""
        << "" << noWpa;
    QTest::newRow("name is no pattern") << QByteArray("auto eth0\niface eth0 inet dhcp\n") << "e.h0"
                                        << false << false << 0 << false << -1 << ""
                                        << ""
                                        << "" << 0 << ""
                                        << ""
                                        << "" << noWpa;
    QTest::newRow("other name with same start")
        << QByteArray("auto eth01\niface eth01 inet dhcp\n") << "eth0" << false << false << 0
        << false << -1 << ""
        << ""
        << "" << 0 << ""
        << ""
        << "" << noWpa;
    QTest::newRow("no file") << QByteArray() << "eth0" << false << false << 0 << false << -1 << ""
                             << ""
                             << "" << 0 << ""
                             << ""
                             << "" << noWpa;
}

void TestNetFunction::readStanza()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    SysRoot root;
    if (!file.isEmpty())
        QVERIFY(root.write(kInterfaces, file));

    const MInterfaceSettings settings = MNetwork::getInterfaceSettings(name);
    QCOMPARE(settings.fName, name);
    QTEST(settings.fPresent, "present");
    QTEST(settings.fEnabled, "enabled");
    QTEST(settings.fMethod, "method");
    QTEST(settings.fUnknownMethod, "unknownMethod");
    QTEST(settings.fIndex, "index");
    QTEST(settings.fAddress.toString(), "address");
    QTEST(settings.fNetmask.toString(), "netmask");
    QTEST(settings.fGateway.toString(), "gateway");
    QTEST(settings.fMetric, "metric");
    QStringList servers;
    for (const QHostAddress &server : settings.fDnsServers)
        servers << server.toString();
    QTEST(servers.join(' '), "servers");
    QTEST(settings.fDnsDomain, "domain");
    QTEST(settings.fHwAddress, "hwAddress");
    QTEST(settings.fWpaConf, "wpaConf");
}

void TestNetFunction::interfacesListAndEnumeration()
{
    SysRoot root;
    QCOMPARE(MNetwork::getInterfacesList(), QStringList());
    QVERIFY(root.write(kInterfaces, "auto lo\niface lo inet loopback\n\n"
                                    "auto eth0\niface eth0 inet static\n address 10.0.0.2\n\n"
                                    "iface eth0 inet6 auto\n\n"
                                    "allow-hotplug wlan0\niface  wlan0   inet dhcp\n"
                                    "iface usb0 inet6 auto\n"
                                    "# iface ppp0 inet ppp\n"));
    QCOMPARE(MNetwork::getInterfacesList(), (QStringList{"lo", "eth0", "wlan0", "usb0"}));

    MNetwork network;
    MNetwork::fEnDebug = true;
    QTest::ignoreMessage(
        QtDebugMsg,
        "enumerateInterfaces Interface: eth0. Exists: yes. Enabled: yes. IP: 10.0.0.2.");
    network.enumerateInterfaces();
    QStringList names;
    for (const MInterfaceSettings &settings : network.interfaces())
        names << settings.fName;
    QCOMPARE(names, (QStringList{"lo", "eth0", "wlan0", "usb0"}));
    QCOMPARE(network.interfaces().at(1).fAddress, QHostAddress("10.0.0.2"));
}

void TestNetFunction::savedStanzas_data()
{
    QTest::addColumn<QString>("interfaces");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("present but not enabled left out")
        << "eth0 static disabled 10.0.0.2;wlan0 dhcp enabled"
        << QByteArray("# The wireless interface\nauto wlan0\niface wlan0 inet dhcp\n\n");
    QTest::newRow("static without address skipped")
        << "eth0 static enabled;eth1 dhcp enabled"
        << QByteArray("auto eth1\niface eth1 inet dhcp\n\n");
    QTest::newRow("comments by name")
        << "WLAN10 dhcp enabled;ppp0 unknown enabled;lo loopback disabled"
        << QByteArray("# The AP wireless interface\nauto WLAN10\n"
                      "iface WLAN10 inet dhcp\n\n"
                      "# The GRPS/3G/4G interface\nauto ppp0\n"
                      "iface ppp0 inet dhcp\n\n"
                      "# The loopback interface\nauto lo\n"
                      "iface lo inet loopback\n\n");
    QTest::newRow("nothing enabled") << "eth0 dhcp disabled" << QByteArray();
}

void TestNetFunction::savedStanzas()
{
    QFETCH(QString, interfaces);
    QFETCH(QByteArray, body);
    SysRoot root;
    QVERIFY(root.write(kInterfaces, "old\n"));
    QVERIFY(QDir().mkpath(root.path("/etc/ifplugd")));
    MNetwork network;
    network.interfaces() = interfacesFrom(interfaces);
    QVERIFY(network.saveInterfaces());
    QCOMPARE(root.read(kInterfaces), fileHeader() + body);
    QCOMPARE(root.read(QString(kInterfaces) + ".bak"), QByteArray("old\n"));
}

void TestNetFunction::defaultsAreSaved()
{
    SysRoot root;
    QVERIFY(root.write(kInterfaces, "auto lo\n"));
    QVERIFY(root.write(QString(kInterfaces) + ".bak", "older\n"));
    QVERIFY(root.write(kResolvConf, "nameserver 1.1.1.1\n"));
    QVERIFY(QDir().mkpath(root.path("/etc/ifplugd")));
    MNetwork network;
    QVERIFY(network.resetNetworksToDefault());

    QCOMPARE(root.read(kInterfaces),
             fileHeader() + "# The loopback interface\nauto lo\niface lo inet loopback\n\n"
                            "# The wired interface\nauto eth0\niface eth0 inet static\n"
                            " address 192.168.0.150\n netmask 255.255.255.0\n"
                            " gateway 192.168.0.5\n metric 1\n\n");
    QCOMPARE(root.read(QString(kInterfaces) + ".bak"), QByteArray("auto lo\n"));
    QCOMPARE(root.read(kResolvConf), QByteArray("nameserver 8.8.8.8\n"));
    QCOMPARE(root.read(kIfPlugdConf),
             QByteArray("INTERFACES=\"eth0\"\nHOTPLUG_INTERFACES=\"\"\nARGS=\"-MfI -u2 -d2\""));

    // What was written reads back as it was meant.
    network.enumerateInterfaces();
    QCOMPARE(network.interfaces().size(), 2);
    const MInterfaceSettings wired = network.interfaces().at(1);
    QCOMPARE(wired.fName, QString("eth0"));
    QVERIFY(wired.fEnabled);
    QCOMPARE(wired.fMethod, int(MInterfaceSettings::imStatic));
    QCOMPARE(wired.fGateway, QHostAddress("192.168.0.5"));
    QCOMPARE(wired.fMetric, 1);
}

void TestNetFunction::ifplugdConf_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("interfaces");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("enabled DHCP wlan0")
        << QByteArray("# ifplugd\n\nINTERFACES=\"eth0\"\nHOTPLUG_INTERFACES=\"\"\n")
        << "lo loopback enabled;eth0 static enabled 10.0.0.2;wlan0 dhcp enabled"
        << QByteArray("# ifplugd\n\nINTERFACES=\"eth0 wlan0\"\nHOTPLUG_INTERFACES=\"wlan0\"\n\n"
                      "ARGS=\"-MfI -u2 -d2\"\nARGS_wlan0=\"-fMwI -u5 -d2\"");
    QTest::newRow("existing ARGS kept")
        << QByteArray("ARGS=\"-q\"\nINTERFACES=\"\"\nARGS_wlan0=\"-x\"") << "wlan0 dhcp enabled"
        << QByteArray("ARGS=\"-q\"\nINTERFACES=\"wlan0\"\nARGS_wlan0=\"-x\"\n"
                      "HOTPLUG_INTERFACES=\"wlan0\"");
    QTest::newRow("not enabled left out")
        << QByteArray("INTERFACES=\"eth0 wlan0\"\nHOTPLUG_INTERFACES=\"wlan0\"\nARGS=\"\"")
        << "eth0 dhcp disabled;wlan0 dhcp disabled;eth1 static enabled 10.0.0.3"
        << QByteArray("INTERFACES=\"eth1\"\nHOTPLUG_INTERFACES=\"\"\nARGS=\"\"");
    QTest::newRow("patterns are case-sensitive")
        << QByteArray("interfaces=\"x\"\nargs=\"y\"") << "eth0 dhcp enabled"
        << QByteArray("interfaces=\"x\"\nargs=\"y\"\nINTERFACES=\"eth0\"\nHOTPLUG_INTERFACES=\"\"\n"
                      "ARGS=\"-MfI -u2 -d2\"");
}

void TestNetFunction::ifplugdConf()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, interfaces);
    QFETCH(QByteArray, after);
    SysRoot root;
    QVERIFY(root.write(kIfPlugdConf, before));
    MNetwork network;
    network.interfaces() = interfacesFrom(interfaces);
    QVERIFY(network.saveIfPlugdConf());
    QCOMPARE(root.read(kIfPlugdConf), after);
    // A second save changes nothing.
    QVERIFY(network.saveIfPlugdConf());
    QCOMPARE(root.read(kIfPlugdConf), after);
}

void TestNetFunction::resolverIsRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<QStringList>("searches");
    QTest::newRow("servers, domain, search")
        << QByteArray("# generated\nnameserver 8.8.8.8\n\n  nameserver\t1.1.1.1  \ndomain lan\n"
                      "search example.org\n")
        << QStringList{"8.8.8.8", "1.1.1.1"} << QStringList{"lan"} << QStringList{"example.org"};
    QTest::newRow("trailing comment not taken")
        << QByteArray("nameserver 9.9.9.9 # quad9\nnameserver 8.8.4.4\n") << QStringList{"8.8.4.4"}
        << QStringList{} << QStringList{};
    QTest::newRow("two values not taken") << QByteArray("search a.org b.org\nnameserver x\n")
                                          << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("no file") << QByteArray() << QStringList{} << QStringList{} << QStringList{};
}

void TestNetFunction::resolverIsRead()
{
    QFETCH(QByteArray, file);
    SysRoot root;
    if (!file.isEmpty())
        QVERIFY(root.write(kResolvConf, file));
    MNetwork network;
    network.nameServers() = {QHostAddress("4.4.4.4")};
    // Read twice: nothing doubles.
    network.enumerateResolvConf();
    network.enumerateResolvConf();
    QStringList servers;
    for (const QHostAddress &server : network.nameServers())
        servers << server.toString();
    QTEST(servers, "servers");
    QTEST(network.domainList(), "domains");
    QTEST(network.searchList(), "searches");
}

void TestNetFunction::resolverIsWrittenOnlyWhenPresent()
{
    SysRoot root;
    MNetwork network;
    network.nameServers() = {QHostAddress("8.8.8.8"), QHostAddress("1.0.0.1")};
    QVERIFY(!network.saveResolvConf());
    QVERIFY(!root.exists(kResolvConf));
    QVERIFY(root.write(kResolvConf, "search old\n"));
    QVERIFY(network.saveResolvConf());
    QCOMPARE(root.read(kResolvConf), QByteArray("nameserver 8.8.8.8\nnameserver 1.0.0.1\n"));
}

void TestNetFunction::resolverLinkStaysLink()
{
    SysRoot root;
    QVERIFY(root.write("/run/resolv.target", "nameserver 1.1.1.1\n"));
    QVERIFY(QDir().mkpath(root.path("/etc")));
    QVERIFY(QFile::link(root.path("/run/resolv.target"), root.path(kResolvConf)));
    MNetwork network;
    network.nameServers() = {QHostAddress("8.8.8.8")};
    QVERIFY(network.saveResolvConf());
    QVERIFY(QFileInfo(root.path(kResolvConf)).isSymLink());
    QCOMPARE(root.read("/run/resolv.target"), QByteArray("nameserver 8.8.8.8\n"));
}

void TestNetFunction::nameServersText_data()
{
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("one") << QStringList{"8.8.8.8"} << "8.8.8.8";
    QTest::newRow("repeated once")
        << QStringList{"8.8.8.8", "1.1.1.1", "8.8.8.8"} << "8.8.8.8;1.1.1.1";
    QTest::newRow("one inside another") << QStringList{"8.8.8.88", "8.8.8.8"} << "8.8.8.88;8.8.8.8";
}

void TestNetFunction::nameServersText()
{
    QFETCH(QStringList, servers);
    SysRoot root;
    QByteArray file;
    for (const QString &server : servers)
        file += "nameserver " + server.toLatin1() + '\n';
    QVERIFY(root.write(kResolvConf, file));
    MNetwork network;
    network.enumerateResolvConf();
    QTEST(network.allResolvNameServers(), "text");
}

void TestNetFunction::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("interfaces") << kInterfaces;
    QTest::newRow("resolv.conf") << kResolvConf;
    QTest::newRow("ifplugd.conf") << kIfPlugdConf;
}

void TestNetFunction::failedWriteKeepsOldFile()
{
    QFETCH(QString, file);
    SysRoot root;
    const QByteArray old = "# the old file, whole\n";
    QVERIFY(root.write(kResolvConf, "nameserver 1.1.1.1\n"));
    QVERIFY(root.write(file, old));
    MNetwork network;
    network.interfaces() = interfacesFrom("lo loopback enabled;eth0 static enabled 10.0.0.2");
    network.nameServers() = {QHostAddress("8.8.8.8"), QHostAddress("8.8.4.4"),
                             QHostAddress("1.1.1.1")};
    bool saved = true;
    {
        FileSizeLimit limit(16);
        QVERIFY(limit.isValid());
        if (file == kResolvConf)
            saved = network.saveResolvConf();
        else if (file == kIfPlugdConf)
            saved = network.saveIfPlugdConf();
        else
            saved = network.saveInterfaces();
    }
    QVERIFY(!saved);
    QCOMPARE(root.read(file), old);
}

void TestNetFunction::enabledInterfaceChoice_data()
{
    QTest::addColumn<QByteArray>("flag"); // empty: no flag file
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("read");
    QTest::newRow("no flag file") << QByteArray() << "wlan0"
                                  << "wlan0";
    QTest::newRow("disabled") << QByteArray("DISABLED\n") << "wlan0"
                              << "wlan0";
    QTest::newRow("all enabled") << QByteArray("enabled\n") << ""
                                 << "";
}

void TestNetFunction::enabledInterfaceChoice()
{
    QFETCH(QByteArray, flag);
    QFETCH(QString, saved);
    SysRoot root;
    if (!flag.isEmpty())
        QVERIFY(root.write("/etc/q6.conf/enallnetwork.conf", flag));
    const QString settingsFile = MFilesConsts::getQ6GlobalSettingsFileName().absoluteFilePath();
    QVERIFY(settingsFile.startsWith(MSysRoot::root()));
    QVERIFY(writeFile(settingsFile, "[Global]\nCurrentNetworkInterface=ppp0\n"));

    QVERIFY(MNetwork::globalSaveEnabledInterface("wlan0"));
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(settings.value("Global/CurrentNetworkInterface").toString(), saved);
    QTEST(MNetwork::globalEnabledInterface(), "read");
}

void TestNetFunction::restartNetworksRunsScriptsInOrder_data()
{
    QTest::addColumn<bool>("withWiFi");
    QTest::addColumn<QByteArray>("calls");
    QTest::newRow("with WiFi") << true
                               << QByteArray("S45ifplugd stop auto\nS41wifi stop\nS40network stop\n"
                                             "S40network start\nS41wifi start\nS45ifplugd start\n");
    QTest::newRow("without WiFi") << false
                                  << QByteArray("S45ifplugd stop auto\nS40network stop\n"
                                                "S40network start\nS45ifplugd start\n");
}

void TestNetFunction::restartNetworksRunsScriptsInOrder()
{
    QFETCH(bool, withWiFi);
    SysRoot root;
    const QString log = root.path("/calls.log");
    for (const char *script : {"S40network", "S41wifi", "S45ifplugd"}) {
        QVERIFY(root.write(QStringLiteral("/etc/init.d/") + script,
                           QStringLiteral("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> %1\n")
                               .arg(MRunFunction::shellQuote(log))
                               .toLocal8Bit(),
                           true));
    }
    QVERIFY(MNetwork::restartNetworks(withWiFi, "ignored"));
    QTEST(readFile(log), "calls");
}

void TestNetFunction::systemctlSwitches_data()
{
    QTest::addColumn<QString>("enabledServices"); // those is-enabled answers 0 for
    QTest::addColumn<QString>("failingCommand");  // an enable/disable/mask that fails
    QTest::addColumn<bool>("dhcpcdEnabled");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QString>("debug"); // of disableDHCPCD
    QTest::addColumn<bool>("apWish");
    QTest::addColumn<bool>("apOn");
    QTest::addColumn<QByteArray>("calls");
    QTest::newRow("dhcpcd enabled, AP services off")
        << "dhcpcd"
        << "" << true << true << "disableDHCPCD Disable DHCPCD success." << true << true
        << QByteArray("-q is-enabled dhcpcd\n-q is-enabled dhcpcd\n-q --now mask dhcpcd\n"
                      "-q is-enabled hostapd\n-q enable hostapd\n-q is-enabled dnsmasq\n"
                      "-q enable dnsmasq\n");
    QTest::newRow("already as wished")
        << "hostapd dnsmasq"
        << "" << false << true << "" << true << true
        << QByteArray("-q is-enabled dhcpcd\n-q is-enabled dhcpcd\n"
                      "-q is-enabled hostapd\n-q is-enabled dnsmasq\n");
    QTest::newRow("AP services switched off")
        << "hostapd dnsmasq"
        << "" << false << true << "" << false << true
        << QByteArray("-q is-enabled dhcpcd\n-q is-enabled dhcpcd\n"
                      "-q is-enabled hostapd\n-q disable hostapd\n-q is-enabled dnsmasq\n"
                      "-q disable dnsmasq\n");
    QTest::newRow("mask and enable fail")
        << "dhcpcd"
        << "mask enable" << true << false << "disableDHCPCD Disable DHCPCD err!" << true << false
        << QByteArray("-q is-enabled dhcpcd\n-q is-enabled dhcpcd\n-q --now mask dhcpcd\n"
                      "-q is-enabled hostapd\n-q enable hostapd\n-q is-enabled dnsmasq\n"
                      "-q enable dnsmasq\n");
}

void TestNetFunction::systemctlSwitches()
{
    QFETCH(QString, enabledServices);
    QFETCH(QString, failingCommand);
    QFETCH(QString, debug);
    QFETCH(bool, apWish);
    FakePrograms fakes;
    const QString log = fakes.logPath("systemctl", "calls");
    QVERIFY(fakes.addScript("systemctl",
                            QStringLiteral("echo \"$*\" >> %1\n"
                                           "for w in \"$@\"; do\n"
                                           "  case \" %2 \" in *\" $w \"*) exit 1;; esac\n"
                                           "done\n"
                                           "if [ \"$2\" = is-enabled ]; then\n"
                                           "  case \" %3 \" in *\" $3 \"*) exit 0;; esac\n"
                                           "  exit 1\nfi\nexit 0\n")
                                .arg(MRunFunction::shellQuote(log), failingCommand, enabledServices)
                                .toLocal8Bit()));
    QTEST(MNetwork::isEnabledDHCPCD(), "dhcpcdEnabled");
    MNetwork::fEnDebug = true;
    if (!debug.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debug));
    QTEST(MNetwork::disableDHCPCD(), "disabled");
    QTEST(MNetwork::enDisHostAPServices(apWish), "apOn");
    QTEST(readFile(log), "calls");
}

void TestNetFunction::pingArguments_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("iface");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QByteArray>("args"); // empty: ping never runs
    QTest::addColumn<QString>("debug");
    QTest::newRow("all interfaces")
        << "scale.example.org"
        << "" << 0 << true << QByteArray("-c\n3\n-W\n5\nscale.example.org\n")
        << "pingHost Ping address scale.example.org (all) success.";
    QTest::newRow("one interface")
        << "10.0.0.1"
        << "eth0" << 0 << true << QByteArray("-c\n3\n-W\n5\n-I\neth0\n10.0.0.1\n")
        << "pingHost Ping address 10.0.0.1 (eth0) success.";
    QTest::newRow("unreachable") << "10.0.0.1"
                                 << "" << 1 << false << QByteArray("-c\n3\n-W\n5\n10.0.0.1\n")
                                 << "pingHost Ping address 10.0.0.1 (all) err!";
    QTest::newRow("interface like an option") << "10.0.0.1"
                                              << "-f" << 0 << false << QByteArray() << "";
    QTest::newRow("no host") << ""
                             << "" << 0 << false << QByteArray() << "";
}

void TestNetFunction::pingArguments()
{
    QFETCH(QString, host);
    QFETCH(QString, iface);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, args);
    QFETCH(QString, debug);
    FakePrograms fakes;
    QVERIFY(fakes.addRecorder("ping", exitCode));
    QUrl url;
    url.setScheme("http");
    url.setHost(host);
    MNetwork::fEnDebug = true;
    if (!debug.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debug));
    QTEST(MNetwork::pingHost(url, iface), "expected");
    QCOMPARE(fakes.args("ping"), args);
    if (QHostAddress(host).isNull())
        return;
    QFile::remove(fakes.logPath("ping", "args"));
    if (!debug.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debug));
    QTEST(MNetwork::pingHost(QHostAddress(host), iface), "expected");
    QCOMPARE(fakes.args("ping"), args);
}

void TestNetFunction::ifconfigReplies_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("ip");
    const QByteArray busybox =
        "eth0      Link encap:Ethernet  HWaddr 00:1A:2B:3C:4D:5E  \n"
        "          inet addr:192.168.0.150  Bcast:192.168.0.255  Mask:255.255.255.0\n"
        "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n";
    QTest::newRow("busybox") << busybox << QByteArray() << 0 << true << "00:1A:2B:3C:4D:5E"
                             << "192.168.0.150";
    QTest::newRow("other letter case")
        << QByteArray("eth0 Link encap:Ethernet HWAddr 00:1a:2b:3c:4d:5f\n") << QByteArray() << 0
        << true << "00:1a:2b:3c:4d:5f"
        << "";
    QTest::newRow("not found on stderr")
        << QByteArray()
        << QByteArray("ifconfig: eth9: error fetching interface information: Device not found\n")
        << 1 << false << ""
        << "";
    QTest::newRow("not found on stdout")
        << QByteArray("eth9: Device not found\n") << QByteArray() << 1 << false << ""
        << "";
    QTest::newRow("other error") << busybox << QByteArray("warning\n") << 0 << false << ""
                                 << "";
}

void TestNetFunction::ifconfigReplies()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);
    QFETCH(int, exitCode);
    FakePrograms fakes;
    QVERIFY(writeFile(fakes.binPath() + "/out.txt", output));
    QVERIFY(writeFile(fakes.binPath() + "/err.txt", errors));
    QVERIFY(fakes.addScript("ifconfig",
                            QStringLiteral("printf '%s\\n' \"$@\" >> %1\n"
                                           "cat %2/out.txt\ncat %2/err.txt >&2\nexit %3\n")
                                .arg(MRunFunction::shellQuote(fakes.logPath("ifconfig", "args")),
                                     MRunFunction::shellQuote(fakes.binPath()))
                                .arg(exitCode)
                                .toLocal8Bit()));
    QTEST(MNetwork::interfaceActive("eth0", false), "active");
    QTEST(MNetwork::interfaceExists("eth0"), "active");
    QTEST(MNetwork::getRealMACAddress("eth0"), "mac");
    QTEST(MNetwork::getRealIPAddress("eth0"), "ip");
    QCOMPARE(fakes.args("ifconfig").left(13), QByteArray("eth0\n-a\neth0\n"));
}

void TestNetFunction::gatewayFromRoutes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("gateway");
    QTest::newRow("default among others")
        << QByteArray("[{\"dst\":\"10.0.0.0/24\",\"protocol\":\"kernel\"},"
                      "{\"dst\":\"default\",\"gateway\":\"10.0.0.1\",\"flags\":[]}]\n")
        << 0 << "10.0.0.1";
    QTest::newRow("no default") << QByteArray("[{\"dst\":\"10.0.0.0/24\"}]") << 0 << "";
    QTest::newRow("empty list") << QByteArray("[]") << 0 << "";
    QTest::newRow("malformed") << QByteArray("[{\"dst\":\"default\",\"gateway\":\"10.0.0.1\"}") << 0
                               << "";
    QTest::newRow("failed") << QByteArray("[{\"dst\":\"default\",\"gateway\":\"10.0.0.1\"}]") << 1
                            << "";
}

void TestNetFunction::gatewayFromRoutes()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, exitCode);
    QFETCH(QString, gateway);
    FakePrograms fakes;
    QVERIFY(writeFile(fakes.binPath() + "/reply.json", reply));
    QVERIFY(fakes.addScript(
        "ip",
        QStringLiteral("printf '%s\\n' \"$@\" > %1\ncat %2/reply.json\necho noise >&2\nexit %3\n")
            .arg(MRunFunction::shellQuote(fakes.logPath("ip", "args")),
                 MRunFunction::shellQuote(fakes.binPath()))
            .arg(exitCode)
            .toLocal8Bit()));
    QCOMPARE(MNetwork::getDefaultGateway("eth0").toString(), gateway);
    QCOMPARE(fakes.args("ip"), QByteArray("-j\nroute\nshow\ndev\neth0\n"));
}

void TestNetFunction::driverFromEthtool_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("driver");
    QTest::newRow("driver line first")
        << QByteArray("driver: r8169\nversion: 6.1\nbus-info: 0000:01:00.0\n") << "r8169";
    QTest::newRow("no driver line")
        << QByteArray("Cannot get driver information: No such device\n") << "";
}

void TestNetFunction::driverFromEthtool()
{
    QFETCH(QByteArray, reply);
    FakePrograms fakes;
    QVERIFY(writeFile(fakes.binPath() + "/reply.txt", reply));
    QVERIFY(
        fakes.addScript("ethtool", QStringLiteral("[ \"$1\" = -i ] || exit 2\ncat %1/reply.txt\n")
                                       .arg(MRunFunction::shellQuote(fakes.binPath()))
                                       .toLocal8Bit()));
    QTEST(MNetwork::getInterfaceDriver("eth0"), "driver");
    QCOMPARE(MNetwork::getInterfaceDriver("-a"), QString());
}

void TestNetFunction::accessPointDefaults()
{
    SysRoot root;
    MNetwork network;
    QCOMPARE(network.apSSID(), QString("R6OVevov"));
    QCOMPARE(network.apInterface(), QString("wlan10"));
    QCOMPARE(network.apChannel(), 7);
    QCOMPARE(network.apNetwork(), QString("192.168.100.0"));
    QCOMPARE(network.apPassPhrase(), QString("4719305586"));
    QVERIFY(writeFile(MFilesConsts::getQ6GlobalSettingsFileName().absoluteFilePath(),
                      "[Global]\nAccessPointPassPhrase=site secret\n"));
    QCOMPARE(MNetwork().apPassPhrase(), QString("site secret"));
    QVERIFY(network.saveHostAPConf());
    QVERIFY(network.restartWiFiAPServices());
    QVERIFY(network.disableNotEnabledInterfaces({"eth0"}, true));
    QVERIFY(network.intFindInterface("eth0").fName.isEmpty());
}

QTEST_GUILESS_MAIN(TestNetFunction)
#include "tst_netfunction.moc"
