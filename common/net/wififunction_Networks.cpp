// MWiFi's supplicant operations: status, scanning, saved networks and their look-ups,
// adding, selecting, enabling and deleting networks, the configuration and the country.

#include "wififunction.h"

#include "DelaysWorks.h"
#include "netfunction.h"

#include <QDebug>

namespace {

// With a 200 ms wait after each run that shows no result, the scan results are awaited for at most
// 151 × 200 ms, about 30 seconds.
const int kScanResultAttempts = 151;
const int kScanResultWaitMs = 200;

// set_network takes text values in double quotes. An empty text still gives two quote characters,
// so the empty-value check in intSetNetworkParams never catches a quoted field.
QString quoted(const QString &text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

bool isPSK(MWiFiTypes::MWiFiAuthetication kind)
{
    return kind == MWiFiTypes::WPA_PSK || kind == MWiFiTypes::WPA2_PSK;
}

bool isEAP(MWiFiTypes::MWiFiAuthetication kind)
{
    return kind == MWiFiTypes::WPA_EAP || kind == MWiFiTypes::WPA2_EAP;
}

// Gives the supplicant's cipher names. AES ends up at the final return as "CCMP", and so does any
// value outside the enumeration.
QString cipherName(MWiFiTypes::MWiFiEncryption kind)
{
    switch (kind) {
    case MWiFiTypes::TKIP:
        return QStringLiteral("TKIP");
    case MWiFiTypes::AES_TKIP:
        return QStringLiteral("CCMP TKIP");
    case MWiFiTypes::AES:
        break;
    }
    return QStringLiteral("CCMP");
}

// NONE and WEP both give "NONE", because neither uses a PSK or EAP key management.
QString keyManagement(MWiFiTypes::MWiFiAuthetication kind)
{
    if (isPSK(kind))
        return QStringLiteral("WPA-PSK");
    if (isEAP(kind))
        return QStringLiteral("WPA-EAP");
    return QStringLiteral("NONE");
}

// A secret is shown as a fixed mask, which does not even tell its length.
QString masked(const QString &secret)
{
    return secret.isEmpty() ? QString() : QStringLiteral("********");
}

// Compares fScanSSID exactly, letter case included. When nothing matches it returns a default
// record whose network id is -1, which is what callers test for "not found".
MAPData firstWithSSID(const QList<MAPData> &records, const QString &ssid)
{
    for (const MAPData &record : records) {
        if (record.fScanSSID == ssid)
            return record;
    }
    return MAPData();
}

bool containsSSID(const QList<MAPData> &records, const QString &ssid)
{
    for (const MAPData &record : records) {
        if (record.fScanSSID == ssid)
            return true;
    }
    return false;
}

} // namespace

// ---- status --------------------------------------------------------------------------

bool MWiFi::getWiFiStatus()
{
    // The map is emptied first, so a failed call leaves no keys from an earlier status.
    fStatusMap.clear();
    if (!intVerAndRunWPASup()) {
        fStatus = FaledRunWPA;
        // The text tells a switched-off interface apart from a supplicant that would not start on
        // an enabled one.
        fStatusText = enabled() ? tr("Error run WPA manager") : tr("WiFi interface disabled");
        return false;
    }
    QByteArray reply;
    // The status reply is no "OK", so anyReply accepts any reply that is not a failure and stores
    // it in reply.
    if (!intRunWPACliAndVerOk({QStringLiteral("status")}, &reply, true)) {
        qDebug().noquote() << "Failed get WiFi status";
        fStatus = FaledGetWPAStatus;
        fStatusText = tr("WiFi manager not running");
        return false;
    }
    fStatus = decodeStatusReply(QString::fromLocal8Bit(reply), &fStatusMap, &fStatusText);
    return true;
}

// ---- scanning and saved networks -----------------------------------------------------

bool MWiFi::scanAP()
{
    // Emptied first, so any failure below leaves no results from an earlier scan.
    fScannedAP.clear();
    if (!MNetwork::interfaceActive(fInterface, true) || !intVerAndRunWPASup())
        return false;
    // "scan" only starts the scan; its results are polled below.
    if (!intRunWPACliAndVerOk({QStringLiteral("scan")}))
        return false;

    QStringList lines;
    for (int attempt = 0; attempt < kScanResultAttempts; ++attempt) {
        QByteArray output;
        // Only the printed lines are checked, not the exit code. Two lines means the header plus
        // at least one network. If no network appears in time, the loop ends with whatever it has,
        // and the list may then stay empty while the call still returns true.
        intRunWPACli({QStringLiteral("scan_result")}, &output);
        lines = replyLines(output);
        if (lines.size() >= 2)
            break;
        MDelayWorks::delayMs(kScanResultWaitMs);
    }
    // Header lines start with "bssid" and are dropped before decoding.
    while (!lines.isEmpty() && lines.first().startsWith(QLatin1String("bssid")))
        lines.removeFirst();
    for (const QString &line : lines) {
        MAPData record;
        if (!decodeScanResultLine(line, &record))
            continue;
        // The first line of an SSID wins; hidden networks (no SSID) are all kept.
        if (record.fScanSSID.isEmpty() || !containsSSID(fScannedAP, record.fScanSSID))
            fScannedAP << record;
    }
    return true;
}

bool MWiFi::enumerateSavedAP()
{
    fSavedAP.clear();
    if (!MNetwork::interfaceActive(fInterface, true) || !intVerAndRunWPASup())
        return false;
    QByteArray output;
    if (!intRunWPACli({QStringLiteral("list_networks")}, &output))
        return false;
    // The reply is trimmed, then split at line ends, and empty lines are dropped.
    QStringList lines =
        QString::fromLocal8Bit(output.trimmed()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A reply with only the header, meaning no saved networks, returns false and leaves the list
    // empty.
    if (lines.size() < 2)
        return false;
    while (!lines.isEmpty() &&
           (lines.first().startsWith(QLatin1String("network id"), Qt::CaseInsensitive) ||
            lines.first().startsWith(QLatin1String("bssid"), Qt::CaseInsensitive)))
        lines.removeFirst();
    for (const QString &line : lines) {
        MAPData listed;
        if (!decodeListNetworksLine(line, &listed))
            continue;
        // Starts from the scanned record with the same SSID, so a saved network in range carries
        // its BSSID, level, channel and frequency. The id, SSID, enabled and current flags then
        // come from the list line.
        MAPData record = scannedAPParams(listed.fScanSSID);
        record.fNetworkID = listed.fNetworkID;
        record.fScanSSID = listed.fScanSSID;
        record.fEnabled = listed.fEnabled;
        record.fCurrent = listed.fCurrent;
        fSavedAP << record;
    }
    return true;
}

void MWiFi::enumerateAll()
{
    // With WiFi switched off, the lists and the country keep their earlier values.
    if (!enabled())
        return;
    // The result is ignored, so the country is read even when no saved network was listed.
    enumerateSavedAP();
    loadGlobalParams();
}

MAPData MWiFi::scannedAPParams(const QString &ssid) const
{
    return firstWithSSID(fScannedAP, ssid);
}

MAPData MWiFi::savedAPParams(const QString &ssid) const
{
    return firstWithSSID(fSavedAP, ssid);
}

// Reads only the list from the last enumerateSavedAP. If no record is marked current, it returns a
// default record with network id -1.
MAPData MWiFi::activeAP() const
{
    for (const MAPData &record : fSavedAP) {
        if (record.fCurrent)
            return record;
    }
    return MAPData();
}

MAPData MWiFi::apParams(const QString &ssid) const
{
    // Before any scan this returns an empty record, even for a saved network.
    if (fScannedAP.isEmpty())
        return MAPData();
    // The scanned record takes the saved one's network id and fills its gaps from it.
    return scannedAPParams(ssid) + savedAPParams(ssid);
}

// ---- adding a network ----------------------------------------------------------------

bool MWiFi::intSetNetworkParam(int id, const QString &name, const QString &value) const
{
    // The value goes to wpa_cli as one argument without a shell, so quotes and hex digits arrive
    // as they are.
    return intRunWPACliAndVerOk({QStringLiteral("set_network"), QString::number(id), name, value});
}

bool MWiFi::intSetNetworkParams(int id, const MAPData &ap) const
{
    // failure is the debug text written when this parameter is empty or refused.
    struct Parameter
    {
        QString name;
        QString value;
        const char *failure;
    };
    // Parameters are sent in list order. The first empty or refused value stops the rest, and
    // addSaveAP then removes the half-made network.
    QList<Parameter> parameters;
    parameters.append({QStringLiteral("ssid"), ssidParameter(ap.fSSID), "Failed set network ssid"});
    // With scan_ssid set to 1, the supplicant probes for the SSID, which also finds networks that
    // hide it.
    parameters.append(
        {QStringLiteral("scan_ssid"), QStringLiteral("1"), "Failed set network scan_ssid"});
    if (isPSK(ap.fAuthetication)) {
        // passPhraseToPSK gives an empty text when the derivation fails; the loop below treats
        // that as a refusal.
        parameters.append({QStringLiteral("psk"), passPhraseToPSK(ap.fSSID, ap.fPassword),
                           "Failed set network password"});
    }
    parameters.append(
        {QStringLiteral("priority"), QString::number(ap.fPriority), "Failed set network priority"});
    // The same cipher is used for pairwise and group. For example, AES_TKIP sends "CCMP TKIP" for
    // both.
    const QString cipher = cipherName(ap.fEncryption);
    parameters.append({QStringLiteral("pairwise"), cipher, "Failed set network encryption"});
    parameters.append({QStringLiteral("group"), cipher, "Failed set network encryption"});
    // NONE and WEP send no proto, so the supplicant keeps its own setting for it.
    if (ap.fAuthetication == WPA_PSK || ap.fAuthetication == WPA_EAP)
        parameters.append(
            {QStringLiteral("proto"), QStringLiteral("WPA"), "Failed set network authetication"});
    else if (ap.fAuthetication == WPA2_PSK || ap.fAuthetication == WPA2_EAP)
        parameters.append(
            {QStringLiteral("proto"), QStringLiteral("RSN"), "Failed set network authetication"});
    parameters.append({QStringLiteral("key_mgmt"), keyManagement(ap.fAuthetication),
                       "Failed set network authetication"});
    if (isEAP(ap.fAuthetication)) {
        // EAP networks take their password from fPassword, the same field that holds a PSK pass
        // phrase.
        parameters.append(
            {QStringLiteral("password"), quoted(ap.fPassword), "Failed set network password"});
        parameters.append({QStringLiteral("eap"), eapName(ap.fEAP), "Failed set network eap"});
        parameters.append(
            {QStringLiteral("ca_cert"), quoted(ap.fCACert), "Failed set network ca_cert"});
        parameters.append({QStringLiteral("client_cert"), quoted(ap.fClientCert),
                           "Failed set network client_cert"});
        parameters.append({QStringLiteral("private_key"), quoted(ap.fPrivateKey),
                           "Failed set network private_key"});
        parameters.append({QStringLiteral("private_key_passwd"), quoted(ap.fPrivateKeyPassword),
                           "Failed set network private_key_passwd"});
        parameters.append(
            {QStringLiteral("identity"), quoted(ap.fIdentity), "Failed set network identity"});
    }

    for (const Parameter &parameter : parameters) {
        // A key that could not be derived fails like a refused one.
        if (parameter.value.isEmpty() || !intSetNetworkParam(id, parameter.name, parameter.value)) {
            qDebug().noquote() << parameter.failure;
            return false;
        }
    }
    return true;
}

bool MWiFi::addSaveAP(const MAPData &ap)
{
    // Looked up before the checks, so the log line can show the id of the network about to be
    // replaced.
    const MAPData saved = savedAPParams(ap.fSSID);
    qDebug().noquote() << "New AP: ID =" << ap.fNetworkID << "SSID = " << ap.fSSID
                       << "Password = " << masked(ap.fPassword) << "Saved ID =" << saved.fNetworkID
                       << "Auth:" << autheticationName(ap.fAuthetication);
    // Checked before anything changes: a network that cannot be saved as given must neither
    // replace the saved one nor reach the supplicant in part.
    const QString ssidRefusal = ssidProblem(ap.fSSID);
    if (!ssidRefusal.isEmpty()) {
        qDebug().noquote() << ssidRefusal;
        qDebug().noquote() << "Failed set network ssid";
        return false;
    }
    const QString passPhraseRefusal =
        isPSK(ap.fAuthetication) ? passPhraseProblem(ap.fPassword) : QString();
    if (!passPhraseRefusal.isEmpty()) {
        qDebug().noquote() << passPhraseRefusal;
        qDebug().noquote() << "Failed set network password";
        return false;
    }
    // deleteAP's result is ignored. On success it saves and reconfigures, which renumbers the
    // networks and reads the saved list again.
    if (saved.fNetworkID >= 0) {
        deleteAP(saved.fNetworkID);
        qDebug().noquote() << QStringLiteral("AP %1 parameters deleted.").arg(saved.fNetworkID);
    }

    QByteArray reply;
    bool isNumber = false;
    int id = -1;
    // add_network replies with the new id rather than "OK", so any non-failing reply is accepted
    // and parsed as a number.
    if (intRunWPACliAndVerOk({QStringLiteral("add_network")}, &reply, true))
        id = reply.toInt(&isNumber);
    // A failed run leaves isNumber false, so a failed run and a reply that is not a number end the
    // same way.
    if (!isNumber || id < 0) {
        qDebug().noquote() << "Failed add network";
        return false;
    }
    qDebug().noquote() << "New network ID =" << id;
    if (!intSetNetworkParams(id, ap)) {
        intRemoveHalfMade(id);
        return false;
    }
    if (!intRunWPACliAndVerOk({QStringLiteral("enable_network"), QString::number(id)})) {
        qDebug().noquote() << "Failed enable/disable network";
        intRemoveHalfMade(id);
        return false;
    }
    // The new network is written to the file before reassociate and reconfigure read it back.
    return intSaveConfig(true, true);
}

void MWiFi::intRemoveHalfMade(int id) const
{
    // Left in the supplicant, the next save of any network would write it to the file.
    if (!intRunWPACliAndVerOk({QStringLiteral("remove_network"), QString::number(id)}))
        qDebug().noquote() << "Failed remove network";
}

// ---- other commands ------------------------------------------------------------------

bool MWiFi::connectAP(const QString &ssid)
{
    // Uses the saved list from the last enumeration. An id of -1 means the SSID is not saved.
    const MAPData saved = savedAPParams(ssid);
    if (saved.fNetworkID < 0) {
        qDebug().noquote() << "Failed find AP";
        return false;
    }
    // Unlike deleteAP and setEnabledAP, no save_config follows, so the selection is not written to
    // the file here.
    if (!intRunWPACliAndVerOk(
            {QStringLiteral("select_network"), QString::number(saved.fNetworkID)})) {
        qDebug().noquote() << "Failed connect network";
        return false;
    }
    return true;
}

bool MWiFi::wifiReassociate(const QString &unused)
{
    Q_UNUSED(unused)
    if (!intRunWPACliAndVerOk({QStringLiteral("reassociate")})) {
        qDebug().noquote() << "Failed reassociate";
        return false;
    }
    return true;
}

bool MWiFi::wifiReconfigure(const QString &unused)
{
    Q_UNUSED(unused)
    if (!intRunWPACliAndVerOk({QStringLiteral("reconfigure")})) {
        qDebug().noquote() << "Failed reconfigure";
        return false;
    }
    return true;
}

// After the reconfigure in intSaveConfig, the supplicant may number the remaining networks
// differently, so ids held from before are stale.
bool MWiFi::deleteAP(int id)
{
    if (!intRunWPACliAndVerOk({QStringLiteral("remove_network"), QString::number(id)})) {
        qDebug().noquote() << "Failed remove network";
        return false;
    }
    return intSaveConfig(true, true);
}

bool MWiFi::deleteAP(const QString &ssid)
{
    const MAPData saved = savedAPParams(ssid);
    if (saved.fNetworkID < 0) {
        qDebug().noquote() << "Failed find AP";
        return false;
    }
    return deleteAP(saved.fNetworkID);
}

bool MWiFi::setEnabledAP(int id, bool enable)
{
    // On success the change is saved, then the supplicant reassociates and reconfigures.
    const QString command =
        enable ? QStringLiteral("enable_network") : QStringLiteral("disable_network");
    if (!intRunWPACliAndVerOk({command, QString::number(id)})) {
        qDebug().noquote() << "Failed enable/disable network";
        return false;
    }
    return intSaveConfig(true, true);
}

bool MWiFi::setEnabledAP(const QString &ssid, bool enable)
{
    const MAPData saved = savedAPParams(ssid);
    if (saved.fNetworkID < 0) {
        qDebug().noquote() << "Failed find AP";
        return false;
    }
    return setEnabledAP(saved.fNetworkID, enable);
}

bool MWiFi::intSaveConfig(bool reassociate, bool reconfigure)
{
    // The supplicant must be running before save_config can be sent.
    if (!intVerAndRunWPASup())
        return false;
    if (!intRunWPACliAndVerOk({QStringLiteral("save_config")})) {
        qDebug().noquote() << "Failed save config";
        return false;
    }
    // save_config comes first because reconfigure makes the supplicant read its file again, which
    // would drop changes that were not yet saved.
    if (reassociate && !wifiReassociate())
        return false;
    if (reconfigure) {
        if (!wifiReconfigure())
            return false;
        // An empty list is no failure of the save.
        enumerateSavedAP();
    }
    return true;
}

bool MWiFi::loadGlobalParams()
{
    // A supplicant whose configuration names no country answers FAIL: then the locale's
    // country stays, and that is no failure. Only a supplicant that cannot be asked, or
    // stays busy, is one.
    const QStringList args{QStringLiteral("get"), QStringLiteral("country")};
    QByteArray output;
    int attempts = 0;
    const bool ran = intRunUntilNotBusy(args, &output, &attempts);
    // simplified turns runs of blanks and line ends into single blanks, so "DE\n" becomes "DE".
    const QByteArray reply = output.trimmed().simplified();
    if (!ran || isBusyReply(reply)) {
        qDebug().noquote() << "Failed get country!";
        return false;
    }
    // An "OK" reply or an empty one leaves fCountry unchanged. A reply such as "DE" replaces it.
    if (!reply.isEmpty() && !isFailureReply(reply) && !reply.toLower().startsWith("ok"))
        fCountry = QString::fromLocal8Bit(reply);
    return true;
}

bool MWiFi::saveGlobalParams()
{
    if (!intRunWPACliAndVerOk({QStringLiteral("set"), QStringLiteral("country"), fCountry})) {
        qDebug().noquote() << "Failed set coutry!";
        return false;
    }
    // Only save_config runs; there is no reassociate or reconfigure and no new read of the saved
    // list.
    return intSaveConfig(false, false);
}

// ---- access point mode: not built ----------------------------------------------------

bool MWiFi::testWiFiAccessAPState()
{
    // Returns false for every call, so callers always see access point mode as inactive.
    return false;
}

bool MWiFi::isWiFiAccessAPEnabled()
{
    return false;
}

bool MWiFi::startWiFiAccessAP()
{
    return false;
}

bool MWiFi::stopWiFiAccessAP()
{
    return false;
}

int MWiFi::getWiFiConnectState()
{
    // Returns 0 for every call; no state is read.
    return 0;
}
