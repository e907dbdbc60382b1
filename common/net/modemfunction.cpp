#include "modemfunction.h"

#include "SysRoot.h"
#include "runfunction.h"
#include "usbsignal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QtEndian>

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

// The kernel's IPv4 routes of the main table, one a line after a heading: interface,
// destination, gateway, flags, reference count, use, metric, mask, ... Addresses are the
// network-order words printed as hexadecimal numbers of this machine's byte order.
const char kRouteTable[] = "/proc/net/route";
const uint kRouteUp = 0x1;
const uint kRouteGateway = 0x2;

// The first usable default route of the table as the arguments of the route program that
// make it again; empty when there is none. It is the one that "route del default"
// deletes: the table lists the routes of one destination in the order the kernel
// matches them.
QStringList firstDefaultRoute()
{
    QFile table(MSysRoot::path(QLatin1String(kRouteTable)));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool destinationOk = false, gatewayOk = false, flagsOk = false, metricOk = false,
             maskOk = false;
        const QString device = QString::fromLocal8Bit(fields.at(0));
        const quint32 destination = fields.at(1).toUInt(&destinationOk, 16);
        const quint32 gateway = fields.at(2).toUInt(&gatewayOk, 16);
        const uint flags = fields.at(3).toUInt(&flagsOk, 16);
        const int metric = fields.at(6).toInt(&metricOk);
        const quint32 mask = fields.at(7).toUInt(&maskOk, 16);
        if (!destinationOk || !gatewayOk || !flagsOk || !metricOk || !maskOk || device.isEmpty() ||
            destination != 0 || mask != 0 || !(flags & kRouteUp))
            continue;
        QStringList args{QStringLiteral("add"), QStringLiteral("default")};
        if ((flags & kRouteGateway) && gateway != 0)
            args << QStringLiteral("gw")
                 << QHostAddress(qFromBigEndian<quint32>(gateway)).toString();
        // The route program's metric is the one the table shows.
        if (metric > 0)
            args << QStringLiteral("metric") << QString::number(metric);
        args << QStringLiteral("dev") << device;
        return args;
    }
    return {};
}

QString exitStatusText(QProcess::ExitStatus status)
{
    return status == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crash");
}

} // namespace

MModem::MModem(QObject *parent)
    : QObject(parent), fAccessPointName(QStringLiteral("internet")),
      fDialNumber(QStringLiteral("*99#")), fPPPProgram(QStringLiteral("pppd")),
      fRouteProgram(QStringLiteral("route")), fPPPProcess(new MGroupProcess(this))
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

    deleteDefaultRoute(environment);

    redirectOutput();
    fPPPProcess->setProcessEnvironment(environment);
    fPPPProcess->start(fPPPProgram, {device}, QIODevice::ReadWrite);
    if (fPPPProcess->waitForStarted(kStartTimeoutMs))
        return 0;
    fPPPProcess->terminate();
    restoreDefaultRoute();
    return -1;
}

int MModem::runRoute(const QStringList &args, const QProcessEnvironment &environment)
{
    MGroupProcess route;
    route.setProcessEnvironment(environment);
    route.start(fRouteProgram, args);
    if (!route.waitForFinished(kRouteTimeoutMs)) {
        route.killGroupAndWait(kKillTimeoutMs);
        return -1;
    }
    return route.exitStatus() == QProcess::NormalExit ? route.exitCode() : -2;
}

void MModem::deleteDefaultRoute(const QProcessEnvironment &environment)
{
    fRouteEnvironment = environment;
    const QStringList route = firstDefaultRoute();
    const bool deleted =
        runRoute({QStringLiteral("del"), QStringLiteral("default")}, environment) == 0;
    // An earlier dial's route was put back when its pppd ended; only what this dial
    // deletes is remembered.
    fDeletedRoute = deleted ? route : QStringList();
}

void MModem::restoreDefaultRoute()
{
    if (fDeletedRoute.isEmpty())
        return;
    const QStringList args = fDeletedRoute;
    fDeletedRoute.clear();
    const int code = runRoute(args, fRouteEnvironment);
    if (code != 0)
        qDebug().noquote() << QStringLiteral("%1: Default route not restored (%2 %3: %4).")
                                  .arg(QLatin1String(metaObject()->className()), fRouteProgram,
                                       args.join(QLatin1Char(' ')))
                                  .arg(code);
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
    // SIGTERM went to pppd alone, which ends its own helpers; a pppd that ignored it
    // is ended together with everything it started.
    fPPPProcess->killGroupAndWait(kKillTimeoutMs);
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
    // pppd owns the default route from now on.
    fDeletedRoute.clear();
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
    // pppd's exit code tells an option error (2) from a failed connect script (8) or a
    // hang-up (5, 16); a crash gives no code.
    qDebug().noquote() << QStringLiteral("%1: pppd finished. Exit code: %2. Exit status: %3.")
                              .arg(QLatin1String(metaObject()->className()))
                              .arg(aExitCode)
                              .arg(exitStatusText(aExitStatus));
    restoreDefaultRoute();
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
