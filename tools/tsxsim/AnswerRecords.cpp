/*
 * Builds the data records the simulated module puts into its answers from a ModuleState, each as a
 * Bytes vector laid out in the order the module sends it. Multi-byte numbers go through
 * putBigEndian, which fills an already sized slot, or appendBigEndian, which grows the vector
 * first. The sensor readings are the one record written low byte first. Fixed-length records are
 * zero-padded or cut short with resize. The functions keep no state between calls, so they can be
 * called in any order.
 */
#include "AnswerRecords.h"

#include <algorithm>

namespace tsxsim {
namespace AnswerRecords {

// Stores the lowest byte at the last position and shifts right, so 0x1234 with width 2 gives 0x12,
// 0x34; out must already hold at + width bytes.
static void putBigEndian(Bytes &out, std::size_t at, std::uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

static void appendBigEndian(Bytes &out, std::uint64_t value, int width)
{
    out.resize(out.size() + static_cast<std::size_t>(width));
    putBigEndian(out, out.size() - static_cast<std::size_t>(width), value, width);
}

// Sign in bit 31, magnitude in the other 31 bits.
static void appendSignedWeight(Bytes &out, std::int64_t counts)
{
    // The magnitude is capped at 0x7FFFFFFF so it cannot reach the sign bit; for example, -5
    // counts gives 0x80000005.
    const std::uint64_t magnitude = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(counts < 0 ? -counts : counts), 0x7FFFFFFFu);
    appendBigEndian(out, magnitude | (counts < 0 ? 0x80000000u : 0u), 4);
}

Bytes deviceInformation(const ModuleState &state)
{
    // Offsets below are payload offsets; the data area starts at payload offset 3.
    constexpr std::size_t base = 3;
    // Each index is a payload offset minus base, so the identifier at payload offset 6 lands at
    // data index 3.
    Bytes data(kPecrDataLength, 0);
    putBigEndian(data, 6 - base, state.identifier, 4);
    // The model name is cut to 15 bytes so it ends before the firmware bytes at payload offset 26.
    const std::size_t modelLength = std::min<std::size_t>(state.model.size(), 15);
    std::copy_n(state.model.begin(), modelLength, data.begin() + (10 - base));
    putBigEndian(data, 26 - base, state.firmware, 2);
    data[28 - base] = state.infoByte;
    std::copy(state.ipAddress.begin(), state.ipAddress.end(), data.begin() + (29 - base));
    std::copy(state.settings.begin(), state.settings.end(), data.begin() + (33 - base));
    for (std::size_t i = 0; i < state.twoCharacters.size() && i < 2; ++i)
        data[79 - base + i] = static_cast<std::uint8_t>(state.twoCharacters[i]);
    return data;
}

Bytes serialNumber(const ModuleState &state, bool allFF)
{
    // An unset module answers kSerialLength + 1 bytes, all 0xFF, the same length as a set one.
    if (allFF)
        return Bytes(ModuleState::kSerialLength + 1, 0xFF);
    Bytes record(state.serialNumber.begin(), state.serialNumber.end());
    // The serial number is cut or zero-padded to kSerialLength, and the trailing zero is added
    // after that.
    record.resize(ModuleState::kSerialLength, 0);
    record.push_back(0);
    return record;
}

Bytes printerStatus(const ModuleState &state)
{
    Bytes record = state.printerStatus;
    record.resize(ModuleState::kStatusRecordLength, 0);
    return record;
}

static std::uint8_t weighingStatusByte(const WeighingState &weighing)
{
    // A non-negative override replaces the computed status byte entirely.
    if (weighing.statusOverride >= 0)
        return static_cast<std::uint8_t>(weighing.statusOverride);
    std::uint8_t status = 0x01; // stable
    if (weighing.grossCounts == 0)
        status |= 0x80; // at zero
    return status;
}

Bytes weighing(const ModuleState &state)
{
    const WeighingState &w = state.weighing;
    Bytes record;
    record.push_back(weighingStatusByte(w));
    record.push_back(w.tareActive ? 1 : 0);
    record.push_back(0);
    record.push_back(static_cast<std::uint8_t>(w.decimals));
    // The tare is taken off only while tare is active: gross 1000 with an active tare of 200 gives
    // net 800, tare 200, gross 1000.
    appendSignedWeight(record, w.grossCounts - (w.tareActive ? w.tareCounts : 0));
    appendSignedWeight(record, w.tareActive ? w.tareCounts : 0);
    appendSignedWeight(record, w.grossCounts);
    return record;
}

Bytes weighingUnitVersion(const ModuleState &state)
{
    return Bytes{static_cast<std::uint8_t>(state.weighingUnitVersion >> 8),
                 static_cast<std::uint8_t>(state.weighingUnitVersion & 0xFF)};
}

Bytes weighingUnitStatus(const ModuleState &state)
{
    return state.weighingUnitStatus;
}

Bytes printerCounters(const ModuleState &state)
{
    (void)state;
    // One print counter and the date of the last reset, 21-04-26 12:00:00.
    return Bytes{0x01, 21, 4, 26, 12, 0, 0};
}

Bytes sensorReadings(const ModuleState &state)
{
    Bytes record;
    for (std::uint16_t value : state.sensorValues) {
        record.push_back(static_cast<std::uint8_t>(value & 0xFF));
        record.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    // Four readings give 8 bytes, padded with zeros to 12.
    record.resize(12, 0);
    return record;
}

// The whole table: two header bytes, six spare bytes, then fifteen entries of a
// temperature step, a count and a compensation value in hundredths.
static Bytes temperatureTable()
{
    // 8 header bytes plus 15 entries of 8 bytes each give 128 bytes, exactly four 32-byte blocks.
    Bytes table{0x01, 0x0F, 0, 0, 0, 0, 0, 0};
    for (int entry = 0; entry < 15; ++entry) {
        appendBigEndian(table, static_cast<std::uint64_t>(entry * 5), 2);
        appendBigEndian(table, static_cast<std::uint64_t>(entry), 2);
        appendBigEndian(table, static_cast<std::uint64_t>(10000 + entry * 25), 4);
    }
    return table;
}

Bytes temperatureBlock(int block)
{
    const Bytes table = temperatureTable();
    // A block number outside 0..3 gives an empty record.
    if (block < 0 || block >= kTemperatureBlocks)
        return Bytes();
    const auto begin = table.begin() + static_cast<long>(block * kTemperatureBlockLength);
    return Bytes(begin, begin + static_cast<long>(kTemperatureBlockLength));
}

Bytes errorResponse(std::uint16_t errorNumber)
{
    return Bytes{0x00, 'E', static_cast<std::uint8_t>(errorNumber >> 8),
                 static_cast<std::uint8_t>(errorNumber & 0xFF)};
}

} // namespace AnswerRecords
} // namespace tsxsim
