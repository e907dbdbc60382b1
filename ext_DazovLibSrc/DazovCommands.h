#ifndef DAZOVCOMMANDS_H
#define DAZOVCOMMANDS_H

// The module's command codes, each named once: what the library sends, what the module
// sends back on its own, and the Pecr requests of the handshake and the firmware transfer.
// A font's download command is the font's own number and is not listed; IsKnownCommand
// tells whether such a number is taken by another command already.

#include <cstdint>

namespace DAZOV_TSXLIB {

// Main controller (frames start 0xAA): printer, clock, serial number, files.
constexpr uint16_t kCmdCopy = 0x5002;
constexpr uint16_t kCmdResetLabel = 0x5003;
constexpr uint16_t kCmdPrintLabel = 0x5004; // prints the label items sent before
constexpr uint16_t kCmdLabelData = 0x5006;  // one 256-byte block of packed label items
constexpr uint16_t kCmdQueryStatus = 0x5007;
constexpr uint16_t kCmdSetReceiptType = 0x5009;
constexpr uint16_t kCmdPrintSpeed = 0x500A;
constexpr uint16_t kCmdPrintChroma = 0x500B;
constexpr uint16_t kCmdFormfeed = 0x500C; // also the page adjustment, by its parameter
constexpr uint16_t kCmdOpenDrawer = 0x500F;
constexpr uint16_t kCmdWeighingUnitUpgrade = 0x5010;
constexpr uint16_t kCmdCtlLight = 0x5011;
constexpr uint16_t kCmdReadPrinterInfo = 0x5013;
constexpr uint16_t kCmdClearPrinterInfo = 0x5014;
constexpr uint16_t kCmdLabelAdjust = 0x5017;
constexpr uint16_t kCmdCheckClipType = 0x501B;
constexpr uint16_t kCmdEpsonData = 0x501C;
constexpr uint16_t kCmdSetMacId = 0x5020;
constexpr uint16_t kCmdEcrId = 0x5021;
constexpr uint16_t kCmdPrintAdReport = 0x5028;
constexpr uint16_t kCmdSyncDateTime = 0x7003;
constexpr uint16_t kCmdEraseSDCard = 0x9702;
constexpr uint16_t kCmdLabelFormat = 0x981E;
constexpr uint16_t kCmdLabelBakMap = 0x981F;
constexpr uint16_t kCmdLabelBakMapData = 0x9820;
constexpr uint16_t kCmdBMPImage = 0x9826;
constexpr uint16_t kCmdAdvertising = 0x9917;
constexpr uint16_t kCmdSensorsAd = 0xA080;

// Weighing unit (frames start 0xAB): weight, zero, tare, calibration.
constexpr uint16_t kCmdResetOpbox = 0x5012;
constexpr uint16_t kCmdFrequency = 0x8001;
constexpr uint16_t kCmdReadWeight = 0x8002;
constexpr uint16_t kCmdZero = 0x8003;
constexpr uint16_t kCmdTare = 0x8004;
constexpr uint16_t kCmdPreTare = 0x8005;
constexpr uint16_t kCmdUnitValue = 0x8006;
constexpr uint16_t kCmdResetZero = 0x8007;
constexpr uint16_t kCmdZeroStudy = 0x9000;
constexpr uint16_t kCmdFullWeightStudy = 0x9001;
constexpr uint16_t kCmdAdjust = 0x9002;
constexpr uint16_t kCmdFullWeight = 0x9003;
constexpr uint16_t kCmdPrecision = 0x9004;
constexpr uint16_t kCmdClearTemperature = 0x9005;
constexpr uint16_t kCmdSetTemperature = 0x9006;
constexpr uint16_t kCmdStudy25 = 0x9007;
constexpr uint16_t kCmdClearParameter = 0x9008;
constexpr uint16_t kCmdClearLinearity = 0x9009;
constexpr uint16_t kCmdLinearityStatus = 0x900A;
constexpr uint16_t kCmdLinearityStudy = 0x900B;
constexpr uint16_t kCmdOpBoxVersion = 0x9112;
constexpr uint16_t kCmdUnLockSafe = 0x9114;
constexpr uint16_t kCmdLockSafe = 0x9115;
constexpr uint16_t kCmdOpBoxStatus = 0x9116;
constexpr uint16_t kCmdRehab = 0x9117;
constexpr uint16_t kCmdReadTemperature = 0xA000;

// What the module sends without being asked, or instead of the answer asked for.
constexpr uint16_t kCmdStatusReport = 0x5008;   // main controller's status
constexpr uint16_t kCmdErrorResponse = 0x800D;  // 'E' and the module's error number
constexpr uint16_t kCmdErrorResponse2 = 0x800E; // ends the waiting request like 0x800D
constexpr uint16_t kCmdWeightReport = 0x8300;   // weighing unit's weight, at its frequency

// Every Hecr code above, in either direction.
constexpr uint16_t kAllCommands[] = {
    kCmdCopy,
    kCmdResetLabel,
    kCmdPrintLabel,
    kCmdLabelData,
    kCmdQueryStatus,
    kCmdSetReceiptType,
    kCmdPrintSpeed,
    kCmdPrintChroma,
    kCmdFormfeed,
    kCmdOpenDrawer,
    kCmdWeighingUnitUpgrade,
    kCmdCtlLight,
    kCmdReadPrinterInfo,
    kCmdClearPrinterInfo,
    kCmdLabelAdjust,
    kCmdCheckClipType,
    kCmdEpsonData,
    kCmdSetMacId,
    kCmdEcrId,
    kCmdPrintAdReport,
    kCmdSyncDateTime,
    kCmdEraseSDCard,
    kCmdLabelFormat,
    kCmdLabelBakMap,
    kCmdLabelBakMapData,
    kCmdBMPImage,
    kCmdAdvertising,
    kCmdSensorsAd,
    kCmdResetOpbox,
    kCmdFrequency,
    kCmdReadWeight,
    kCmdZero,
    kCmdTare,
    kCmdPreTare,
    kCmdUnitValue,
    kCmdResetZero,
    kCmdZeroStudy,
    kCmdFullWeightStudy,
    kCmdAdjust,
    kCmdFullWeight,
    kCmdPrecision,
    kCmdClearTemperature,
    kCmdSetTemperature,
    kCmdStudy25,
    kCmdClearParameter,
    kCmdClearLinearity,
    kCmdLinearityStatus,
    kCmdLinearityStudy,
    kCmdOpBoxVersion,
    kCmdUnLockSafe,
    kCmdLockSafe,
    kCmdOpBoxStatus,
    kCmdRehab,
    kCmdReadTemperature,
    kCmdStatusReport,
    kCmdErrorResponse,
    kCmdErrorResponse2,
    kCmdWeightReport,
};

// Whether a Hecr command code is one of the table's.
constexpr bool IsKnownCommand(uint16_t code)
{
    for (const uint16_t known : kAllCommands) {
        if (known == code)
            return true;
    }
    return false;
}

// Two names for one code would let two commands drift apart unseen.
constexpr bool EveryCommandOnce()
{
    constexpr int count = sizeof kAllCommands / sizeof kAllCommands[0];
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            if (kAllCommands[i] == kAllCommands[j])
                return false;
        }
    }
    return true;
}
static_assert(EveryCommandOnce(), "a command code is listed twice");

// Pecr requests: one command byte and a parameter.
constexpr unsigned char kCmdPecrSetup = 0x0E;
constexpr uint16_t kParamHandShake = 1;
constexpr uint16_t kParamDeviceInfo = 3;
constexpr unsigned char kCmdFirmware = 0x0F;
constexpr uint16_t kParamFirmwareStart = 0;
constexpr uint16_t kParamFirmwareEnd = 1;

} // namespace DAZOV_TSXLIB

#endif // DAZOVCOMMANDS_H
