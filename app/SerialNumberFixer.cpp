#include "SerialNumberFixer.h"

#include "ConsoleText.h"
#include "ProjectDate.h"
#include "RunInterrupt.h"

#include "LogSystem.h"
#include "Q6ScaleTSARMDriver.h"
#include "davizazovedov.h"
#include "libDazovVEZ.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstring>
#include <memory>
#include <syslog.h>

namespace {

// Notice by default, like the start and the end: a normal start or end is no emergency,
// and syslog daemons broadcast emergencies to every logged-in terminal.
void writeSystemLog(const QString &text, int priority = LOG_NOTICE)
{
    syslog(priority, "%s", text.toLocal8Bit().constData());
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

// Why the board's copy of the number was not rewritten: the system's words, or the
// library's refusal of a FIFO or device in its place.
QString boardCopyReason(int error)
{
    return error == DAZOV_TSXLIB::kErrorFileNotRegular ? QStringLiteral("not a regular file")
                                                       : MConsoleText::systemReason(error);
}

// The number the module reported to the read-back's connection, in its own letters. The
// driver gives it in upper case, which would pass a module that keeps the letters of the
// number in another case: that module holds another number all the same. While the driver
// has a number, the library still holds the answer it came from and gives it without asking
// the module again.
QString moduleReadBack(const QString &driverNumber)
{
    if (driverNumber.isEmpty())
        return QString();
    return QString::fromLocal8Bit(DAZOV_TSXLIB::EcrId().c_str());
}

// The module's device identifier, from the same answer as its firmware version: empty
// when that answer never came, rather than the library's default.
QString moduleIdentifier(const MFixerResult &result)
{
    if (result.firmware.isEmpty())
        return QString();
    DAZOV_TSXLIB::stDazovDeviceInfo info;
    if (!DAZOV_TSXLIB::DeviceInfo(&info))
        return QString();
    return QString::fromLatin1(info.deviceId, int(strnlen(info.deviceId, sizeof info.deviceId)));
}

} // namespace

MSerialNumberFixer::MSerialNumberFixer(const MFixerOptions &options, const MRunInterrupt *interrupt)
    : fOptions(options), fInterrupt(interrupt), fJournal(options)
{}

int MSerialNumberFixer::run()
{
    setApplicationIdentity();
    logStart();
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
    fResult.journal = fJournal.status();
    logVerdict();
    logEnd();
    return exitCode;
}

void MSerialNumberFixer::logStart() const
{
    writeSystemLog(QStringLiteral("%1 starting.").arg(QCoreApplication::applicationName()));
}

// The run's outcome where the board's own records are kept: the number asked for and the
// verdict line, so a log read later tells which run wrote what. After the journal's
// warnings, which went to the console before the verdict.
void MSerialNumberFixer::logVerdict() const
{
    if (fResult.verdict.isEmpty())
        return;
    QString asked;
    if (fOptions.readRequested)
        asked = QStringLiteral("--read");
    else if (fOptions.serialNumber.isEmpty())
        asked = QStringLiteral("no serial number");
    else
        asked = QStringLiteral("serial number %1").arg(MConsoleText::quoted(fOptions.serialNumber));
    const QString text = QStringLiteral("%1 %2: %3")
                             .arg(QCoreApplication::applicationName(), asked, fResult.verdict);
    writeSystemLog(text, fResult.exitCode == 0 ? LOG_NOTICE : LOG_WARNING);
}

void MSerialNumberFixer::logEnd() const
{
    writeSystemLog(QStringLiteral("%1 end work..").arg(QCoreApplication::applicationName()));
}

void MSerialNumberFixer::setApplicationIdentity() const
{
    QCoreApplication::setOrganizationName(QStringLiteral("Morvanta"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("Russia"));
    // The one source of the program's title: the log and the system log read it back.
    QCoreApplication::setApplicationName(QString::fromLatin1(APPLICATION_TITLE));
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
    // What is wrong comes first: a number typed with a look-alike letter echoes exactly
    // like a valid one.
    const QString problem =
        fOptions.serialNumber.isEmpty()
            ? QStringLiteral("No serial number given:")
            : QStringLiteral("Invalid serial number \"%1\": %2;")
                  .arg(MConsoleText::echoed(fOptions.serialNumber),
                       MFixerCommandLine::serialNumberFault(fOptions.serialNumber));
    printVerdict(QStringLiteral("%1 %2. Nothing was sent to the module.")
                     .arg(problem, MFixerCommandLine::serialNumberRule()));
    fResult.error = fResult.verdict;
    return ecUsageError;
}

// One connection to the module at a time: the library keeps a single one per process,
// so the read-back needs the first driver gone and a second one initialised afresh.
VEzDriver *MSerialNumberFixer::connectDriver(bool *ready)
{
    auto *driver = new VEzDriver;
    driver->setCOMPort(fOptions.port);
    driver->setCOMBaudRate(fOptions.baudRate);
    const bool initialised = driver->init();
    qDebug() << "Init scale driver" << initialised;
    if (ready)
        *ready = initialised;
    noteBoardCopy();
    return driver;
}

// The open rewrites the board's copy whenever it differs from the module: the last
// failure stands until a later rewrite of the run succeeds.
void MSerialNumberFixer::noteBoardCopy()
{
    const int error = DAZOV_TSXLIB::SerialNumberFileError();
    if (error != 0) {
        fBoardCopyFailure = boardCopyReason(error);
        fResult.boardCopy = QStringLiteral("failed: %1").arg(fBoardCopyFailure);
    } else if (DAZOV_TSXLIB::SerialNumberFileUpdated()) {
        fBoardCopyFailure.clear();
        fResult.boardCopy = QStringLiteral("updated");
    }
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
    std::unique_ptr<VEzDriver> driver(connectDriver(&ready));
    if (interrupted())
        return reportInterrupted(false);
    // An init() that failed after the open (the module went quiet on a later question)
    // identifies nothing either, whatever it read before: told as the silence it is.
    const int openError = !ready && DAZOV_TSXLIB::OpenError() == 0 ? DAZOV_TSXLIB::kErrorTimeout
                                                                   : DAZOV_TSXLIB::OpenError();
    const int openSystemError = DAZOV_TSXLIB::OpenSystemError();
    identify(driver.get());
    qDebug() << "Firmware version:" << fResult.firmware;
    driver.reset();
    if (interrupted())
        return reportInterrupted(false);
    printBoardCopyWarning();
    const MFixerVerdict verdict = MFixerVerdicts::identifyVerdictFor(
        openError, openSystemError, fOptions.port, fResult.model, fResult.serialBefore);
    printVerdict(verdict.text);
    return verdict.exitCode;
}

int MSerialNumberFixer::provision()
{
    std::unique_ptr<VEzDriver> first(connectDriver());
    MWriteOutcome write;
    write.openError = DAZOV_TSXLIB::OpenError();
    write.openSystemError = DAZOV_TSXLIB::OpenSystemError();
    if (interrupted())
        return reportInterrupted(false);
    identify(first.get());

    const QString serialNumber = fOptions.serialNumber.toUpper();
    fResult.serialRequested = serialNumber;
    if (!fJournal.beforeWrite(fOptions, fResult, moduleIdentifier(fResult)))
        return refuseByJournal();
    // Looked at right before the write: a signal that comes later finds the number on its
    // way, and the operator is told the module may hold it.
    if (interrupted())
        return reportInterrupted(false);
    writeSerialNumber(serialNumber, write);
    first.reset();
    if (interrupted())
        return reportInterrupted(write.sent);

    qDebug() << "Read serial from scale.";
    // The driver is left alive on purpose, but the library's line is closed before the run
    // ends: that gives the line its saved settings back and frees it for the next program.
    VEzDriver *second = connectDriver();
    second->refreshRA5DeviceInfo();
    const QString shownReadBack = second->scaleSerialNumber();
    qDebug().noquote() << "New serial number:" << MConsoleText::quoted(shownReadBack);
    const QString readBack = moduleReadBack(shownReadBack);
    fResult.readBack = readBack;
    fResult.verified = MFixerVerdicts::readsBackAsAsked(readBack, serialNumber);
    DAZOV_TSXLIB::Close();
    if (interrupted())
        return reportInterrupted(write.sent);

    const MFixerVerdict verdict =
        MFixerVerdicts::verdictFor(write, fOptions.port, readBack, serialNumber);
    signalOutcome(verdict.exitCode == ecProvisioned);
    printBoardCopyWarning();
    return reportVerdict(verdict);
}

// The three beeps close every write run; the error pattern after them tells a technician
// who listens rather than reads that this one failed.
void MSerialNumberFixer::signalOutcome(bool provisioned)
{
    if (provisioned)
        DazovFunction::beepThree(kBuzzerFrequency);
    else
        DazovFunction::beepThreeThenError(kBuzzerFrequency);
}

void MSerialNumberFixer::writeSerialNumber(const QString &serialNumber, MWriteOutcome &write)
{
    // Only an open line carries the request; on a closed one the library sends nothing.
    write.sent = DAZOV_TSXLIB::Active();
    const QByteArray serialBytes = serialNumber.toLocal8Bit();
    write.written = DAZOV_TSXLIB::SetMacId(serialBytes.constData(), int(serialNumber.size()));
    write.errorResponse = write.written ? 0 : DAZOV_TSXLIB::ErrorResponse();
    fResult.moduleError = write.errorResponse;
    qDebug() << "Fix serial number:" << write.written;
    fResult.written = write.written;
}

// The board's copy follows the module, not the other way round: a copy that could not be
// rewritten is worth a warning, but the verdict and the exit code stay the module's.
void MSerialNumberFixer::printBoardCopyWarning() const
{
    if (fBoardCopyFailure.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("Warning: could not update %1: %2.")
                              .arg(QString::fromLocal8Bit(
                                       DAZOV_TSXLIB::SerialNumberFileName().c_str()),
                                   fBoardCopyFailure);
}

int MSerialNumberFixer::reportVerdict(const MFixerVerdict &verdict)
{
    completeJournal(verdict.text, verdict.exitCode);
    printVerdict(verdict.text);
    return verdict.exitCode;
}

// Nothing was sent: the line is given back and the journal's verdict ends the run.
int MSerialNumberFixer::refuseByJournal()
{
    DAZOV_TSXLIB::Close();
    printVerdict(fJournal.refusal());
    fResult.error = fResult.verdict;
    return ecRefusedByJournal;
}

bool MSerialNumberFixer::interrupted() const
{
    return fInterrupt && fInterrupt->interrupted();
}

// The signal's watcher has aborted the request in progress; what is left is to give the line
// its settings back and tell the operator where the run stopped. The end entry follows in
// run(), as for every other run.
int MSerialNumberFixer::reportInterrupted(bool serialNumberSent)
{
    DAZOV_TSXLIB::Close();
    const QString verdict =
        serialNumberSent
            ? QStringLiteral(
                  "Interrupted after the serial number was sent; the module may hold it.")
            : QStringLiteral("Interrupted: the serial number was not sent.");
    const int exitCode = MRunInterrupt::exitCodeFor(fInterrupt->signalNumber());
    completeJournal(verdict, exitCode);
    printVerdict(verdict);
    return exitCode;
}

// Before the verdict is printed: a journal that fails to take the outcome says so where
// warnings stand, and the verdict stays the run's last line.
void MSerialNumberFixer::completeJournal(const QString &verdict, int exitCode)
{
    MFixerResult outcome = fResult;
    outcome.verdict = verdict;
    outcome.exitCode = exitCode;
    fJournal.afterRun(outcome);
}
