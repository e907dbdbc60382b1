#ifndef DAZOVVEZINFO_H
#define DAZOVVEZINFO_H

// The module's device information, read from the 261-byte Pecr payload of the information
// query (command byte at offset 0):
//   6..9 identifier (32 bits), 10..25 model name, 26..27 firmware version, 28 info byte,
//   29..32 IP address, 33..40 eight settings, 79..80 two characters.
// The identifier becomes the address of every later Hecr frame.

#include "DazovRecords.h"

#include <string>

namespace DAZOV_TSXLIB {

class DazovVEZInfo
{
public:
    static constexpr int kMinLength = 40;
    static constexpr int kSettings = 8;

    // 1 when the answer was read; 0 for fewer than kMinLength bytes, changing nothing.
    // Fields that lie beyond a short answer keep their previous values.
    int Execute(const unsigned char *data, int len);

    // Decimal text of the identifier as the module's 32 bits read signed ("%d").
    const std::string &DeviceId() const { return fDeviceId; }
    const std::string &ModelName() const { return fModelName; }
    // "5.120" for the version bytes 51 20: the bytes' hexadecimal digits read as a decimal
    // number of thousandths. Always with a dot, whatever the locale.
    const std::string &FirmwareVersion() const { return fFirmwareVersion; }
    int InfoByte() const { return fInfoByte; }
    // "%03d.%03d.%03d.%03d"
    const std::string &IpAddress() const { return fIpAddress; }
    const int *Settings() const { return fSettings; }
    const std::string &TwoCharText() const { return fTwoCharText; }

    // The public record, texts cut to their 16-byte fields.
    stDazovDeviceInfo toDeviceInfo(const std::string &opBoxVersion) const;

private:
    std::string fDeviceId = "0";
    std::string fModelName;
    std::string fFirmwareVersion;
    int fInfoByte = 0;
    std::string fIpAddress = "192.168.001.100";
    int fSettings[kSettings] = {2, 2, 3, 2, 0, 0, 0, 0};
    std::string fTwoCharText;
};

} // namespace DAZOV_TSXLIB

#endif // DAZOVVEZINFO_H
