/*
 * Decides what the simulated module does with each request and what it sends unprompted. answer
 * dispatches on the request's pecr flag to answerHecr or answerPecr. These apply the request's
 * effect to the ModuleState held by reference inside SimOptions and build the reply from
 * AnswerRecords. Timed printer-status changes wait in a queue sorted by due time, and the next
 * weight report waits in an optional time point. takeDueReports drains both, and nextReportTime
 * tells when it is next worth calling. noteRequest must see a first request before the configured
 * status changes are scheduled at all.
 */
#include "ScaleModule.h"

#include "AnswerRecords.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tsxsim {

namespace {

// Hecr commands the module does more than acknowledge. This list, like the Pecr codes
// below, is kept apart from the device library's command table on purpose, as an
// independent check of the wire: a code mistyped on one side shows as a request the module
// does not answer as asked, instead of agreeing with itself.
enum HecrCommand : std::uint16_t
{
    cmdPrintLabel = 0x5004,
    cmdQueryStatus = 0x5007,
    cmdStatusReport = 0x5008,
    cmdWeighingUnitUpdate = 0x5010,
    cmdPrinterCounters = 0x5013,
    cmdSetSerialNumber = 0x5020,
    cmdSerialNumber = 0x5021,
    cmdSetFrequency = 0x8001,
    cmdReadWeight = 0x8002,
    cmdZero = 0x8003,
    cmdTare = 0x8004,
    cmdPreTare = 0x8005,
    cmdErrorResponse = 0x800D,
    cmdWeightReport = 0x8300,
    cmdWeighingUnitVersion = 0x9112,
    cmdWeighingUnitStatus = 0x9116,
    cmdTemperatureTable = 0xA000,
    cmdSensorReadings = 0xA080
};

// Pecr commands and parameters.
constexpr std::uint8_t kPecrControl = 0x0E;
constexpr std::uint16_t kPecrHandshake = 1;
// The handshake's data: its number (4 bytes), the date and time (6), then the speed code.
constexpr std::size_t kHandshakeSpeedCodeOffset = 10;
constexpr std::uint16_t kPecrDeviceInformation = 3;
constexpr std::uint8_t kPecrFirmware = 0x0F;
constexpr std::uint16_t kPecrFirmwareStart = 0;
constexpr std::uint16_t kPecrFirmwareEnd = 1;

constexpr std::uint8_t kOptionMainController = 0;
constexpr std::uint8_t kOptionWeighingUnit = 1;

// Bit of the first printer-status byte that stays raised while a printed label waits to be taken.
constexpr std::uint8_t kLabelWaitingBit = 0x02;
constexpr std::uint16_t kBadSerialNumberError = 1;

// Another character of the same kind where it has one: a digit stays a digit and a letter a
// letter of the same case, so the number the module keeps still looks like a serial number.
char changedCharacter(char c)
{
    // Each class wraps inside itself: '9' gives '0' and 'Z' gives 'A'. Any other character has its
    // lowest bit flipped, so '-' becomes ','.
    if (c >= '0' && c <= '9')
        return c == '9' ? '0' : static_cast<char>(c + 1);
    if (c >= 'A' && c <= 'Z')
        return c == 'Z' ? 'A' : static_cast<char>(c + 1);
    if (c >= 'a' && c <= 'z')
        return c == 'z' ? 'a' : static_cast<char>(c + 1);
    return static_cast<char>(c ^ 0x01);
}

char otherCase(char c)
{
    // In ASCII the two cases differ only in bit 0x20, so flipping it maps 'a' to 'A' and back.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return static_cast<char>(c ^ 0x20);
    return c;
}

// The number a faulty module keeps instead of the one it was sent.
std::string storedSerialNumber(std::string sent, const FaultOptions &faults)
{
    // The case swap runs before the positional change. With both faults and position 1,
    // 'SIM0000000001' becomes 'sim0000000001' and then 'tim0000000001'.
    if (faults.storeOtherCase) {
        for (char &c : sent)
            c = otherCase(c);
    }
    // A position of 0, or one past the end of the number, changes nothing.
    const std::size_t position = static_cast<std::size_t>(faults.storeChangedAt);
    if (position >= 1 && position <= sent.size())
        sent[position - 1] = changedCharacter(sent[position - 1]);
    return sent;
}

} // namespace

// fState aliases options.state, so every change the module makes is also seen through the options.
// Padding the status record to its full length lets later code index record[0] and compare whole
// records.
ScaleModule::ScaleModule(SimOptions &options) : fOptions(options), fState(options.state)
{
    fState.printerStatus.resize(ModuleState::kStatusRecordLength, 0);
    // A module configured to report from power-up does so before any host asks.
    setFrequency(fState.reportFrequency, Clock::now());
}

// Only the first call does anything, and the status-change delays count from that moment.
void ScaleModule::noteRequest(TimePoint now)
{
    if (fFirstRequestSeen)
        return;
    fFirstRequestSeen = true;
    armStatusChanges(now);
}

std::optional<OutFrame> ScaleModule::answer(const Request &request, TimePoint now)
{
    return request.pecr ? answerPecr(request, now) : answerHecr(request, now);
}

OutFrame ScaleModule::hecrAnswer(const Request &request, Bytes data) const
{
    OutFrame frame;
    frame.kind = OutFrame::Kind::Hecr;
    frame.option = request.option;
    frame.command = request.command;
    frame.parameter = request.parameter;
    frame.data = std::move(data);
    return frame;
}

OutFrame ScaleModule::errorAnswer(const Request &request, std::uint16_t errorNumber) const
{
    // The error keeps the request's option but replaces its command with the error response and
    // clears the parameter.
    OutFrame frame = hecrAnswer(request, AnswerRecords::errorResponse(errorNumber));
    frame.command = cmdErrorResponse;
    frame.parameter = 0;
    return frame;
}

std::optional<OutFrame> ScaleModule::answerHecr(const Request &request, TimePoint now)
{
    // Takes the high byte of the parameter. A frequency request with parameter 0x0A00 asks for 10
    // reports a second, and the temperature table takes its block number the same way.
    const int block = request.parameter >> 8;
    switch (request.command) {
    case cmdSerialNumber:
        return hecrAnswer(request,
                          AnswerRecords::serialNumber(fState, fOptions.faults.serialAllFF));
    case cmdSetSerialNumber:
        // A serial number of any other length is refused with error 1, and nothing is stored.
        if (request.data.size() != ModuleState::kSerialLength)
            return errorAnswer(request, kBadSerialNumberError);
        storeSerialNumber(request.data);
        return hecrAnswer(request, Bytes());
    case cmdQueryStatus:
        return hecrAnswer(request, AnswerRecords::printerStatus(fState));
    case cmdReadWeight:
        return hecrAnswer(request, AnswerRecords::weighing(fState));
    case cmdSetFrequency:
        setFrequency(block, now);
        return hecrAnswer(request, Bytes());
    case cmdZero:
    case cmdTare:
    case cmdPreTare:
        applyWeighingCommand(request.command, request.parameter);
        return hecrAnswer(request, Bytes());
    case cmdWeighingUnitVersion:
        return hecrAnswer(request, AnswerRecords::weighingUnitVersion(fState));
    case cmdWeighingUnitStatus:
        return hecrAnswer(request, AnswerRecords::weighingUnitStatus(fState));
    case cmdPrinterCounters:
        return hecrAnswer(request, AnswerRecords::printerCounters(fState));
    case cmdSensorReadings:
        return hecrAnswer(request, AnswerRecords::sensorReadings(fState));
    case cmdTemperatureTable:
        return hecrAnswer(request, AnswerRecords::temperatureBlock(block));
    case cmdPrintLabel:
        onLabelPrinted(now);
        return hecrAnswer(request, Bytes());
    case cmdWeighingUnitUpdate:
        // The restart is only announced later: a Restarted event sets a status report pending when
        // it falls due.
        scheduleStatusEvent(
            {now + Millis(fOptions.upgradeRestartMs), StatusEvent::Kind::Restarted, Bytes()});
        return hecrAnswer(request, Bytes());
    default:
        // Label blocks, file and font downloads, settings and calibration: taken as they
        // come (the transcript keeps them) and acknowledged.
        return hecrAnswer(request, Bytes());
    }
}

std::optional<OutFrame> ScaleModule::answerPecr(const Request &request, TimePoint now)
{
    OutFrame ack;
    ack.kind = OutFrame::Kind::Ack;
    const bool informationQuery =
        request.command == kPecrControl && request.parameter == kPecrDeviceInformation;
    if (informationQuery) {
        // With infoSilent the query gets no reply, and with infoAckOnly only a bare
        // acknowledgement. Otherwise it gets a Pecr frame carrying the device information.
        if (fOptions.faults.infoSilent)
            return std::nullopt;
        if (fOptions.faults.infoAckOnly)
            return ack;
        OutFrame frame;
        frame.kind = OutFrame::Kind::Pecr;
        frame.command = request.command;
        frame.parameter = request.parameter;
        frame.data = AnswerRecords::deviceInformation(fState);
        return frame;
    }
    // A firmware end whose sum does not match gets no acknowledgement and schedules no restart.
    if (request.command == kPecrFirmware && !takeFirmwareRequest(request))
        return std::nullopt;
    if (request.command == kPecrFirmware && request.parameter == kPecrFirmwareEnd) {
        // The new firmware starts and the module reports its status once it is up.
        scheduleStatusEvent(
            {now + Millis(fOptions.upgradeRestartMs), StatusEvent::Kind::Restarted, Bytes()});
    }
    // Handshakes (the open's and the firmware transfer's), firmware start and blocks.
    return ack;
}

bool ScaleModule::takeFirmwareRequest(const Request &request)
{
    switch (request.parameter) {
    case kPecrFirmwareStart:
        // A start forgets every block sum, so a transfer restarted midway is checked only against
        // its new blocks.
        fFirmwareBlockSums.clear();
        return true;
    case kPecrFirmwareEnd: {
        std::uint16_t sum = 0;
        for (const auto &block : fFirmwareBlockSums)
            sum = static_cast<std::uint16_t>(sum + block.second);
        fFirmwareBlockSums.clear();
        // The announced sum is little-endian in the first two data bytes, so bytes 00 01 give
        // 0x0100 and match the example above. A request with fewer than two data bytes announces
        // 0.
        const std::uint16_t announced =
            request.data.size() >= 2
                ? static_cast<std::uint16_t>(request.data[0] | (request.data[1] << 8))
                : 0;
        return sum == announced;
    }
    default: {
        std::uint16_t sum = 0;
        for (std::uint8_t byte : request.data)
            sum = static_cast<std::uint16_t>(sum + byte);
        fFirmwareBlockSums[request.parameter] = sum;
        return true;
    }
    }
}

void ScaleModule::storeSerialNumber(const Bytes &data)
{
    // The possibly altered number is what later serial-number reads return, and it is what the
    // state file keeps.
    fState.serialNumber =
        storedSerialNumber(std::string(data.begin(), data.end()), fOptions.faults);
    if (fOptions.stateFilePath.empty())
        return;
    std::string error;
    // A failed write is only printed; the request is still acknowledged.
    if (!writeStateFile(fOptions.stateFilePath, fState, error))
        std::fprintf(stderr, "tsxsim: %s\n", error.c_str());
}

void ScaleModule::setFrequency(int perSecond, TimePoint now)
{
    fState.reportFrequency = perSecond;
    // The period is in whole milliseconds: 10 reports a second gives 100 ms and 3 gives 333 ms. A
    // rate of zero or below stops weight reports.
    if (perSecond > 0)
        fNextWeightReport = now + Millis(1000 / perSecond);
    else
        fNextWeightReport.reset();
}

void ScaleModule::applyWeighingCommand(std::uint16_t command, std::uint16_t parameter)
{
    WeighingState &weighing = fState.weighing;
    switch (command) {
    case cmdZero:
        // Zeroing is ignored while a tare is active.
        if (!weighing.tareActive)
            weighing.grossCounts = 0;
        break;
    case cmdTare:
        weighing.tareCounts = weighing.grossCounts;
        // Taring an empty scale leaves no tare active.
        weighing.tareActive = weighing.grossCounts != 0;
        break;
    case cmdPreTare:
        // Pre-tare takes the raw parameter as the tare in counts, and a parameter of 0 clears it.
        weighing.tareCounts = parameter;
        weighing.tareActive = parameter != 0;
        break;
    default:
        break;
    }
}

void ScaleModule::onLabelPrinted(TimePoint now)
{
    // With no label wait configured, printing a label changes no status at all.
    if (fOptions.labelWaitMs <= 0)
        return;
    Bytes record = fState.printerStatus;
    // Raising the waiting bit makes setPrinterStatus queue a status report, and the LabelTaken
    // event clears the bit labelWaitMs later.
    record[0] |= kLabelWaitingBit;
    setPrinterStatus(record);
    scheduleStatusEvent(
        {now + Millis(fOptions.labelWaitMs), StatusEvent::Kind::LabelTaken, Bytes()});
}

void ScaleModule::scheduleStatusEvent(StatusEvent event)
{
    // upper_bound places a new event after every queued one with the same due time, so events due
    // at the same moment keep the order they were scheduled in.
    auto at = std::upper_bound(
        fStatusEvents.begin(), fStatusEvents.end(), event.due,
        [](const TimePoint &due, const StatusEvent &queued) { return due < queued.due; });
    fStatusEvents.insert(at, std::move(event));
}

void ScaleModule::armStatusChanges(TimePoint firstRequest)
{
    for (const StatusChange &change : fOptions.statusChanges)
        scheduleStatusEvent(
            {firstRequest + Millis(change.afterMs), StatusEvent::Kind::Set, change.record});
}

void ScaleModule::setPrinterStatus(const Bytes &record)
{
    Bytes complete = record;
    // Padding comes first, so a short record such as {0x10} equals the stored 0x10 followed by
    // zeros. Setting the same status twice therefore sends no second report.
    complete.resize(ModuleState::kStatusRecordLength, 0);
    if (complete == fState.printerStatus)
        return;
    fState.printerStatus = complete;
    fStatusReportPending = true;
}

OutFrame ScaleModule::weightReport() const
{
    OutFrame frame;
    frame.option = kOptionWeighingUnit;
    frame.command = cmdWeightReport;
    frame.data = AnswerRecords::weighing(fState);
    return frame;
}

OutFrame ScaleModule::statusReport() const
{
    OutFrame frame;
    frame.option = kOptionMainController;
    frame.command = cmdStatusReport;
    frame.data = AnswerRecords::printerStatus(fState);
    return frame;
}

std::vector<OutFrame> ScaleModule::takeDueReports(TimePoint now, bool hostConnected)
{
    std::vector<OutFrame> reports;
    // The queue is sorted, so stopping at the first event still in the future leaves no due event
    // behind.
    while (!fStatusEvents.empty() && fStatusEvents.front().due <= now) {
        // Copied before the erase, because the erase invalidates a reference to the front element.
        const StatusEvent event = fStatusEvents.front();
        fStatusEvents.erase(fStatusEvents.begin());
        if (event.kind == StatusEvent::Kind::Set) {
            setPrinterStatus(event.record);
        } else if (event.kind == StatusEvent::Kind::LabelTaken) {
            Bytes record = fState.printerStatus;
            record[0] &= static_cast<std::uint8_t>(~kLabelWaitingBit);
            setPrinterStatus(record);
        } else {
            // A restart reports the status even when the status did not change.
            fStatusReportPending = true;
        }
    }
    // Any number of changes handled in one call produce a single status report, showing the final
    // state.
    if (fStatusReportPending) {
        fStatusReportPending = false;
        reports.push_back(statusReport());
    }
    if (fNextWeightReport && *fNextWeightReport <= now) {
        // The schedule advances even without a host, so a host that connects later gets reports in
        // step rather than a backlog.
        if (hostConnected)
            reports.push_back(weightReport());
        // std::max keeps the division defined when the frequency is 0.
        const Millis period(1000 / std::max(fState.reportFrequency, 1));
        // Missed periods are skipped rather than sent. At 10 reports a second, with the next
        // report due at 100 ms and now at 350 ms, one report goes out and the next is due at 400
        // ms.
        while (*fNextWeightReport <= now)
            *fNextWeightReport += period;
    }
    return reports;
}

std::optional<std::uint8_t> ScaleModule::handshakeSpeedCode(const Request &request)
{
    // Requires at least 11 data bytes, so that offset 10 exists.
    if (!request.pecr || request.command != kPecrControl || request.parameter != kPecrHandshake ||
        request.data.size() <= kHandshakeSpeedCodeOffset)
        return std::nullopt;
    return request.data[kHandshakeSpeedCodeOffset];
}

std::uint8_t ScaleModule::speedCode(int baudRate)
{
    switch (baudRate) {
    case 115200:
        return 4;
    case 57600:
        return 3;
    case 38400:
        return 2;
    case 19200:
        return 1;
    default:
        return 0;
    }
}

bool ScaleModule::understandsHandshake(const Request &request) const
{
    const std::optional<std::uint8_t> code = handshakeSpeedCode(request);
    // Requests other than handshakes always pass. At --baud 57600 the expected code is 3, so a
    // handshake naming 4 is not understood. At a rate with no code, only a handshake naming 0
    // passes.
    return !code || *code == speedCode(fOptions.baudRate);
}

std::optional<TimePoint> ScaleModule::nextReportTime() const
{
    // Gives the earlier of the next weight report and the first queued status event, and is empty
    // when neither is pending.
    std::optional<TimePoint> next = fNextWeightReport;
    if (!fStatusEvents.empty() && (!next || fStatusEvents.front().due < *next))
        next = fStatusEvents.front().due;
    return next;
}

} // namespace tsxsim
