#include "modemfunction.h"

#include "SysRoot.h"
#include "runfunction.h"
#include "usbsignal.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace {

const int kRouteTimeoutMs = 30000;
const int kStartTimeoutMs = 30000;
// pppd hangs up the modem on SIGTERM before it ends; this is how long a redial or the
// destructor lets it do so before it is killed.
const int kHangupTimeoutMs = 30000;
const int kKillTimeoutMs = 5000;

const char kPPPDevicePrefix[] = "ppp";
const char kLogFolder[] = "Log";
const char kPPPLogFile[] = "pppd.log";
const char kPPPErrorLogFile[] = "pppd.err.log";

void runToEnd(QProcess &process)
{
    if (!process.waitForFinished(kRouteTimeoutMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kKillTimeoutMs);
    }
}

} // namespace

MModem::MModem(QObject *parent)
    : QObject(parent), fAccessPointName(QStringLiteral("internet")),
      fDialNumber(QStringLiteral("*99#")), fPPPProgram(QStringLiteral("pppd")),
      fRouteProgram(QStringLiteral("route")), fPPPProcess(new QProcess(this))
{
    MUSBSignal *listener = MUSBSignal::instance();
    if (!listener->isRunning() && (MUSBSignal::isInited() || MUSBSignal::init()))
        listener->start(QThread::InheritPriority);
    connect(listener, &MUSBSignal::deviceAdd, this, &MModem::onDeviceAdd);
    connect(listener, &MUSBSignal::deviceRemove, this, &MModem::onDeviceRemove);

    connect(fPPPProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &MModem::onPPPFinished);
    connect(fPPPProcess, &QProcess::started, this, &MModem::onPPPStarted);
    connect(fPPPProcess, &QProcess::readyReadStandardError, this, &MModem::onPPPMessageErr);
    connect(fPPPProcess, &QProcess::readyReadStandardOutput, this, &MModem::onPPPMessageOut);
}

MModem::~MModem()
{
    // Ended as a hang-up, not killed with the process object, so the modem is left idle.
    if (fPPPProcess->state() != QProcess::NotRunning) {
        modemHangup();
        waitForHangup();
    }
}

int MModem::modemDial()
{
    if (fDialNumber.isEmpty() || fModemDevice.isEmpty())
        return -2;
    const QString device = MSysRoot::path(fModemDevice);
    if (!QFileInfo::exists(device))
        return -3;

    // The process object is reused, so the old daemon has to be gone before the next start.
    if (fPPPProcess->state() != QProcess::NotRunning) {
        modemHangup();
        waitForHangup();
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APN"), fAccessPointName);
    environment.insert(QStringLiteral("DIALNO"), fDialNumber);

    QProcess route;
    route.setProcessEnvironment(environment);
    route.start(fRouteProgram, {QStringLiteral("del"), QStringLiteral("default")});
    runToEnd(route);

    redirectOutput();
    fPPPProcess->setProcessEnvironment(environment);
    fPPPProcess->start(fPPPProgram, {device}, QIODevice::ReadWrite);
    if (fPPPProcess->waitForStarted(kStartTimeoutMs))
        return 0;
    fPPPProcess->terminate();
    return -1;
}

void MModem::redirectOutput()
{
    if (!fLogToFiles) {
        // An empty name ends a redirection.
        fPPPProcess->setStandardErrorFile(QString());
        fPPPProcess->setStandardOutputFile(QString());
        return;
    }
    const QDir logDir(QDir(MRunFunction::getToolsPath()).filePath(QLatin1String(kLogFolder)));
    logDir.mkpath(QStringLiteral("."));
    fPPPProcess->setStandardErrorFile(logDir.filePath(QLatin1String(kPPPErrorLogFile)),
                                      QIODevice::Append);
    fPPPProcess->setStandardOutputFile(logDir.filePath(QLatin1String(kPPPLogFile)),
                                       QIODevice::Append);
}

void MModem::waitForHangup()
{
    if (fPPPProcess->waitForFinished(kHangupTimeoutMs) ||
        fPPPProcess->state() == QProcess::NotRunning)
        return;
    fPPPProcess->kill();
    fPPPProcess->waitForFinished(kKillTimeoutMs);
}

int MModem::modemHangup()
{
    if (fPPPProcess->state() == QProcess::Running)
        fPPPProcess->terminate();
    return 0;
}

void MModem::onDeviceAdd(QString aName)
{
    if (!aName.startsWith(QLatin1String(kPPPDevicePrefix)))
        return;
    fPPPDevice = aName;
    emit linkUp();
}

void MModem::onDeviceRemove(QString aName)
{
    if (!aName.startsWith(QLatin1String(kPPPDevicePrefix)))
        return;
    fPPPDevice.clear();
    emit linkDown();
}

void MModem::onPPPStarted()
{
    emit pppStarted();
}

void MModem::onPPPFinished(int aExitCode, QProcess::ExitStatus aExitStatus)
{
    Q_UNUSED(aExitCode)
    Q_UNUSED(aExitStatus)
    emit pppFinished();
}

void MModem::onPPPMessageOut()
{
    emit pppMessageOut(fPPPProcess->readAllStandardOutput().trimmed());
}

void MModem::onPPPMessageErr()
{
    emit pppMessageErr(fPPPProcess->readAllStandardError().trimmed());
}
