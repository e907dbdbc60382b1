// The WiFi records, the decoding of wpa_cli's replies and the running of the tools. The
// supplicant operations of MWiFi are in wififunction_Networks.cpp.

#include "wififunction.h"

#include "DelaysWorks.h"
#include "FilesWorks.h"
#include "SysRoot.h"
#include "netfunction.h"
#include "runfunction.h"
#include "wpactrlsocket.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// Each wpa_cli run and each control-socket request may take at most this long before it counts as
// failed.
const int kWPACliTimeoutMs = 3000;
// Limits each pidof run that checks whether the supplicant is up.
const int kPidofTimeoutMs = 3000;
// The pause between starting the WiFi script and asking pidof a second time.
const int kSupplicantStartWaitMs = 2000;
const int kBusyWaitMs = 200;
// With a 200 ms pause between tries and none after the last, a supplicant that keeps answering
// FAIL-BUSY is asked 150 times over about 30 seconds of waiting.
const int kBusyAttempts = 150;
const char kControlDirectory[] = "/var/run/wpa_supplicant";
const char kWiFiScript[] = "/etc/init.d/S41wifi";
const char kWiFiFlagFile[] = "/etc/q6.conf/enwifi.conf";
// Limits checked by ssidProblem and passPhraseProblem: an SSID of 1 to 32 UTF-8 bytes, a pass
// phrase of 8 to 63 printable characters, or a raw key of exactly 64 hex digits.
const int kMaxSSIDBytes = 32;
const int kMinPassPhrase = 8;
const int kMaxPassPhrase = 63;
const int kRawKeyDigits = 64;
// The WPA pre-shared key derivation: PBKDF2 with HMAC-SHA1, the SSID as salt, 4096 rounds and 32
// bytes of key, which print as 64 hex digits.
const int kPSKRounds = 4096;
const int kPSKBytes = 32;

// True for the empty text; false as soon as one character lies outside 0x20..0x7e, so tab, DEL and
// every non-ASCII character fail.
bool isPrintableASCII(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// The value of one hex digit in either letter case, or -1, which callers use to stop or refuse.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// WPA's raw key: exactly 64 hex digits, which the supplicant takes unquoted as the key.
bool isRawKey(const QString &text)
{
    if (text.size() != kRawKeyDigits || !isPrintableASCII(text))
        return false;
    for (const QChar c : text) {
        if (hexDigit(c.toLatin1()) < 0)
            return false;
    }
    return true;
}

// The set_network parameters whose values are secrets: never shown in a log line.
bool isSecretParameter(const QString &name)
{
    return name == QLatin1String("psk") || name == QLatin1String("password") ||
           name == QLatin1String("private_key_passwd");
}

// A set_network request whose value is a secret. It never becomes a command line: every user
// of the board can read those (ps, /proc/PID/cmdline).
bool carriesSecret(const QStringList &args)
{
    // Needs at least four words, "set_network ID NAME VALUE", so a request too short to carry a
    // value still goes to wpa_cli.
    return args.size() >= 4 && args.at(0) == QLatin1String("set_network") &&
           isSecretParameter(args.at(2));
}

// A set_network request sent to the supplicant's control socket for interface. On success
// output holds the supplicant's reply, as wpa_cli would have printed it; on failure the
// reason, which names no part of the request.
bool setNetworkThroughControlSocket(const QString &interface, const QStringList &args,
                                    QByteArray *output)
{
    // The first word is replaced by the control interface's own command. For example
    // {"set_network", "0", "psk", "\"secret\""} becomes "SET_NETWORK 0 psk \"secret\"", which
    // never appears in an argument list.
    const QByteArray request = (QStringList{QStringLiteral("SET_NETWORK")} + args.mid(1))
                                   .join(QLatin1Char(' '))
                                   .toLocal8Bit();
    // The control socket is named after the interface inside the control directory under the
    // board's root.
    const QString socketPath =
        MSysRoot::path(QLatin1String(kControlDirectory)) + QLatin1Char('/') + interface;
    QString error;
    if (MWPACtrlSocket::request(socketPath, request, kWPACliTimeoutMs, output, &error))
        return true;
    *output = error.toLocal8Bit();
    return false;
}

// Masks the word after each secret parameter name, so {"set_network", "0", "psk", X} is logged
// with X as "***". The loop starts at 1 because the word at 0 has no name before it.
QStringList maskedArguments(const QStringList &args)
{
    QStringList masked = args;
    for (int i = 1; i < masked.size(); ++i) {
        if (isSecretParameter(args.at(i - 1)))
            masked[i] = QStringLiteral("***");
    }
    return masked;
}

// Used only for log lines: {"a", "b c"} becomes "\"a\";\"b c\"", so blanks inside an argument stay
// visible.
QString quotedJoined(const QStringList &texts)
{
    QStringList quoted;
    for (const QString &text : texts)
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    return quoted.join(QLatin1Char(';'));
}

// Only the first id pidof printed counts. An empty or non-numeric first word gives 0, which
// callers read as not running.
int firstProcessId(const QByteArray &pidofOutput)
{
    const QList<QByteArray> words = pidofOutput.simplified().split(' ');
    return words.isEmpty() ? 0 : words.first().toInt();
}

// 2.4 GHz channels 1 to 13 lie 5 MHz apart (channel 6 gives 2407 + 30 = 2437), channel 14 sits
// apart at 2484, and every listed 5 GHz channel maps to 5000 + 5 × channel (channel 36 gives
// 5180).
QHash<int, int> buildChannelTable()
{
    QHash<int, int> table;
    for (int channel = 1; channel <= 13; ++channel)
        table.insert(2407 + 5 * channel, channel);
    table.insert(2484, 14);
    QList<int> channels{34, 36, 38, 40, 42, 44, 46, 48, 52, 56, 60, 64};
    for (int channel = 100; channel <= 144; channel += 4)
        channels << channel;
    channels << 147;
    for (int channel = 149; channel <= 167; channel += 2)
        channels << channel;
    channels << 171 << 173 << 177 << 180;
    for (int channel : channels)
        table.insert(5000 + 5 * channel, channel);
    return table;
}

const QHash<int, int> &channelTable()
{
    // A function-local static, so the table is built once, on the first call, and every later call
    // shares it.
    static const QHash<int, int> table = buildChannelTable();
    return table;
}

QString securityOf(const QString &flags)
{
    // The order matters: "WPA" is part of "WPA2", so WPA2 is tried first. Flags naming none of
    // these give an empty security.
    for (const char *kind : {"WPA2", "WPA", "WEP", "IBSS"}) {
        if (flags.contains(QLatin1String(kind)))
            return QLatin1String(kind);
    }
    return QString();
}

// Used by MAPData::operator+: a field keeps its own value and takes the other record's only when
// it has none, meaning an empty text or a negative number.
void fillEmpty(QString *text, const QString &other)
{
    if (text->isEmpty())
        *text = other;
}

void fillNegative(int *number, int other)
{
    if (*number < 0)
        *number = other;
}

} // namespace

// ---- names ---------------------------------------------------------------------------

QString MWiFiTypes::autheticationName(MWiFiAuthetication value)
{
    // Each listed value has its name; any other value falls through to the empty string after the
    // switch.
    switch (value) {
    case NONE:
        return QStringLiteral("NONE");
    case WEP:
        return QStringLiteral("WEP");
    case WPA_PSK:
        return QStringLiteral("WPA-PSK");
    case WPA2_PSK:
        return QStringLiteral("WPA2-PSK");
    case WPA_EAP:
        return QStringLiteral("WPA-EAP");
    case WPA2_EAP:
        return QStringLiteral("WPA2-EAP");
    }
    return QString();
}

QString MWiFiTypes::encryptionName(MWiFiEncryption value)
{
    switch (value) {
    case AES:
        return QStringLiteral("AES");
    case TKIP:
        return QStringLiteral("TKIP");
    case AES_TKIP:
        return QStringLiteral("AES+TKIP");
    }
    return QString();
}

QString MWiFiTypes::eapName(MWiFiEAP value)
{
    switch (value) {
    case MD5:
        return QStringLiteral("MD5");
    case MSCHAPV2:
        return QStringLiteral("MSCHAPV2");
    case OTP:
        return QStringLiteral("OTP");
    case GTC:
        return QStringLiteral("GTC");
    case TLS:
        return QStringLiteral("TLS");
    case TTLS:
        return QStringLiteral("TTLS");
    }
    return QString();
}

// ---- MAPData -------------------------------------------------------------------------

void MAPData::init()
{
    // Builds the channel table in advance, so the first freqToChannel call does not pay for it.
    channelTable();
}

int MAPData::freqToChannel(int freq)
{
    // Frequencies are matched exactly in MHz; one that is not in the table gives -1 and a debug
    // line.
    const auto found = channelTable().constFind(freq);
    if (found != channelTable().constEnd())
        return found.value();
    qDebug().noquote() << QStringLiteral("Unknown freq %1").arg(freq);
    return -1;
}

MAPData MAPData::operator+(const MAPData &other) const
{
    // Records of different scanned SSIDs are not merged: the copy of this record comes back
    // unchanged.
    MAPData merged = *this;
    if (fScanSSID != other.fScanSSID)
        return merged;
    // The network id is always taken from the other record. Every other field only fills a gap in
    // this one.
    merged.fNetworkID = other.fNetworkID;
    fillEmpty(&merged.fSSID, other.fSSID);
    fillEmpty(&merged.fPassword, other.fPassword);
    fillEmpty(&merged.fCACert, other.fCACert);
    fillEmpty(&merged.fClientCert, other.fClientCert);
    fillEmpty(&merged.fPrivateKey, other.fPrivateKey);
    fillEmpty(&merged.fPrivateKeyPassword, other.fPrivateKeyPassword);
    fillEmpty(&merged.fIdentity, other.fIdentity);
    fillEmpty(&merged.fBSSID, other.fBSSID);
    fillEmpty(&merged.fSecurity, other.fSecurity);
    fillEmpty(&merged.fExtra, other.fExtra);
    if (merged.fFlags.isEmpty())
        merged.fFlags = other.fFlags;
    fillNegative(&merged.fSignalLevel, other.fSignalLevel);
    fillNegative(&merged.fChannel, other.fChannel);
    fillNegative(&merged.fFrequency, other.fFrequency);
    return merged;
}

// ---- decoding ------------------------------------------------------------------------

QStringList MWiFi::replyLines(const QByteArray &reply)
{
    // Splits at '\n', drops a '\r' before it and leaves out empty lines, so "OK\r\n\r\n" gives
    // just {"OK"}.
    QStringList lines;
    for (QByteArray line : reply.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << QString::fromLocal8Bit(line);
    }
    return lines;
}

bool MWiFi::isFailureReply(const QByteArray &reply)
{
    // Counts only a one-line reply, in any letter case, after trimming. "FAIL-BUSY" is a failure
    // here too, so callers test isBusyReply first.
    const QByteArray text = reply.trimmed().toUpper();
    return !text.contains('\n') && (text == "FAIL" || text.startsWith("FAIL-"));
}

bool MWiFi::isBusyReply(const QByteArray &reply)
{
    return reply.trimmed().toUpper() == "FAIL-BUSY";
}

MWiFiTypes::MWiFiWPAStatus MWiFi::decodeStatusReply(const QString &reply,
                                                    QMap<QString, QVariant> *map, QString *text)
{
    // Earlier contents of the map are always discarded, even when the reply holds no pair.
    map->clear();
    // One key=value pair a line; a value may hold blanks and further "=" (an SSID
    // "Cafe=Free WiFi").
    for (const QString &line : replyLines(reply.toLocal8Bit())) {
        const int equals = line.indexOf(QLatin1Char('='));
        // The SSID comes escaped; the other values hold no backslash to decode.
        if (equals > 0)
            map->insert(line.left(equals), decodeSupplicantText(line.mid(equals + 1)));
    }

    // Maps each supplicant state word to a status and to a message that QT_TR_NOOP marks for
    // translation; tr translates it when it is chosen.
    static const struct
    {
        const char *state;
        MWiFiWPAStatus status;
        const char *text;
    } states[] = {
        {"inactive", Inactive, QT_TR_NOOP("WiFi inactive")},
        {"disconnected", Disconnected, QT_TR_NOOP("WiFi disconnected")},
        {"interface_disabled", Disabled, QT_TR_NOOP("WiFi interface disabled")},
        {"scanning", Scanning, QT_TR_NOOP("WiFi scanning...")},
        {"associating", Associating, QT_TR_NOOP("WiFi associating...")},
        {"4way_handshake", Handshake, QT_TR_NOOP("WiFi handshake...")},
        {"associated", Associated, QT_TR_NOOP("WiFi associated")},
        {"completed", Completed, QT_TR_NOOP("WiFi connected")},
    };
    QString state;
    // The key is searched in any letter case. When the reply has no wpa_state line, the state
    // stays empty and the result is Unknown.
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        if (it.key().compare(QLatin1String("wpa_state"), Qt::CaseInsensitive) == 0)
            state = it.value().toString();
    }
    for (const auto &entry : states) {
        if (state.compare(QLatin1String(entry.state), Qt::CaseInsensitive) == 0) {
            *text = tr(entry.text);
            return entry.status;
        }
    }
    qDebug().noquote() << "WiFi state unknown:" << state;
    *text = tr("WiFi state unknown.");
    return Unknown;
}

bool MWiFi::decodeScanResultLine(const QString &line, MAPData *record)
{
    QString text = line;
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // wpa_cli ends a hidden network's line with the tab before its empty SSID; a reply
    // trimmed at its end has lost that tab.
    const QStringList fields = text.split(QLatin1Char('\t'));
    // At least BSSID, frequency, level and flags are needed. A line with an empty first field,
    // such as a stray blank line, is rejected.
    if (fields.size() < 4 || fields.at(0).isEmpty())
        return false;
    *record = MAPData();
    record->fBSSID = fields.at(0);
    record->fFrequency = fields.at(1).toInt();
    record->fChannel = MAPData::freqToChannel(record->fFrequency);
    const int level = fields.at(2).toInt();
    // A positive level is moved onto a negative scale (120 gives 120 / 2 − 100 = −40); zero or a
    // negative level is kept as it is.
    record->fSignalLevel = level > 0 ? level / 2 - 100 : level;
    // "[WPA2-PSK-CCMP][ESS]" loses its '[' characters and is split at ']' into {"WPA2-PSK-CCMP",
    // "ESS"}.
    QString flags = fields.at(3);
    flags.remove(QLatin1Char('['));
    record->fFlags = flags.split(QLatin1Char(']'), Qt::SkipEmptyParts);
    record->fSecurity = securityOf(fields.at(3));
    // Field 4 and any fields after it are joined back with tabs, so a tab inside the SSID does not
    // cut it short. A hidden network's line gives an empty SSID.
    record->fScanSSID = decodeSupplicantText(fields.mid(4).join(QLatin1Char('\t')));
    return true;
}

bool MWiFi::decodeListNetworksLine(const QString &line, MAPData *record)
{
    // Fields are split at wpa_cli's tabs only, so that an SSID with blanks stays whole.
    const QStringList parts = line.trimmed().split(QLatin1Char('\t'));
    // A line needs an id, an SSID and a BSSID. The header line fails the numeric id test below.
    if (parts.size() <= 2)
        return false;
    bool isNumber = false;
    const int id = parts.at(0).trimmed().toInt(&isNumber);
    if (!isNumber)
        return false;
    *record = MAPData();
    record->fNetworkID = id;
    record->fScanSSID = decodeSupplicantText(parts.at(1));
    // Without the fourth, flags field the network counts as enabled and not current. Flags are
    // compared in lower case.
    if (parts.size() > 3) {
        const QString flags = parts.at(3).toLower();
        record->fEnabled = !flags.contains(QLatin1String("disabled"));
        record->fCurrent = flags.contains(QLatin1String("current"));
    } else {
        record->fEnabled = true;
        record->fCurrent = false;
    }
    return true;
}

QString MWiFi::decodeSupplicantText(const QString &text)
{
    // The supplicant escapes every byte outside 32..126; one that came unescaped all the
    // same passes through as it is.
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        // A plain byte, or a backslash at the very end of the text, is copied as it is.
        if (in.at(i) != '\\' || i + 1 >= in.size()) {
            out += in.at(i);
            continue;
        }
        const char kind = in.at(++i);
        switch (kind) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'e':
            out += '\033';
            break;
        case 'x': {
            // Takes at most two hex digits, so "\x41B" gives 'A' followed by 'B'. "\x" with no
            // digit after it gives nothing.
            int value = 0;
            int digits = 0;
            while (digits < 2 && i + 1 < in.size() && hexDigit(in.at(i + 1)) >= 0) {
                value = value * 16 + hexDigit(in.at(++i));
                ++digits;
            }
            if (digits > 0)
                out += char(value);
            break;
        }
        default:
            // An octal escape takes one to three digits; "\101" gives 'A', and "\0" followed by a
            // non-octal character gives a NUL byte.
            if (kind >= '0' && kind <= '7') {
                int value = kind - '0';
                for (int digits = 1;
                     digits < 3 && i + 1 < in.size() && in.at(i + 1) >= '0' && in.at(i + 1) <= '7';
                     ++digits)
                    value = value * 8 + (in.at(++i) - '0');
                out += char(value);
            } else {
                out += kind; // \\ and \" stand for the character itself
            }
            break;
        }
    }
    return QString::fromUtf8(out);
}

// ---- what addSaveAP sends ------------------------------------------------------------

QString MWiFi::ssidProblem(const QString &ssid)
{
    // The size is counted in UTF-8 bytes, not characters: twelve characters of two bytes each
    // already give 24 bytes.
    const int bytes = ssid.toUtf8().size();
    if (bytes >= 1 && bytes <= kMaxSSIDBytes)
        return QString();
    return QStringLiteral("SSID refused: %1 bytes, 1 to %2 are allowed")
        .arg(bytes)
        .arg(kMaxSSIDBytes);
}

QString MWiFi::ssidParameter(const QString &ssid)
{
    // A quoted SSID reaches the configuration as it is written; any other byte would be
    // taken apart by the supplicant's parser, hex never is.
    if (isPrintableASCII(ssid))
        return QLatin1Char('"') + ssid + QLatin1Char('"');
    // An SSID with any character outside printable ASCII is sent as unquoted hex of its UTF-8
    // bytes, two digits per byte.
    return QString::fromLatin1(ssid.toUtf8().toHex());
}

QString MWiFi::passPhraseProblem(const QString &passPhrase)
{
    // A 64-digit hex key is accepted first, so the length limit of 63 never rejects it.
    if (isRawKey(passPhrase))
        return QString();
    if (!isPrintableASCII(passPhrase))
        return QStringLiteral("Pass phrase refused: only printable ASCII characters are allowed");
    if (passPhrase.size() < kMinPassPhrase || passPhrase.size() > kMaxPassPhrase)
        return QStringLiteral("Pass phrase refused: %1 characters, %2 to %3 are allowed "
                              "(or a key of %4 hex digits)")
            .arg(passPhrase.size())
            .arg(kMinPassPhrase)
            .arg(kMaxPassPhrase)
            .arg(kRawKeyDigits);
    return QString();
}

QString MWiFi::passPhraseToPSK(const QString &ssid, const QString &passPhrase)
{
    // A raw key already is the PSK and passes through unchanged.
    if (isRawKey(passPhrase))
        return passPhrase;
    // Derived here rather than by wpa_passphrase: no process sees the pass phrase, and no
    // reply has to be searched for the key.
    const QByteArray secret = passPhrase.toLatin1();
    const QByteArray salt = ssid.toUtf8();
    unsigned char key[kPSKBytes];
    if (PKCS5_PBKDF2_HMAC_SHA1(secret.constData(), secret.size(),
                               reinterpret_cast<const unsigned char *>(salt.constData()),
                               salt.size(), kPSKRounds, kPSKBytes, key) != 1)
        return QString();
    const QString hex = QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char *>(key), kPSKBytes).toHex());
    // The key bytes on the stack are wiped once their hex copy exists.
    OPENSSL_cleanse(key, sizeof key);
    return hex;
}

// ---- running the tools ---------------------------------------------------------------

MWiFi::MWiFi(QObject *parent) : QObject(parent)
{
    // The country is the last part of the locale name: "de_DE" gives "DE", and a name without '_'
    // such as "C" is taken whole.
    const QStringList localeParts = QLocale().name().split(QLatin1Char('_'));
    fCountry = localeParts.last();
    enumerateAll();
}

bool MWiFi::enabled() const
{
    // WiFi counts as enabled only when the interface exists and the flag file holds ENABLED.
    return MNetwork::interfaceExists(fInterface) &&
           MFilesWorks::checkFlagFileState(QFileInfo(MSysRoot::path(QLatin1String(kWiFiFlagFile))),
                                           QStringLiteral("ENABLED"));
}

QStringList MWiFi::intAddDefRunParam(const QStringList &args) const
{
    // Every wpa_cli run names the interface and the control directory under the board's root. The
    // "--" ends option parsing, so a request word that begins with '-' is not read as an option.
    return QStringList{QStringLiteral("-i"), fInterface, QStringLiteral("-p"),
                       MSysRoot::path(QLatin1String(kControlDirectory)), QStringLiteral("--")} +
           args;
}

bool MWiFi::intRunWPACli(const QStringList &args, QByteArray *output) const
{
    // Requests that carry a secret go straight to the control socket. Everything else runs wpa_cli
    // and counts as done when it exits with 0.
    if (carriesSecret(args))
        return setNetworkThroughControlSocket(fInterface, args, output);
    return MRunFunction::runExtProgrammAndRead(QStringLiteral("wpa_cli"), intAddDefRunParam(args),
                                               output, nullptr, QByteArray(),
                                               kWPACliTimeoutMs) == 0;
}

// The output holds only the last attempt's reply. The result is false only when a run itself
// failed; after 150 busy replies it is still true, and the caller sees the busy reply.
bool MWiFi::intRunUntilNotBusy(const QStringList &args, QByteArray *output, int *attempts) const
{
    *attempts = 0;
    while (*attempts < kBusyAttempts) {
        ++*attempts;
        output->clear();
        if (!intRunWPACli(args, output))
            return false;
        if (!isBusyReply(*output))
            return true;
        if (*attempts < kBusyAttempts)
            MDelayWorks::delayMs(kBusyWaitMs);
    }
    return true;
}

bool MWiFi::intRunWPACliAndVerOk(const QStringList &args, QByteArray *reply, bool anyReply) const
{
    // Every log line below shows the masked arguments, never a secret value.
    const QStringList shown = maskedArguments(args);
    int attempts = 0;
    QByteArray output;
    if (!intRunUntilNotBusy(args, &output, &attempts)) {
        qWarning().noquote() << "intRunWPACliAndVerOk"
                             << "Failed run wpa_cli. args:" << quotedJoined(shown)
                             << "( rets:" << quotedJoined({QString::fromLocal8Bit(output)}) << ")";
        return false;
    }
    // A reply keeps its lines: a status reply is read line by line, its values with their
    // blanks.
    const QByteArray text = output.trimmed();
    // Checked first because "FAIL-BUSY" would otherwise count as a plain failure. This case falls
    // through to the closing warning with the attempt count.
    if (isBusyReply(text)) {
        // Still busy after the last attempt.
    } else if (text.toLower().startsWith("ok")) {
        return true;
    } else if (isFailureReply(text)) {
        qWarning().noquote() << "intRunWPACliAndVerOk"
                             << "Failed run wpa_cli" << shown.value(shown.size() - 1) << "("
                             << QString::fromLocal8Bit(text) << ")";
        return false;
    } else if (reply && anyReply) {
        *reply = text;
        return true;
    }
    qWarning().noquote() << "intRunWPACliAndVerOk"
                         << "Failed run wpa_cli. args:" << quotedJoined(shown)
                         << ", Run count =" << attempts;
    return false;
}

bool MWiFi::intVerAndRunWPASup() const
{
    if (!enabled()) {
        qDebug().noquote() << "WiFi disabled";
        return false;
    }
    QByteArray output;
    const QStringList args{QStringLiteral("wpa_supplicant")};
    // pidof's exit status is ignored; only a positive first id counts as a running supplicant.
    MRunFunction::runExtProgrammAndRead(QStringLiteral("pidof"), args, &output, nullptr,
                                        QByteArray(), kPidofTimeoutMs);
    if (firstProcessId(output) > 0)
        return true;
    // The script is started detached; after a fixed two-second wait, a second pidof check decides
    // whether the start worked.
    MRunFunction::runSimpleDeatachExtProgramm(MSysRoot::path(QLatin1String(kWiFiScript)),
                                              {QStringLiteral("start")});
    MDelayWorks::delayMs(kSupplicantStartWaitMs);
    output.clear();
    MRunFunction::runExtProgrammAndRead(QStringLiteral("pidof"), args, &output, nullptr,
                                        QByteArray(), kPidofTimeoutMs);
    if (firstProcessId(output) > 0)
        return true;
    qDebug().noquote() << "Failed run wpa_supplicant!";
    return false;
}

void MWiFi::intStopWPASup() const
{
    // The script is asked to stop only while WiFi is enabled; otherwise nothing is run.
    if (enabled())
        MRunFunction::runSimpleDeatachExtProgramm(MSysRoot::path(QLatin1String(kWiFiScript)),
                                                  {QStringLiteral("stop")});
}

int MWiFi::intSystemRunAndDebug(const QString &program, const QStringList &args) const
{
    QStringList filled;
    // Each "%1" in an argument becomes the interface name: {"link", "set", "%1", "up"} with
    // interface wlan0 gives {"link", "set", "wlan0", "up"}.
    for (const QString &arg : args)
        filled << QString(arg).replace(QLatin1String("%1"), fInterface);
    QByteArray output;
    // The output is read but neither logged nor returned; only the program's status is logged and
    // handed back.
    const int status = MRunFunction::runExtProgrammAndRead(program, filled, &output);
    qDebug().noquote() << "intSystemRunAndDebug" << program << status;
    return status;
}
