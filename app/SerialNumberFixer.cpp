#include "SerialNumberFixer.h"

#include "ProjectDate.h"

#include "LogSystem.h"
#include "Q6ScaleTSARMDriver.h"
#include "davizazovedov.h"
#include "libDazovVEZ.h"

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
    // The log's header block names the build it comes from.
    MLogSystem::setBuildIdentification(
        {QString::fromLatin1(PROJECT_COMPILE_VERSION), QString::fromLatin1(PROJECT_COMPILE_DATE),
         QString::fromLatin1(PROJECT_COMPILE_TIME), PROJECT_SVN_REVISION});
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

// One connection to the module at a time: the library keeps a single one per process,
// so the read-back needs the first driver gone and a second one initialised afresh.
VEzDriver *MSerialNumberFixer::connectDriver() const
{
    auto *driver = new VEzDriver;
    driver->setCOMPort(fOptions.port);
    driver->setCOMBaudRate(fOptions.baudRate);
    qDebug() << "Init scale driver" << driver->init();
    return driver;
}

int MSerialNumberFixer::provision()
{
    VEzDriver *first = connectDriver();
    first->refreshRA5DeviceInfo();
    qDebug() << "Scale model:" << first->scaleModel().simplified();
    qDebug() << "Scale SN:" << first->scaleSerialNumber();

    const QString serialNumber = fOptions.serialNumber.toUpper();
    const QByteArray serialBytes = serialNumber.toLocal8Bit();
    const bool written = DAZOV_TSXLIB::SetMacId(serialBytes.constData(), int(serialNumber.size()));
    qDebug() << "Fix serial number:" << written;
    delete first;

    qDebug() << "Read serial from scale.";
    // The driver is left alive on purpose, but the library's line is closed before the run
    // ends: that gives the line its saved settings back and frees it for the next program.
    VEzDriver *second = connectDriver();
    second->refreshRA5DeviceInfo();
    const QString readBack = second->scaleSerialNumber();
    qDebug() << "New serial number:" << readBack;
    DAZOV_TSXLIB::Close();

    DazovFunction::beepThree(kBuzzerFrequency);

    if (written && readBack == serialNumber) {
        printVerdict(
            QStringLiteral("Result: serial number %1 written and read back.").arg(serialNumber));
        return ecProvisioned;
    }
    const QString reason = !written ? QStringLiteral("the module did not accept the serial number")
                                    : QStringLiteral("the module reads back \"%1\" instead of %2")
                                          .arg(readBack, serialNumber);
    printVerdict(QStringLiteral("Result: not provisioned, %1.").arg(reason));
    return ecNotProvisioned;
}
