#ifndef TSXSIM_SCALEMODULE_H
#define TSXSIM_SCALEMODULE_H

#include "SimOptions.h"

#include <map>
#include <optional>

namespace tsxsim {

// The module's behaviour: what it answers to each request, what a request changes, and the
// reports it sends by itself (weight reports at the set frequency, a status report each
// time its printer status changes).
class ScaleModule
{
public:
    explicit ScaleModule(SimOptions &options);

    // Every request the module receives, answered or not; the first one starts the clock of
    // the timed status changes.
    void noteRequest(TimePoint now);
    // The answer to a request (empty when the module gives none) after the request's effect.
    std::optional<OutFrame> answer(const Request &request, TimePoint now);
    OutFrame errorAnswer(const Request &request, std::uint16_t errorNumber) const;
    OutFrame weightReport() const;
    OutFrame statusReport() const;

    // Reports that fall due by now. Weight reports are only sent while a host is there.
    std::vector<OutFrame> takeDueReports(TimePoint now, bool hostConnected);
    std::optional<TimePoint> nextReportTime() const;

    const ModuleState &state() const { return fState; }

    // The speed code a handshake names (its last data byte); none for any other request.
    static std::optional<std::uint8_t> handshakeSpeedCode(const Request &request);
    // The code a handshake names for a line speed: 115200 4, 57600 3, 38400 2, 19200 1,
    // any other 0.
    static std::uint8_t speedCode(int baudRate);
    // A module takes a handshake only for the speed it runs at itself.
    bool understandsHandshake(const Request &request) const;

private:
    struct StatusEvent
    {
        TimePoint due;
        enum class Kind
        {
            Set,
            LabelTaken,
            Restarted
        } kind;
        Bytes record;
    };

    std::optional<OutFrame> answerHecr(const Request &request, TimePoint now);
    std::optional<OutFrame> answerPecr(const Request &request, TimePoint now);
    // A firmware request (start, block or end); false for an end whose sum differs from
    // the blocks taken since the start, which the module leaves unanswered.
    bool takeFirmwareRequest(const Request &request);
    OutFrame hecrAnswer(const Request &request, Bytes data) const;
    void storeSerialNumber(const Bytes &data);
    void setFrequency(int perSecond, TimePoint now);
    void applyWeighingCommand(std::uint16_t command, std::uint16_t parameter);
    void onLabelPrinted(TimePoint now);
    void scheduleStatusEvent(StatusEvent event);
    void armStatusChanges(TimePoint firstRequest);
    void setPrinterStatus(const Bytes &record);

    SimOptions &fOptions;
    ModuleState &fState;
    bool fFirstRequestSeen = false;
    std::optional<TimePoint> fNextWeightReport;
    std::vector<StatusEvent> fStatusEvents; // ordered by due time
    bool fStatusReportPending = false;
    // The 16-bit sum of each firmware block since the start, by block address: a block
    // sent again replaces its earlier copy.
    std::map<std::uint16_t, std::uint16_t> fFirmwareBlockSums;
};

} // namespace tsxsim

#endif // TSXSIM_SCALEMODULE_H
