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

int VEZDevice::downloadFile(unsigned short command, int extraByte, const char *path, bool bmpImage)
{
    // Opened and checked first: a file refused costs no traffic, not even the pause of the
    // reports.
    DownloadFile file;
    if (file.open(path, 1, HecrCommParser::kMaxFileSize) != 0)
        return 0;
    if (bmpImage && !IsBmpImage(file)) {
        ReportError(kErrorNotBmpImage, "File %s is no BMP image!", path);
        return 0;
    }
    ReportsPaused paused(this);
    HecrCommParser sender(fParser, fInfo->DeviceId());
    return sender.downloadFile(command, extraByte, file) == 0 ? 1 : 0;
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
    return downloadFile(kCmdBMPImage, n & 0xFF, path, true);
}

int VEZDevice::Downloadfont(FontOption option, const char *path)
{
    // The font's number is the download's command: one of another command (0x9702 erases
    // the module's SD card) would have the module take the font's blocks for that command,
    // and a number beyond 16 bits would be cut into a different one.
    if (option < 1 || option > 0xFFFF) {
        ReportError(kErrorFontCode, "Font code %d is outside 1 to 65535!", option);
        return 0;
    }
    if (IsKnownCommand(static_cast<uint16_t>(option))) {
        ReportError(kErrorFontCode, "Font code %04X is another command's!", option);
        return 0;
    }
    return downloadFile(static_cast<unsigned short>(option), 0, path);
}

bool VEZDevice::IsBmpImage(const DownloadFile &file)
{
    // File header (14 bytes), then the image header: 12 bytes in the oldest form, 40 or
    // more in the later ones, all little-endian.
    constexpr int kFileHeader = 14;
    constexpr int kLongestImageHeader = 124;
    unsigned char header[kFileHeader + kLongestImageHeader] = {};
    std::FILE *stream = file.file();
    std::rewind(stream);
    const long long got = static_cast<long long>(std::fread(header, 1, sizeof header, stream));
    std::rewind(stream);
    const auto le = [&header](int at, int bytes) {
        unsigned long long value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | header[at + i];
        return value;
    };
    const long long size = file.size();
    if (got < kFileHeader + 12 || header[0] != 'B' || header[1] != 'M' ||
        static_cast<long long>(le(2, 4)) != size)
        return false;
    const long long imageHeader = static_cast<long long>(le(14, 4));
    const long long pixelsAt = static_cast<long long>(le(10, 4));
    if (imageHeader != 12 && (imageHeader < 40 || imageHeader > kLongestImageHeader))
        return false;
    if (got < kFileHeader + imageHeader || pixelsAt < kFileHeader + imageHeader || pixelsAt >= size)
        return false;
    const bool oldest = imageHeader == 12;
    const long long width =
        oldest ? static_cast<long long>(le(18, 2)) : static_cast<int32_t>(le(18, 4));
    const long long height =
        oldest ? static_cast<long long>(le(20, 2)) : static_cast<int32_t>(le(22, 4));
    const long long planes = static_cast<long long>(le(oldest ? 22 : 26, 2));
    const long long bits = static_cast<long long>(le(oldest ? 24 : 28, 2));
    const long long compression = oldest ? 0 : static_cast<long long>(le(30, 4));
    const long long imageSize = oldest ? 0 : static_cast<long long>(le(34, 4));
    if (width <= 0 || height == 0 || planes != 1)
        return false;
    const long long pixelBytes = size - pixelsAt;
    // Uncompressed rows (plain, or with colour masks) are padded to 4 bytes; every row must
    // be in the file. Compressed pixels announce their size.
    if (compression == 0 || compression == 3 || compression == 6) {
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        const long long stride = (width * bits + 31) / 32 * 4;
        const long long rows = height < 0 ? -height : height;
        return stride <= pixelBytes && rows <= pixelBytes / stride;
    }
    return compression <= 5 && imageSize > 0 && imageSize <= pixelBytes;
}

// ---------------------------------------------------------------------------------------
// Firmware and the weighing unit's upgrade

bool VEZDevice::firmwareFits(const DownloadFile &firmware) const
{
    unsigned char kind[2] = {};
    std::FILE *file = firmware.file();
    if (std::fseek(file, kFirmwareKindOffset, SEEK_SET) == 0) {
        const size_t read = std::fread(kind, 1, sizeof kind, file);
        static_cast<void>(read); // a shorter file has no kind: zeros
    }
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

int VEZDevice::transferFirmware(const DownloadFile &firmware, bool boot)
{
    ReportsPaused paused(this, !boot);
    FirmwareRequestSettings settings(fParser);
    PecrCommParser sender(fParser, kFirmwareBaudRate);
    const int result = sender.transferFirmware(firmware, boot);
    // The new firmware starts and reports its status once it runs.
    if (result)
        waitForRestart(kFirmwareRestartSeconds);
    fParser->setUpgradePending(false);
    return result;
}

int VEZDevice::Downloadfile(const char *path, int, bool boot)
{
    // The file is looked at before the module is unlocked, so that one the transfer cannot
    // send leaves the module as it was.
    DownloadFile firmware;
    if (firmware.open(path, PecrCommParser::kMinFirmwareSize, PecrCommParser::kMaxFirmwareSize) !=
        0)
        return 0;
    if (!boot && !UnLockSafe())
        return 0;
    if (!firmwareFits(firmware)) {
        // Locked again: the unlock went out.
        if (!boot)
            keepingLastError([this] { LockSafe(); });
        return 0;
    }
    const int result = transferFirmware(firmware, boot);
    // A module the boot loader ran was not unlocked by us; one we unlocked and that then
    // refuses the lock stays open to calibration commands, which the caller must learn.
    if (boot || !result) {
        keepingLastError([this] { LockSafe(); });
        return result;
    }
    return LockSafe() ? 1 : 0;
}

int VEZDevice::CheckOpBoxProcedureUpgrade()
{
    if (!UnLockSafe())
        return 0;
    fParser->sendData(reinterpret_cast<const unsigned char *>(kOpBoxUpdate),
                      static_cast<int>(sizeof kOpBoxUpdate - 1));
    // The unit restarts once it has answered; a report right behind the answer is not missed.
    fParser->armRestartWait();
    const int result = answered(poMainBoard, kCmdWeighingUnitUpgrade);
    // A unit that refused stays as it is and will not report a restart; one that did not
    // answer may be restarting all the same, and is waited for.
    if (!result)
        fParser->setUpgradePending(ErrorResponse() == 0);
    waitForRestart(kWeighingUnitRestartSeconds);
    fParser->setUpgradePending(false);
    keepingLastError([this] { LockSafe(); });
    return result;
}

} // namespace DAZOV_TSXLIB
