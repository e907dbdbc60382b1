#include "DazovVEZInfo.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace DAZOV_TSXLIB {

namespace {

constexpr int kIdOffset = 6;
constexpr int kModelOffset = 10;
constexpr int kModelLength = 16;
constexpr int kVersionOffset = 26;
constexpr int kInfoOffset = 28;
constexpr int kIpOffset = 29;
constexpr int kSettingsOffset = 33;
constexpr int kTwoCharOffset = 79;

std::string firmwareText(unsigned int versionBytes)
{
    char hex[8];
    snprintf(hex, sizeof hex, "%x", versionBytes);
    const long thousandths = std::strtol(hex, nullptr, 10);
    char text[48];
    snprintf(text, sizeof text, "%ld.%03ld", thousandths / 1000, thousandths % 1000);
    return text;
}

// At most 16 characters, terminated only when shorter.
void copyField(char (&field)[16], const std::string &text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
}

} // namespace

int DazovVEZInfo::Execute(const unsigned char *data, int len)
{
    if (!data || len < kMinLength)
        return 0;
    char text[32];
    snprintf(text, sizeof text, "%d",
             static_cast<int>(static_cast<uint32_t>(ReadBigEndian(data + kIdOffset, 4))));
    fDeviceId = text;

    const unsigned char *model = data + kModelOffset;
    fModelName.assign(reinterpret_cast<const char *>(model),
                      strnlen(reinterpret_cast<const char *>(model), kModelLength));

    fFirmwareVersion =
        firmwareText(static_cast<unsigned int>(ReadBigEndian(data + kVersionOffset, 2)));
    fInfoByte = data[kInfoOffset];

    const unsigned char *ip = data + kIpOffset;
    snprintf(text, sizeof text, "%03d.%03d.%03d.%03d", ip[0], ip[1], ip[2], ip[3]);
    fIpAddress = text;

    // The eighth setting lies at offset 40, one past the shortest accepted answer.
    for (int i = 0; i < kSettings && kSettingsOffset + i < len; ++i)
        fSettings[i] = data[kSettingsOffset + i];

    if (len > kTwoCharOffset) {
        const int count = std::min(2, len - kTwoCharOffset);
        fTwoCharText.assign(reinterpret_cast<const char *>(data + kTwoCharOffset),
                            static_cast<size_t>(count));
    }
    return 1;
}

stDazovDeviceInfo DazovVEZInfo::toDeviceInfo(const std::string &opBoxVersion) const
{
    stDazovDeviceInfo info;
    copyField(info.deviceId, fDeviceId);
    copyField(info.modelName, fModelName);
    copyField(info.firmwareVersion, fFirmwareVersion);
    copyField(info.opBoxVersion, opBoxVersion);
    copyField(info.ipAddress, fIpAddress);
    info.infoByte = fInfoByte;
    std::copy(fSettings, fSettings + kSettings, info.settings);
    return info;
}

} // namespace DAZOV_TSXLIB
