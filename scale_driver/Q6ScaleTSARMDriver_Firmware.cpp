// VEzDriver: replacing the module's firmware, and erasing its internal SD card.

#include "Q6ScaleTSARMDriver.h"

#include "LogSystem.h"

#include <QFileInfo>

namespace {

// The transfer always runs at this speed, whatever the line's own.
constexpr int kFirmwareBaudRate = 115200;
const char kFormatInternalSDVersion[] = "5.167";

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool VEzDriver::updateFirmware(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        log(QStringLiteral("Firmware file <%1> not found!").arg(fileName), MLogSystem::llError);
        return false;
    }
    log(QStringLiteral("Update firmware from <%1> file.").arg(fileName), MLogSystem::llInformation);
    fLastErrorCode = 0;
    if (!DAZOV_TSXLIB::Downloadfile(fileName.toLocal8Bit().constData(), kFirmwareBaudRate, false)) {
        logFirmwareFailed(fileName);
        return false;
    }
    // The weighing unit follows; the new firmware is in whatever it answers.
    const bool upgraded = DAZOV_TSXLIB::CheckOpBoxProcedureUpgrade();
    log(QStringLiteral("Check OPBox procedure upgrade: %1").arg(yesNo(upgraded)),
        MLogSystem::llInformation);
    return true;
}

bool VEzDriver::updateFirmwareFromBootLoader(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        log(QStringLiteral("Firmware file <%1> not found. Boot loader mode.").arg(fileName),
            MLogSystem::llInformation);
        return false;
    }
    log(QStringLiteral("Update firmware from <%1> file. Boot loader mode.").arg(fileName),
        MLogSystem::llInformation);
    fLastErrorCode = 0;
    const bool downloaded =
        DAZOV_TSXLIB::Downloadfile(fileName.toLocal8Bit().constData(), kFirmwareBaudRate, true);
    if (!downloaded)
        logFirmwareFailed(fileName);
    const bool upgraded = DAZOV_TSXLIB::CheckOpBoxProcedureUpgrade();
    log(QStringLiteral("Check OPBox procedure upgrade: %1. Boot loader mode.").arg(yesNo(upgraded)),
        MLogSystem::llInformation);
    return downloaded;
}

// The library tells why: a file it refused unsent, a block the module never took, or a
// module that would not be locked again.
void VEzDriver::logFirmwareFailed(const QString &fileName) const
{
    log(QStringLiteral("Update firmware from <%1> file failed: %2")
            .arg(fileName, lastErrorString()),
        MLogSystem::llError);
}

bool VEzDriver::isEnableFormatInternalSD()
{
    const MFirmwareVersion version = scaleVersion();
    return version.isValid() && version >= QLatin1String(kFormatInternalSDVersion);
}

bool VEzDriver::formatInternalSD()
{
    if (!isEnableFormatInternalSD() || !fIsOpened)
        return false;
    log(QStringLiteral("Format internal SD card."), MLogSystem::llInformation);
    fLastErrorCode = 0;
    return DAZOV_TSXLIB::EraseSDCard();
}
