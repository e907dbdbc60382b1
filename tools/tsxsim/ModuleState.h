#ifndef TSXSIM_MODULESTATE_H
#define TSXSIM_MODULESTATE_H

#include "SimTypes.h"

#include <array>
#include <string>

namespace tsxsim {

// What the weighing unit measures, in counts of its last decimal place.
struct WeighingState
{
    std::int64_t grossCounts = 0;
    std::int64_t tareCounts = 0;
    bool tareActive = false;
    int decimals = 3;
    int statusOverride = -1; // raw status byte when set (0..255), else derived
};

// Everything the simulated module remembers while it runs.
struct ModuleState
{
    static constexpr std::size_t kSerialLength = 13;
    static constexpr std::size_t kStatusRecordLength = 21;

    std::uint32_t identifier = 1;
    std::string model = "VE515";
    std::uint16_t firmware = 0x5150; // the two bytes: decimal digits packed as nibbles, 5.150
    std::uint8_t infoByte = 0;
    std::array<std::uint8_t, 4> ipAddress{{192, 168, 1, 100}};
    std::array<std::uint8_t, 8> settings{{2, 2, 3, 2, 0, 0, 0, 0}};
    std::string twoCharacters; // empty: the module reports no text
    std::uint16_t weighingUnitVersion = 0x0102;
    std::string serialNumber = "SIM0000000001";
    Bytes printerStatus = defaultPrinterStatus();
    WeighingState weighing;
    int reportFrequency = 0; // weight reports per second, 0 = none
    Bytes weighingUnitStatus{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::array<std::uint16_t, 4> sensorValues{{512, 480, 300, 1023}};

    // All ok, label type 0, no printer error, cassette type 0, counters 0.
    static Bytes defaultPrinterStatus();
};

// The state file keeps what the module would keep over a power cycle: the serial number.
// A missing file leaves the state as it is; a file that cannot be read fails.
bool readStateFile(const std::string &path, ModuleState &state, std::string &error);
// Written to a temporary file beside it and renamed, so a crash leaves the old or the new one.
bool writeStateFile(const std::string &path, const ModuleState &state, std::string &error);

} // namespace tsxsim

#endif // TSXSIM_MODULESTATE_H
