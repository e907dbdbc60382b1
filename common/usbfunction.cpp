#include "usbfunction.h"

#include "DelaysWorks.h"
#include "FilesWorks.h"
#include "SysRoot.h"

#include <QTimer>

namespace {

const char kUSBBindFile[] = "/sys/bus/usb/drivers/usb/bind";
const char kUSBUnbindFile[] = "/sys/bus/usb/drivers/usb/unbind";
// The WiFi adapter sits on the board's first root-hub port.
const char kWiFiUSBPort[] = "1-1";
const int kPowerOffTimeMs = 3000;
const int kLostConnectTimeMs = 20000;

const int kScaleErrorCode = -1;
const int kScaleErrorLevel = 5;

} // namespace

MUSBFunction::MUSBFunction(QObject *parent)
    : QObject(parent), fResetTimer(new QTimer(this)), fUSBPort(QLatin1String(kWiFiUSBPort))
{
    connect(fResetTimer, &QTimer::timeout, this, &MUSBFunction::onResetTimerTimeout);
}

bool MUSBFunction::intSetUSBPower(bool on, const QString &port)
{
    const QString file = MSysRoot::path(QLatin1String(on ? kUSBBindFile : kUSBUnbindFile));
    return MFilesWorks::writeToExistingFile(file, port.toLocal8Bit());
}

void MUSBFunction::setEnResetWiFi(bool enabled)
{
    fEnResetWiFi = enabled;
}

void MUSBFunction::setRestartByTimer(bool periodic, int intervalMs)
{
    fRestartByTimer = periodic;
    fResetTimer->setInterval(intervalMs);
}

void MUSBFunction::overrideResetUSBPower()
{
    emit onUSBPowerReset();
    intSetUSBPower(false, fUSBPort);
    emit onUSBPowerOff();
    MDelayWorks::delayMs(kPowerOffTimeMs);
    intSetUSBPower(true, fUSBPort);
    emit onUSBPowerOn();
}

void MUSBFunction::resetUSBPower()
{
    if (!fEnResetWiFi)
        return;
    overrideResetUSBPower();
    emit needWriteScaleError(kScaleErrorCode, QStringLiteral("WiFi restarted"),
                             QLatin1String(metaObject()->className()), kScaleErrorLevel,
                             fRestartByTimer
                                 ? QStringLiteral("WiFi is restarted by timer.")
                                 : QStringLiteral("WiFi is restarted by lost connect."));
}

void MUSBFunction::startTimer()
{
    if (fEnResetWiFi && fRestartByTimer)
        fResetTimer->start();
}

void MUSBFunction::onResetTimerTimeout()
{
    resetUSBPower();
}

void MUSBFunction::onWifiActiveChanged(bool active)
{
    if (!fEnResetWiFi || fRestartByTimer)
        return;
    if (active)
        fResetTimer->stop();
    else
        fResetTimer->start(kLostConnectTimeMs);
}

void MUSBFunction::onUserActivity()
{
    startTimer();
}
