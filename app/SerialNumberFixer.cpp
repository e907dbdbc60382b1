#include "SerialNumberFixer.h"

#include "ConsoleText.h"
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

// The firmware version as the module reported it; nothing when it reported none, rather
// than the "0.000" of an unread version.
QString firmwareText(const VEzDriver &driver)
{
    const MFirmwareVersion version = driver.scaleVersion();
    return version.isValid() ? version.version() : QString();
}

QString libraryPortName()
{
    return QString::fromLocal8Bit(DAZOV_TSXLIB::CommName().c_str());
}

} // namespace

MSerialNumberFixer::MSerialNumberFixer(const MFixerOptions &options) : fOptions(options) {}

int MSerialNumberFixer::run()
{
    logStart();
    setApplicationIdentity();
    qDebug() << "Start...";

    int exitCode = ecNotProvisioned;
    if (fOptions.readRequested) {
        exitCode = identifyOnly();
    } else if (!MFixerCommandLine::isValidSerialNumber(fOptions.serialNumber)) {
        exitCode = refuseSerialNumber();
    } else {
        qDebug() << "Serial number: " << fOptions.serialNumber;
        qDebug() << "Start write serial number.";
        exitCode = provision();
    }
    fResult.exitCode = exitCode;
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

void MSerialNumberFixer::printVerdict(const QString &text)
{
    fResult.verdict = text;
    qDebug().noquote() << text;
}

int MSerialNumberFixer::refuseSerialNumber()
{
    const QString problem = fOptions.serialNumber.isEmpty()
                                ? QStringLiteral("No serial number given")
                                : QStringLiteral("Invalid serial number \"%1\"")
                                      .arg(MConsoleText::echoed(fOptions.serialNumber));
    printVerdict(QStringLiteral("%1: %2. Nothing was sent to the module.")
                     .arg(problem, MFixerCommandLine::serialNumberRule()));
    fResult.error = fResult.verdict;
    return ecUsageError;
}

// One connection to the module at a time: the library keeps a single one per process,
// so the read-back needs the first driver gone and a second one initialised afresh.
VEzDriver *MSerialNumberFixer::connectDriver(bool *ready) const
{
    auto *driver = new VEzDriver;
    driver->setCOMPort(fOptions.port);
    driver->setCOMBaudRate(fOptions.baudRate);
    const bool initialised = driver->init();
    qDebug() << "Init scale driver" << initialised;
    if (ready)
        *ready = initialised;
    return driver;
}

void MSerialNumberFixer::identify(VEzDriver *driver)
{
    driver->refreshRA5DeviceInfo();
    fResult.port = libraryPortName();
    fResult.model = driver->scaleModel().simplified();
    fResult.firmware = firmwareText(*driver);
    fResult.serialBefore = driver->scaleSerialNumber();
    // The module's texts are shown escaped: a control byte in them must not reach the
    // operator's terminal.
    qDebug().noquote() << "Scale model:" << MConsoleText::quoted(fResult.model);
    qDebug().noquote() << "Scale SN:" << MConsoleText::quoted(fResult.serialBefore);
}

// The first connection of a provisioning run and nothing more: no write, no second
// connection, no buzzer.
int MSerialNumberFixer::identifyOnly()
{
    fResult.readOnly = true;
    bool ready = false;
    VEzDriver *driver = connectDriver(&ready);
    identify(driver);
    qDebug() << "Firmware version:" << fResult.firmware;
    delete driver;
    return ready && !fResult.serialBefore.isEmpty() ? ecIdentified : ecNotProvisioned;
}

int MSerialNumberFixer::provision()
{
    VEzDriver *first = connectDriver();
    identify(first);

    const QString serialNumber = fOptions.serialNumber.toUpper();
    fResult.serialRequested = serialNumber;
    const QByteArray serialBytes = serialNumber.toLocal8Bit();
    const bool written = DAZOV_TSXLIB::SetMacId(serialBytes.constData(), int(serialNumber.size()));
    qDebug() << "Fix serial number:" << written;
    fResult.written = written;
    delete first;

    qDebug() << "Read serial from scale.";
    // The driver is left alive on purpose, but the library's line is closed before the run
    // ends: that gives the line its saved settings back and frees it for the next program.
    VEzDriver *second = connectDriver();
    second->refreshRA5DeviceInfo();
    const QString readBack = second->scaleSerialNumber();
    qDebug().noquote() << "New serial number:" << MConsoleText::quoted(readBack);
    fResult.readBack = readBack;
    fResult.verified = readBack == serialNumber;
    DAZOV_TSXLIB::Close();

    DazovFunction::beepThree(kBuzzerFrequency);

    return reportVerdict(written, readBack, serialNumber);
}

// The read-back decides what the operator is told: a lost answer to the write is no
// refusal when a fresh connection finds the new number in the module.
int MSerialNumberFixer::reportVerdict(bool written, const QString &readBack,
                                      const QString &serialNumber)
{
    const bool readsBack = readBack == serialNumber;
    if (written && readsBack) {
        printVerdict(
            QStringLiteral("Result: serial number %1 written and read back.").arg(serialNumber));
        return ecProvisioned;
    }
    if (readsBack) {
        printVerdict(QStringLiteral("Result: not confirmed, the module did not acknowledge the "
                                    "serial number but reads back %1.")
                         .arg(readBack));
        return ecNotProvisioned;
    }
    const QString reason = !written ? QStringLiteral("the module did not accept the serial number")
                                    : QStringLiteral("the module reads back \"%1\" instead of %2")
                                          .arg(readBack, serialNumber);
    printVerdict(QStringLiteral("Result: not provisioned, %1.").arg(reason));
    return ecNotProvisioned;
}
