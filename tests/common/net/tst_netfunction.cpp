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

// Changes a list of interfaces as a table row describes it: entries separated by ";",
// each "name" followed by words in any order: a method (static, dhcp, loopback, unknown),
// enabled or disabled, absent, and key=value for address, netmask, gateway, metric,
// domain and dns (servers joined with ","). A bare fourth word is the address. A name not
// in the list adds a present interface.
void applyChanges(QList<MInterfaceSettings> *list, const QString &description)
{
    for (const QString &entry : description.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        MInterfaceSettings *settings = nullptr;
        for (MInterfaceSettings &existing : *list) {
            if (existing.fName == words.at(0))
                settings = &existing;
        }
        if (!settings) {
            list->append(MInterfaceSettings());
            settings = &list->last();
            settings->fName = words.at(0);
            settings->fPresent = true;
        }
        for (int i = 1; i < words.size(); ++i) {
            const QString word = words.at(i);
            const QString key = word.section(QLatin1Char('='), 0, 0);
            const QString value = word.section(QLatin1Char('='), 1);
            if (word == "static")
                settings->fMethod = MInterfaceSettings::imStatic;
            else if (word == "dhcp")
                settings->fMethod = MInterfaceSettings::imDHCP;
            else if (word == "loopback")
                settings->fMethod = MInterfaceSettings::imLoopback;
            else if (word == "unknown")
                settings->fMethod = MInterfaceSettings::imUnknown;
            else if (word == "enabled" || word == "disabled")
                settings->fEnabled = word == "enabled";
            else if (word == "absent")
                settings->fPresent = false;
            else if (!word.contains('=') || key == "address")
                settings->fAddress = QHostAddress(word.contains('=') ? value : word);
            else if (key == "netmask")
                settings->fNetmask = QHostAddress(value);
            else if (key == "gateway")
                settings->fGateway = QHostAddress(value);
            else if (key == "metric")
                settings->fMetric = value.toInt();
            else if (key == "domain")
                settings->fDnsDomain = value;
            else if (key == "dns") {
                settings->fDnsServers.clear();
                for (const QString &server : value.split(',', Qt::SkipEmptyParts))
                    settings->fDnsServers << QHostAddress(server);
            }
        }
    }
}

QList<MInterfaceSettings> interfacesFrom(const QString &description)
{
    QList<MInterfaceSettings> list;
    applyChanges(&list, description);
    return list;
}

// ifupdown's ifquery as scripts/setup unpacks it; empty when it is not there.
QString ifqueryProgram()
{
    QByteArray folder = qgetenv("Q6_IFUPDOWN_DIR");
    if (folder.isEmpty())
        folder = Q6_IFUPDOWN_DIR;
    const QString program = QFile::decodeName(folder) + QStringLiteral("/sbin/ifquery");
    return QFileInfo(program).isExecutable() ? program : QString();
}

// What ifupdown makes of an interfaces file: for each name the options ifquery prints and
// its exit code, then the interfaces brought up at boot ("auto") and on hot-plug. One
// shell run per file; ifquery's state stays in stateDir.
QByteArray ifqueryDump(const QString &file, const QStringList &names, const QString &stateDir)
{
    const char script[] = "q=$1; f=$2; s=$3; shift 3\n"
                          "for i in \"$@\"; do\n"
                          "  echo \"[$i]\"; \"$q\" -i \"$f\" --state-dir \"$s\" \"$i\" 2>&1\n"
                          "  echo \"exit $?\"\n"
                          "done\n"
                          "echo '[auto]'; \"$q\" -i \"$f\" --state-dir \"$s\" -l 2>&1\n"
                          "echo '[hotplug]'; \"$q\" -i \"$f\" --state-dir \"$s\" -l "
                          "--allow=hotplug 2>&1\n";
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                QStringList{"-c", script, "sh", ifqueryProgram(), file, stateDir} + names);
    if (!shell.waitForFinished(60000))
        return "ifquery did not finish";
    return shell.readAllStandardOutput();
}

// The files a save may touch, with their bytes (a missing file reads as "<missing>").
QByteArray boardFiles(const SysRoot &root)
{
    QByteArray all;
    for (const char *file : {"/etc/network/interfaces", "/etc/network/interfaces.bak",
                             "/etc/resolv.conf", "/etc/ifplugd/ifplugd.conf"}) {
        all += QByteArray(file) + ":\n" +
               (root.exists(file) ? root.read(file) : QByteArray("<missing>")) + "\n";
    }
    return all;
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
    void editsInPlace_data();
    void editsInPlace();
    void headerWrittenOnce();
    void ifquerySetups_data();
    void ifquerySetups();
    void stockRoundTrip_data();
    void stockRoundTrip();
    void refusedValues_data();
    void refusedValues();
    void linkDaemonAbsentOrBlocked_data();
    void linkDaemonAbsentOrBlocked();
    void ifplugdConf_data();
    void ifplugdConf();
    void resolverIsRead_data();
    void resolverIsRead();
    void resolverIsWrittenOnlyWhenPresent();
    void resolverEdits_data();
    void resolverEdits();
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
    // usb0 has an inet6 stanza only: it is no interface of the inet family.
    QCOMPARE(MNetwork::getInterfacesList(), (QStringList{"lo", "eth0", "wlan0"}));

    MNetwork network;
    MNetwork::fEnDebug = true;
    QTest::ignoreMessage(
        QtDebugMsg,
        "enumerateInterfaces Interface: eth0. Exists: yes. Enabled: yes. IP: 10.0.0.2.");
    network.enumerateInterfaces();
    QStringList names;
    for (const MInterfaceSettings &settings : network.interfaces())
        names << settings.fName;
    QCOMPARE(names, (QStringList{"lo", "eth0", "wlan0"}));
    QCOMPARE(network.interfaces().at(1).fAddress, QHostAddress("10.0.0.2"));

    // An inet6 stanza before the inet one is not taken for it.
    QVERIFY(root.write(kInterfaces, "iface eth0 inet6 auto\nauto eth0\niface eth0 inet static\n"
                                    " address 10.0.0.3\n"));
    const MInterfaceSettings wired = MNetwork::getInterfaceSettings("eth0");
    QCOMPARE(wired.fIndex, 2);
    QCOMPARE(wired.fMethod, int(MInterfaceSettings::imStatic));
    QCOMPARE(wired.fAddress, QHostAddress("10.0.0.3"));
}

void TestNetFunction::savedStanzas_data()
{
    QTest::addColumn<QString>("interfaces");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("present but not enabled left out")
        << "eth0 static disabled 10.0.0.2;wlan0 dhcp enabled"
        << QByteArray("# The wireless interface\nauto wlan0\niface wlan0 inet dhcp\n\n");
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
    // A line the program does not own stays, ahead of the new stanzas.
    QVERIFY(root.write(kInterfaces, "# old\n"));
    QVERIFY(QDir().mkpath(root.path("/etc/ifplugd")));
    MNetwork network;
    network.interfaces() = interfacesFrom(interfaces);
    QVERIFY(network.saveInterfaces());
    QCOMPARE(root.read(kInterfaces),
             fileHeader() + "# old\n" + (body.isEmpty() ? QByteArray() : "\n" + body));
    QCOMPARE(root.read(QString(kInterfaces) + ".bak"), QByteArray("# old\n"));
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

    // The old "auto lo" line stays and still brings the loopback up.
    QCOMPARE(root.read(kInterfaces),
             fileHeader() + "auto lo\n\n# The loopback interface\niface lo inet loopback\n\n"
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

void TestNetFunction::editsInPlace_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QByteArray>("after"); // below the header

    const QByteArray wired = "# wired\n"
                             "allow-hotplug eth0\n"
                             "iface eth0 inet static\n"
                             "\taddress 10.0.0.20/24\n"
                             "\tgateway 10.0.0.1\n"
                             "\tmtu 1400\n"
                             "\tpost-up ip route add 10.9.0.0/16 via 10.0.0.254 # gateway\n"
                             "\n"
                             "iface usb0 inet manual\n"
                             "\tup ip link set usb0 up\n";
    QTest::newRow("nothing changed") << wired << "" << wired;
    QTest::newRow("address changed, prefix kept")
        << wired << "eth0 address=10.0.0.30"
        << QByteArray(wired).replace("10.0.0.20/24", "10.0.0.30/24");
    QTest::newRow("netmask changed, as a prefix")
        << wired << "eth0 netmask=255.255.0.0"
        << QByteArray(wired).replace("10.0.0.20/24", "10.0.0.20/16");
    QTest::newRow("gateway, metric and servers")
        << wired << "eth0 gateway=10.0.0.2 metric=3 dns=192.0.2.53"
        << QByteArray(wired)
               .replace("gateway 10.0.0.1", "gateway 10.0.0.2")
               .replace("# gateway\n", "# gateway\n\tmetric 3\n\tdns-nameservers 192.0.2.53\n");
    QTest::newRow("static to dhcp")
        << wired << "eth0 dhcp"
        << QByteArray("# wired\nallow-hotplug eth0\niface eth0 inet dhcp\n\tmtu 1400\n"
                      "\tpost-up ip route add 10.9.0.0/16 via 10.0.0.254 # gateway\n\n"
                      "iface usb0 inet manual\n\tup ip link set usb0 up\n");
    QTest::newRow("disabled: left out, hot-plug line too")
        << wired << "eth0 disabled"
        << QByteArray("# wired\niface usb0 inet manual\n\tup ip link set usb0 up\n");
    QTest::newRow("manual enabled: stanza kept, brought up at boot")
        << wired << "usb0 enabled"
        << QByteArray(wired).replace("iface usb0", "auto usb0\niface usb0");
    QTest::newRow("one name off a shared auto line")
        << QByteArray("auto eth0 wlan0\niface eth0 inet dhcp\niface wlan0 inet dhcp\n"
                      " wpa-conf /etc/wpa1.conf\n")
        << "wlan0 disabled" << QByteArray("auto eth0\niface eth0 inet dhcp\n");
    // Lines the program cannot read stay as written unless the list changes their field.
    QTest::newRow("unreadable values kept")
        << QByteArray("auto eth0\niface eth0 inet static\n address 10.0.0.2\n"
                      " netmask 999.0.0.0\n gateway 300.1.1.1\n")
        << "eth0 metric=3"
        << QByteArray("auto eth0\niface eth0 inet static\n address 10.0.0.2\n"
                      " netmask 999.0.0.0\n gateway 300.1.1.1\n metric 3\n");
    QTest::newRow("not enabled: every inet stanza of it goes")
        << QByteArray("iface eth0 inet static\n address 10.0.0.2\niface eth0 inet dhcp\n"
                      "auto wlan0\niface wlan0 inet dhcp\n")
        << "" << QByteArray("auto wlan0\niface wlan0 inet dhcp\n");
    QTest::newRow("new interface after the kept lines")
        << QByteArray("source interfaces.d/*\n") << "eth1 dhcp enabled"
        << QByteArray("source interfaces.d/*\n\nauto eth1\niface eth1 inet dhcp\n\n");
    QTest::newRow("interface taken off the list")
        << QByteArray("auto lo eth0\niface lo inet loopback\n\n# The wired interface\n"
                      "iface eth0 inet static\n address 10.0.0.2\n\n# end\n")
        << "" << QByteArray();
}

void TestNetFunction::editsInPlace()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, changes);
    QFETCH(QByteArray, after);
    SysRoot root;
    QVERIFY(root.write(kInterfaces, before));
    MNetwork network;
    network.enumerateInterfaces();
    if (QTest::currentDataTag() == QByteArray("interface taken off the list")) {
        network.interfaces().removeAt(1);
        after = "auto lo\niface lo inet loopback\n\n# end\n";
    }
    applyChanges(&network.interfaces(), changes);
    QVERIFY(network.saveInterfaces());
    QCOMPARE(root.read(kInterfaces), fileHeader() + after);
}

void TestNetFunction::headerWrittenOnce()
{
    SysRoot root;
    QVERIFY(root.write(kInterfaces, "# by hand\nauto lo\niface lo inet loopback\n"));
    MNetwork network;
    network.enumerateInterfaces();
    QVERIFY(network.saveInterfaces());
    const QByteArray first = root.read(kInterfaces);
    QCOMPARE(first.count("# Network configuration file."), 1);
    network.enumerateInterfaces();
    QVERIFY(network.saveInterfaces());
    QVERIFY(network.saveInterfaces());
    QCOMPARE(root.read(kInterfaces), first);
}

void TestNetFunction::ifquerySetups_data()
{
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("dump");

    QTest::newRow("static")
        << QByteArray()
        << "lo loopback enabled;eth0 static enabled address=10.0.0.2 "
           "netmask=255.255.255.0 gateway=10.0.0.1 metric=5 domain=corp.example "
           "dns=192.0.2.53,192.0.2.54"
        << QStringList{"eth0"}
        << QByteArray("[eth0]\naddress: 10.0.0.2\nnetmask: 255.255.255.0\ngateway: 10.0.0.1\n"
                      "metric: 5\ndns-domain: corp.example\n"
                      "dns-nameservers: 192.0.2.53 192.0.2.54\nbroadcast: 10.0.0.255\nexit 0\n"
                      "[auto]\nlo\neth0\n[hotplug]\n");
    QTest::newRow("dhcp") << QByteArray() << "lo loopback enabled;wlan0 dhcp enabled metric=20"
                          << QStringList{"lo", "wlan0"}
                          << QByteArray("[lo]\nexit 0\n[wlan0]\nmetric: 20\nexit 0\n"
                                        "[auto]\nlo\nwlan0\n[hotplug]\n");
    QTest::newRow("manual kept beside a changed stanza")
        << QByteArray("auto usb0\niface usb0 inet manual\n up ip link set usb0 up\n\n"
                      "auto eth0\niface eth0 inet dhcp\n")
        << "eth0 static address=10.0.0.2 netmask=255.255.255.0" << QStringList{"usb0", "eth0"}
        << QByteArray("[usb0]\nup: ip link set usb0 up\nexit 0\n"
                      "[eth0]\naddress: 10.0.0.2\nnetmask: 255.255.255.0\n"
                      "broadcast: 10.0.0.255\nexit 0\n[auto]\nlo\nusb0\neth0\n[hotplug]\n");
    QTest::newRow("several interfaces")
        << QByteArray()
        << "lo loopback enabled;eth0 static enabled address=192.168.0.150 "
           "netmask=255.255.255.0 gateway=192.168.0.5 metric=1;"
           "eth1 dhcp enabled;wlan0 dhcp disabled;ppp0 unknown enabled"
        << QStringList{"eth0", "eth1", "wlan0", "ppp0"}
        << QByteArray("[eth0]\naddress: 192.168.0.150\nnetmask: 255.255.255.0\n"
                      "gateway: 192.168.0.5\nmetric: 1\nbroadcast: 192.168.0.255\nexit 0\n"
                      "[eth1]\nexit 0\n[wlan0]\nifquery: unknown interface wlan0\nexit 1\n"
                      "[ppp0]\nexit 0\n[auto]\nlo\neth0\neth1\nppp0\n[hotplug]\n");
    const QByteArray cidr = "allow-hotplug eth0\niface eth0 inet static\n address 10.0.0.20/24\n"
                            " gateway 10.0.0.1\n";
    QTest::newRow("CIDR address changed")
        << cidr << "eth0 address=10.0.0.30" << QStringList{"eth0"}
        << QByteArray("[eth0]\naddress: 10.0.0.30\ngateway: 10.0.0.1\nbroadcast: 10.0.0.255\n"
                      "netmask: 255.255.255.0\nexit 0\n[auto]\nlo\n[hotplug]\neth0\n");
    QTest::newRow("CIDR netmask changed")
        << cidr << "eth0 netmask=255.255.0.0" << QStringList{"eth0"}
        << QByteArray("[eth0]\naddress: 10.0.0.20\ngateway: 10.0.0.1\nbroadcast: 10.0.255.255\n"
                      "netmask: 255.255.0.0\nexit 0\n[auto]\nlo\n[hotplug]\neth0\n");
    QTest::newRow("enabled interface disabled")
        << QByteArray("auto lo eth0\niface lo inet loopback\niface eth0 inet dhcp\n")
        << "eth0 disabled" << QStringList{"eth0"}
        << QByteArray("[eth0]\nifquery: unknown interface eth0\nexit 1\n[auto]\nlo\n[hotplug]\n");
}

void TestNetFunction::ifquerySetups()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, changes);
    QFETCH(QStringList, names);
    if (ifqueryProgram().isEmpty())
        QSKIP("ifupdown's ifquery is not unpacked (scripts/setup puts it in Q6_IFUPDOWN_DIR)");
    SysRoot root;
    QVERIFY(QDir().mkpath(root.path("/etc/network")));
    if (!before.isEmpty())
        QVERIFY(root.write(kInterfaces, before));
    MNetwork network;
    network.enumerateInterfaces();
    applyChanges(&network.interfaces(), changes);
    QVERIFY(network.saveInterfaces());
    QTEST(ifqueryDump(root.path(kInterfaces), names, root.path("/run/network")), "dump");
}

void TestNetFunction::stockRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("sourced"); // interfaces.d/extra, when not empty
    QTest::addColumn<QStringList>("names");

    QTest::newRow("Debian's default")
        << QByteArray("# This file describes the network interfaces available on your system\n"
                      "# and how to activate them. For more information, see interfaces(5).\n\n"
                      "source /etc/network/interfaces.d/*\n\n"
                      "# The loopback network interface\nauto lo\niface lo inet loopback\n\n"
                      "# The primary network interface\nallow-hotplug eth0\n"
                      "iface eth0 inet dhcp\n")
        << QByteArray() << QStringList{"lo", "eth0"};
    QTest::newRow("edited by hand")
        << QByteArray("# Board network, edited by hand\n"
                      "source interfaces.d/*\n"
                      "auto lo\niface lo inet loopback\n\n"
                      "# wired, fixed address\n"
                      "allow-hotplug eth0\n"
                      "iface eth0 inet6 auto\n"
                      "iface eth0 inet static\n"
                      "    address 10.0.0.20/24\n"
                      "    gateway 10.0.0.1\n"
                      "    hwaddress ether 02:00:00:00:00:01\n"
                      "    mtu 1400\n"
                      "    post-up ip route add 10.9.0.0/16 via 10.0.0.254 # office gateway\n"
                      "    dns-nameservers 192.0.2.53\n\n"
                      "auto wlan0\n"
                      "iface wlan0 inet dhcp\n"
                      "    wpa-conf /etc/wpa_supplicant/wpa_supplicant.conf\n\n"
                      "iface usb0 inet manual\n"
                      "    up ip link set usb0 up\n")
        << QByteArray("auto eth1\niface eth1 inet static\n address 10.1.0.2\n")
        << QStringList{"lo", "eth0", "wlan0", "usb0", "eth1"};
    QTest::newRow("saved before, header and all")
        << QByteArray("#\n# Network configuration file.\n# Created by Morvanta software (old).\n\n"
                      "# The loopback interface\nauto lo\niface lo inet loopback\n\n"
                      "# The wired interface\nauto eth0\niface eth0 inet static\n"
                      " address 192.168.0.150\n netmask 255.255.255.0\n gateway 192.168.0.5\n"
                      " metric 1\n\n")
        << QByteArray() << QStringList{"lo", "eth0"};
}

void TestNetFunction::stockRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, sourced);
    QFETCH(QStringList, names);
    if (ifqueryProgram().isEmpty())
        QSKIP("ifupdown's ifquery is not unpacked (scripts/setup puts it in Q6_IFUPDOWN_DIR)");
    SysRoot root;
    QVERIFY(root.write(kInterfaces, file));
    if (!sourced.isEmpty())
        QVERIFY(root.write("/etc/network/interfaces.d/extra", sourced));
    const QString stateDir = root.path("/run/network");
    const QByteArray before = ifqueryDump(root.path(kInterfaces), names, stateDir);
    // The stock file itself is one that ifupdown takes, every interface of it.
    QVERIFY2(!before.contains("exit 1") && !before.contains("ifquery:"), before.constData());

    MNetwork network;
    network.enumerateInterfaces();
    QVERIFY(network.saveInterfaces());
    QCOMPARE(ifqueryDump(root.path(kInterfaces), names, stateDir), before);
    // Nothing was changed, so nothing was rewritten: the file is the old one below the
    // program's header, which replaces an older one of its own.
    const QByteArray body = file.startsWith("#\n# Network configuration file.\n")
                                ? file.mid(file.indexOf("\n\n") + 2)
                                : file;
    QCOMPARE(root.read(kInterfaces), fileHeader() + body);
}

void TestNetFunction::refusedValues_data()
{
    QTest::addColumn<QString>("operation"); // interfaces or resolver
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("logged"); // pattern of the warning that names the field

    const QString name = QStringLiteral("Refused interface name");
    QTest::newRow("line break in the domain")
        << "interfaces" << QStringLiteral("eth0 domain=corp.example\n\tup\techo\tINJECTED")
        << "dns-domain of eth0";
    QTest::newRow("line break in a name")
        << "interfaces" << QStringLiteral("eth0;wlan0\n\tup\techo\tINJECTED dhcp enabled") << name;
    QTest::newRow("backslash ending the domain")
        << "interfaces" << QStringLiteral("eth0 domain=corp.example\\") << "dns-domain of eth0";
    QTest::newRow("NUL in a name")
        << "interfaces" << QStringLiteral("eth0;wl") + QChar(0) + "an0 dhcp enabled" << name;
    QTest::newRow("blank in a name") << "interfaces"
                                     << "eth0;my\tbox dhcp enabled" << name;
    QTest::newRow("empty name") << "interfaces"
                                << "eth0;\"\" dhcp enabled" << name;
    QTest::newRow("name too long") << "interfaces"
                                   << "eth0;abcdefghijklmnop dhcp enabled" << name;
    QTest::newRow("shell in a name") << "interfaces"
                                     << "eth0;$(reboot) dhcp enabled" << name;
    QTest::newRow("interface twice") << "interfaces"
                                     << "eth0;ETH0 dhcp enabled" << name;
    QTest::newRow("address 999.1.1.1") << "interfaces"
                                       << "eth0 address=999.1.1.1"
                                       << "address of eth0";
    QTest::newRow("static without address") << "interfaces"
                                            << "eth1 static enabled"
                                            << "address of eth1";
    QTest::newRow("IPv6 in an inet stanza") << "interfaces"
                                            << "eth0 address=2001:db8::2"
                                            << "address of eth0";
    QTest::newRow("IPv6 gateway") << "interfaces"
                                  << "eth0 gateway=2001:db8::1"
                                  << "gateway of eth0";
    QTest::newRow("netmask 255.0.255.0") << "interfaces"
                                         << "eth0 netmask=255.0.255.0"
                                         << "netmask of eth0";
    QTest::newRow("negative metric") << "interfaces"
                                     << "eth0 metric=-1"
                                     << "metric of eth0";
    QTest::newRow("empty name server") << "interfaces"
                                       << "eth0 dns=192.0.2.1,999.1.1.1"
                                       << "dns-nameservers of eth0";
    QTest::newRow("empty resolver server") << "resolver"
                                           << ""
                                           << "nameserver";
}

void TestNetFunction::refusedValues()
{
    QFETCH(QString, operation);
    QFETCH(QString, changes);
    QFETCH(QString, logged);
    SysRoot root;
    QVERIFY(root.write(kInterfaces, "auto lo eth0\niface lo inet loopback\n"
                                    "iface eth0 inet static\n address 10.0.0.2\n"));
    QVERIFY(root.write(kResolvConf, "search corp.example\nnameserver 192.0.2.53\n"));
    QVERIFY(root.write(kIfPlugdConf, "INTERFACES=\"eth0\"\n"));
    const QByteArray before = boardFiles(root);

    MNetwork network;
    network.enumerateInterfaces();
    network.enumerateResolvConf();
    applyChanges(&network.interfaces(), QString(changes).replace("\"\"", ""));
    if (changes.contains("\"\"")) // the empty name
        network.interfaces().last().fName.clear();
    network.nameServers() << QHostAddress("999.1.1.1");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    QVERIFY(operation == "resolver" ? !network.saveResolvConf() : !network.saveInterfaces());
    QCOMPARE(boardFiles(root), before);
}

void TestNetFunction::linkDaemonAbsentOrBlocked_data()
{
    QTest::addColumn<QString>("ifplugd"); // none, directory, dangling link
    QTest::addColumn<bool>("saved");
    QTest::newRow("no link daemon") << "none" << true;
    QTest::newRow("settings file is a folder") << "directory" << false;
    QTest::newRow("settings file links into a missing folder") << "dangling link" << false;
}

void TestNetFunction::linkDaemonAbsentOrBlocked()
{
    QFETCH(QString, ifplugd);
    QFETCH(bool, saved);
    SysRoot root;
    const QByteArray old = "auto lo\niface lo inet loopback\n";
    QVERIFY(root.write(kInterfaces, old));
    if (ifplugd == "directory")
        QVERIFY(QDir().mkpath(root.path(kIfPlugdConf)));
    if (ifplugd == "dangling link") {
        QVERIFY(QDir().mkpath(root.path("/etc/ifplugd")));
        QVERIFY(QFile::link(root.path("/gone/ifplugd.conf"), root.path(kIfPlugdConf)));
    }
    MNetwork network;
    network.enumerateInterfaces();
    applyChanges(&network.interfaces(), "eth0 dhcp enabled");
    if (!saved)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Write .*ifplugd.conf err!"));
    QCOMPARE(network.saveInterfaces(), saved);
    if (saved) {
        QVERIFY(root.read(kInterfaces).endsWith("auto eth0\niface eth0 inet dhcp\n\n"));
        QCOMPARE(root.read(QString(kInterfaces) + ".bak"), old);
        QVERIFY(!root.exists("/etc/ifplugd"));
        QVERIFY(network.saveIfPlugdConf());
        QVERIFY(!root.exists("/etc/ifplugd"));
    } else {
        QCOMPARE(root.read(kInterfaces), old);
        QVERIFY(!root.exists(QString(kInterfaces) + ".bak"));
        QVERIFY(!root.exists("/gone"));
    }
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
    // As the C library's resolver reads it: the server before a comment counts.
    QTest::newRow("trailing comment")
        << QByteArray("nameserver 9.9.9.9 # quad9\nnameserver 8.8.4.4;x\n")
        << QStringList{"9.9.9.9", "8.8.4.4"} << QStringList{} << QStringList{};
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
    QCOMPARE(root.read(kResolvConf),
             QByteArray("nameserver 8.8.8.8\nnameserver 1.0.0.1\nsearch old\n"));
}

void TestNetFunction::resolverEdits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("servers"); // empty list: as read
    QTest::addColumn<QByteArray>("after");

    const QByteArray file = "# by the installer\n"
                            "search corp.example\n"
                            "nameserver 192.0.2.53 # primary\n"
                            "nameserver 192.0.2.54\n"
                            "options ndots:2 timeout:1\n";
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

void TestNetFunction::resolverEdits()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, servers);
    SysRoot root;
    QVERIFY(root.write(kResolvConf, before));
    MNetwork network;
    network.enumerateResolvConf();
    if (!servers.isEmpty()) {
        network.nameServers().clear();
        for (const QString &server : servers)
            network.nameServers() << QHostAddress(server);
    }
    QVERIFY(network.saveResolvConf());
    QTEST(root.read(kResolvConf), "after");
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
