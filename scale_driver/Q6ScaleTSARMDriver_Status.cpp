// VEzDriver: polling the module's status, the signals its changes give, the last error and
// the texts of the library's error numbers.
#include "Q6ScaleTSARMDriver.h"

#include "LogSystem.h"

namespace {

// No cassette the printer can work with: none at all, or one the module cannot identify.
bool isCasseteMissing(int cassetteType)
{
    return cassetteType == ctIncorrect || cassetteType == ctNotInstalled;
}

} // namespace

void VEzDriver::initErrorMesages()
{
    fErrors = vezErrorTable();
}

int VEzDriver::lastError() const
{
    return fLastErrorCode;
}

// After a refusal GetLastError() holds the module's number negated, where it meets the
// library's own numbers (the module's 7 would read as the library's time-out, -7): the
// module's number is taken from ErrorResponse(), which holds it alone.
QString VEzDriver::lastErrorString() const
{
    const int moduleError = DAZOV_TSXLIB::ErrorResponse();
    return errorText(moduleError != 0 ? moduleError : DAZOV_TSXLIB::GetLastError());
}

QString VEzDriver::errorText(int code) const
{
    for (const MTSxErrors &entry : fErrors) {
        if (entry.code == code)
            return entry.text;
    }
    return fErrors.isEmpty() ? QString() : fErrors.last().text;
}

// What the module reports with nothing to report: no label waiting, all ok. The side-copy
// flag is left as it is, it describes the printer rather than a condition.
void VEzDriver::initRA5Data()
{
    fVEZStatus.isBusy = false;
    fVEZStatus.isLabelTaken = true;
    fVEZStatus.isOverweight = false;
    fVEZStatus.isFlashError = false;
    fVEZStatus.isOPBoxError = false;
    fVEZStatus.isStatusBit5 = false;
    fVEZStatus.isAllOk = true;
    fVEZStatus.isNoPaper = false;
    fVEZStatus.printerErrorNo = 0;
    fVEZStatus.labelType = 0;
    fVEZStatus.cassetteType = 0;
}

bool VEzDriver::openForRequest()
{
    if (!fIsOpened)
        return false;
    fLastErrorCode = 0;
    return true;
}

bool VEzDriver::refreshRA5Status(bool quiet)
{
    if (!openForRequest())
        return false;
    DAZOV_TSXLIB::stDazovVEZStatus status;
    if (!DAZOV_TSXLIB::QueryStatus(&status))
        return false;
    setRA5Status(status, quiet);
    return true;
}

// The signals of one status keep a fixed order (paper, label, cassette, status), so a
// screen that follows them sees the paper message before the label that could not print.
void VEzDriver::setRA5Status(DAZOV_TSXLIB::stDazovVEZStatus status, bool quiet)
{
    const DAZOV_TSXLIB::stDazovVEZStatus stored = fVEZStatus;
    const bool changed = stored != status;
    if (changed) {
        if (!stored.isNoPaper && status.isNoPaper) {
            log(QStringLiteral("Out of paper!"), MLogSystem::llError);
            emit noPaperError();
        }
        if (stored.isLabelTaken && !status.isLabelTaken)
            emit scaleLabelTaked();
        else if (!stored.isLabelTaken && status.isLabelTaken)
            emit scaleLabelOut();
    }
    fVEZStatus = status;

    // A cassette taken out and put back may be another one: the printer must learn the
    // stock again, whatever the status looked like in between.
    if (isCasseteMissing(fVEZStatus.cassetteType)) {
        fCassetteRemoved = true;
    } else if (fCassetteRemoved) {
        fNeedResetPrinter = true;
        fCassetteRemoved = false;
        log(QStringLiteral("Cassete changed or will be removed: need restart printer!"),
            MLogSystem::llWarning);
        emit needRecalibratePrinter();
    }

    if (changed && !quiet)
        emit statusUpdated();
}

void VEzDriver::setRA5Error(int code, QString text)
{
    fLastErrorCode = code;
    fLastErrorText = text;
    log(QStringLiteral("Error event: %1 (%2) (%3)").arg(code).arg(text, lastErrorString()),
        MLogSystem::llError);
    emit errorUpdated(code, text);
}

void VEzDriver::setRA5Progress(int progress, int maximum)
{
    emit progressUpdated(progress, maximum);
}
