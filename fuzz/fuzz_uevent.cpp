// Kernel device-event messages from arbitrary bytes, as the hot-plug listener receives them
// (up to its receive buffer's size). One message reports at most one device; its name is one
// component of the event's path, and every line passed on is non-empty and simplified.

#include "usbsignal.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Reports
{
    int devices = 0;
    int messages = 0;
    int lineLists = 0;
    QString name;
    QStringList lines;
};

Reports gReports;

void connectOnce(MUSBSignal *listener)
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    const auto device = [](const QString &name) {
        ++gReports.devices;
        gReports.name = name;
    };
    QObject::connect(listener, &MUSBSignal::deviceAdd, device);
    QObject::connect(listener, &MUSBSignal::deviceRemove, device);
    QObject::connect(listener, &MUSBSignal::deviceChange, device);
    QObject::connect(listener, &MUSBSignal::sendMessage,
                     [](const QString &) { ++gReports.messages; });
    QObject::connect(listener, &MUSBSignal::sendDebugData, [](const QStringList &lines) {
        ++gReports.lineLists;
        gReports.lines = lines;
    });
}

bool isDeviceName(const QString &name)
{
    return !name.contains(QLatin1Char('/'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(MUSBSignal::kEventBufferSize))
        return 0;
    MUSBSignal *listener = MUSBSignal::instance();
    connectOnce(listener);
    gReports = Reports();
    listener->handleEvent(QByteArray(reinterpret_cast<const char *>(data), int(size)));

    if (gReports.devices > 1 || gReports.messages != gReports.devices ||
        gReports.lineLists != gReports.devices)
        std::abort();
    if (gReports.devices == 0)
        return 0;
    if (!isDeviceName(gReports.name) || gReports.lines.isEmpty() ||
        !gReports.lines.first().contains(QLatin1Char('@')))
        std::abort();
    for (const QString &line : gReports.lines) {
        if (line.isEmpty() || line != line.simplified() || line.contains(QChar(0)))
            std::abort();
    }
    return 0;
}
