#include "FixerVerdict.h"

#include "ConsoleText.h"

#include "libDazovVEZ.h"

namespace MFixerVerdicts {

namespace {} // namespace

MFixerVerdict verdictFor(const MWriteOutcome &write, const QString &port, const QString &readBack,
                         const QString &serialNumber)
{
    // The port as the operator gave it, and the module's read-back, are outside text: shown
    // escaped, like every such item of the console.
    const QString shownPort = MConsoleText::escaped(port);
    if (write.openError == DAZOV_TSXLIB::kErrorOpenRefused)
        return {QStringLiteral("Result: not provisioned, cannot open %1: %2. Nothing was sent.")
                    .arg(shownPort, MConsoleText::systemReason(write.openSystemError)),
                ecNotProvisioned};
    if (write.openError == DAZOV_TSXLIB::kErrorLineInUse)
        return {QStringLiteral(
                    "Result: not provisioned, %1 is in use by another program. Nothing was sent.")
                    .arg(shownPort),
                ecNotProvisioned};
    if (write.openError != 0)
        return {QStringLiteral("Result: not provisioned, no answer from the module on %1. Nothing "
                               "was sent.")
                    .arg(shownPort),
                ecNotProvisioned};
    if (write.errorResponse != 0)
        return {QStringLiteral(
                    "Result: not provisioned, the module refused the serial number (error %1).")
                    .arg(write.errorResponse),
                ecNotProvisioned};
    // Nothing read back (no answer, only damaged ones, or a blank number): the run cannot
    // tell whether the module holds the number, and says no more than that.
    if (readBack.trimmed().isEmpty())
        return {QStringLiteral(
                    "Result: not confirmed, the module's serial number could not be read back."),
                ecNotProvisioned};
    const bool readsBack = readBack == serialNumber;
    if (write.written && readsBack)
        return {QStringLiteral("Result: serial number %1 written and read back.").arg(serialNumber),
                ecProvisioned};
    if (readsBack)
        return {QStringLiteral("Result: not confirmed, the module did not acknowledge the serial "
                               "number but reads back %1.")
                    .arg(readBack),
                ecNotProvisioned};
    if (!write.written)
        return {
            QStringLiteral("Result: not provisioned, the module did not accept the serial number."),
            ecNotProvisioned};
    return {QStringLiteral("Result: not provisioned, the module reads back %1 instead of %2.")
                .arg(MConsoleText::quoted(readBack), serialNumber),
            ecNotProvisioned};
}

} // namespace MFixerVerdicts
