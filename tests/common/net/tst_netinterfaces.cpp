// MNetwork's interfaces editor in a board tree: the stanzas it reads and writes, checked by
// ifupdown's own ifquery, the values it refuses, the link daemon's settings it keeps in step
// and a failed write that leaves every old file whole. The resolver and the program runs are
// in tst_netfunction, the live queries against real tools in tst_netlive.

#include "SysRoot.h"
#include "TestSupport.h"
#include "netfunction.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace TestSupport;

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

class tst_NetInterfaces : public QObject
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
    void ifupdownReadsTheSame_data();
    void ifupdownReadsTheSame();
    void refusedValues_data();
    void refusedValues();
    void linkDaemonAbsentOrBlocked_data();
    void linkDaemonAbsentOrBlocked();
    void ifplugdConf_data();
    void ifplugdConf();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
};

void tst_NetInterfaces::init()
{
    MNetwork::fEnDebug = false;
}

void tst_NetInterfaces::readStanza_data()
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
    // The lines as ifupdown reads them: continued lines are one, allow-auto is auto.
    QTest::newRow("allow-auto") << QByteArray("allow-auto eth0\niface eth0 inet dhcp\n") << "eth0"
                                << true << true << 2 << false << 1 << ""
                                << ""
                                << "" << 0 << ""
                                << ""
                                << "" << noWpa;
    QTest::newRow("allow-ppp enables nothing")
        << QByteArray("allow-ppp eth0\niface eth0 inet dhcp\n") << "eth0" << true << false << 2
        << false << 1 << ""
        << ""
        << "" << 0 << ""
        << ""
        << "" << noWpa;
    QTest::newRow("continued lines")
        << QByteArray("auto lo \\\n eth0\niface eth0 inet \\\n static\n address \\\n10.0.0.7\n")
        << "eth0" << true << true << 3 << false << 2 << "10.0.0.7"
        << ""
        << "" << 0 << ""
        << ""
        << "" << noWpa;
    QTest::newRow("a comment line never continues")
        << QByteArray("  # note \\\nauto eth0\niface eth0 inet dhcp\n") << "eth0" << true << true
        << 2 << false << 2 << ""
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

void tst_NetInterfaces::readStanza()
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

void tst_NetInterfaces::interfacesListAndEnumeration()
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

void tst_NetInterfaces::savedStanzas_data()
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

void tst_NetInterfaces::savedStanzas()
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

void tst_NetInterfaces::defaultsAreSaved()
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

void tst_NetInterfaces::editsInPlace_data()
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

void tst_NetInterfaces::editsInPlace()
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

void tst_NetInterfaces::headerWrittenOnce()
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

void tst_NetInterfaces::ifquerySetups_data()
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
    QTest::newRow("option added after a continued last line")
        << QByteArray("auto eth0\niface eth0 inet static\n address 10.0.0.2\n"
                      " netmask 255.255.255.0 \\")
        << "eth0 metric=3;eth1 dhcp enabled" << QStringList{"eth0", "eth1"}
        << QByteArray("[eth0]\naddress: 10.0.0.2\nnetmask: 255.255.255.0\nmetric: 3\n"
                      "broadcast: 10.0.0.255\nexit 0\n[eth1]\nexit 0\n"
                      "[auto]\nlo\neth0\neth1\n[hotplug]\n");
    QTest::newRow("enabled interface disabled")
        << QByteArray("auto lo eth0\niface lo inet loopback\niface eth0 inet dhcp\n")
        << "eth0 disabled" << QStringList{"eth0"}
        << QByteArray("[eth0]\nifquery: unknown interface eth0\nexit 1\n[auto]\nlo\n[hotplug]\n");
}

void tst_NetInterfaces::ifquerySetups()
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

void tst_NetInterfaces::stockRoundTrip_data()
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

void tst_NetInterfaces::stockRoundTrip()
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

void tst_NetInterfaces::ifupdownReadsTheSame_data()
{
    QTest::addColumn<QByteArray>("file"); // "@MAP@": the path of a mapping script
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("changedFrom"); // what ifquery shows before the change...
    QTest::addColumn<QByteArray>("changedTo");   // ...and after it

    const QString change = "eth0 address=10.0.0.3";
    const QByteArray from = "address: 10.0.0.2\n";
    const QByteArray to = "address: 10.0.0.3\n";
    QTest::newRow("allow-auto, continued, and another class")
        << QByteArray("auto lo\niface lo inet loopback\n\n"
                      "allow-auto eth0\niface eth0 inet static\n address 10.0.0.2\n"
                      " netmask 255.255.255.0\n\n"
                      "allow-auto wlan0 \\\n  eth1\niface wlan0 inet dhcp\niface eth1 inet dhcp\n\n"
                      "allow-ppp ppp0\niface ppp0 inet ppp\n provider gsm\n")
        << QStringList{"lo", "eth0", "wlan0", "eth1", "ppp0"} << change << from << to;
    QTest::newRow("continued auto and iface lines")
        << QByteArray("auto lo \\\n  eth0\niface lo inet loopback\n\n"
                      "iface eth0 inet \\\n    static\n    address 10.0.0.2\n"
                      "    netmask \\\n255.255.255.0\n    mtu 1400 \\\n# not a comment\n\n"
                      "auto wlan0\niface wlan0 inet dhcp\n")
        << QStringList{"lo", "eth0", "wlan0"} << change << from << to;
    QTest::newRow("mapping with two logical interfaces")
        << QByteArray("auto lo eth0\niface lo inet loopback\n\n"
                      "mapping eth0\n script @MAP@\n map HOME eth0-home\n map WORK eth0-work\n\n"
                      "iface eth0 inet static\n address 10.0.0.2\n netmask 255.255.255.0\n\n"
                      "iface eth0-home inet static\n address 192.168.1.20\n"
                      " netmask 255.255.255.0\n\n"
                      "iface eth0-work inet dhcp\n metric 7\n")
        << QStringList{"eth0", "eth0-home", "eth0-work"} << change << from << to;
    QTest::newRow("tabs, CRLF and no final line end")
        << QByteArray("auto lo\r\niface lo inet loopback\r\n\r\nauto\teth0\r\n"
                      "iface\teth0\tinet\tstatic\r\n\taddress\t10.0.0.2\r\n"
                      "\tnetmask 255.255.255.0\r\n\r\nallow-hotplug wlan0\r\n"
                      "iface wlan0 inet dhcp\r\n\tmetric 20")
        << QStringList{"lo", "eth0", "wlan0"} << change << from << to;
}

void tst_NetInterfaces::ifupdownReadsTheSame()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(QString, change);
    QFETCH(QByteArray, changedFrom);
    QFETCH(QByteArray, changedTo);
    if (ifqueryProgram().isEmpty())
        QSKIP("ifupdown's ifquery is not unpacked (scripts/setup puts it in Q6_IFUPDOWN_DIR)");
    SysRoot root;
    // The mapping keeps the physical name, so that ifquery shows its own stanza.
    const QString script = root.path("/etc/network/map-same");
    QVERIFY(root.write("/etc/network/map-same", "#!/bin/sh\necho \"$1\"\n", true));
    QVERIFY(root.write(kInterfaces, file.replace("@MAP@", QFile::encodeName(script))));
    const QString stateDir = root.path("/run/network");
    const QByteArray before = ifqueryDump(root.path(kInterfaces), names, stateDir);
    QVERIFY2(!before.contains("exit 1") && !before.contains("ifquery:"), before.constData());
    QVERIFY2(before.contains(changedFrom), before.constData());

    MNetwork network;
    network.enumerateInterfaces();
    QVERIFY(network.saveInterfaces());
    QCOMPARE(ifqueryDump(root.path(kInterfaces), names, stateDir), before);
    // Nothing changed, so every byte stays; only a missing last line end is added.
    QCOMPARE(root.read(kInterfaces), fileHeader() + file + (file.endsWith('\n') ? "" : "\n"));

    network.enumerateInterfaces();
    applyChanges(&network.interfaces(), change);
    QVERIFY(network.saveInterfaces());
    QCOMPARE(ifqueryDump(root.path(kInterfaces), names, stateDir),
             QByteArray(before).replace(changedFrom, changedTo));
}

void tst_NetInterfaces::refusedValues_data()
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

void tst_NetInterfaces::refusedValues()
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

void tst_NetInterfaces::linkDaemonAbsentOrBlocked_data()
{
    QTest::addColumn<QString>("ifplugd"); // none, directory, dangling link
    QTest::addColumn<bool>("saved");
    QTest::newRow("no link daemon") << "none" << true;
    QTest::newRow("settings file is a folder") << "directory" << false;
    QTest::newRow("settings file links into a missing folder") << "dangling link" << false;
}

void tst_NetInterfaces::linkDaemonAbsentOrBlocked()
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

void tst_NetInterfaces::ifplugdConf_data()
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

void tst_NetInterfaces::ifplugdConf()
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

void tst_NetInterfaces::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("interfaces") << kInterfaces;
    QTest::newRow("resolv.conf") << kResolvConf;
    QTest::newRow("ifplugd.conf") << kIfPlugdConf;
}

void tst_NetInterfaces::failedWriteKeepsOldFile()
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

QTEST_GUILESS_MAIN(tst_NetInterfaces)
#include "tst_netinterfaces.moc"
