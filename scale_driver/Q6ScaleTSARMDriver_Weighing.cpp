// VEzDriver: the weight reading (polled and reported), zero and tare, and the weighing
// unit's calibration steps.
#include "Q6ScaleTSARMDriver.h"

#include "LogSystem.h"

#include <QMutexLocker>

#include <climits>
#include <cmath>
#include <optional>

namespace {

// The weighing unit's range; a reported net weight outside it is an overflow whatever the
// unit's own flag says.
constexpr double kMaxNetWeight = 15.045;
constexpr double kMinNetWeight = -1.0;
// The unit's own overflow flag in its raw status byte.
constexpr int kStatusOverflow = 0x02;

bool outsideRange(double netWeight)
{
    return netWeight > kMaxNetWeight || netWeight < kMinNetWeight;
}

// The preset tare in grams, computed in single precision with halves rounded away from
// zero. The unit takes 16 bits: a tare it cannot hold is refused instead of wrapped into a
// different, valid-looking tare.
std::optional<unsigned short> presetTareGrams(double kg)
{
    const double grams = kg * 1000.0;
    // Also false for NaN; the wide bounds keep the conversion to float defined.
    if (!(grams > -1.0e6 && grams < 1.0e6))
        return std::nullopt;
    const float rounded = std::round(static_cast<float>(grams));
    if (rounded < 0.0f || rounded > float(USHRT_MAX))
        return std::nullopt;
    return static_cast<unsigned short>(rounded);
}

// Grams for a kilogram scale, truncated; a reading beyond what an int holds saturates.
int weightInGrams(double kg)
{
    const double grams = std::trunc(kg * 1000.0);
    if (std::isnan(grams))
        return 0;
    if (grams >= double(INT_MAX))
        return INT_MAX;
    if (grams <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(grams);
}

} // namespace

bool VEzDriver::getWeightInfo()
{
    if (!openForRequest())
        return false;
    DAZOV_TSXLIB::stDazovOpBoxData data;
    if (!DAZOV_TSXLIB::ReadWeight(&data)) {
        log(QStringLiteral("Get weight [%1, %3]: %2")
                .arg(QStringLiteral("false"), QString::number(fWeight.weight),
                     QString::number(lastError())),
            MLogSystem::llError);
        return false;
    }
    fOpBoxData = data;
    // The polled answer carries no overflow flag of its own; without this no polled
    // reading would ever be an overflow, and the driver reads the weight only by polling.
    fOpBoxData.isOverFlow = (data.status & kStatusOverflow) != 0 || outsideRange(data.netWeight);
    fillWeightInfo();
    return true;
}

MWeightInfo VEzDriver::weightInfo() const
{
    return fWeight;
}

int VEzDriver::getWeight()
{
    getWeightInfo();
    return weightInGrams(fWeight.weight);
}

void VEzDriver::fillWeightInfo()
{
    fWeight.weight = fOpBoxData.netWeight;
    fWeight.tareWeight = fOpBoxData.tareWeight;
    fWeight.grossWeight = fOpBoxData.thirdWeight;
    fWeight.isZero = fOpBoxData.isZero;
    fWeight.isTare = fOpBoxData.isTare;
    fWeight.isStable = fOpBoxData.isFirmWeight;
    fWeight.isCanSale = fOpBoxData.isCanSale;
    fWeight.isOverflow = fOpBoxData.isOverFlow;
    fWeight.flag = fOpBoxData.status;
    fWeight.mode = fOpBoxData.tareMode;
    fWeight.unit = fOpBoxData.byte2;
    fWeight.decimalDigit = fOpBoxData.decimals;
    fWeight.oldAD = fOpBoxData.rawValues[0];
    fWeight.filterAD = fOpBoxData.rawValues[1];
    fWeight.zeroAD = fOpBoxData.rawValues[2];
    fWeight.intWeight = static_cast<uint32_t>(fOpBoxData.rawValues[3]);
}

// A weight report from the unit. It may come from the library's reader thread, hence the
// lock around the reading and the signal.
void VEzDriver::setRA5WeightInfo(DAZOV_TSXLIB::stDazovOpBoxData data)
{
    QMutexLocker locker(&fWeightLock);
    fOpBoxData = data;
    fOpBoxData.isOverFlow = outsideRange(fOpBoxData.netWeight);
    fillWeightInfo();
    emit weightInfoUpdated();
}

bool VEzDriver::setZeroWeight()
{
    return fIsOpened && DAZOV_TSXLIB::Zero();
}

bool VEzDriver::setFullZeroWeight()
{
    return fIsOpened && DAZOV_TSXLIB::ResetZero();
}

bool VEzDriver::setTareWeight()
{
    return fIsOpened && DAZOV_TSXLIB::Tare();
}

bool VEzDriver::setManualTareWeight(double kg)
{
    if (!fIsOpened)
        return false;
    const std::optional<unsigned short> grams = presetTareGrams(kg);
    if (!grams) {
        log(QStringLiteral("Error set manual tare (val=%1).").arg(QString::number(kg)),
            MLogSystem::llError);
        return false;
    }
    return DAZOV_TSXLIB::PreTare(*grams);
}

bool VEzDriver::ZeroStudy()
{
    return openForRequest() && DAZOV_TSXLIB::ZeroStudy();
}

bool VEzDriver::FullWeightStudy()
{
    return openForRequest() && DAZOV_TSXLIB::FullWeightStudy();
}

bool VEzDriver::AdjustGravityValue(int value)
{
    return openForRequest() && DAZOV_TSXLIB::AdjustGravity(value);
}
