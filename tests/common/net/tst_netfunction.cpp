// MNetwork's resolver file and the programs it runs, in a board tree with fakes first on
// PATH. The interfaces editor is in tst_netinterfaces, the live queries against real tools
// in tst_netlive.

#include "FilesConsts.h"
#include "SysRoot.h"
#include "TestSupport.h"
#include "netfunction.h"

#include <QSettings>
#include <QtTest>

using namespace TestSupport;

// Registers the address list type, which is how the tests assign and read nameServers.
Q_DECLARE_METATYPE(QList<QHostAddress>)

namespace {

// A path inside each test's own SysRoot, so no resolver file state carries from one test to the
// next.
const char kResolvConf[] = "/etc/resolv.conf";

} // namespace

// Slots that need files or programs build their own SysRoot or FakePrograms; the only state shared
// between tests is the static debug flag.
class tst_NetFunction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void resolverIsRead_data();
    void resolverIsRead();
    void resolverIsWrittenOnlyWhenPresent();
    void resolverEdits_data();
    void resolverEdits();
    void resolverLinkStaysLink();
    void nameServersText_data();
    void nameServersText();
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

// fEnDebug is static, and some tests turn it on to match debug lines; it is reset before every
// test so the others print none.
void tst_NetFunction::init()
{
    MNetwork::fEnDebug = false;
}

// Blank lines, leading spaces, tabs and comment lines are skipped; a search with two values, or a
// nameserver that is not an address, contributes nothing; a missing file gives empty lists.
void tst_NetFunction::resolverIsRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<QStringList>("searches");
    QTest::newRow("servers, domain, search")
        << QByteArray("# generated\nnameserver 8.8.8.8\n\n  nameserver\t1.1.1.1  \ndomain lan\n"
                      "search example.org\n")
        << QStringList{"8.8.8.8", "1.1.1.1"} << QStringList{"lan"} << QStringList{"example.org"};
    // As the C library's resolver reads it: the server before a comment counts.
    QTest::newRow("trailing comment")
        << QByteArray("nameserver 9.9.9.9 # quad9\nnameserver 8.8.4.4;x\n")
        << QStringList{"9.9.9.9", "8.8.4.4"} << QStringList{} << QStringList{};
    QTest::newRow("two values not taken") << QByteArray("search a.org b.org\nnameserver x\n")
                                          << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("no file") << QByteArray() << QStringList{} << QStringList{} << QStringList{};
}

void tst_NetFunction::resolverIsRead()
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

// saveResolvConf returns false and creates nothing when the file is absent; once the file exists,
// the servers are written before the line that was already there.
void tst_NetFunction::resolverIsWrittenOnlyWhenPresent()
{
    SysRoot root;
    MNetwork network;
    network.nameServers() = {QHostAddress("8.8.8.8"), QHostAddress("1.0.0.1")};
    QVERIFY(!network.saveResolvConf());
    QVERIFY(!root.exists(kResolvConf));
    QVERIFY(root.write(kResolvConf, "search old\n"));
    QVERIFY(network.saveResolvConf());
    QCOMPARE(root.read(kResolvConf),
             QByteArray("nameserver 8.8.8.8\nnameserver 1.0.0.1\nsearch old\n"));
}

// Saving edits the file in place: an unchanged server keeps its line and comment, a changed server
// replaces its line and loses the comment, an extra server goes after the last nameserver line,
// and a removed server's line is deleted.
void tst_NetFunction::resolverEdits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("servers"); // empty list: as read
    QTest::addColumn<QByteArray>("after");

    const QByteArray file = "# by the installer\n"
                            "search corp.example\n"
                            "nameserver 192.0.2.53 # primary\n"
                            "nameserver 192.0.2.54\n"
                            "options ndots:2 timeout:1\n";
    // With nothing changed, the saved file is byte-identical, comments and options included.
    QTest::newRow("as read") << file << QStringList() << file;
    QTest::newRow("second server changed") << file << QStringList{"192.0.2.53", "192.0.2.55"}
                                           << QByteArray(file).replace("192.0.2.54", "192.0.2.55");
    QTest::newRow("first server changed, its comment goes")
        << file << QStringList{"192.0.2.60", "192.0.2.54"}
        << QByteArray(file).replace("192.0.2.53 # primary", "192.0.2.60");
    QTest::newRow("server added after the last")
        << file << QStringList{"192.0.2.53", "192.0.2.54", "2001:db8::53"}
        << QByteArray(file).replace("192.0.2.54\n", "192.0.2.54\nnameserver 2001:db8::53\n");
    QTest::newRow("server removed") << file << QStringList{"192.0.2.53"}
                                    << QByteArray(file).replace("nameserver 192.0.2.54\n", "");
}

void tst_NetFunction::resolverEdits()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, servers);
    SysRoot root;
    QVERIFY(root.write(kResolvConf, before));
    MNetwork network;
    network.enumerateResolvConf();
    // An empty servers column keeps the list exactly as it was read.
    if (!servers.isEmpty()) {
        network.nameServers().clear();
        for (const QString &server : servers)
            network.nameServers() << QHostAddress(server);
    }
    QVERIFY(network.saveResolvConf());
    QTEST(root.read(kResolvConf), "after");
}

// When resolv.conf is a symlink, saving writes through to the target and keeps the link rather
// than putting a regular file in its place.
void tst_NetFunction::resolverLinkStaysLink()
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

void tst_NetFunction::nameServersText_data()
{
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("one") << QStringList{"8.8.8.8"} << "8.8.8.8";
    QTest::newRow("repeated once")
        << QStringList{"8.8.8.8", "1.1.1.1", "8.8.8.8"} << "8.8.8.8;1.1.1.1";
    QTest::newRow("one inside another") << QStringList{"8.8.8.88", "8.8.8.8"} << "8.8.8.88;8.8.8.8";
}

void tst_NetFunction::nameServersText()
{
    QFETCH(QStringList, servers);
    SysRoot root;
    QByteArray file;
    // An empty list writes an empty file, which gives empty text.
    for (const QString &server : servers)
        file += "nameserver " + server.toLatin1() + '\n';
    QVERIFY(root.write(kResolvConf, file));
    MNetwork network;
    network.enumerateResolvConf();
    QTEST(network.allResolvNameServers(), "text");
}

// The flag file decides what saving a chosen interface stores: with no file or DISABLED, the name
// is kept; with "enabled", an empty value is stored; reading returns the same.
void tst_NetFunction::enabledInterfaceChoice_data()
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

void tst_NetFunction::enabledInterfaceChoice()
{
    QFETCH(QByteArray, flag);
    QFETCH(QString, saved);
    SysRoot root;
    if (!flag.isEmpty())
        QVERIFY(root.write("/etc/q6.conf/enallnetwork.conf", flag));
    // The settings file must be inside the SysRoot so the real global file is never touched; the
    // preset ppp0 shows that the save overwrites it.
    const QString settingsFile = MFilesConsts::getQ6GlobalSettingsFileName().absoluteFilePath();
    QVERIFY(settingsFile.startsWith(MSysRoot::root()));
    QVERIFY(writeFile(settingsFile, "[Global]\nCurrentNetworkInterface=ppp0\n"));

    QVERIFY(MNetwork::globalSaveEnabledInterface("wlan0"));
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(settings.value("Global/CurrentNetworkInterface").toString(), saved);
    QTEST(MNetwork::globalEnabledInterface(), "read");
}

// Scripts are stopped in descending order and started in ascending order; ifplugd's stop gets an
// extra "auto", and the WiFi script runs only with withWiFi.
void tst_NetFunction::restartNetworksRunsScriptsInOrder_data()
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

void tst_NetFunction::restartNetworksRunsScriptsInOrder()
{
    QFETCH(bool, withWiFi);
    SysRoot root;
    const QString log = root.path("/calls.log");
    // Each fake init script appends its basename and arguments to one shared log, so the order of
    // lines is the order of calls.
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

void tst_NetFunction::systemctlSwitches_data()
{
    // enabledServices lists the services for which is-enabled exits 0; failingCommand lists words
    // that make any call containing them exit 1.
    QTest::addColumn<QString>("enabledServices"); // those is-enabled answers 0 for
    QTest::addColumn<QString>("failingCommand");  // an enable/disable/mask that fails
    QTest::addColumn<bool>("dhcpcdEnabled");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QString>("debug"); // of disableDHCPCD
    QTest::addColumn<bool>("apWish");
    QTest::addColumn<bool>("apOn");
    QTest::addColumn<QByteArray>("calls");
    // isEnabledDHCPCD and disableDHCPCD each run is-enabled on dhcpcd, and the mask with --now
    // follows only when it is enabled; hostapd and dnsmasq are each checked and switched only when
    // their state differs from the wish.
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
    // A failed mask makes disableDHCPCD false, and a failed enable makes apOn false; dnsmasq is
    // still tried after hostapd fails.
    QTest::newRow("mask and enable fail")
        << "dhcpcd"
        << "mask enable" << true << false << "disableDHCPCD Disable DHCPCD err!" << true << false
        << QByteArray("-q is-enabled dhcpcd\n-q is-enabled dhcpcd\n-q --now mask dhcpcd\n"
                      "-q is-enabled hostapd\n-q enable hostapd\n-q is-enabled dnsmasq\n"
                      "-q enable dnsmasq\n");
}

void tst_NetFunction::systemctlSwitches()
{
    QFETCH(QString, enabledServices);
    QFETCH(QString, failingCommand);
    QFETCH(QString, debug);
    QFETCH(bool, apWish);
    FakePrograms fakes;
    const QString log = fakes.logPath("systemctl", "calls");
    // $2 is tested because $1 is always -q in the expected calls; is-enabled exits 0 only for
    // services named in enabledServices.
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
    // Debug output is turned on only here, so the message disableDHCPCD prints can be matched.
    MNetwork::fEnDebug = true;
    if (!debug.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debug));
    QTEST(MNetwork::disableDHCPCD(), "disabled");
    QTEST(MNetwork::enDisHostAPServices(apWish), "apOn");
    QTEST(readFile(log), "calls");
}

void tst_NetFunction::pingArguments_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("iface");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QByteArray>("args"); // empty: ping never runs
    QTest::addColumn<QString>("debug");
    // ping always gets -c 3 and -W 5, and -I with the interface only when one is given; an
    // interface starting with '-', or an empty host, refuses without running ping or printing
    // anything.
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

void tst_NetFunction::pingArguments()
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
    // The QHostAddress overload is checked only for hosts that parse as addresses; the hostname
    // row stops after the URL form.
    if (QHostAddress(host).isNull())
        return;
    // The earlier record is removed so the second check sees only the second call's arguments.
    QFile::remove(fakes.logPath("ping", "args"));
    if (!debug.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debug));
    QTEST(MNetwork::pingHost(QHostAddress(host), iface), "expected");
    QCOMPARE(fakes.args("ping"), args);
}

void tst_NetFunction::ifconfigReplies_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("ip");
    // The MAC is taken after HWaddr whatever its letter case, and the IP after "inet addr:";
    // "Device not found" on either stream with exit 1, or any stderr text even with exit 0, counts
    // as inactive with no MAC or IP.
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

void tst_NetFunction::ifconfigReplies()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);
    QFETCH(int, exitCode);
    FakePrograms fakes;
    QVERIFY(writeFile(fakes.binPath() + "/out.txt", output));
    QVERIFY(writeFile(fakes.binPath() + "/err.txt", errors));
    // The fake prints the prepared files to stdout and stderr, appends its arguments one per line,
    // and exits with the row's code.
    QVERIFY(fakes.addScript("ifconfig",
                            QStringLiteral("printf '%s\\n' \"$@\" >> %1\n"
                                           "cat %2/out.txt\ncat %2/err.txt >&2\nexit %3\n")
                                .arg(MRunFunction::shellQuote(fakes.logPath("ifconfig", "args")),
                                     MRunFunction::shellQuote(fakes.binPath()))
                                .arg(exitCode)
                                .toLocal8Bit()));
    // interfaceActive and interfaceExists share the expected column: every row expects the same
    // answer from both.
    QTEST(MNetwork::interfaceActive("eth0", false), "active");
    QTEST(MNetwork::interfaceExists("eth0"), "active");
    QTEST(MNetwork::getRealMACAddress("eth0"), "mac");
    QTEST(MNetwork::getRealIPAddress("eth0"), "ip");
    // The first two calls passed "eth0" and then "-a eth0" (13 bytes); arguments of later calls
    // are not checked.
    QCOMPARE(fakes.args("ifconfig").left(13), QByteArray("eth0\n-a\neth0\n"));
}

void tst_NetFunction::gatewayFromRoutes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("gateway");
    // The gateway comes from the entry whose dst is "default"; no such entry, malformed JSON or a
    // nonzero exit gives a null address, whose text is empty.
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

void tst_NetFunction::gatewayFromRoutes()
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
    // ip is called with -j route show dev eth0; the noise on stderr does not affect the parsed
    // reply.
    QCOMPARE(fakes.args("ip"), QByteArray("-j\nroute\nshow\ndev\neth0\n"));
}

void tst_NetFunction::driverFromEthtool_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("driver");
    // The driver is the value after "driver: "; a reply without that line gives an empty string.
    QTest::newRow("driver line first")
        << QByteArray("driver: r8169\nversion: 6.1\nbus-info: 0000:01:00.0\n") << "r8169";
    QTest::newRow("no driver line")
        << QByteArray("Cannot get driver information: No such device\n") << "";
}

void tst_NetFunction::driverFromEthtool()
{
    QFETCH(QByteArray, reply);
    FakePrograms fakes;
    QVERIFY(writeFile(fakes.binPath() + "/reply.txt", reply));
    // The fake exits 2 unless its first argument is -i, so only a call in that form reaches the
    // reply.
    QVERIFY(
        fakes.addScript("ethtool", QStringLiteral("[ \"$1\" = -i ] || exit 2\ncat %1/reply.txt\n")
                                       .arg(MRunFunction::shellQuote(fakes.binPath()))
                                       .toLocal8Bit()));
    QTEST(MNetwork::getInterfaceDriver("eth0"), "driver");
    // In the row with a driver line the fake would answer any -i call, so an empty result shows
    // that a name starting with '-' is refused.
    QCOMPARE(MNetwork::getInterfaceDriver("-a"), QString());
}

void tst_NetFunction::accessPointDefaults()
{
    SysRoot root;
    MNetwork network;
    // The defaults in a bare root, with no global settings written.
    QCOMPARE(network.apSSID(), QString("R6OVevov"));
    QCOMPARE(network.apInterface(), QString("wlan10"));
    QCOMPARE(network.apChannel(), 7);
    QCOMPARE(network.apNetwork(), QString("192.168.100.0"));
    QCOMPARE(network.apPassPhrase(), QString("4719305586"));
    QVERIFY(writeFile(MFilesConsts::getQ6GlobalSettingsFileName().absoluteFilePath(),
                      "[Global]\nAccessPointPassPhrase=site secret\n"));
    // A pass phrase set in the global settings replaces the default for an MNetwork made after the
    // file is written.
    QCOMPARE(MNetwork().apPassPhrase(), QString("site secret"));
    // These calls are expected to succeed in this bare root, and an unknown interface gives an
    // entry whose fName is empty.
    QVERIFY(network.saveHostAPConf());
    QVERIFY(network.restartWiFiAPServices());
    QVERIFY(network.disableNotEnabledInterfaces({"eth0"}, true));
    QVERIFY(network.intFindInterface("eth0").fName.isEmpty());
}

QTEST_GUILESS_MAIN(tst_NetFunction)
#include "tst_netfunction.moc"
