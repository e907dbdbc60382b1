// MNetwork's live queries against the real ip, ethtool, ping and BusyBox ifconfig. The
// test re-runs itself inside a private network namespace (unshare -n), makes a veth pair
// there and changes only that; the machine's own links are never seen. Without unshare
// (no root) the tests are skipped.

#include "QtJson.h"
#include "TestSupport.h"
#include "netfunction.h"

#include <QStandardPaths>
#include <QtTest>

using namespace TestSupport;

namespace {

const PrivateNamespace kNamespace("net", {"-n"});

bool ip(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

// The link as ip reports it in this namespace (/sys still shows the machine's own links).
QVariantMap linkDetails(const QString &name)
{
    QProcess ipLink;
    ipLink.start(QStringLiteral("ip"), {"-j", "link", "show", "dev", name});
    if (!ipLink.waitForFinished(60000))
        return {};
    return QtJson::parse(QString::fromUtf8(ipLink.readAllStandardOutput()))
        .toList()
        .value(0)
        .toMap();
}

QString linkAddress(const QString &name)
{
    return linkDetails(name).value("address").toString();
}

bool linkIsUp(const QString &name)
{
    return linkDetails(name).value("flags").toStringList().contains("UP");
}

// The namespace gets no IPv6: its link-local addresses would come and go while the
// address lists are read.
bool disableIPv6()
{
    for (const char *scope : {"all", "default"}) {
        QFile setting(QStringLiteral("/proc/sys/net/ipv6/conf/%1/disable_ipv6").arg(scope));
        if (setting.exists() && (!setting.open(QIODevice::WriteOnly) || setting.write("1\n") != 2))
            return false;
    }
    return true;
}

} // namespace

class tst_NetLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void gatewayOfDefaultRoute();
    void driverOfLink();
    void addressesThroughIfconfig();
    void systemAddressLists();
    void pingLoopback();
    void restartInterfaceFlushesAndRaises();

private:
    FakePrograms *fFakes = nullptr;
};

void tst_NetLive::initTestCase()
{
    if (!kNamespace.isEntered())
        return;
    // The queries parse BusyBox's ifconfig format, the one the board prints.
    fFakes = new FakePrograms;
    QVERIFY(fFakes->addScript("ifconfig", "exec busybox ifconfig \"$@\"\n"));
    QVERIFY(disableIPv6());
    QVERIFY(ip({"link", "set", "lo", "up"}));
    QVERIFY(ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"}));
    QVERIFY(ip({"address", "add", "10.0.0.2/24", "dev", "v0"}));
    QVERIFY(ip({"address", "add", "169.254.7.7/16", "dev", "v1"}));
    QVERIFY(ip({"link", "set", "v0", "up"}));
    QVERIFY(ip({"link", "set", "v1", "up"}));
    QVERIFY(ip({"route", "add", "default", "via", "10.0.0.1", "dev", "v0"}));
}

void tst_NetLive::cleanupTestCase()
{
    delete fFakes; // the namespace and its links go when the process ends
}

void tst_NetLive::init()
{
    if (!kNamespace.isEntered())
        QSKIP("no private network namespace (unshare -n needs root)");
    QCOMPARE(QStandardPaths::findExecutable("ifconfig"), fFakes->binPath() + "/ifconfig");
    MNetwork::fEnDebug = false;
}

void tst_NetLive::gatewayOfDefaultRoute()
{
    QCOMPARE(MNetwork::getDefaultGateway("v0"), QHostAddress("10.0.0.1"));
    QVERIFY(MNetwork::getDefaultGateway("v1").isNull());
    MNetwork::fEnDebug = true;
    QTest::ignoreMessage(QtDebugMsg, "getDefaultGateway Get gateway for interface nosuch0 err!");
    QVERIFY(MNetwork::getDefaultGateway("nosuch0").isNull());
}

void tst_NetLive::driverOfLink()
{
    QCOMPARE(MNetwork::getInterfaceDriver("v0"), QString("veth"));
    QCOMPARE(MNetwork::getInterfaceDriver("nosuch0"), QString());
}

void tst_NetLive::addressesThroughIfconfig()
{
    const QString mac = linkAddress("v0");
    QVERIFY(!mac.isEmpty());
    QCOMPARE(MNetwork::getRealMACAddress("v0").toLower(), mac.toLower());
    QCOMPARE(MNetwork::getRealIPAddress("v0"), QString("10.0.0.2"));
    QVERIFY(MNetwork::interfaceActive("v0", false));
    QVERIFY(MNetwork::interfaceExists("v1"));

    QCOMPARE(MNetwork::getRealMACAddress("nosuch0"), QString());
    QCOMPARE(MNetwork::getRealIPAddress("nosuch0"), QString());
    QVERIFY(!MNetwork::interfaceActive("nosuch0", false));
    QVERIFY(!MNetwork::interfaceExists("nosuch0"));
}

void tst_NetLive::systemAddressLists()
{
    QCOMPARE(MNetwork::getAllRunIPsToString(), QStringList{"10.0.0.2"});
    QCOMPARE(MNetwork::getAllRunIPs(), QList<QHostAddress>{QHostAddress("10.0.0.2")});
    QCOMPARE(MNetwork::getAllIPs("v0"), QList<QHostAddress>{QHostAddress("10.0.0.2")});
    QCOMPARE(MNetwork::getAllIPs("v1"), QList<QHostAddress>());
    QCOMPARE(MNetwork::getAllIPs(), QList<QHostAddress>{QHostAddress("10.0.0.2")});
    // Link-local addresses are listed here only.
    QStringList all = MNetwork::getAllIPsToString();
    all.sort();
    QCOMPARE(all, (QStringList{"10.0.0.2", "169.254.7.7"}));
}

void tst_NetLive::pingLoopback()
{
    MNetwork::fEnDebug = true;
    QTest::ignoreMessage(QtDebugMsg, "pingHost Ping address 127.0.0.1 (all) success.");
    QVERIFY(MNetwork::pingHost(QHostAddress("127.0.0.1")));
    QTest::ignoreMessage(QtDebugMsg, "pingHost Ping address 127.0.0.1 (lo) success.");
    QVERIFY(MNetwork::pingHost(QUrl("http://127.0.0.1/status"), "lo"));
}

void tst_NetLive::restartInterfaceFlushesAndRaises()
{
    MNetwork::fEnDebug = true;
    QTest::ignoreMessage(QtDebugMsg, "restartInterface Flush v0 address end");
    QTest::ignoreMessage(QtDebugMsg, "restartInterface Stop v0 end");
    QTest::ignoreMessage(QtDebugMsg, "restartInterface Start v0 end");
    QVERIFY(MNetwork::restartInterface("v0"));
    QCOMPARE(MNetwork::getAllIPs("v0"), QList<QHostAddress>());
    QVERIFY(linkIsUp("v0"));

    QTest::ignoreMessage(QtDebugMsg, "restartInterface Flush nosuch0 address err!");
    QVERIFY(!MNetwork::restartInterface("nosuch0"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int exitCode = 0;
    if (kNamespace.rerunInside(app, &exitCode))
        return exitCode;
    tst_NetLive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_netlive.moc"
