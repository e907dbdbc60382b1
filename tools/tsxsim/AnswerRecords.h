#ifndef TSXSIM_ANSWERRECORDS_H
#define TSXSIM_ANSWERRECORDS_H

#include "ModuleState.h"

namespace tsxsim {

// The data the module puts into its answers, laid out byte by byte as the module sends
// them. Multi-byte numbers are big-endian unless a record says otherwise.
namespace AnswerRecords {

constexpr std::size_t kPecrDataLength = 256;
constexpr std::size_t kTemperatureBlockLength = 32;
constexpr int kTemperatureBlocks = 4;

// Data area of the device-information answer (payload offsets 3..258): identifier at
// payload offset 6, model name at 10, firmware bytes at 26, info byte at 28, IP address at
// 29, eight settings at 33, the two characters at 79.
Bytes deviceInformation(const ModuleState &state);

// EcrId: the 13 characters and a zero byte; allFF gives the 14 bytes 0xFF of an unset module.
Bytes serialNumber(const ModuleState &state, bool allFF);

// Query and the status report: the 21-byte printer status record.
Bytes printerStatus(const ModuleState &state);

// ReadWeight and the weight report: status, tare mode, a spare byte, decimals, then the net
// weight, the tare and the gross weight as sign bit plus 31-bit count.
Bytes weighing(const ModuleState &state);

// GetOpBoxVer: the two version bytes.
Bytes weighingUnitVersion(const ModuleState &state);

// QueryOPBoxStatusInfo: nine bytes.
Bytes weighingUnitStatus(const ModuleState &state);

// ReadPrinterMSBinfo: a counter byte and a six-byte date and time.
Bytes printerCounters(const ModuleState &state);

// PrintSensorsAd: four 16-bit readings low byte first, then four spare bytes.
Bytes sensorReadings(const ModuleState &state);

// ReadTemperatureValue: one 32-byte quarter of the compensation table (block 0..3).
Bytes temperatureBlock(int block);

// Error response data: a spare byte, 'E', the error number.
Bytes errorResponse(std::uint16_t errorNumber);

} // namespace AnswerRecords
} // namespace tsxsim

#endif // TSXSIM_ANSWERRECORDS_H
