#include "SerialNumberFixer.h"

#include "ProjectDate.h"

#include <QCoreApplication>
#include <QDebug>

#include <syslog.h>

namespace {

QString applicationTitle()
{
    return QString::fromLatin1(APPLICATION_TITLE);
}

void writeSystemLog(const QString &text)
{
    // Notice, like every entry of this program: a normal start or end is no emergency,
    // and syslog daemons broadcast emergencies to every logged-in terminal.
    syslog(LOG_NOTICE, "%s", text.toLocal8Bit().constData());
}

void printVerdict(const QString &text)
{
    qDebug().noquote() << text;
}

} // namespace

MSerialNumberFixer::MSerialNumberFixer(const MFixerOptions &options) : fOptions(options) {}

int MSerialNumberFixer::run()
{
    logStart();
    setApplicationIdentity();
    qDebug() << "Start...";

    int exitCode = ecNotProvisioned;
    if (!MFixerCommandLine::isValidSerialNumber(fOptions.serialNumber)) {
        exitCode = refuseSerialNumber();
    } else {
        qDebug() << "Serial number: " << fOptions.serialNumber;
        qDebug() << "Start write serial number.";
        exitCode = provision();
    }
    logEnd();
    return exitCode;
}

void MSerialNumberFixer::logStart() const
{
    writeSystemLog(QStringLiteral("%1 starting.").arg(applicationTitle()));
}

void MSerialNumberFixer::logEnd() const
{
    writeSystemLog(QStringLiteral("%1 end work..").arg(applicationTitle()));
}

void MSerialNumberFixer::setApplicationIdentity() const
{
    QCoreApplication::setOrganizationName(QStringLiteral("Morvanta"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("Russia"));
    QCoreApplication::setApplicationName(applicationTitle());
    QCoreApplication::setApplicationVersion(QString::fromLatin1(PROJECT_COMPILE_VERSION));
}

int MSerialNumberFixer::refuseSerialNumber() const
{
    const QString problem =
        fOptions.serialNumber.isEmpty()
            ? QStringLiteral("No serial number given")
            : QStringLiteral("Invalid serial number \"%1\"").arg(fOptions.serialNumber);
    printVerdict(QStringLiteral("%1: %2. Nothing was sent to the module.")
                     .arg(problem, MFixerCommandLine::serialNumberRule()));
    return ecUsageError;
}

int MSerialNumberFixer::provision()
{
    // The module driver is not part of this build yet, so no module is reached.
    printVerdict(QStringLiteral("Result: not provisioned, the scale module driver is not built "
                                "yet; nothing was sent to the module."));
    return ecNotProvisioned;
}
