// VEzDriver: the printer's working parameters, paper feed and recalibration, the printer
// counters' reset and the label type assumed for a cassette.
#include "Q6ScaleTSARMDriver.h"

#include "LogSystem.h"

#include <QtGlobal>

namespace {

// Firmware from this version on checks the cassette's clip against the label flag.
const char *const kClipCheckFirmware = "5.150";
// Not a label type of the module; the printer gets plain labels instead.
constexpr int kLabelTypeUnsupported = 6;

bool isModuleLabelType(int type)
{
    switch (type) {
    case ltLabels:
    case ltSeries:
    case ltNoCallback:
    case ltNoBase:
    case ltSeriesLabels:
    case ltNoBaseSeries:
    case kLabelTypeUnsupported:
    case ltIncorrect:
    case ltNotInstalled:
        return true;
    default:
        return false;
    }
}

} // namespace

// Every setting is sent even when one before it failed: a module that refuses one value
// still gets the others.
bool VEzDriver::setPrinterParams(int speed, int chroma, int adjust, MTS5LabelsTypes type)
{
    const MFirmwareVersion firmware = scaleVersion();
    bool ok = true;
    const auto fail = [this, &ok](const char *message) {
        log(QLatin1String(message), MLogSystem::llError);
        ok = false;
    };

    if (!DAZOV_TSXLIB::SetPrintSpeed(qBound(1, speed, 200)))
        fail("Error set print speed!");
    if (!DAZOV_TSXLIB::SetPrintChroma(qBound(1, chroma, 200)))
        fail("Error set print chroma!");
    // The module takes the adjustment as one byte: 256 would arrive as 0, which is the
    // value mapped away from above, so a value beyond the byte is refused unsent.
    if (adjust < 0 || adjust > 255 || !DAZOV_TSXLIB::SetLabelAdjust(adjust == 0 ? 1 : adjust))
        fail("Error set label adjust!");
    // An unknown version (a driver that has not read the module) counts as too old.
    const bool clipCheck = firmware >= QString::fromLatin1(kClipCheckFirmware);
    if (!DAZOV_TSXLIB::SetCheckClipType(clipCheck))
        fail("Error set label flag!");
    // Only the module's label types go out; any other number would reach it cut to a byte
    // (-1 as 255, "not installed").
    if (!isModuleLabelType(type) ||
        !DAZOV_TSXLIB::SetReceiptType(type == kLabelTypeUnsupported ? int(ltLabels) : int(type)))
        fail("Error set label type!");
    return ok;
}

bool VEzDriver::recalibratePaper()
{
    return openForRequest() && DAZOV_TSXLIB::ResetLabel();
}

bool VEzDriver::feedPaper()
{
    return openForRequest() && DAZOV_TSXLIB::Formfeed();
}

bool VEzDriver::resetPrinterInfo()
{
    return fIsOpened && DAZOV_TSXLIB::ClearPrinterMSBinfo();
}

MTS5LabelsTypes VEzDriver::getCurrentLabelType(MTS5CasseteTypes cassete) const
{
    switch (cassete) {
    case ctSeries:
        return ltSeries;
    case ctNoBase:
        return ltNoBaseSeries;
    default:
        return ltLabels;
    }
}
