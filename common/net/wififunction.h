#ifndef WIFIFUNCTION_H
#define WIFIFUNCTION_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The WiFi enumerations, shared by the records and the manager.
class MWiFiTypes
{
    Q_GADGET
public:
    enum MWiFiWPAStatus
    {
        FaledRunWPA = -3,
        FaledGetWPAStatus = -2,
        Unknown = -1,
        Inactive = 0,
        Disconnected = 1,
        Disabled = 2,
        Scanning = 3,
        Associating = 4,
        Associated = 5,
        Completed = 6,
        Handshake = 7
    };
    Q_ENUM(MWiFiWPAStatus)

    enum MWiFiAuthetication
    {
        NONE = 0,
        WEP = 1,
        WPA_PSK = 2,
        WPA2_PSK = 3,
        WPA_EAP = 4,
        WPA2_EAP = 5
    };
    Q_ENUM(MWiFiAuthetication)

    enum MWiFiEncryption
    {
        AES = 0,
        TKIP = 1,
        AES_TKIP = 2
    };
    Q_ENUM(MWiFiEncryption)

    enum MWiFiEAP
    {
        MD5 = 0,
        MSCHAPV2 = 1,
        OTP = 2,
        GTC = 3,
        TLS = 4,
        TTLS = 5
    };
    Q_ENUM(MWiFiEAP)

    // The supplicant's words for the values.
    static QString autheticationName(MWiFiAuthetication value);
    static QString encryptionName(MWiFiEncryption value);
    static QString eapName(MWiFiEAP value);
};

// What is needed to save a network.
class MAPConfigData : public MWiFiTypes
{
public:
    bool fFlag = false;
    QString fSSID; // written with "ssid"
    int fPriority = -1;
    QString fPassword; // the pass phrase, also the EAP password
    QString fCACert;
    QString fClientCert;
    QString fPrivateKey;
    QString fPrivateKeyPassword;
    QString fIdentity;
    MWiFiAuthetication fAuthetication = NONE;
    MWiFiEncryption fEncryption = AES;
    MWiFiEAP fEAP = MD5;
    bool fEnabled = false;
    bool fCurrent = false;
    bool fThirdFlag = false;
};

// One scanned access point or saved network.
class MAPData : public MAPConfigData
{
public:
    int fNetworkID = -1; // -1: not saved
    QString fBSSID;
    QString fScanSSID; // as scanned or listed: look-ups and the merge compare this one
    QString fSecurity; // "WPA2", "WPA", "WEP", "IBSS" or empty
    QString fExtra;
    QStringList fFlags;
    int fSignalLevel = 0; // dBm
    int fChannel = -1;
    int fFrequency = -1; // MHz

    // Builds the frequency table; freqToChannel does it on first use too.
    static void init();
    // The channel of a frequency in MHz; -1 for one that is no WiFi channel.
    static int freqToChannel(int freq);

    // With the same SSID: the other's network id, and each empty text, empty flag list and
    // negative level, channel and frequency of this record filled from the other.
    MAPData operator+(const MAPData &other) const;
};

// The board's WiFi client, driven through the supplicant's control tool wpa_cli; requests
// that carry a secret go to the supplicant's control socket directly. Every operation
// blocks its caller; waits between retries serve the caller's events.
class MWiFi : public QObject, public MWiFiTypes
{
    Q_OBJECT
public:
    explicit MWiFi(QObject *parent = nullptr);

    QString interfaceName() const { return fInterface; }
    // The interface exists and the WiFi flag file says "ENABLED".
    bool enabled() const;

    bool getWiFiStatus();
    MWiFiWPAStatus status() const { return fStatus; }
    QString statusText() const { return fStatusText; }
    QMap<QString, QVariant> statusMap() const { return fStatusMap; }

    bool scanAP();
    bool enumerateSavedAP();
    void enumerateAll();
    QList<MAPData> scannedAP() const { return fScannedAP; }
    QList<MAPData> savedAP() const { return fSavedAP; }
    QList<MAPData> apList() const { return fAPList; }

    MAPData scannedAPParams(const QString &ssid) const;
    MAPData savedAPParams(const QString &ssid) const;
    MAPData activeAP() const;
    MAPData apParams(const QString &ssid) const;

    bool addSaveAP(const MAPData &ap);
    bool connectAP(const QString &ssid);
    bool wifiReassociate(const QString &unused = QString());
    bool wifiReconfigure(const QString &unused = QString());
    bool deleteAP(int id);
    bool deleteAP(const QString &ssid);
    bool setEnabledAP(int id, bool enable);
    bool setEnabledAP(const QString &ssid, bool enable);

    QString country() const { return fCountry; }
    void setCountry(const QString &code) { fCountry = code; }
    bool loadGlobalParams();
    bool saveGlobalParams();

    // Access point mode is not built.
    bool testWiFiAccessAPState();
    bool isWiFiAccessAPEnabled();
    bool startWiFiAccessAP();
    bool stopWiFiAccessAP();
    int getWiFiConnectState();

    // ---- the replies of wpa_cli, decoded without running it
    // The lines of a reply as wpa_cli prints them: split at line ends, a carriage return
    // before a line end dropped, empty lines left out; blanks and tabs stay, as they may be
    // part of an SSID.
    static QStringList replyLines(const QByteArray &reply);
    // Whether a reply reports a failure: its only line is "FAIL" or starts with "FAIL-"
    // (letter case ignored). A status or list that merely holds those letters, such as an
    // SSID "WiFail", is no failure.
    static bool isFailureReply(const QByteArray &reply);
    // Whether the supplicant said it is busy ("FAIL-BUSY" as the only line).
    static bool isBusyReply(const QByteArray &reply);
    // The status reply into its key=value map (each line split at its first "=") and the
    // state with its text.
    static MWiFiWPAStatus decodeStatusReply(const QString &reply, QMap<QString, QVariant> *map,
                                            QString *text);
    // One line of scan_result: BSSID, frequency, level, flags and SSID, split at tabs only,
    // so the SSID keeps every blank; a hidden network gives an empty SSID. False for a line
    // that gives no record.
    static bool decodeScanResultLine(const QString &line, MAPData *record);
    // One line of list_networks (network id, SSID, BSSID, flags; tab-separated); false for
    // a line that gives no record.
    static bool decodeListNetworksLine(const QString &line, MAPData *record);
    // A text as the supplicant shows SSIDs in its replies, with quotes, backslashes, control
    // bytes and bytes above 126 escaped (\", \\, \n, \xNN, ...), back to the UTF-8 text.
    static QString decodeSupplicantText(const QString &text);

    // ---- what addSaveAP sends
    // Why the SSID cannot be saved (it must be 1 to 32 bytes), or empty when it can.
    static QString ssidProblem(const QString &ssid);
    // The ssid value for set_network: quoted when the SSID is printable ASCII, else its
    // UTF-8 bytes in hex, which the supplicant takes as they are.
    static QString ssidParameter(const QString &ssid);
    // Why the pass phrase of a PSK network cannot be used, or empty when it can: 8 to 63
    // printable ASCII characters, or a raw key of 64 hex digits. The reason never repeats
    // the pass phrase.
    static QString passPhraseProblem(const QString &passPhrase);
    // The psk value for set_network: a raw key of 64 hex digits as it is, else the key
    // derived from the pass phrase and the SSID's bytes (PBKDF2-SHA1, 4096 rounds, 32
    // bytes) in hex; empty when the derivation failed.
    static QString passPhraseToPSK(const QString &ssid, const QString &passPhrase);

    // ---- running the tools
    // The interface and the control folder, then "--", so that an argument such as the
    // priority -1 is never read as an option of wpa_cli, then args.
    QStringList intAddDefRunParam(const QStringList &args) const;
    // wpa_cli with the default parameters and args; true when it ends with code 0. A
    // set_network request of a secret (psk, password, private_key_passwd) goes to the
    // supplicant's control socket instead; true when it got a reply.
    bool intRunWPACli(const QStringList &args, QByteArray *output) const;
    // Runs args until wpa_cli is no longer busy; true for an OK reply, or for any other
    // non-failing reply when reply is given and anyReply is set (it is stored there then).
    bool intRunWPACliAndVerOk(const QStringList &args, QByteArray *reply = nullptr,
                              bool anyReply = false) const;
    bool intVerAndRunWPASup() const;
    void intStopWPASup() const;
    // Runs program with args (the interface name filled in for %1) without a shell and
    // writes its exit status as debug output; returns the status.
    int intSystemRunAndDebug(const QString &program, const QStringList &args) const;
    // save_config, then optionally reassociate and reconfigure. The supplicant numbers its
    // networks afresh when it reads its file again, so after reconfigure the saved list is
    // read again too.
    bool intSaveConfig(bool reassociate, bool reconfigure);

private:
    // Runs args until the reply is not FAIL-BUSY (at most the busy attempts); false when
    // wpa_cli itself failed, output then holds what it printed. attempts counts the runs.
    bool intRunUntilNotBusy(const QStringList &args, QByteArray *output, int *attempts) const;
    bool intSetNetworkParam(int id, const QString &name, const QString &value) const;
    bool intSetNetworkParams(int id, const MAPData &ap) const;
    // Removes a network that addSaveAP could not finish.
    void intRemoveHalfMade(int id) const;

    QString fInterface = QStringLiteral("wlan0");
    QList<MAPData> fScannedAP;
    QList<MAPData> fSavedAP;
    QList<MAPData> fAPList{MAPData()};
    QString fCountry;
    MWiFiWPAStatus fStatus = Unknown;
    QString fStatusText;
    QMap<QString, QVariant> fStatusMap;
};

#endif // WIFIFUNCTION_H
