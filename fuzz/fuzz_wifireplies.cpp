// The decoders of wpa_cli's replies on any text: the status reply, scan_result lines and
// list_networks lines. None may crash, and what they report must hold together.

#include "wififunction.h"

#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    switch (data[0] % 3) {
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
            if (record.fBSSID.isEmpty() || record.fScanSSID.isEmpty())
                abort();
            if (record.fChannel != -1 &&
                MAPData::freqToChannel(record.fFrequency) != record.fChannel)
                abort();
        }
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
