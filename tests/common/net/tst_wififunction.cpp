// MWiFi against fakes first on PATH: wpa_cli replays scripted replies per command and
// records every call, ifconfig knows wlan0 only, pidof prints an id or nothing; S41wifi
// is a recording script of the board tree. The requests that carry a secret reach a fake
// control socket in the board tree, which answers from the same scripted replies. No
// supplicant of this machine is reached: wpa_cli is the fake, and its control directory
// lies in the board tree anyway.

#include "FakeControlSocket.h"
#include "MessageCatcher.h"
#include "TestSupport.h"
#include "wififunction.h"

#include <QMetaEnum>
#include <QPasswordDigestor>
#include <QStandardPaths>
#include <QtTest>

using namespace TestSupport;

namespace {

// Fake wpa_cli body, with %1 filled by the quoted reply directory. It appends its whole argument
// list to "calls". It takes the command from $6, which is the first word after "-i wlan0 -p DIR
// --". For set_network it uses "set_network_" plus $8, the parameter name. The command's own count
// file picks the reply: "<key>.<n>" first, then "<key>", then a plain OK. If "<key>.exit" exists,
// the script still prints its reply and then exits with the code stored there.
const char kWpaCliScript[] = R"sh(dir=%1
printf '%s\n' "$*" >> "$dir/calls"
key=$6
[ "$key" = set_network ] && key="set_network_$8"
n=$(cat "$dir/count_$key" 2>/dev/null || echo 0)
n=$((n + 1))
echo $n > "$dir/count_$key"
reply="$dir/$key.$n"
[ -f "$reply" ] || reply="$dir/$key"
if [ -f "$reply" ]; then cat "$reply"; else echo OK; fi
[ -f "$dir/$key.exit" ] && exit "$(cat "$dir/$key.exit")"
exit 0
)sh";

// Fake ifconfig that looks only at its last argument. For wlan0 it prints one fixed interface
// block and succeeds. For any other name it writes the usual "Device not found" error to stderr
// and exits 1.
const char kIfconfigScript[] = R"sh(for a; do last=$a; done
if [ "$last" = wlan0 ]; then
  echo "wlan0     Link encap:Ethernet  HWaddr 00:0F:13:38:1A:2B"
  echo "          inet addr:192.168.1.20  Bcast:192.168.1.255  Mask:255.255.255.0"
  exit 0
fi
echo "ifconfig: $last: error fetching interface information: Device not found" >&2
exit 1
)sh";

// Saved-network listing used as the list_networks reply: a header and three networks. Id 0 is
// current, id 1 is disabled and id 2 has no flags. Id 2 carries the same SSID that pskNetwork is
// given later, so adding "IEEE" first has to remove network 2.
const char kListNetworks[] = "network id / ssid / bssid / flags\n"
                             "0\thome\tany\t[CURRENT]\n"
                             "1\tGuest WiFi\tany\t[DISABLED]\n"
                             "2\tIEEE\tany\t\n";

// A board with WiFi: the flag file, the start script, the fakes and the control socket.
class WiFiBoard
{
public:
    // Setup order matters here. The reply directory has to exist before any fake writes its count
    // or calls files. The control socket comes last, so it can serve from the same directory the
    // fakes already use.
    explicit WiFiBoard(bool wifiEnabled = true)
    {
        // MWiFi reads this flag file. "DISABLED" is what makes wifiDisabledRunsNoWpaCli and
        // accessPointStubs expect no supplicant traffic at all.
        fRoot.write("/etc/q6.conf/enwifi.conf", wifiEnabled ? "ENABLED\n" : "DISABLED\n");
        // The start script only records its arguments, so scriptRan and scriptArgs can show
        // whether MWiFi tried to start the supplicant and with what.
        fRoot.write("/etc/init.d/S41wifi", "#!/bin/sh\n" + fFakes.recorderBody("S41wifi", 0), true);
        QDir().mkpath(dir());
        // The directory is shell-quoted into the script, so a board path with blanks still lands
        // in the right files.
        fFakes.addScript(
            "wpa_cli",
            QString::fromLatin1(kWpaCliScript).arg(MRunFunction::shellQuote(dir())).toLocal8Bit());
        fFakes.addScript("ifconfig", kIfconfigScript);
        // Fake pidof prints the stored pid file. Its exit status comes from "[ -s ]", so an empty
        // or missing pid file makes pidof fail, as it does when no supplicant runs.
        fFakes.addScript("pidof", QStringLiteral("cat %1 2>/dev/null\n[ -s %1 ]\n")
                                      .arg(MRunFunction::shellQuote(dir() + "/pid"))
                                      .toLocal8Bit());
        // A pid is present by default, so MWiFi finds a supplicant and does not run S41wifi.
        // supplicantIsStartedWhenMissing clears it to force the start path.
        setSupplicantPid("812");
        // The board's /tmp has to exist up front. controlSocketExchange expects the client end of
        // every control-socket exchange to be made there and removed afterwards.
        QDir().mkpath(fRoot.path("/tmp"));
        // The fake socket listens at the interface path under the -p directory. It answers from
        // the same reply and exit files as wpa_cli, so one reply() call scripts both routes.
        fControl.reset(new FakeControlSocket(controlSocketPath(), dir()));
    }

    // Every test checks this first. If PATH resolved wpa_cli anywhere other than the fake bin
    // directory, or the fake socket were not serving, the test would talk to real programs.
    // Failing here stops it before that happens.
    bool usesFakes() const
    {
        return QStandardPaths::findExecutable("wpa_cli") == fFakes.binPath() + "/wpa_cli" &&
               fControl->isServing();
    }
    QString controlSocketPath() const { return fRoot.path("/var/run/wpa_supplicant/wlan0"); }
    QString boardPath(const QString &path) const { return fRoot.path(path); }
    QList<FakeControlSocket::Sender> controlSenders() const { return fControl->senders(); }
    QString dir() const { return fFakes.binPath() + "/wpa"; }
    void setSupplicantPid(const QByteArray &pid) const { writeFile(dir() + "/pid", pid); }
    // The reply to the nth call of command (0: every call without a reply of its own), by
    // wpa_cli or by the control socket.
    void reply(const QString &command, const QByteArray &text, int nth = 0) const
    {
        writeFile(dir() + '/' + command + (nth > 0 ? '.' + QString::number(nth) : QString()), text);
    }
    // wpa_cli ends with code; the control socket leaves the request unanswered.
    void exitCode(const QString &command, int code) const
    {
        // For the control socket the exit file means silence, which is how controlSocketExchange
        // produces its 3000 ms timeout.
        writeFile(dir() + '/' + command + ".exit", QByteArray::number(code));
    }
    // The calls of wpa_cli without the parameters every call starts with, and the requests
    // to the control socket ("ctrl: " and the request), in the order they came.
    QStringList calls() const
    {
        // Each wpa_cli line must start with the interface and control directory, followed by "--".
        // The "--" stops a value such as priority -1 from being read as an option.
        const QString prefix = "-i wlan0 -p " + fRoot.path("/var/run/wpa_supplicant") + " -- ";
        QStringList commands;
        for (const QString &line : recordedLines()) {
            // Control-socket requests sit in the same calls file, marked "ctrl: ". That keeps the
            // order between wpa_cli runs and socket requests visible.
            if (line.startsWith("ctrl: "))
                commands << line;
            else
                commands << (line.startsWith(prefix) ? line.mid(prefix.size())
                                                     : "BAD PREFIX " + line);
        }
        return commands;
    }
    // The command lines wpa_cli was started with, whole.
    QStringList commandLines() const
    {
        QStringList lines;
        for (const QString &line : recordedLines()) {
            if (!line.startsWith("ctrl: "))
                lines << line;
        }
        return lines;
    }
    // wpa_cli ran, or the control socket got a request.
    bool supplicantCalled() const { return QFileInfo::exists(dir() + "/calls"); }
    // Only the calls file goes. The count files stay, so numbered replies keep counting from the
    // board's creation, including calls made by MWiFi's constructor.
    void clearCalls() const { QFile::remove(dir() + "/calls"); }
    bool scriptRan() const { return fFakes.wasRun("S41wifi"); }
    QByteArray scriptArgs() const { return fFakes.args("S41wifi"); }
    const FakePrograms &fakes() const { return fFakes; }

private:
    // Empty parts are skipped, so the trailing newline of the last recorded call adds no empty
    // entry.
    QStringList recordedLines() const
    {
        return QString::fromLocal8Bit(readFile(dir() + "/calls")).split('\n', Qt::SkipEmptyParts);
    }

    // Members are destroyed in reverse order: the control socket first, then the fake programs,
    // then the board tree they live in.
    SysRoot fRoot;
    FakePrograms fFakes;
    QScopedPointer<FakeControlSocket> fControl;
};

// The last three values go in one multi-argument arg() call. A "%" in flags, security or SSID text
// is therefore not taken for a placeholder by a later substitution.
QString describe(const MAPData &record)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(record.fBSSID)
        .arg(record.fFrequency)
        .arg(record.fChannel)
        .arg(record.fSignalLevel)
        .arg(record.fFlags.join(','), record.fSecurity, record.fScanSSID);
}

QString describeListed(const MAPData &record)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(record.fNetworkID)
        .arg(record.fScanSSID)
        .arg(record.fEnabled ? "enabled" : "disabled")
        .arg(record.fCurrent ? "current" : "-");
}

// The network id and the parameter of a set_network call, by wpa_cli or by the control
// socket; empty for another call.
QString setNetworkTarget(const QString &call)
{
    // The "ctrl:" mark is dropped and the command is compared case-insensitively. That way "ctrl:
    // SET_NETWORK 9 psk KEY" and "set_network 9 psk" both give "9 psk".
    QStringList words = call.split(' ');
    if (words.value(0) == "ctrl:")
        words.removeFirst();
    if (words.value(0).compare("set_network", Qt::CaseInsensitive) != 0)
        return QString();
    return words.value(1) + ' ' + words.value(2);
}

// A socket file that nobody listens at, as a killed supplicant leaves it.
bool leaveStaleSocket(const QString &path)
{
    // Binds a datagram socket at the path and closes it without unlinking. The file stays, but a
    // connect to it is refused because nobody listens.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // sun_path needs room for the closing zero byte. A path that fills it completely is refused,
    // and the zero-initialised address supplies the terminator.
    if (encoded.size() >= int(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool bound =
        descriptor >= 0 &&
        ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    // Success needs both the bind and the file's presence, so the stale-socket row cannot pass on
    // a missing file alone.
    return bound && QFileInfo::exists(path);
}

// A WPA2-PSK network with AES+TKIP. Every other field keeps MAPData's defaults, which the sequence
// tests rely on, for example priority -1.
MAPData pskNetwork(const QString &ssid, const QString &passPhrase)
{
    MAPData ap;
    ap.fSSID = ssid;
    ap.fPassword = passPhrase;
    ap.fAuthetication = MWiFiTypes::WPA2_PSK;
    ap.fEncryption = MWiFiTypes::AES_TKIP;
    return ap;
}

} // namespace

class tst_WiFiFunction : public QObject
{
    Q_OBJECT

private slots:
    void replyDecoding_data();
    void replyDecoding();
    void frequencies_data();
    void frequencies();
    void namesAndEnumerations();
    void statusThroughWpaCli();
    void scanKeepsFirstOfEachSSID();
    void savedNetworksAndLookUps();
    void addSaveAPFollowsSetNetworkSequence();
    void addSaveAPEnterpriseSequence();
    void ssidOnTheLine_data();
    void ssidOnTheLine();
    void addSaveAPStopsAtFirstFailure_data();
    void addSaveAPStopsAtFirstFailure();
    void controlSocketExchange_data();
    void controlSocketExchange();
    void noSecretInAnyLogOrCommandLine_data();
    void noSecretInAnyLogOrCommandLine();
    void supplicantIsStartedWhenMissing();
    void wifiDisabledRunsNoWpaCli();
    void mergeOfRecords();
    void countryAndCommands();
    void systemRunFillsInterface();
    void accessPointStubs();
};

// Columns: kind picks the decoder. Expected is "N calls" (how many wpa_cli runs happened) or
// "reply TEXT" (the caller asked for the reply text). message is a log line that must appear,
// empty for none.
void tst_WiFiFunction::replyDecoding_data()
{
    // kind: "cli" runs the replies (split at "|", one per call) through
    // intRunWPACliAndVerOk; "status", "scan" and "list" decode one reply.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message");

    // FAIL-BUSY is retried. The first reply is busy and the second OK, so two runs give success.
    QTest::newRow("busy, then OK") << "cli"
                                   << "FAIL-BUSY|OK" << true << "2 calls"
                                   << "";
    // The busy check ignores case: two lower-case busy replies and then "ok" make three runs.
    QTest::newRow("busy in lower case") << "cli"
                                        << "fail-busy|fail-busy|ok" << true << "3 calls"
                                        << "";
    // A plain FAIL is not retried. The single run fails and the warning quotes the reply.
    QTest::newRow("FAIL with its text")
        << "cli"
        << "FAIL" << false << "1 calls"
        << "intRunWPACliAndVerOk Failed run wpa_cli reassociate ( FAIL )";
    // When the caller does not ask for the reply, only OK counts as success. Anything else fails
    // after one run, and the warning gives the arguments and the run count.
    QTest::newRow("other reply, not asked for")
        << "cli"
        << "UNKNOWN COMMAND" << false << "1 calls"
        << "intRunWPACliAndVerOk Failed run wpa_cli. args: \"reassociate\" , Run count = 1";
    // When the reply is asked for, any non-failing text is success. It reaches the buffer trimmed,
    // so "  12\n" becomes "12".
    QTest::newRow("other reply, asked for") << "cli"
                                            << "  12\n"
                                            << true << "reply 12"
                                            << "";
    // A FAIL followed by a reason is a failure too, and is not retried like the busy reply.
    QTest::newRow("FAIL with a reason") << "cli"
                                        << "FAIL-CHANNEL-UNAVAILABLE\n"
                                        << false << "1 calls"
                                        << "intRunWPACliAndVerOk Failed run wpa_cli reassociate "
                                           "( FAIL-CHANNEL-UNAVAILABLE )";
    // A reply that merely holds the letters of a failure is a reply: its lines stay.
    QTest::newRow("SSID holding FAIL, asked for")
        << "cli"
        << "bssid=00:11:22:33:44:55\nssid=WiFail\nwpa_state=COMPLETED\n"
        << true << "reply bssid=00:11:22:33:44:55\nssid=WiFail\nwpa_state=COMPLETED"
        << "";
    // The busy check looks at the whole reply, not at a word inside one line. "ssid=FAIL-BUSY" is
    // returned once, with no retry.
    QTest::newRow("SSID FAIL-BUSY is no busy reply")
        << "cli"
        << "ssid=FAIL-BUSY\nwpa_state=COMPLETED" << true
        << "reply ssid=FAIL-BUSY\nwpa_state=COMPLETED"
        << "";
    // A FAIL that is only the last line of a longer reply does not turn the reply into a failure.
    QTest::newRow("FAIL on a line of a longer reply")
        << "cli"
        << "ssid=x\nFAIL" << true << "reply ssid=x\nFAIL"
        << "";

    // Without a wpa_state line the status is Unknown. The debug message then ends in an empty
    // state word.
    QTest::newRow("no wpa_state") << "status"
                                  << "bssid=00:11:22:33:44:55\nssid=home\n"
                                  << true << "Unknown|WiFi state unknown.|ssid=home"
                                  << "WiFi state unknown: ";
    // Each supplicant state word with the enum key and text it has to give. Every row ends in a
    // key_mgmt line to show that unrelated lines do not change the result.
    const struct
    {
        const char *word;
        const char *status;
        const char *text;
    } states[] = {
        {"INACTIVE", "Inactive", "WiFi inactive"},
        {"DISCONNECTED", "Disconnected", "WiFi disconnected"},
        {"INTERFACE_DISABLED", "Disabled", "WiFi interface disabled"},
        {"SCANNING", "Scanning", "WiFi scanning..."},
        {"ASSOCIATING", "Associating", "WiFi associating..."},
        {"4WAY_HANDSHAKE", "Handshake", "WiFi handshake..."},
        {"ASSOCIATED", "Associated", "WiFi associated"},
        {"COMPLETED", "Completed", "WiFi connected"},
    };
    for (const auto &state : states) {
        QTest::newRow(state.word)
            << "status"
            << QStringLiteral("ssid=home\nwpa_state=%1\nkey_mgmt=WPA2-PSK").arg(state.word) << true
            << QStringLiteral("%1|%2|ssid=home").arg(state.status, state.text) << "";
    }
    // The supplicant escapes SSIDs in its replies.
    QTest::newRow("status: escaped SSID")
        << "status"
        << "ssid=Caf\\xc3\\xa9\\\"\\\\\nwpa_state=COMPLETED" << true
        << QString::fromUtf8("Completed|WiFi connected|ssid=Caf\xc3\xa9\"\\") << "";
    // The value after "ssid=" is kept as it is, trailing blanks and doubled blanks included.
    QTest::newRow("status: SSID with blanks") << "status"
                                              << "ssid=Home  Net \nwpa_state=COMPLETED" << true
                                              << "Completed|WiFi connected|ssid=Home  Net "
                                              << "";
    // Only the first "=" splits key from value, and CR-LF line ends are removed before the value
    // is stored.
    QTest::newRow("status: SSID with =") << "status"
                                         << "ssid=Cafe=Free\r\nwpa_state=COMPLETED\r\n"
                                         << true << "Completed|WiFi connected|ssid=Cafe=Free"
                                         << "";
    // A leading blank in the value stays. wpa_state may come before ssid.
    QTest::newRow("status: SSID with a leading blank")
        << "status"
        << "wpa_state=SCANNING\nssid= lead" << true << "Scanning|WiFi scanning...|ssid= lead"
        << "";
    // A state missing from the table gives Unknown. The map has no ssid here, so that part stays
    // empty, and the unknown word is logged.
    QTest::newRow("other state") << "status"
                                 << "wpa_state=AUTHENTICATING" << true
                                 << "Unknown|WiFi state unknown.|ssid="
                                 << "WiFi state unknown: AUTHENTICATING";

    // Fields are split at tabs only, so blanks in the SSID stay. Frequency 2437 becomes channel 6,
    // and the WPA2-PSK flag gives security "WPA2".
    QTest::newRow("scan: SSID with blanks")
        << "scan"
        << "00:11:22:33:44:55\t2437\t-48\t[WPA2-PSK-CCMP][ESS]\tCafe Free WiFi" << true
        << "00:11:22:33:44:55|2437|6|-48|WPA2-PSK-CCMP,ESS|WPA2|Cafe Free WiFi"
        << "";
    QTest::newRow("scan: escaped SSID") << "scan"
                                        << "00:11:22:33:44:57\t2412\t-50\t[ESS]\tmy \\\"q\\\"\\ttab"
                                        << true << "00:11:22:33:44:57|2412|1|-50|ESS||my \"q\"\ttab"
                                        << "";
    // A positive level of 60 is stored as -70. Frequency 5745 becomes channel 149, and a WPA-PSK
    // flag gives "WPA".
    QTest::newRow("scan: level 60") << "scan"
                                    << "00:11:22:33:44:56\t5745\t60\t[WPA-PSK-TKIP]\tshop" << true
                                    << "00:11:22:33:44:56|5745|149|-70|WPA-PSK-TKIP|WPA|shop"
                                    << "";
    // The bracketed flags are split into a list, "[WEP][ESS]" giving WEP and ESS, and a WEP flag
    // gives security "WEP".
    QTest::newRow("scan: WEP") << "scan"
                               << "aa:bb:cc:dd:ee:ff\t2412\t-80\t[WEP][ESS]\told" << true
                               << "aa:bb:cc:dd:ee:ff|2412|1|-80|WEP,ESS|WEP|old"
                               << "";
    // 2484 is channel 14, the only 2.4 GHz channel off the 5 MHz grid. An IBSS flag gives security
    // "IBSS".
    QTest::newRow("scan: ad hoc") << "scan"
                                  << "aa:bb:cc:dd:ee:01\t2484\t-60\t[IBSS]\tpeer" << true
                                  << "aa:bb:cc:dd:ee:01|2484|14|-60|IBSS|IBSS|peer"
                                  << "";
    // Without a WEP, WPA or IBSS flag the security stays empty.
    QTest::newRow("scan: open") << "scan"
                                << "aa:bb:cc:dd:ee:02\t2462\t-70\t[ESS]\topen" << true
                                << "aa:bb:cc:dd:ee:02|2462|11|-70|ESS||open"
                                << "";
    // Only the trailing carriage return goes. The blanks at both ends and the doubled blank inside
    // stay part of the SSID.
    QTest::newRow("scan: two blanks inside, one leading, one trailing")
        << "scan"
        << "00:11:22:33:44:58\t2412\t-50\t[ESS]\t Cafe  Free \r" << true
        << "00:11:22:33:44:58|2412|1|-50|ESS|| Cafe  Free "
        << "";
    // An empty SSID after the last tab is valid, and it overwrites the "stale" value set before
    // decoding.
    QTest::newRow("scan: hidden network")
        << "scan"
        << "aa:bb:cc:dd:ee:03\t2462\t-70\t[ESS]\t" << true << "aa:bb:cc:dd:ee:03|2462|11|-70|ESS||"
        << "";
    // A line whose empty SSID field lost its last tab still decodes, with an empty SSID.
    QTest::newRow("scan: hidden network, last tab trimmed")
        << "scan"
        << "aa:bb:cc:dd:ee:04\t2462\t-70\t[WPA2-PSK-CCMP]" << true
        << "aa:bb:cc:dd:ee:04|2462|11|-70|WPA2-PSK-CCMP|WPA2|"
        << "";
    // A line separated by blanks has too few tab fields and is refused.
    QTest::newRow("scan: blanks are no field separators")
        << "scan"
        << "aa:bb:cc:dd:ee:05 2462 -70 [ESS] open" << false << ""
        << "";
    // An empty BSSID field makes the line invalid.
    QTest::newRow("scan: no BSSID") << "scan"
                                    << "\t2462\t-70\t[ESS]\topen" << false << ""
                                    << "";
    // The header line of scan_results must not decode as a network.
    QTest::newRow("scan: header") << "scan"
                                  << "bssid / frequency / signal level / flags / ssid" << false
                                  << ""
                                  << "";

    // Saved-network lines carry id, SSID, BSSID and flags. DISABLED clears fEnabled.
    QTest::newRow("list: disabled")
        << "list"
        << "1\tGuest WiFi\tany\t[DISABLED]" << true << "1|Guest WiFi|disabled|-"
        << "";
    // CURRENT sets fCurrent, and the network counts as enabled.
    QTest::newRow("list: current") << "list"
                                   << "0\thome\tany\t[CURRENT]" << true << "0|home|enabled|current"
                                   << "";
    // An empty flags field means enabled and not current.
    QTest::newRow("list: no flags") << "list"
                                    << "2\tIEEE\tany\t" << true << "2|IEEE|enabled|-"
                                    << "";
    // TEMP-DISABLED counts as disabled as well, and blanks around and inside the SSID stay.
    QTest::newRow("list: blanks kept")
        << "list"
        << "7\t  two  blanks \tany\t[TEMP-DISABLED]" << true << "7|  two  blanks |disabled|-"
        << "";
    QTest::newRow("list: escaped quotes and backslash")
        << "list"
        << "0\tmy \\\"net\\\" \\\\ x\tany\t[CURRENT]" << true << "0|my \"net\" \\ x|enabled|current"
        << "";
    // As the expected text shows, byte escapes, "\n", "\e" and octal escapes are all turned into
    // their characters.
    QTest::newRow("list: escaped bytes") << "list"
                                         << "1\tCaf\\xc3\\xa9\\nline\\e\\101\tany\t" << true
                                         << QString::fromUtf8("1|Caf\xc3\xa9\nline\x1b"
                                                              "A|enabled|-")
                                         << "";
    // A line with only id and SSID has too few fields and is refused.
    QTest::newRow("list: too short") << "list"
                                     << "3\tlonely" << false << ""
                                     << "";
    // An id that is not a number makes the line invalid.
    QTest::newRow("list: no id") << "list"
                                 << "x\tname\tany\t" << false << ""
                                 << "";
}

// The "cli" rows run wpa_cli through the fake. The other kinds call the static decoders directly,
// with no board and no processes.
void tst_WiFiFunction::replyDecoding()
{
    QFETCH(QString, kind);
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QFETCH(QString, message);

    if (kind == "cli") {
        WiFiBoard board;
        QVERIFY(board.usesFakes());
        MWiFi wifi;
        // Calls made by MWiFi's constructor are cleared. The numbered replies still start at 1,
        // because reassociate has not run on this board before.
        board.clearCalls();
        const QStringList replies = reply.split('|');
        for (int i = 0; i < replies.size(); ++i)
            board.reply("reassociate", replies.at(i).toLatin1(), i + 1);
        if (!message.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
        QByteArray buffer;
        // A true third argument together with a buffer asks for the reply text. Otherwise only an
        // OK reply counts as success.
        const bool anyReply = expected.startsWith("reply");
        QCOMPARE(wifi.intRunWPACliAndVerOk({"reassociate"}, anyReply ? &buffer : nullptr, anyReply),
                 ok);
        const QString result = anyReply ? "reply " + QString::fromLatin1(buffer)
                                        : QStringLiteral("%1 calls").arg(board.calls().size());
        QCOMPARE(result, expected);
        // calls() also checks that every run had the standard prefix, so a malformed command line
        // would show here.
        QCOMPARE(board.calls().value(0), QString("reassociate"));
        return;
    }
    if (kind == "status") {
        if (!message.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        QMap<QString, QVariant> map;
        QString text;
        // The status name comes from the enum through QMetaEnum, so the expected values name enum
        // keys such as Completed rather than numbers.
        const MWiFi::MWiFiWPAStatus status = MWiFi::decodeStatusReply(reply, &map, &text);
        const QString statusName =
            QString::fromLatin1(QMetaEnum::fromType<MWiFi::MWiFiWPAStatus>().valueToKey(status));
        QCOMPARE(
            QStringLiteral("%1|%2|ssid=%3").arg(statusName, text, map.value("ssid").toString()),
            expected);
        return;
    }
    MAPData record;
    // The record starts with "stale" so that an empty SSID decoded from the line is seen to
    // overwrite it.
    record.fScanSSID = "stale";
    const bool decoded = kind == "scan" ? MWiFi::decodeScanResultLine(reply, &record)
                                        : MWiFi::decodeListNetworksLine(reply, &record);
    QCOMPARE(decoded, ok);
    if (ok)
        QCOMPARE(kind == "scan" ? describe(record) : describeListed(record), expected);
}

// Edge cases of the frequency-to-channel mapping: both ends of the 2.4 GHz band, 2484 as channel
// 14, and the 5 GHz ranges. -1 marks frequencies that have no channel, such as 2400, 2477, 5340
// and 5730.
void tst_WiFiFunction::frequencies_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("channel");
    QTest::newRow("2412") << 2412 << 1;
    QTest::newRow("2472") << 2472 << 13;
    QTest::newRow("2484") << 2484 << 14;
    QTest::newRow("5170") << 5170 << 34;
    QTest::newRow("5180") << 5180 << 36;
    QTest::newRow("5320") << 5320 << 64;
    QTest::newRow("5500") << 5500 << 100;
    QTest::newRow("5720") << 5720 << 144;
    QTest::newRow("5735") << 5735 << 147;
    QTest::newRow("5745") << 5745 << 149;
    QTest::newRow("5835") << 5835 << 167;
    QTest::newRow("5855") << 5855 << 171;
    QTest::newRow("5900") << 5900 << 180;
    QTest::newRow("2400") << 2400 << -1;
    QTest::newRow("2477") << 2477 << -1;
    QTest::newRow("5190 (channel 38)") << 5190 << 38;
    QTest::newRow("5340 (no channel 68)") << 5340 << -1;
    QTest::newRow("5730 (no channel 146)") << 5730 << -1;
}

void tst_WiFiFunction::frequencies()
{
    QFETCH(int, freq);
    QFETCH(int, channel);
    MAPData::init();
    // An unknown frequency is logged at debug level, and the row expects that message whenever -1
    // is the answer.
    if (channel < 0)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Unknown freq %1").arg(freq)));
    QCOMPARE(MAPData::freqToChannel(freq), channel);
}

// The name functions are indexed by enum value from 0 upward, so the list order must follow the
// enum order. For example, encryption value 2 is "AES+TKIP".
void tst_WiFiFunction::namesAndEnumerations()
{
    const QStringList auths{"NONE", "WEP", "WPA-PSK", "WPA2-PSK", "WPA-EAP", "WPA2-EAP"};
    for (int i = 0; i < auths.size(); ++i)
        QCOMPARE(MWiFi::autheticationName(MWiFi::MWiFiAuthetication(i)), auths.at(i));
    const QStringList ciphers{"AES", "TKIP", "AES+TKIP"};
    for (int i = 0; i < ciphers.size(); ++i)
        QCOMPARE(MWiFi::encryptionName(MWiFi::MWiFiEncryption(i)), ciphers.at(i));
    const QStringList methods{"MD5", "MSCHAPV2", "OTP", "GTC", "TLS", "TTLS"};
    for (int i = 0; i < methods.size(); ++i)
        QCOMPARE(MWiFi::eapName(MWiFi::MWiFiEAP(i)), methods.at(i));

    const QMetaEnum status = QMetaEnum::fromType<MWiFi::MWiFiWPAStatus>();
    // The status enum has 11 keys. The failure values are negative: FaledRunWPA is -3 and
    // FaledGetWPAStatus is -2.
    QCOMPARE(status.keyCount(), 11);
    QCOMPARE(status.keyToValue("FaledRunWPA"), -3);
    QCOMPARE(status.keyToValue("FaledGetWPAStatus"), -2);
    QCOMPARE(status.keyToValue("Handshake"), 7);
    QCOMPARE(QMetaEnum::fromType<MWiFi::MWiFiAuthetication>().keyToValue("WPA2_EAP"), 5);
    QCOMPARE(QMetaEnum::fromType<MWiFi::MWiFiEncryption>().keyToValue("AES_TKIP"), 2);
    QCOMPARE(QMetaEnum::fromType<MWiFi::MWiFiEAP>().keyToValue("TTLS"), 5);
}

// A successful status call fills status, text and the whole key/value map. A failed one must
// replace all three, not keep the earlier values.
void tst_WiFiFunction::statusThroughWpaCli()
{
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    board.reply("status", "bssid=00:11:22:33:44:55\nfreq=2437\nssid=home\nid=0\n"
                          "wpa_state=COMPLETED\nip_address=192.168.1.20\n");
    MWiFi wifi;
    QVERIFY(wifi.getWiFiStatus());
    QCOMPARE(wifi.status(), MWiFi::Completed);
    QCOMPARE(wifi.statusText(), QString("WiFi connected"));
    QCOMPARE(wifi.statusMap().value("ip_address").toString(), QString("192.168.1.20"));
    QCOMPARE(wifi.statusMap().value("freq").toString(), QString("2437"));

    // The fake still prints its reply but exits 1, so the failure comes from the exit code alone.
    board.exitCode("status", 1);
    QTest::ignoreMessage(QtDebugMsg, "Failed get WiFi status");
    QVERIFY(!wifi.getWiFiStatus());
    QCOMPARE(wifi.status(), MWiFi::FaledGetWPAStatus);
    QCOMPARE(wifi.statusText(), QString("WiFi manager not running"));
    // The map from the earlier successful call is gone after the failure.
    QVERIFY(wifi.statusMap().isEmpty());
}

// The first scan_result reply is only a header, so MWiFi asks again: one scan and two scan_result
// calls.
void tst_WiFiFunction::scanKeepsFirstOfEachSSID()
{
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    // The first answer holds the header only: the results are asked for again.
    board.reply("scan_result", "bssid / frequency / signal level / flags / ssid\n", 1);
    board.reply("scan_result",
                "bssid / frequency / signal level / flags / ssid\n"
                "00:11:22:33:44:55\t2437\t-48\t[WPA2-PSK-CCMP][ESS]\tCafe Free WiFi\n"
                "00:11:22:33:44:66\t2412\t-80\t[WPA2-PSK-CCMP][ESS]\tCafe Free WiFi\n"
                "00:11:22:33:44:77\t5745\t60\t[WPA-PSK-TKIP][ESS]\thome\n"
                "00:11:22:33:44:88\t2462\t-70\t[ESS]\t\n"
                "00:11:22:33:44:99\t2462\t-75\t[ESS]\t\n"
                // Names that differ only in their blanks are different networks.
                "00:11:22:33:44:aa\t2412\t-60\t[ESS]\tCafe  Free WiFi\n"
                "00:11:22:33:44:bb\t2412\t-61\t[ESS]\t home\n"
                "00:11:22:33:44:cc\t2412\t-62\t[ESS]\t\n");
    MWiFi wifi;
    board.clearCalls();
    QVERIFY(wifi.scanAP());
    // In the list, the second "Cafe Free WiFi" (-80) is dropped because the first one seen is
    // kept. The empty SSIDs are not merged, and names that differ only in blanks stay separate.
    QCOMPARE(board.calls(), (QStringList{"scan", "scan_result", "scan_result"}));
    QStringList scanned;
    for (const MAPData &record : wifi.scannedAP())
        scanned << describe(record);
    QCOMPARE(scanned,
             (QStringList{
                 "00:11:22:33:44:55|2437|6|-48|WPA2-PSK-CCMP,ESS|WPA2|Cafe Free WiFi",
                 "00:11:22:33:44:77|5745|149|-70|WPA-PSK-TKIP,ESS|WPA|home",
                 "00:11:22:33:44:88|2462|11|-70|ESS||", "00:11:22:33:44:99|2462|11|-75|ESS||",
                 "00:11:22:33:44:aa|2412|1|-60|ESS||Cafe  Free WiFi",
                 "00:11:22:33:44:bb|2412|1|-61|ESS|| home", "00:11:22:33:44:cc|2412|1|-62|ESS||"}));
    // The lookup matches the SSID exactly: "home" finds the record ending in 77, not " home". An
    // unknown name returns an empty record.
    QCOMPARE(wifi.scannedAPParams("home").fBSSID, QString("00:11:22:33:44:77"));
    QCOMPARE(wifi.scannedAPParams("none").fBSSID, QString());
}

// The saved-network list is read in the constructor. Each change that saves the configuration runs
// save_config, reassociate and reconfigure, and then reads list_networks again.
void tst_WiFiFunction::savedNetworksAndLookUps()
{
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    board.reply("list_networks", kListNetworks);
    MWiFi wifi; // reads the saved networks itself
    QStringList saved;
    for (const MAPData &record : wifi.savedAP())
        saved << describeListed(record);
    QCOMPARE(saved, (QStringList{"0|home|enabled|current", "1|Guest WiFi|disabled|-",
                                 "2|IEEE|enabled|-"}));
    QCOMPARE(wifi.savedAPParams("Guest WiFi").fNetworkID, 1);
    QCOMPARE(wifi.activeAP().fScanSSID, QString("home"));

    board.clearCalls();
    // connectAP only selects network 1 and saves nothing. The enable and the delete each run the
    // full save sequence.
    QVERIFY(wifi.connectAP("Guest WiFi"));
    QVERIFY(wifi.setEnabledAP("Guest WiFi", true));
    QVERIFY(wifi.deleteAP("Guest WiFi"));
    // After reconfigure the supplicant has numbered its networks afresh: the list is read
    // again.
    QCOMPARE(board.calls(),
             (QStringList{"select_network 1", "enable_network 1", "save_config", "reassociate",
                          "reconfigure", "list_networks", "remove_network 1", "save_config",
                          "reassociate", "reconfigure", "list_networks"}));
    board.clearCalls();
    // Names that do not match a saved SSID exactly are refused before anything is sent to the
    // supplicant.
    QTest::ignoreMessage(QtDebugMsg, "Failed find AP");
    QVERIFY(!wifi.connectAP("Guest"));
    QTest::ignoreMessage(QtDebugMsg, "Failed find AP");
    QVERIFY(!wifi.deleteAP("nowhere"));
    QVERIFY(!board.supplicantCalled());

    // Only the header: no saved network, and that is no failure.
    board.reply("list_networks", "network id / ssid / bssid / flags\nbssid / x\n");
    QVERIFY(wifi.enumerateSavedAP());
    QVERIFY(wifi.savedAP().isEmpty());
    QVERIFY(wifi.activeAP().fScanSSID.isEmpty());
    // A reply that holds only the header counts as a failure.
    board.reply("list_networks", "network id / ssid / bssid / flags\n");
    QVERIFY(!wifi.enumerateSavedAP());
}

// Adding a network whose SSID is already saved (id 2 in kListNetworks) first removes it with the
// full save sequence. Then add_network returns id 4, and every set_network call uses 4.
void tst_WiFiFunction::addSaveAPFollowsSetNetworkSequence()
{
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    board.reply("list_networks", kListNetworks);
    board.reply("add_network", "4\n");
    MWiFi wifi;
    board.clearCalls();

    // The key is the IEEE 802.11i test vector. Every wpa_cli line has "--" after the
    // default parameters (calls() checks that), so the priority -1 is no option.
    QVERIFY(wifi.addSaveAP(pskNetwork("IEEE", "password")));
    // The psk goes only through the control socket, as the 64-hex-digit key, never through
    // wpa_cli. AES_TKIP gives "CCMP TKIP" for both pairwise and group, and WPA2 gives proto RSN.
    QCOMPARE(board.calls(),
             (QStringList{"remove_network 2", "save_config", "reassociate", "reconfigure",
                          "list_networks", "add_network", "set_network 4 ssid \"IEEE\"",
                          "set_network 4 scan_ssid 1",
                          "ctrl: SET_NETWORK 4 psk "
                          "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e",
                          "set_network 4 priority -1", "set_network 4 pairwise CCMP TKIP",
                          "set_network 4 group CCMP TKIP", "set_network 4 proto RSN",
                          "set_network 4 key_mgmt WPA-PSK", "enable_network 4", "save_config",
                          "reassociate", "reconfigure", "list_networks"}));

    // An open network of a name that is not plain ASCII: its SSID goes in hex, nothing is
    // removed, no key, no proto, and its positive priority is sent too.
    board.clearCalls();
    // The authentication is left at its default and is sent as key_mgmt NONE. No psk and no proto
    // are sent for it, and the name matches no saved SSID, so nothing is removed first.
    MAPData open;
    open.fSSID = QString::fromUtf8("G\xc3\xa4st");
    open.fPriority = 5;
    open.fEncryption = MWiFi::TKIP;
    QVERIFY(wifi.addSaveAP(open));
    // The SSID is sent as the hex of its UTF-8 bytes, without quotes.
    QCOMPARE(
        board.calls().mid(0, 7),
        (QStringList{"add_network", "set_network 4 ssid 47c3a47374", "set_network 4 scan_ssid 1",
                     "set_network 4 priority 5", "set_network 4 pairwise TKIP",
                     "set_network 4 group TKIP", "set_network 4 key_mgmt NONE"}));
}

// Boundary cases for quoting. Blank (0x20) and tilde (0x7E) stay quoted, while DEL, a control
// character or anything past ASCII makes the whole SSID go in hex.
void tst_WiFiFunction::ssidOnTheLine_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("sent"); // the value of the ssid line
    // Printable ASCII, blank to tilde, goes in quotes; anything else in hex.
    QTest::newRow("blank, the first printable") << " a b"
                                                << "\" a b\"";
    QTest::newRow("tilde, the last printable") << "a~b"
                                               << "\"a~b\"";
    QTest::newRow("DEL") << QString::fromLatin1("a\x7f"
                                                "b")
                         << "617f62";
    QTest::newRow("DEL alone") << QString::fromLatin1("\x7f") << "7f";
    QTest::newRow("unit separator") << QString::fromLatin1("a\x1f"
                                                           "b")
                                    << "611f62";
    // The expected hex is computed from the character's UTF-8 form, so it covers the multi-byte
    // encoding rather than a single Latin-1 byte.
    QTest::newRow("first byte past ASCII")
        << QString(QChar(0x80)) << QString::fromLatin1(QString(QChar(0x80)).toUtf8().toHex());
}

void tst_WiFiFunction::ssidOnTheLine()
{
    QFETCH(QString, ssid);
    QFETCH(QString, sent);
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    // add_network answers 3, so the ssid line is "set_network 3 ssid ..." whichever form the name
    // takes.
    board.reply("add_network", "3\n");
    MWiFi wifi;
    board.clearCalls();
    MAPData open;
    open.fSSID = ssid;
    open.fEncryption = MWiFi::TKIP;
    QVERIFY(wifi.addSaveAP(open));
    QCOMPARE(board.calls().mid(0, 2),
             (QStringList{"add_network", QStringLiteral("set_network 3 ssid ") + sent}));
}

// WPA_EAP with AES gives CCMP and proto WPA. The EAP password and the private-key password go
// through the control socket, while certificate paths and identity are quoted wpa_cli values.
void tst_WiFiFunction::addSaveAPEnterpriseSequence()
{
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    board.reply("add_network", "0\n");
    MWiFi wifi;
    board.clearCalls();
    MAPData ap;
    ap.fSSID = "corp";
    // A priority of 0 is still sent, just as 5 is for the open network and -1 for the PSK network.
    ap.fPriority = 0;
    ap.fAuthetication = MWiFi::WPA_EAP;
    ap.fEncryption = MWiFi::AES;
    ap.fEAP = MWiFi::TTLS;
    ap.fPassword = "eap secret";
    ap.fCACert = "/etc/ca.pem";
    ap.fClientCert = "/etc/client.pem";
    ap.fPrivateKey = "/etc/key.pem";
    ap.fPrivateKeyPassword = "key secret";
    ap.fIdentity = "scale7";
    QVERIFY(wifi.addSaveAP(ap));
    QCOMPARE(board.calls().mid(0, 15),
             (QStringList{"add_network", "set_network 0 ssid \"corp\"", "set_network 0 scan_ssid 1",
                          "set_network 0 priority 0", "set_network 0 pairwise CCMP",
                          "set_network 0 group CCMP", "set_network 0 proto WPA",
                          "set_network 0 key_mgmt WPA-EAP",
                          "ctrl: SET_NETWORK 0 password \"eap secret\"", "set_network 0 eap TTLS",
                          "set_network 0 ca_cert \"/etc/ca.pem\"",
                          "set_network 0 client_cert \"/etc/client.pem\"",
                          "set_network 0 private_key \"/etc/key.pem\"",
                          "ctrl: SET_NETWORK 0 private_key_passwd \"key secret\"",
                          "set_network 0 identity \"scale7\""}));
}

// The text column is the debug message expected for the refused step. pairwise and group share one
// message, and so do proto and key_mgmt.
void tst_WiFiFunction::addSaveAPStopsAtFirstFailure_data()
{
    // The set_network parameter that gets FAIL, or enable_network.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("authetication");
    QTest::addColumn<QString>("text");
    const int psk = MWiFi::WPA2_PSK;
    const int eap = MWiFi::WPA2_EAP;
    QTest::newRow("ssid") << "ssid" << psk << "Failed set network ssid";
    QTest::newRow("scan_ssid") << "scan_ssid" << psk << "Failed set network scan_ssid";
    QTest::newRow("psk") << "psk" << psk << "Failed set network password";
    QTest::newRow("priority") << "priority" << psk << "Failed set network priority";
    QTest::newRow("pairwise") << "pairwise" << psk << "Failed set network encryption";
    QTest::newRow("group") << "group" << psk << "Failed set network encryption";
    QTest::newRow("proto") << "proto" << psk << "Failed set network authetication";
    QTest::newRow("key_mgmt") << "key_mgmt" << psk << "Failed set network authetication";
    QTest::newRow("password") << "password" << eap << "Failed set network password";
    QTest::newRow("eap") << "eap" << eap << "Failed set network eap";
    QTest::newRow("ca_cert") << "ca_cert" << eap << "Failed set network ca_cert";
    QTest::newRow("client_cert") << "client_cert" << eap << "Failed set network client_cert";
    QTest::newRow("private_key") << "private_key" << eap << "Failed set network private_key";
    QTest::newRow("private_key_passwd")
        << "private_key_passwd" << eap << "Failed set network private_key_passwd";
    QTest::newRow("identity") << "identity" << eap << "Failed set network identity";
    QTest::newRow("enable_network") << "enable_network" << psk << "Failed enable/disable network";
}

// A FAIL reply for one parameter has to stop the sequence at once. The failing step, whether a
// wpa_cli run or a control-socket request, is second to last, and the last call removes network 9.
void tst_WiFiFunction::addSaveAPStopsAtFirstFailure()
{
    QFETCH(QString, failing);
    QFETCH(int, authetication);
    QFETCH(QString, text);
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    board.reply("add_network", "9\n");
    const bool enabling = failing == "enable_network";
    // For "psk", "password" and "private_key_passwd" the FAIL comes from the control socket. It
    // reads the same reply files, and setNetworkTarget accepts its upper-case form.
    board.reply(enabling ? failing : "set_network_" + failing, "FAIL\n");
    MWiFi wifi;
    board.clearCalls();
    MAPData ap = pskNetwork("IEEE", "password");
    ap.fAuthetication = MWiFi::MWiFiAuthetication(authetication);
    QTest::ignoreMessage(QtDebugMsg, qPrintable(text));
    QVERIFY(!wifi.addSaveAP(ap));
    // The half-made network goes at once, before anything could save it.
    const QStringList calls = board.calls();
    // value() gives an empty string when fewer than two calls exist, so the comparison fails
    // instead of the test crashing.
    const QString failed = calls.value(calls.size() - 2);
    QCOMPARE(enabling ? failed : setNetworkTarget(failed),
             enabling ? QString("enable_network 9") : "9 " + failing);
    QCOMPARE(calls.last(), QString("remove_network 9"));
    QVERIFY2(!calls.contains("save_config"), qPrintable(calls.join('\n')));
}

// requests is the number of SET_NETWORK requests the socket should record: zero when nothing can
// be reached. The "***" in the warnings shows the key is masked in the logged arguments.
void tst_WiFiFunction::controlSocketExchange_data()
{
    // The control socket's replies to one request, split at "|" (one per request), or
    // "(none)": it never answers, "(no socket)": there is no control socket, "(stale
    // socket)": its file is there but nobody listens. %1 in the
    // warning stands for the control socket's path.
    QTest::addColumn<QString>("replies");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("warning");
    const QString runFailed = "intRunWPACliAndVerOk Failed run wpa_cli. args: "
                              "\"set_network\";\"7\";\"psk\";\"***\" ( rets: \"%1\" )";
    QTest::newRow("OK") << "OK\n" << true << 1 << "";
    QTest::newRow("FAIL") << "FAIL\n"
                          << false << 1 << "intRunWPACliAndVerOk Failed run wpa_cli *** ( FAIL )";
    // The busy reply is retried over the socket too: two busy replies and an OK make three
    // requests.
    QTest::newRow("busy, then OK") << "FAIL-BUSY\n|FAIL-BUSY\n|OK\n" << true << 3 << "";
    QTest::newRow("no answer") << "(none)" << false << 1
                               << runFailed.arg("no reply within 3000 ms");
    QTest::newRow("no control socket")
        << "(no socket)" << false << 0 << runFailed.arg("connect %1: No such file or directory");
    // Left behind by a supplicant that was killed: the system's own words for it.
    QTest::newRow("stale control socket")
        << "(stale socket)" << false << 0 << runFailed.arg("connect %1: Connection refused");
}

// A psk value of 64 hex digits is sent unquoted, and only through the control socket.
void tst_WiFiFunction::controlSocketExchange()
{
    QFETCH(QString, replies);
    QFETCH(bool, ok);
    QFETCH(int, requests);
    QFETCH(QString, warning);
    const QString key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    MWiFi wifi;
    board.clearCalls();
    if (replies.endsWith("socket)")) {
        // Removing the socket file makes connect fail with "No such file or directory". The stale
        // variant then puts back a file with no listener, which gives "Connection refused".
        QVERIFY(QFile::remove(board.controlSocketPath()));
        if (replies == "(stale socket)")
            QVERIFY(leaveStaleSocket(board.controlSocketPath()));
    } else if (replies == "(none)") {
        // The exit file makes the fake socket leave the request unanswered, so MWiFi gives up
        // after its 3000 ms wait.
        board.exitCode("set_network_psk", 1);
    } else {
        const QStringList texts = replies.split('|');
        for (int i = 0; i < texts.size(); ++i)
            board.reply("set_network_psk", texts.at(i).toLatin1(), i + 1);
    }
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(warning.replace("%1", board.controlSocketPath())));

    QCOMPARE(wifi.intRunWPACliAndVerOk({"set_network", "7", "psk", key}), ok);
    QStringList expected;
    for (int i = 0; i < requests; ++i)
        expected << "ctrl: SET_NETWORK 7 psk " + key;
    // An empty or ctrl-only list also proves that wpa_cli never ran with the key as an argument.
    QCOMPARE(board.calls(), expected); // and wpa_cli never ran
    // Our end of each exchange was ours alone while it waited, and is gone afterwards.
    const QList<FakeControlSocket::Sender> senders = board.controlSenders();
    QCOMPARE(senders.size(), requests);
    for (const FakeControlSocket::Sender &sender : senders) {
        QVERIFY2(sender.path.startsWith(board.boardPath("/tmp/")), qPrintable(sender.path));
        QCOMPARE(sender.modes, QString("600 700"));
    }
    // Hidden and system entries are listed too, so any leftover client socket or directory, even
    // after a failure, makes this list non-empty.
    QCOMPARE(QDir(board.boardPath("/tmp"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

// Rows cover each secret parameter three ways: accepted, refused with FAIL, and a run ending with
// code 255.
void tst_WiFiFunction::noSecretInAnyLogOrCommandLine_data()
{
    QTest::addColumn<int>("authetication");
    QTest::addColumn<QString>("failing");  // parameter that gets FAIL, or empty
    QTest::addColumn<QString>("crashing"); // parameter whose wpa_cli run fails, or empty
    const int psk = MWiFi::WPA2_PSK;
    const int eap = MWiFi::WPA_EAP;
    QTest::newRow("PSK saved") << psk << ""
                               << "";
    QTest::newRow("psk refused") << psk << "psk"
                                 << "";
    QTest::newRow("psk run fails") << psk << ""
                                   << "psk";
    QTest::newRow("EAP saved") << eap << ""
                               << "";
    QTest::newRow("EAP password refused") << eap << "password"
                                          << "";
    QTest::newRow("EAP password run fails") << eap << ""
                                            << "password";
    QTest::newRow("key password refused") << eap << "private_key_passwd"
                                          << "";
    QTest::newRow("key password run fails") << eap << ""
                                            << "private_key_passwd";
}

void tst_WiFiFunction::noSecretInAnyLogOrCommandLine()
{
    QFETCH(int, authetication);
    QFETCH(QString, failing);
    QFETCH(QString, crashing);
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    // The listing contains "IEEE", so each row also goes through the removal of the saved network
    // before the add.
    board.reply("list_networks", kListNetworks);
    board.reply("add_network", "5\n");
    if (!failing.isEmpty())
        board.reply("set_network_" + failing, "FAIL\n");
    if (!crashing.isEmpty())
        board.exitCode("set_network_" + crashing, 255);

    const QString passPhrase = "Sesame-4711-open";
    const QString keyPassword = "Key-Pass-0815";
    MAPData ap = pskNetwork("IEEE", passPhrase);
    ap.fAuthetication = MWiFi::MWiFiAuthetication(authetication);
    // The private-key password is set for the PSK rows too, so its absence from every log is
    // checked even when it is never sent.
    ap.fPrivateKeyPassword = keyPassword;
    // The key is derived here the same way the supplicant expects: PBKDF2 with SHA-1 over the pass
    // phrase, the SSID as salt, 4096 rounds and 32 bytes, in hex. That gives the exact text that
    // must not leak.
    const QString psk =
        QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(
                                QCryptographicHash::Sha1, passPhrase.toUtf8(), "IEEE", 4096, 32)
                                .toHex());

    {
        // The catcher records messages only while it exists. MWiFi is built and used inside the
        // same scope, so its construction messages are caught too.
        MessageCatcher catcher;
        MWiFi wifi;
        wifi.addSaveAP(ap);
    }
    const QStringList lines = MessageCatcher::lines();
    QVERIFY(!lines.isEmpty());
    // "Password = " must appear, so logging of the password step did happen and the scan below has
    // text to check.
    QVERIFY2(lines.join('\n').contains("Password = "), qPrintable(lines.join('\n')));
    const QStringList commandLines = board.commandLines();
    QVERIFY2(commandLines.join('\n').contains("set_network 5 ssid"),
             qPrintable(commandLines.join('\n')));
    for (const QString &line : lines + commandLines) {
        // The search ignores case and includes the fragment "Sesame", so a partly masked or
        // case-changed copy of the pass phrase would also be caught.
        for (const QString &secret : {passPhrase, psk, keyPassword, QString("Sesame")})
            QVERIFY2(!line.contains(secret, Qt::CaseInsensitive), qPrintable(line));
    }
    // The secrets reached the supplicant, so the scans above looked for the right texts.
    if (failing.isEmpty() && crashing.isEmpty()) {
        // Only when nothing failed do the secrets reach the socket. Finding them there proves the
        // texts searched for above are the ones actually sent.
        const QStringList sent = authetication == MWiFi::WPA2_PSK
                                     ? QStringList{"psk " + psk}
                                     : QStringList{"password \"" + passPhrase + '"',
                                                   "private_key_passwd \"" + keyPassword + '"'};
        for (const QString &request : sent)
            QVERIFY2(board.calls().contains("ctrl: SET_NETWORK 5 " + request),
                     qPrintable(board.calls().join('\n')));
    }
}

// With an empty pid file pidof fails, so the constructor runs "S41wifi start". QTRY waits up to 60
// s because the script may run after the constructor returns.
void tst_WiFiFunction::supplicantIsStartedWhenMissing()
{
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    board.setSupplicantPid("");
    MWiFi wifi;
    QTRY_VERIFY_WITH_TIMEOUT(board.scriptRan(), 60000);
    QCOMPARE(board.scriptArgs(), QByteArray("start\n"));
    QFile::remove(board.fakes().logPath("S41wifi", "args"));
    board.clearCalls();

    // A status request with no supplicant runs the start script again, sets FaledRunWPA and never
    // calls wpa_cli.
    QTest::ignoreMessage(QtDebugMsg, "Failed run wpa_supplicant!");
    QVERIFY(!wifi.getWiFiStatus());
    QCOMPARE(wifi.statusText(), QString("Error run WPA manager"));
    QCOMPARE(wifi.status(), MWiFi::FaledRunWPA);
    QTRY_VERIFY_WITH_TIMEOUT(board.scriptRan(), 60000);
    QCOMPARE(board.scriptArgs(), QByteArray("start\n"));
    QVERIFY(!board.supplicantCalled());

    // A supplicant that comes up while we wait is found on the second look.
    board.setSupplicantPid("0 77");
    QVERIFY(!wifi.intVerAndRunWPASup());
    board.setSupplicantPid("4242 77");
    QVERIFY(wifi.intVerAndRunWPASup());
}

// With the flag file saying DISABLED, every supplicant operation returns false after logging "WiFi
// disabled". Nothing runs wpa_cli or the start script, stopping included.
void tst_WiFiFunction::wifiDisabledRunsNoWpaCli()
{
    WiFiBoard board(false);
    QVERIFY(board.usesFakes());
    MWiFi wifi;
    QVERIFY(!wifi.enabled());
    QTest::ignoreMessage(QtDebugMsg, "WiFi disabled");
    QVERIFY(!wifi.getWiFiStatus());
    QCOMPARE(wifi.statusText(), QString("WiFi interface disabled"));
    QTest::ignoreMessage(QtDebugMsg, "WiFi disabled");
    QVERIFY(!wifi.scanAP());
    QTest::ignoreMessage(QtDebugMsg, "WiFi disabled");
    QVERIFY(!wifi.enumerateSavedAP());
    QTest::ignoreMessage(QtDebugMsg, "WiFi disabled");
    QVERIFY(!wifi.intSaveConfig(true, true));
    wifi.intStopWPASup();
    QVERIFY(!board.supplicantCalled());
    QVERIFY(!board.scriptRan());
}

// The sum only works when both records share fScanSSID. Network id, password, channel and
// frequency then come from the right-hand record, while the scanned BSSID and flags stay.
void tst_WiFiFunction::mergeOfRecords()
{
    MAPData scanned;
    scanned.fScanSSID = "home";
    scanned.fBSSID = "00:11:22:33:44:55";
    scanned.fSignalLevel = -48;
    scanned.fChannel = -1;
    scanned.fFlags = QStringList{"ESS"};
    MAPData saved;
    saved.fScanSSID = "home";
    saved.fNetworkID = 3;
    saved.fBSSID = "ignored";
    saved.fPassword = "from saved";
    saved.fChannel = 6;
    saved.fFrequency = 2437;
    saved.fSignalLevel = -90;

    const MAPData merged = scanned + saved;
    QCOMPARE(merged.fNetworkID, 3);
    QCOMPARE(merged.fBSSID, QString("00:11:22:33:44:55"));
    QCOMPARE(merged.fPassword, QString("from saved"));
    QCOMPARE(merged.fChannel, 6);
    QCOMPARE(merged.fFrequency, 2437);
    QCOMPARE(merged.fSignalLevel, -90); // negative: taken from the other
    QCOMPARE(merged.fFlags, QStringList{"ESS"});

    // With different SSIDs the left record comes back unchanged: network id stays -1 and the
    // password stays empty.
    saved.fScanSSID = "other";
    const MAPData unchanged = scanned + saved;
    QCOMPARE(unchanged.fNetworkID, -1);
    QVERIFY(unchanged.fPassword.isEmpty());
}

// The country is read from "get" in the constructor. Saving sends "set country" followed by
// save_config.
void tst_WiFiFunction::countryAndCommands()
{
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    board.reply("get", "DE\n");
    board.reply("list_networks", kListNetworks);
    MWiFi wifi;
    QCOMPARE(wifi.country(), QString("DE"));
    board.clearCalls();
    wifi.setCountry("RU");
    QVERIFY(wifi.saveGlobalParams());
    QCOMPARE(board.calls(), (QStringList{"set country RU", "save_config"}));

    // A supplicant without a country answers FAIL: the country stays, quietly.
    board.reply("get", "FAIL\n");
    {
        MessageCatcher catcher;
        QVERIFY(wifi.loadGlobalParams());
    }
    QCOMPARE(MessageCatcher::lines(), QStringList());
    QCOMPARE(wifi.country(), QString("RU"));
    board.reply("get", "OK\n"); // no country either
    QVERIFY(wifi.loadGlobalParams());
    QCOMPARE(wifi.country(), QString("RU"));
    // One that cannot be asked is a failure.
    board.exitCode("get", 255);
    QTest::ignoreMessage(QtDebugMsg, "Failed get country!");
    QVERIFY(!wifi.loadGlobalParams());
    QCOMPARE(wifi.country(), QString("RU"));

    // A FAIL from reconfigure gives both the generic run warning and the debug line of
    // wifiReconfigure. Reassociate still gets the default OK.
    board.reply("reconfigure", "FAIL\n");
    QTest::ignoreMessage(QtWarningMsg,
                         "intRunWPACliAndVerOk Failed run wpa_cli reconfigure ( FAIL )");
    QTest::ignoreMessage(QtDebugMsg, "Failed reconfigure");
    QVERIFY(!wifi.wifiReconfigure());
    QVERIFY(wifi.wifiReassociate());
}

void tst_WiFiFunction::systemRunFillsInterface()
{
    WiFiBoard board;
    QVERIFY(board.usesFakes());
    // The recorder exits with 3, and intSystemRunAndDebug returns that exit code.
    QVERIFY(board.fakes().addRecorder("wlctl", 3));
    MWiFi wifi;
    QTest::ignoreMessage(QtDebugMsg, "intSystemRunAndDebug wlctl 3");
    // "%1" in an argument is replaced by the interface name. "; echo $?" arrives as one literal
    // argument, so no shell interprets it.
    QCOMPARE(wifi.intSystemRunAndDebug("wlctl", {"up", "dev=%1", "; echo $?"}), 3);
    QCOMPARE(board.fakes().args("wlctl"), QByteArray("up\ndev=wlan0\n; echo $?\n"));
}

// With WiFi disabled the access-point functions all return false and the connect state is 0.
// apList still holds one entry, and the interface name is still wlan0.
void tst_WiFiFunction::accessPointStubs()
{
    WiFiBoard board(false);
    QVERIFY(board.usesFakes());
    MWiFi wifi;
    QVERIFY(!wifi.testWiFiAccessAPState());
    QVERIFY(!wifi.isWiFiAccessAPEnabled());
    QVERIFY(!wifi.startWiFiAccessAP());
    QVERIFY(!wifi.stopWiFiAccessAP());
    QCOMPARE(wifi.getWiFiConnectState(), 0);
    QCOMPARE(wifi.apList().size(), 1);
    QCOMPARE(wifi.interfaceName(), QString("wlan0"));
}

// QTEST_GUILESS_MAIN uses a QCoreApplication. The moc include is needed because the test class
// with Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_WiFiFunction)
#include "tst_wififunction.moc"
