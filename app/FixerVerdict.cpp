#include "FixerVerdict.h"

#include "ConsoleText.h"

#include "VEzStatus.h"
#include "libDazovVEZ.h"

namespace MFixerVerdicts {

namespace {

// Why the first connection brought nothing, the same for a write and for --read; empty when
// the line opened and the module answered.
QString openFailure(int openError, int openSystemError, const QString &shownPort)
{
    if (openError == DAZOV_TSXLIB::kErrorOpenRefused)
        return QStringLiteral("cannot open %1: %2")
            .arg(shownPort, MConsoleText::systemReason(openSystemError));
    if (openError == DAZOV_TSXLIB::kErrorLineInUse)
        return QStringLiteral("%1 is in use by another program").arg(shownPort);
    if (openError != 0)
        return QStringLiteral("no answer from the module on %1").arg(shownPort);
    return QString();
}

} // namespace

QString moduleErrorText(int errorResponse)
{
    const QList<MTSxErrors> table = vezErrorTable();
    // The table's last entry is its fallback for unknown numbers, not the module's word.
    for (int i = 0; i + 1 < table.size(); ++i) {
        if (table.at(i).code == errorResponse)
            return QStringLiteral("%1: %2").arg(errorResponse).arg(table.at(i).text);
    }
    return QString::number(errorResponse);
}

bool readsBackAsAsked(const QString &readBack, const QString &serialNumber)
{
    return readBack == serialNumber;
}

MFixerVerdict verdictFor(const MWriteOutcome &write, const QString &port, const QString &readBack,
                         const QString &serialNumber)
{
    // The port as the operator gave it, and the module's read-back, are outside text: shown
    // escaped, like every such item of the console.
    const QString shownPort = MConsoleText::escaped(port);
    const QString notOpened = openFailure(write.openError, write.openSystemError, shownPort);
    if (!notOpened.isEmpty())
        return {QStringLiteral("Result: not provisioned, %1. Nothing was sent.").arg(notOpened),
                ecNotProvisioned};
    if (write.errorResponse != 0)
        return {QStringLiteral(
                    "Result: not provisioned, the module refused the serial number (error %1).")
                    .arg(moduleErrorText(write.errorResponse)),
                ecNotProvisioned};
    // Nothing read back (no answer, only damaged ones, or a blank number): the run cannot
    // tell whether the module holds the number, and says no more than that.
    if (readBack.trimmed().isEmpty())
        return {QStringLiteral(
                    "Result: not confirmed, the module's serial number could not be read back."),
                ecNotProvisioned};
    const bool readsBack = readsBackAsAsked(readBack, serialNumber);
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

MFixerVerdict identifyVerdictFor(int openError, int openSystemError, const QString &port,
                                 const QString &model, const QString &serialNumber)
{
    const QString notOpened = openFailure(openError, openSystemError, MConsoleText::escaped(port));
    if (!notOpened.isEmpty())
        return {QStringLiteral("Result: not identified, %1.").arg(notOpened), ecNotProvisioned};
    // An answer to the open without a number in it identifies nothing a technician can use.
    if (serialNumber.trimmed().isEmpty())
        return {QStringLiteral("Result: not identified, the module on %1 reported no serial "
                               "number.")
                    .arg(MConsoleText::escaped(port)),
                ecNotProvisioned};
    return {QStringLiteral("Result: module %1, serial number %2.")
                .arg(MConsoleText::escaped(model), MConsoleText::escaped(serialNumber)),
            ecIdentified};
}

} // namespace MFixerVerdicts
