// The decoders of wpa_cli's replies on any text: the status reply, scan_result lines,
// list_networks lines and the supplicant's escaped SSIDs. None may crash, and what they
// report must hold together: an SSID escaped the way the supplicant escapes it decodes to
// its own bytes, and the ssid value sent for any text names exactly its bytes.

#include "wififunction.h"

#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The supplicant's way of showing SSID bytes in its replies.
QString escapedLikeTheSupplicant(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += QLatin1Char('\\');
            text += QLatin1Char(c);
        } else if (c == '\n') {
            text += QLatin1String("\\n");
        } else if (c == '\r') {
            text += QLatin1String("\\r");
        } else if (c == '\t') {
            text += QLatin1String("\\t");
        } else if (byte == 0x1b) {
            text += QLatin1String("\\e");
        } else if (byte < 32 || byte > 126) {
            text += QString::asprintf("\\x%02x", byte);
        } else {
            text += QLatin1Char(c);
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        // The decoders write debug lines for unknown states and frequencies.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        return true;
    }();
    Q_UNUSED(quiet)
    if (size == 0)
        return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, static_cast<int>(size - 1));
    switch (data[0] % 4) {
    case 0: {
        QMap<QString, QVariant> map;
        QString statusText;
        const MWiFi::MWiFiWPAStatus status = MWiFi::decodeStatusReply(text, &map, &statusText);
        if (statusText.isEmpty() || status < MWiFi::Unknown || status > MWiFi::Handshake)
            abort();
        break;
    }
    case 1: {
        MAPData record;
        if (MWiFi::decodeScanResultLine(text, &record)) {
            // A hidden network has no SSID; every record has its access point.
            if (record.fBSSID.isEmpty())
                abort();
            if (record.fChannel != -1 &&
                MAPData::freqToChannel(record.fFrequency) != record.fChannel)
                abort();
        }
        break;
    }
    case 3: {
        const QByteArray bytes(reinterpret_cast<const char *>(data) + 1,
                               static_cast<int>(size - 1));
        if (MWiFi::decodeSupplicantText(escapedLikeTheSupplicant(bytes)) !=
            QString::fromUtf8(bytes))
            abort();
        const QString ssid = QString::fromUtf8(bytes);
        const QString value = MWiFi::ssidParameter(ssid);
        const QByteArray named = value.startsWith(QLatin1Char('"'))
                                     ? value.mid(1, value.size() - 2).toUtf8()
                                     : QByteArray::fromHex(value.toLatin1());
        if (named != ssid.toUtf8())
            abort();
        break;
    }
    default: {
        MAPData record;
        if (MWiFi::decodeListNetworksLine(text, &record) && record.fCurrent && !record.fEnabled &&
            !text.toLower().contains(QLatin1String("disabled")))
            abort();
        break;
    }
    }
    return 0;
}
