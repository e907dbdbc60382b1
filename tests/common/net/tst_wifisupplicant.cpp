// MWiFi against the real wpa_supplicant and wpa_cli. The test re-runs itself inside private
// network and mount namespaces (unshare -n -m), makes a veth pair there whose one end is
// named wlan0, and starts wpa_supplicant with its wired driver on it, on a configuration
// file and a control folder of a board tree (Q6_SYSROOT), where the manager looks for them.
// After each step of the manager the real wpa_cli and the saved file must say the same as
// the manager. The supplicant is the test's own child, stopped by its pid. Without unshare
// (no root) the tests are skipped.

#include "MessageCatcher.h"
#include "TestSupport.h"
#include "wififunction.h"

#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QtTest>

using namespace TestSupport;

namespace {

// Names the private namespace the test runs in and the unshare flags for a new network and mount
// namespace; main asks it to re-run the test inside, and the test functions ask it whether they
// are already inside.
const PrivateNamespace kNamespace("net", {"-n", "-m"});
const char kConfigFile[] = "/etc/wpa1.conf";
const char kControlFolder[] = "/var/run/wpa_supplicant";
const char kPassPhrase[] = "Sesame-4711-open";
// One bound for every wait: process start and end, the supplicant's first answer, each wpa_cli
// call and the waits for an association.
const int kWaitMs = 20000;

bool ip(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

// A value as the supplicant writes it to its file and gives it to get_network: a quoted
// text, or the bytes in hex.
QByteArray supplicantValue(const QString &written)
{
    // Turns a value into bytes. A text in double quotes loses only its outer pair, so inner quotes
    // and backslashes stay as written. Anything else, including a lone `"` of size 1, is read as
    // hex digits.
    if (written.size() >= 2 && written.startsWith('"') && written.endsWith('"'))
        return written.mid(1, written.size() - 2).toUtf8();
    return QByteArray::fromHex(written.toLatin1());
}

// The key the supplicant must hold for a pass phrase, by Qt's own PBKDF2.
QString expectedPsk(const QString &ssid, const QString &passPhrase)
{
    // Uses WPA's PSK derivation: PBKDF2 with SHA-1, the SSID as salt, 4096 rounds and 32 bytes.
    // That gives 64 lowercase hex digits, the form the supplicant writes unquoted as psk=.
    return QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha1,
                                                                  passPhrase.toLatin1(),
                                                                  ssid.toUtf8(), 4096, 32)
                                   .toHex());
}

// Builds a WPA2-PSK network with AES. The priority of -1 is the default the tests expect to reach
// the supplicant unchanged as -1.
MAPData pskNetwork(const QString &ssid, const QString &passPhrase, int priority = -1)
{
    MAPData ap;
    ap.fSSID = ssid;
    ap.fPassword = passPhrase;
    ap.fPriority = priority;
    ap.fAuthetication = MWiFiTypes::WPA2_PSK;
    ap.fEncryption = MWiFiTypes::AES;
    return ap;
}

} // namespace

class tst_WiFiSupplicant : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void countryFromSupplicant();
    void prioritiesReachSupplicant_data();
    void prioritiesReachSupplicant();
    void networkLifeCycle();
    void ssidsEndToEnd_data();
    void ssidsEndToEnd();
    void passPhrases_data();
    void passPhrases();
    void statusOfConnectedNetwork_data();
    void statusOfConnectedNetwork();

private:
    bool startSupplicant();
    void stopSupplicant();
    QString wpaCli(const QStringList &args) const;
    QString configPath() const { return fRoot->path(kConfigFile); }
    // The networks as wpa_cli lists them: "id|ssid|enabled", the SSID as get_network gives
    // it, decoded. Which enabled network is current changes while the supplicant associates
    // on its own, so only the connection step looks at it.
    QStringList supplicantNetworks() const;
    QString supplicantCurrent() const;
    QStringList managerNetworks(const MWiFi &wifi) const;
    // Each network block of the saved file as its key=value lines.
    QList<QMap<QString, QString>> savedNetworks() const;
    // The saved file against the supplicant: "ssid|priority|key_mgmt|enabled" for each.
    QStringList savedSummary() const;
    QStringList supplicantSummary() const;
    QString savedPsk(const QString &ssid) const;

    // Stays null when the process is not inside the namespace, so cleanupTestCase must cope with
    // nulls.
    SysRoot *fRoot = nullptr;
    FakePrograms *fFakes = nullptr;
    // Null outside the namespace and while the supplicant is stopped, as between stopSupplicant
    // and startSupplicant.
    QProcess *fSupplicant = nullptr;
};

void tst_WiFiSupplicant::initTestCase()
{
    // Outside the namespace nothing is built, and init then skips every test.
    if (!kNamespace.isEntered())
        return;
    fRoot = new SysRoot;
    fFakes = new FakePrograms;
    // The manager asks ifconfig whether wlan0 exists, in BusyBox's words as on the board.
    QVERIFY(fFakes->addScript("ifconfig", "exec busybox ifconfig \"$@\"\n"));
    QVERIFY(fRoot->write("/etc/q6.conf/enwifi.conf", "ENABLED\n"));
    // The supplicant runs all the time: the manager never has to start it.
    QVERIFY(fRoot->write("/etc/init.d/S41wifi", "#!/bin/sh\n" + fFakes->recorderBody("S41wifi", 1),
                         true));
    // update_config=1 lets save_config rewrite this file. ctrl_interface puts the control sockets
    // inside the board tree, where wpaCli's -p also points.
    QVERIFY(fRoot->write(kConfigFile, QStringLiteral("ctrl_interface=%1\nupdate_config=1\n")
                                          .arg(fRoot->path(kControlFolder))
                                          .toLocal8Bit()));
    // The supplicant makes its control folder, not the folders above it; the manager's end
    // of the control socket lies in the board's /tmp.
    QVERIFY(QDir().mkpath(fRoot->path("/var/run")));
    QVERIFY(QDir().mkpath(fRoot->path("/tmp")));
    // The veth peer gives wlan0 a link that can come up, which the wired driver needs before it
    // can associate.
    QVERIFY(ip({"link", "add", "wlan0", "type", "veth", "peer", "name", "wpeer"}));
    QVERIFY(ip({"link", "set", "wlan0", "up"}));
    QVERIFY(ip({"link", "set", "wpeer", "up"}));
    // Started last, once wlan0 is up and the folders exist.
    QVERIFY(startSupplicant());
}

void tst_WiFiSupplicant::cleanupTestCase()
{
    // Does nothing when no supplicant was started.
    stopSupplicant();
    // True when fFakes is null, as outside the namespace.
    QVERIFY(!fFakes || !fFakes->wasRun("S41wifi"));
    delete fFakes;
    delete fRoot; // the namespace and its links go when the process ends
}

void tst_WiFiSupplicant::init()
{
    if (!kNamespace.isEntered())
        QSKIP("no private network namespace (unshare -n -m needs root)");
    QVERIFY(fSupplicant && fSupplicant->state() == QProcess::Running);
    // Every test starts from no networks both in the running supplicant and in the saved file.
    // save_config must follow remove_network, or the file would keep the previous test's blocks.
    QCOMPARE(wpaCli({"remove_network", "all"}), QString("OK"));
    QCOMPARE(wpaCli({"save_config"}), QString("OK"));
    // Also proves the list parser reads an empty list as an empty result, not as its error text.
    QCOMPARE(supplicantNetworks(), QStringList());
}

bool tst_WiFiSupplicant::startSupplicant()
{
    fSupplicant = new QProcess;
    // The supplicant's output goes straight into the test log.
    fSupplicant->setProcessChannelMode(QProcess::ForwardedChannels);
    fSupplicant->start("wpa_supplicant", {"-D", "wired", "-i", "wlan0", "-c", configPath()});
    if (!fSupplicant->waitForStarted(kWaitMs))
        return false;
    // Ready once it answers on its control socket.
    QElapsedTimer waited;
    waited.start();
    // Until the control socket exists, wpaCli returns its failure text, so the loop polls every 50
    // ms. It gives up early if the supplicant has already exited.
    while (wpaCli({"ping"}) != "PONG") {
        if (fSupplicant->state() != QProcess::Running || waited.hasExpired(kWaitMs))
            return false;
        QTest::qWait(50);
    }
    return true;
}

void tst_WiFiSupplicant::stopSupplicant()
{
    if (!fSupplicant)
        return;
    // Asks the supplicant to end first and kills it only if it has not finished within kWaitMs.
    fSupplicant->terminate();
    if (!fSupplicant->waitForFinished(kWaitMs)) {
        fSupplicant->kill();
        fSupplicant->waitForFinished(kWaitMs);
    }
    delete fSupplicant;
    // A later init then fails its Running check instead of using a deleted process.
    fSupplicant = nullptr;
}

QString tst_WiFiSupplicant::wpaCli(const QStringList &args) const
{
    QProcess cli;
    // Every call names the control folder in the board tree and the wlan0 interface explicitly.
    cli.start("wpa_cli", QStringList{"-p", fRoot->path(kControlFolder), "-i", "wlan0"} + args);
    // Timeouts, crashes and nonzero exits turn into a text starting with "wpa_cli failed:", so any
    // QCOMPARE against a reply fails and shows what was printed.
    if (!cli.waitForFinished(kWaitMs) || cli.exitStatus() != QProcess::NormalExit ||
        cli.exitCode() != 0)
        return "wpa_cli failed: " + QString::fromLocal8Bit(cli.readAll());
    // Trimming drops the final newline, so single replies compare directly with "OK", "PONG" or a
    // number.
    return QString::fromLocal8Bit(cli.readAllStandardOutput()).trimmed();
}

QStringList tst_WiFiSupplicant::supplicantNetworks() const
{
    QStringList networks;
    QStringList lines = wpaCli({"list_networks"}).split('\n', Qt::SkipEmptyParts);
    // The first line is the column header (network id, ssid, bssid, flags), taken off here.
    // Without it the reply is not a list, and the single error entry makes any comparison fail.
    if (lines.isEmpty() || !lines.takeFirst().startsWith("network id"))
        return {"unexpected list_networks reply"};
    for (const QString &line : lines) {
        const QStringList fields = line.split('\t');
        const QString id = fields.value(0);
        // The SSID comes from get_network, in quoted or hex form, rather than from the list's
        // tab-separated column. supplicantValue then recovers the exact bytes.
        const QString ssid =
            QString::fromUtf8(supplicantValue(wpaCli({"get_network", id, "ssid"})));
        // Example: id 1, SSID IEEE, flags [DISABLED] gives "1|IEEE|disabled". Only the DISABLED
        // flag decides the state.
        networks << QStringLiteral("%1|%2|%3")
                        .arg(id, ssid,
                             fields.value(3).contains("DISABLED") ? "disabled" : "enabled");
    }
    return networks;
}

QString tst_WiFiSupplicant::supplicantCurrent() const
{
    for (const QString &line : wpaCli({"list_networks"}).split('\n')) {
        // The fourth tab field onward holds the flags. The id of the first line flagged CURRENT is
        // returned, or "none".
        if (line.section('\t', 3).contains("CURRENT"))
            return line.section('\t', 0, 0);
    }
    return "none";
}

QStringList tst_WiFiSupplicant::managerNetworks(const MWiFi &wifi) const
{
    QStringList networks;
    for (const MAPData &record : wifi.savedAP()) {
        // Uses the same "id|ssid|state" form as supplicantNetworks, so the manager's view can be
        // compared with the supplicant's in one QCOMPARE.
        networks << QStringLiteral("%1|%2|%3")
                        .arg(QString::number(record.fNetworkID), record.fScanSSID,
                             record.fEnabled ? "enabled" : "disabled");
    }
    return networks;
}

QList<QMap<QString, QString>> tst_WiFiSupplicant::savedNetworks() const
{
    QList<QMap<QString, QString>> networks;
    bool inside = false;
    // Reads the file again on every call, so each result reflects the latest save_config.
    for (const QString &line : QString::fromUtf8(readFile(configPath())).split('\n')) {
        // Blocks are recognised only by these exact lines. Keys inside are trimmed of their
        // indent, while values keep their quotes as written.
        if (line == "network={") {
            inside = true;
            networks.append(QMap<QString, QString>());
        } else if (line == "}") {
            inside = false;
        } else if (inside) {
            const int equals = line.indexOf('=');
            networks.last().insert(line.left(equals).trimmed(), line.mid(equals + 1));
        }
    }
    return networks;
}

QStringList tst_WiFiSupplicant::savedSummary() const
{
    QStringList summary;
    for (const QMap<QString, QString> &network : savedNetworks()) {
        // The supplicant leaves out what has its default value.
        summary << QStringLiteral("%1|%2|%3|%4")
                       .arg(QString::fromUtf8(supplicantValue(network.value("ssid"))),
                            network.value("priority", "0"),
                            network.value("key_mgmt", "WPA-PSK WPA-EAP"),
                            network.value("disabled", "0") == "1" ? "disabled" : "enabled");
    }
    return summary;
}

QStringList tst_WiFiSupplicant::supplicantSummary() const
{
    QStringList summary;
    for (const QString &network : supplicantNetworks()) {
        const QStringList fields = network.split('|');
        const QString id = fields.value(0);
        // Priority and key_mgmt come live from get_network. With the same field order, the result
        // can be compared with savedSummary.
        summary << QStringLiteral("%1|%2|%3|%4")
                       .arg(fields.value(1), wpaCli({"get_network", id, "priority"}),
                            wpaCli({"get_network", id, "key_mgmt"}), fields.value(2));
    }
    return summary;
}

QString tst_WiFiSupplicant::savedPsk(const QString &ssid) const
{
    for (const QMap<QString, QString> &network : savedNetworks()) {
        // SSIDs are compared as bytes after decoding, so quoted and hex forms both match.
        if (supplicantValue(network.value("ssid")) == ssid.toUtf8())
            return network.value("psk");
    }
    // A readable text instead of an empty one, so a missing network shows up in the failing
    // comparison.
    return "no network " + ssid;
}

void tst_WiFiSupplicant::countryFromSupplicant()
{
    // The country part of the locale name, for example DE from de_DE. It is what the manager must
    // report when the file names no country.
    const QString localeCountry = QLocale().name().split('_').last();
    {
        // A configuration without a country is no failure.
        MessageCatcher catcher;
        MWiFi wifi;
        QCOMPARE(wifi.country(), localeCountry);
        QVERIFY2(!MessageCatcher::lines().join('\n').contains("country"),
                 qPrintable(MessageCatcher::lines().join('\n')));
        QVERIFY(wifi.loadGlobalParams());
    }
    // set changes only the running supplicant, not the file. A fresh manager that reports DE has
    // therefore read the running supplicant.
    QCOMPARE(wpaCli({"set", "country", "DE"}), QString("OK"));
    MWiFi wifi;
    QCOMPARE(wifi.country(), QString("DE"));
    wifi.setCountry("FR");
    QVERIFY(wifi.saveGlobalParams());
    QCOMPARE(wpaCli({"get", "country"}), QString("FR"));
    // The newlines on both sides require country=FR to stand on a line of its own in the saved
    // file.
    QVERIFY2(readFile(configPath()).contains("\ncountry=FR\n"), readFile(configPath()).constData());
}

void tst_WiFiSupplicant::prioritiesReachSupplicant_data()
{
    QTest::addColumn<int>("priority");
    QTest::newRow("default -1") << -1;
    QTest::newRow("0") << 0;
    QTest::newRow("5") << 5;
    QTest::newRow("-20") << -20;
    // Negative, zero and large priorities must all pass through unchanged.
    QTest::newRow("1000") << 1000;
}

void tst_WiFiSupplicant::prioritiesReachSupplicant()
{
    QFETCH(int, priority);
    MWiFi wifi;
    const MAPData ap = pskNetwork("prio", kPassPhrase, priority);
    QVERIFY(wifi.addSaveAP(ap));
    // The id is 0 because init left the list empty.
    QCOMPARE(supplicantNetworks(), QStringList{"0|prio|enabled"});
    QCOMPARE(wpaCli({"get_network", "0", "priority"}), QString::number(priority));
    QCOMPARE(savedSummary(),
             (QStringList{QStringLiteral("prio|%1|WPA-PSK|enabled").arg(priority)}));
}

void tst_WiFiSupplicant::networkLifeCycle()
{
    MWiFi wifi;
    QVERIFY(wifi.savedAP().isEmpty());

    // A WPA2 network with the default priority, a WPA one with priority 5, an EAP one.
    QVERIFY(wifi.addSaveAP(pskNetwork("home", kPassPhrase)));
    // WPA with TKIP and CCMP, so proto and pairwise differ from the WPA2 network.
    MAPData ieee = pskNetwork("IEEE", "password", 5);
    ieee.fAuthetication = MWiFi::WPA_PSK;
    ieee.fEncryption = MWiFi::AES_TKIP;
    QVERIFY(wifi.addSaveAP(ieee));
    MAPData corp;
    corp.fSSID = "corp";
    corp.fAuthetication = MWiFi::WPA2_EAP;
    corp.fEAP = MWiFi::TTLS;
    // A quote and a backslash inside the EAP password check how it is written; the file must hold
    // it unchanged between outer quotes.
    corp.fPassword = "eap \"secret\" \\ 1";
    corp.fIdentity = "scale7@example.org";
    corp.fCACert = fRoot->path("/etc/ssl/ca.pem");
    corp.fPrivateKeyPassword = "key pass";
    QVERIFY(wifi.addSaveAP(corp));

    // After each step the manager's list must match the supplicant's, ids included.
    QCOMPARE(managerNetworks(wifi), supplicantNetworks());
    QCOMPARE(supplicantNetworks(),
             (QStringList{"0|home|enabled", "1|IEEE|enabled", "2|corp|enabled"}));
    QCOMPARE(supplicantSummary(), (QStringList{"home|-1|WPA-PSK|enabled", "IEEE|5|WPA-PSK|enabled",
                                               "corp|-1|WPA-EAP|enabled"}));
    QCOMPARE(savedSummary(), supplicantSummary());
    QCOMPARE(savedPsk("home"), expectedPsk("home", kPassPhrase));
    // The IEEE 802.11i test vector.
    QCOMPARE(savedPsk("IEEE"),
             QString("f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e"));
    const QMap<QString, QString> saved = savedNetworks().value(2);
    QCOMPARE(saved.value("password"), QString("\"eap \"secret\" \\ 1\""));
    QCOMPARE(saved.value("private_key_passwd"), QString("\"key pass\""));
    QCOMPARE(saved.value("identity"), QString("\"scale7@example.org\""));
    QCOMPARE(saved.value("ca_cert"), '"' + corp.fCACert + '"');
    QCOMPARE(saved.value("eap"), QString("TTLS"));
    // WPA2 is written as proto RSN, and the WPA network as proto WPA.
    QCOMPARE(saved.value("proto"), QString("RSN"));
    QCOMPARE(savedNetworks().value(1).value("proto"), QString("WPA"));
    QCOMPARE(wpaCli({"get_network", "1", "pairwise"}), QString("CCMP TKIP"));
    QCOMPARE(wpaCli({"get_network", "2", "pairwise"}), QString("CCMP"));

    // Selecting one disables the others; the supplicant associates over the wire.
    QVERIFY(wifi.connectAP("IEEE"));
    QCOMPARE(supplicantNetworks(),
             (QStringList{"0|home|disabled", "1|IEEE|enabled", "2|corp|disabled"}));
    // Association runs on its own after selection, so the current network is polled until it is id
    // 1 or kWaitMs passes.
    QTRY_COMPARE_WITH_TIMEOUT(supplicantCurrent(), QString("1"), kWaitMs);
    // The manager reads the list again so its enabled flags match the ones selection changed.
    QVERIFY(wifi.enumerateSavedAP());
    QCOMPARE(managerNetworks(wifi), supplicantNetworks());
    QCOMPARE(wifi.activeAP().fScanSSID, QString("IEEE"));

    QVERIFY(wifi.setEnabledAP("home", true));
    QVERIFY(wifi.setEnabledAP("corp", true));
    QVERIFY(wifi.setEnabledAP("IEEE", false));
    QCOMPARE(managerNetworks(wifi), supplicantNetworks());
    QCOMPARE(supplicantSummary(), (QStringList{"home|-1|WPA-PSK|enabled", "IEEE|5|WPA-PSK|disabled",
                                               "corp|-1|WPA-EAP|enabled"}));
    QCOMPARE(savedSummary(), supplicantSummary());

    // Removing the first renumbers the rest when the file is read again.
    QVERIFY(wifi.deleteAP("home"));
    QCOMPARE(managerNetworks(wifi), supplicantNetworks());
    QCOMPARE(supplicantSummary(),
             (QStringList{"IEEE|5|WPA-PSK|disabled", "corp|-1|WPA-EAP|enabled"}));
    QCOMPARE(savedSummary(), supplicantSummary());
    // Enabling by SSID still works after the ids have shifted.
    QVERIFY(wifi.setEnabledAP("IEEE", true));
    QCOMPARE(savedSummary(), (QStringList{"IEEE|5|WPA-PSK|enabled", "corp|-1|WPA-EAP|enabled"}));

    // Saving a known SSID again replaces it.
    QVERIFY(wifi.addSaveAP(pskNetwork("corp", kPassPhrase, 3)));
    QCOMPARE(managerNetworks(wifi), supplicantNetworks());
    QCOMPARE(supplicantSummary(),
             (QStringList{"IEEE|5|WPA-PSK|enabled", "corp|3|WPA-PSK|enabled"}));
    QCOMPARE(savedSummary(), supplicantSummary());
    QCOMPARE(savedPsk("corp"), expectedPsk("corp", kPassPhrase));

    // The supplicant starts again on what was saved.
    const QStringList before = supplicantSummary();
    stopSupplicant();
    QVERIFY(startSupplicant());
    // The restarted supplicant reads only the file, so an equal summary shows the file held
    // everything.
    QCOMPARE(supplicantSummary(), before);
    // The manager re-reads its list from the new supplicant before the deletions.
    QVERIFY(wifi.enumerateSavedAP());
    QCOMPARE(managerNetworks(wifi), supplicantNetworks());
    QVERIFY(wifi.deleteAP("IEEE"));
    QVERIFY(wifi.deleteAP("corp"));
    QCOMPARE(supplicantNetworks(), QStringList());
    QVERIFY(wifi.savedAP().isEmpty());
    QCOMPARE(savedNetworks().size(), 0);
}

void tst_WiFiSupplicant::ssidsEndToEnd_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("refusal"); // empty: the SSID is saved
    // A single character that takes two bytes in UTF-8, so 30 S plus it make 32 bytes and 31 S
    // plus it make 33.
    const QString e = QString::fromUtf8("\xc3\xa9");
    QTest::newRow("quote") << "my \"net\""
                           << "";
    QTest::newRow("backslash") << "back\\slash"
                               << "";
    QTest::newRow("line break") << "line\nbreak"
                                << "";
    QTest::newRow("tab and blanks") << " lead\ttab "
                                    << "";
    QTest::newRow("Café") << "Caf" + e << "";
    QTest::newRow("32 bytes") << QString(30, 'S') + e << "";
    // The SSID's line breaks must not let its text appear as a key line in the saved file;
    // savedSummary must still show one network whose psk is derived from the user's pass phrase.
    QTest::newRow("looks like a key line") << "a\npsk=\"12345678\"\nb"
                                           << "";
    // DEL is no printable character: such an SSID travels in hex, and comes back whole.
    QTest::newRow("DEL inside") << QString::fromLatin1("del\x7f"
                                                       "ete")
                                << "";
    QTest::newRow("DEL alone") << QString::fromLatin1("\x7f") << "";
    QTest::newRow("33 bytes") << QString(31, 'S') + e
                              << "SSID refused: 33 bytes, 1 to 32 are allowed";
    QTest::newRow("empty") << ""
                           << "SSID refused: 0 bytes, 1 to 32 are allowed";
}

void tst_WiFiSupplicant::ssidsEndToEnd()
{
    QFETCH(QString, ssid);
    QFETCH(QString, refusal);
    MWiFi wifi;
    MessageCatcher catcher;
    const bool saved = wifi.addSaveAP(pskNetwork(ssid, kPassPhrase));
    if (!refusal.isEmpty()) {
        QVERIFY(!saved);
        QVERIFY2(MessageCatcher::lines().contains(refusal),
                 qPrintable(MessageCatcher::lines().join('\n')));
        // The refusal is logged twice: once with the reason and once as a failed ssid setting.
        // Nothing may reach the supplicant or the file.
        QVERIFY(MessageCatcher::lines().contains("Failed set network ssid"));
        QCOMPARE(supplicantNetworks(), QStringList());
        QCOMPARE(savedNetworks().size(), 0);
        return;
    }
    QVERIFY2(saved, qPrintable(MessageCatcher::lines().join('\n')));
    QCOMPARE(supplicantNetworks(), QStringList{"0|" + ssid + "|enabled"});
    QCOMPARE(managerNetworks(wifi), supplicantNetworks());
    // Looking up by an SSID that holds line breaks, quotes or a DEL must find id 0.
    QCOMPARE(wifi.savedAPParams(ssid).fNetworkID, 0);
    QCOMPARE(savedSummary(), QStringList{ssid + "|-1|WPA-PSK|enabled"});
    // The key is the user's, whatever the SSID holds.
    QCOMPARE(savedPsk(ssid), expectedPsk(ssid, kPassPhrase));

    QVERIFY(wifi.setEnabledAP(ssid, false));
    QCOMPARE(supplicantNetworks(), QStringList{"0|" + ssid + "|disabled"});
    QVERIFY(wifi.setEnabledAP(ssid, true));
    QVERIFY(wifi.connectAP(ssid));
    // Saved again: replaced, not doubled.
    QVERIFY(wifi.addSaveAP(pskNetwork(ssid, kPassPhrase, 2)));
    QCOMPARE(savedSummary(), QStringList{ssid + "|2|WPA-PSK|enabled"});
    QCOMPARE(managerNetworks(wifi), supplicantNetworks());
    QVERIFY(wifi.deleteAP(ssid));
    QCOMPARE(supplicantNetworks(), QStringList());
    QCOMPARE(savedNetworks().size(), 0);
}

void tst_WiFiSupplicant::passPhrases_data()
{
    QTest::addColumn<QString>("passPhrase");
    QTest::addColumn<QString>("psk");     // the key saved; empty: refused
    QTest::addColumn<QString>("refusal"); // the reason logged
    const QString ssid = "IEEE";
    // 64 hex digits in mixed case. The supplicant takes them as the key itself and saves them in
    // lowercase, as the row's expected psk shows.
    const QString rawKey = "F42C6FC52DF0EBEF9EBB4B90B38A5F902E83FE1B135A70E23AED762E9710a12e";
    // The same message covers phrases that are too short, too long, and 64 characters that are not
    // all hex; %1 is the character count.
    const QString tooShort = "Pass phrase refused: %1 characters, 8 to 63 are allowed (or a key of "
                             "64 hex digits)";
    const QString notASCII = "Pass phrase refused: only printable ASCII characters are allowed";
    // 63 characters, the longest allowed, ending in the last printable ASCII character.
    const QString of63 = QString(62, 'x') + '~';
    QTest::newRow("8") << "Sesame-8" << expectedPsk(ssid, "Sesame-8") << "";
    QTest::newRow("63") << of63 << expectedPsk(ssid, of63) << "";
    QTest::newRow("blank, quote, backslash")
        << " a\"b\\c d " << expectedPsk(ssid, " a\"b\\c d ") << "";
    QTest::newRow("64 hex digits: a raw key") << rawKey << rawKey.toLower() << "";
    QTest::newRow("7") << "Sesame7"
                       << "" << tooShort.arg(7);
    // 64 characters that are not a key count as a phrase, and 64 is one above the limit of 63.
    QTest::newRow("64, not all hex") << QString(63, 'a') + 'g' << "" << tooShort.arg(64);
    QTest::newRow("65") << QString(65, 'a') << "" << tooShort.arg(65);
    QTest::newRow("80") << QString(80, 'Z') << "" << tooShort.arg(80);
    QTest::newRow("empty") << ""
                           << "" << tooShort.arg(0);
    QTest::newRow("line break") << "Sesame-4711\nsecond line"
                                << "" << notASCII;
    // 40 characters, within the length limit, so only the ASCII rule refuses them.
    QTest::newRow("non-ASCII") << QString(40, QChar(0xe4)) << "" << notASCII;
    QTest::newRow("DEL") << QString::fromLatin1("Sesame-\x7f-4711") << "" << notASCII;
    QTest::newRow("DEL at the end") << QString::fromLatin1("Sesame-4711\x7f") << "" << notASCII;
    QTest::newRow("tilde, the last printable")
        << "Sesame-~4711" << expectedPsk(ssid, "Sesame-~4711") << "";
}

void tst_WiFiSupplicant::passPhrases()
{
    QFETCH(QString, passPhrase);
    QFETCH(QString, psk);
    QFETCH(QString, refusal);
    MWiFi wifi;
    MessageCatcher catcher;
    const bool saved = wifi.addSaveAP(pskNetwork("IEEE", passPhrase));
    const QStringList lines = MessageCatcher::lines();
    // No logged line may reveal the pass phrase or the saved key. Empty values are skipped because
    // every line contains the empty string, and the key check ignores case because the raw key row
    // is given in mixed case.
    for (const QString &line : lines) {
        QVERIFY2(passPhrase.isEmpty() || !line.contains(passPhrase), qPrintable(line));
        QVERIFY2(psk.isEmpty() || !line.contains(psk, Qt::CaseInsensitive), qPrintable(line));
    }
    if (psk.isEmpty()) {
        QVERIFY(!saved);
        QVERIFY2(lines.contains(refusal), qPrintable(lines.join('\n')));
        // A refused phrase also logs a failed password setting and leaves both the supplicant and
        // the file empty.
        QVERIFY(lines.contains("Failed set network password"));
        QCOMPARE(supplicantNetworks(), QStringList());
        QCOMPARE(savedNetworks().size(), 0);
        return;
    }
    QVERIFY2(saved, qPrintable(lines.join('\n')));
    QCOMPARE(supplicantNetworks(), QStringList{"0|IEEE|enabled"});
    QCOMPARE(savedPsk("IEEE"), psk);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int exitCode = 0;
    // When rerunInside reports it has run the test again inside the namespace, this process only
    // returns that run's exit code. Otherwise it runs the tests itself, and isEntered decides
    // whether they are skipped.
    if (kNamespace.rerunInside(app, &exitCode))
        return exitCode;
    tst_WiFiSupplicant test;
    return QTest::qExec(&test, argc, argv);
}

void tst_WiFiSupplicant::statusOfConnectedNetwork_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::newRow("holds FAIL") << "WiFail";
    QTest::newRow("blank inside") << "Home Net";
    QTest::newRow("two blanks, one leading") << " Home  Net";
    QTest::newRow("equals sign") << "Cafe=Free";
    QTest::newRow("is FAIL") << "FAIL";
}

void tst_WiFiSupplicant::statusOfConnectedNetwork()
{
    QFETCH(QString, ssid);
    // The wired driver connects an open network at once when the supplicant does not
    // scan; the status then names the network as it would a radio one.
    QCOMPARE(wpaCli({"ap_scan", "0"}), QString("OK"));
    struct ScanBack
    {
        const tst_WiFiSupplicant *test;
        ~ScanBack() { test->wpaCli({"ap_scan", "1"}); }
    } scanBack{this};
    // An id of 0 follows from init emptying the list.
    QCOMPARE(wpaCli({"add_network"}), QString("0"));
    // The network is made with wpa_cli, not with the manager. The rows test how the manager reads
    // an SSID back from the status reply: blanks, a leading blank, an equals sign, and FAIL, the
    // word wpa_cli replies with on failure.
    QCOMPARE(wpaCli({"set_network", "0", "ssid", '"' + ssid + '"'}), QString("OK"));
    QCOMPARE(wpaCli({"set_network", "0", "key_mgmt", "NONE"}), QString("OK"));
    QCOMPARE(wpaCli({"select_network", "0"}), QString("OK"));
    // The leading newline anchors wpa_state to the start of a line in the status reply.
    QTRY_VERIFY_WITH_TIMEOUT(wpaCli({"status"}).contains("\nwpa_state=COMPLETED"), kWaitMs);

    MWiFi wifi;
    QVERIFY(wifi.getWiFiStatus());
    QCOMPARE(wifi.status(), MWiFi::Completed);
    QCOMPARE(wifi.statusText(), QString("WiFi connected"));
    // The SSID must come back whole, its blanks, equals sign or FAIL text included.
    QCOMPARE(wifi.statusMap().value("ssid").toString(), ssid);
    QCOMPARE(wifi.statusMap().value("key_mgmt").toString(), QString("NONE"));
}

#include "tst_wifisupplicant.moc"
