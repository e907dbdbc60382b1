// VEZDevice: label format, background map, image and font downloads, the module's
// firmware, and the weighing unit's upgrade.

#include "VEZDevice.h"

#include "AbstractCommParser.h"
#include "CommSenders.h"
#include "DazovCommands.h"
#include "DazovVEZInfo.h"
#include "LibGlobals.h"

#include <cstdio>
#include <cstring>

namespace DAZOV_TSXLIB {

namespace {

// Firmware files carry at this offset the two characters of the module kind they were
// built for (zero in files for every kind).
constexpr long kFirmwareKindOffset = 17492;
constexpr int kFirmwareBaudRate = 115200;
constexpr int kFirmwareTimeout = 5000;
constexpr int kFirmwareRetryCount = 3;
constexpr int kFirmwareRestartSeconds = 10;
constexpr int kWeighingUnitRestartSeconds = 65;
constexpr int kRestartPollMs = 50;

const char kOpBoxUpdate[] = "opbox update";

// Runs a request that tidies up after an operation (reports back on, lock) without
// losing the operation's own error number, which the request would reset.
template <typename Request> void keepingLastError(Request request)
{
    const int error = gLastErrorNo;
    request();
    if (error != 0)
        gLastErrorNo = error;
}

// Pauses the weighing unit's reports while it lives, when they run, so that they do not
// crowd the line during a download; restores the frequency afterwards.
class ReportsPaused
{
public:
    ReportsPaused(VEZDevice *device, bool pause = true)
        : fDevice(device), fSaved(pause ? device->Frequency() : 0)
    {
        if (fSaved != 0)
            fDevice->SetFrequency(0);
    }
    ~ReportsPaused()
    {
        if (fSaved != 0)
            keepingLastError([this] { fDevice->SetFrequency(fSaved); });
    }
    ReportsPaused(const ReportsPaused &) = delete;
    ReportsPaused &operator=(const ReportsPaused &) = delete;

private:
    VEZDevice *fDevice;
    int fSaved;
};

// The parser's time-out and retry count for a firmware transfer, restored afterwards.
class FirmwareRequestSettings
{
public:
    explicit FirmwareRequestSettings(CommParser *parser)
        : fParser(parser), fTimeout(parser->timeout()), fRetryCount(parser->retryCount())
    {
        fParser->setTimeout(kFirmwareTimeout);
        fParser->setRetryCount(kFirmwareRetryCount);
    }
    ~FirmwareRequestSettings()
    {
        fParser->setTimeout(fTimeout);
        fParser->setRetryCount(fRetryCount);
    }
    FirmwareRequestSettings(const FirmwareRequestSettings &) = delete;
    FirmwareRequestSettings &operator=(const FirmwareRequestSettings &) = delete;

private:
    CommParser *fParser;
    int fTimeout;
    int fRetryCount;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Files for the main controller

int VEZDevice::downloadFile(unsigned short command, int extraByte, const char *path)
{
    // Opened first: a missing file costs no traffic, not even the pause of the reports.
    std::FILE *file = HecrCommParser::openDownloadFile(path);
    if (!file)
        return 0;
    int result = -1;
    {
        ReportsPaused paused(this);
        HecrCommParser sender(fParser, fInfo->DeviceId());
        result = sender.downloadFile(command, extraByte, file);
    }
    std::fclose(file);
    return result == 0 ? 1 : 0;
}

int VEZDevice::DownloadLabelFormat(const char *path, int n)
{
    return downloadFile(kCmdLabelFormat, n & 0xFF, path);
}

int VEZDevice::DownloadLabelBakMap(const char *path, int n)
{
    return downloadFile(kCmdLabelBakMap, n & 0xFF, path);
}

int VEZDevice::DownloadLabelBakMapData(const char *path, int n)
{
    return downloadFile(kCmdLabelBakMapData, n & 0xFF, path);
}

int VEZDevice::DownloadBMPImage(const char *path, int n)
{
    return downloadFile(kCmdBMPImage, n & 0xFF, path);
}

int VEZDevice::Downloadfont(FontOption option, const char *path)
{
    return downloadFile(static_cast<unsigned short>(option), 0, path);
}

// ---------------------------------------------------------------------------------------
// Firmware and the weighing unit's upgrade

bool VEZDevice::firmwareFits(const char *path) const
{
    std::FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    unsigned char kind[2] = {};
    if (std::fseek(file, kFirmwareKindOffset, SEEK_SET) == 0) {
        const size_t read = std::fread(kind, 1, sizeof kind, file);
        static_cast<void>(read); // a shorter file has no kind: zeros
    }
    std::fclose(file);
    // A module that reports no kind sends zeros there.
    const std::string &moduleKind = fInfo->TwoCharText();
    if (kind[0] == 0 || moduleKind.empty() || moduleKind[0] == '\0')
        return true;
    return moduleKind.size() >= sizeof kind && std::memcmp(moduleKind.data(), kind, 2) == 0;
}

void VEZDevice::waitForRestart(int seconds)
{
    constexpr int kPollsPerSecond = 1000 / kRestartPollMs;
    if (!fParser->upgradePending())
        return;
    for (int second = 1; second <= seconds && fParser->upgradePending(); ++second) {
        for (int poll = 0; poll < kPollsPerSecond && fParser->upgradePending(); ++poll)
            fParser->msleep(kRestartPollMs);
        if (fParser->upgradePending())
            ReportProgress(seconds, second);
    }
    ReportProgress(seconds, seconds);
}

int VEZDevice::transferFirmware(const char *path, bool boot)
{
    ReportsPaused paused(this, !boot);
    FirmwareRequestSettings settings(fParser);
    fParser->setUpgradePending(true);
    PecrCommParser sender(fParser, kFirmwareBaudRate);
    const int result = sender.downloadFile(path, boot);
    // The new firmware starts and reports its status once it runs.
    if (result)
        waitForRestart(kFirmwareRestartSeconds);
    return result;
}

int VEZDevice::Downloadfile(const char *path, int, bool boot)
{
    if (!boot && !UnLockSafe())
        return 0;
    if (!firmwareFits(path)) {
        // Locked again: the unlock went out.
        if (!boot)
            LockSafe();
        return 0;
    }
    const int result = transferFirmware(path, boot);
    keepingLastError([this] { LockSafe(); });
    return result;
}

int VEZDevice::CheckOpBoxProcedureUpgrade()
{
    if (!UnLockSafe())
        return 0;
    fParser->sendData(reinterpret_cast<const unsigned char *>(kOpBoxUpdate),
                      static_cast<int>(sizeof kOpBoxUpdate - 1));
    // Pending from before the request, so the report of a quick restart is not missed.
    fParser->setUpgradePending(true);
    const int result = answered(poMainBoard, kCmdWeighingUnitUpgrade);
    waitForRestart(kWeighingUnitRestartSeconds);
    keepingLastError([this] { LockSafe(); });
    return result;
}

} // namespace DAZOV_TSXLIB
