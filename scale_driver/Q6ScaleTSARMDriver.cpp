// VEzDriver: construction, connection and identification of the module. Status and errors,
// weighing and the printer settings live in the files named after them.
#include "Q6ScaleTSARMDriver.h"

#include "LogSystem.h"
#include "davizazovedov.h"

#include <QLocale>
#include <QTextCodec>
#include <QWidget>

bool VEzDriver::fIsOpened = false;

namespace {

const char *const kClassName = "VEzDriver";

// The library's events are registered so that nothing of the library's calls lands in a
// null pointer, but the driver learns the module's state by polling only.
void RA5Event_OnError(int, const char *) {}
void RA5Event_OnProgress(int, int) {}
void RA5Event_OnOpboxEvent(DAZOV_TSXLIB::stDazovOpBoxData) {}
void RA5Event_OnReceiptInfo(DAZOV_TSXLIB::stDazovVEZStatus) {}

// A text field of a device-information record: at most the field's size, not
// necessarily terminated.
template <size_t N> QString recordText(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return QString::fromLocal8Bit(field, int(length));
}

// The module reports its weighing-unit version as four digits, "5150" meaning 5.150.
QString weightModuleVersionText(QString version)
{
    if (version.size() == 4)
        version.insert(1, QLatin1Char('.'));
    return version;
}

} // namespace

VEzDriver::VEzDriver(QObject *parent) : MScaleBaseDriver(parent)
{
    fScaleType = DazovFunction::isCortexA9CPU() ? TSARMA9 : TSARM;
    initRA5Data();
    initErrorMesages();
    fStatus = new MTSxStatus(this, parent);
    DAZOV_TSXLIB::SetCortexA9CPU(DazovFunction::isCortexA9CPU());
    connect(this, &VEzDriver::onNeedSetPrinterParams, this, &VEzDriver::needSetPrinterParams,
            Qt::QueuedConnection);
    log(QStringLiteral("VE515 driver created."), MLogSystem::llCreate);
}

VEzDriver::~VEzDriver()
{
    if (fIsOpened) {
        DAZOV_TSXLIB::Close();
        if (!DAZOV_TSXLIB::Active())
            fIsOpened = false;
    }
    delete fStatus;
    log(QStringLiteral("VEz driver destroyed."), MLogSystem::llDestroy);
}

void VEzDriver::log(const QString &message, int level) const
{
    MLogSystem::instance()->logWrite(
        QStringLiteral("%1: %2").arg(QLatin1String(kClassName), message),
        static_cast<MLogSystem::MLogSystem_EventLevel>(level));
}

QTextCodec *VEzDriver::getTextCodec()
{
    return QTextCodec::codecForName("Windows-1251");
}

bool VEzDriver::init()
{
    if (fIsOpened) {
        log(QStringLiteral("\talready opened"), MLogSystem::llCreate);
        return false;
    }
    fCassetteRemoved = false;
    fNeedResetPrinter = false;

    DAZOV_TSXLIB::SetCommName(libraryPortName().toLocal8Bit().constData());
    DAZOV_TSXLIB::SetBaudRate(comBaudRate().toInt());
    DAZOV_TSXLIB::InitOnErrorCallBack(RA5Event_OnError);
    DAZOV_TSXLIB::InitOnProgressCallBack(RA5Event_OnProgress);
    DAZOV_TSXLIB::InitOnOpboxCallBack(RA5Event_OnOpboxEvent);
    DAZOV_TSXLIB::InitOnReceiptInfoCallBack(RA5Event_OnReceiptInfo);

    log(QStringLiteral("VE515 COM param:"), MLogSystem::llCreate);
    log(QStringLiteral("\tCOM-port: %1 (%2)")
            .arg(comPort(), QString::fromLocal8Bit(DAZOV_TSXLIB::CommName().c_str())),
        MLogSystem::llCreate);
    log(QStringLiteral("\tBaudrate: %1 (%2)").arg(comBaudRate()).arg(DAZOV_TSXLIB::BaudRate()),
        MLogSystem::llCreate);
    log(QStringLiteral("VEz try connect..."), MLogSystem::llCreate);

    if (!open() || !refreshRA5DeviceInfo() || fScaleData.firmwareVersion.simplified().isEmpty())
        return failInit();

    log(QStringLiteral("\tconnect Ok."), MLogSystem::llCreate);
    DAZOV_TSXLIB::SetRetryCount(3);
    DAZOV_TSXLIB::SetTimeout(500);
    if (!DAZOV_TSXLIB::SetFrequency(fAutoReceiveFrequency))
        log(QStringLiteral("\tset auto frequency faled."), MLogSystem::llError);

    fScaleData.weightModuleVersion =
        weightModuleVersionText(QString::fromLocal8Bit(DAZOV_TSXLIB::GetOpBoxVer().c_str()));
    log(QStringLiteral("\tOPBOX version: %1 (%2)")
            .arg(fScaleData.weightModuleVersion, fScaleData.weightModuleVersion),
        MLogSystem::llCreate);

    fScaleData.serialNumber = QString::fromLocal8Bit(DAZOV_TSXLIB::EcrId().c_str()).toUpper();
    fDriverReady = true;
    return true;
}

// A bare device name (no "/" in it) means a node in /dev; a path is passed as it is. Paths
// outside /dev (a link to the module simulator, a USB adapter's by-id link) must reach the
// library unchanged, not as "/dev//tmp/...", and a relative one ("./ttyUSB0", "dev/x")
// means what it means in a shell, from the working directory. The library puts
// Q6_SYSROOT in front of absolute paths only.
QString VEzDriver::libraryPortName() const
{
    const QString port = comPort();
    return port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/%1").arg(port);
}

bool VEzDriver::failInit()
{
    log(QStringLiteral("\tconnect to scale module error."), MLogSystem::llError);
    log(QStringLiteral("\tLast error: (%1) %2.").arg(lastError()).arg(lastErrorString()),
        MLogSystem::llError);
    fDriverReady = false;
    return false;
}

bool VEzDriver::open()
{
    if (fIsOpened)
        return false;
    log(QStringLiteral("VEz try open..."), MLogSystem::llInformation);
    DAZOV_TSXLIB::Open();
    log(QStringLiteral("VEz try active..."), MLogSystem::llInformation);
    if (!DAZOV_TSXLIB::Active())
        return false;
    fIsOpened = true;
    return true;
}

bool VEzDriver::close()
{
    if (!fIsOpened)
        return false;
    DAZOV_TSXLIB::Close();
    if (DAZOV_TSXLIB::Active())
        return false;
    fIsOpened = false;
    return true;
}

QString VEzDriver::driverVersion() const
{
    return tr("%1").arg(QLatin1String(DAZOV_TSXLIB::TSXLIBVERSION));
}

QDateTime VEzDriver::driverVersionDate() const
{
    // The stamp is the compiler's "Mmm dd yyyy hh:mm:ss" (the day padded with a blank),
    // always in English whatever the locale.
    const QString stamp = QString::fromLatin1(DAZOV_TSXLIB::TSXLIBCOMPLIETIME).simplified();
    return QLocale::c().toDateTime(stamp, QStringLiteral("MMM d yyyy hh:mm:ss"));
}

QString VEzDriver::driverPath() const
{
    return QString();
}

MScaleBaseDriver::MScaleLinkModes VEzDriver::linkMode() const
{
    return fScaleData.linkMode;
}

void VEzDriver::setLinkMode(MScaleLinkModes mode)
{
    fScaleData.linkMode = mode;
}

QHostAddress VEzDriver::ipAddress() const
{
    return fScaleData.ipAddress;
}

void VEzDriver::setIPAddress(QHostAddress address)
{
    fScaleData.ipAddress = address;
}

int VEzDriver::ipPort() const
{
    return fScaleData.ipPort;
}

void VEzDriver::setIPPort(int port)
{
    fScaleData.ipPort = port;
}

QString VEzDriver::comPort() const
{
    return fScaleData.serialPort;
}

void VEzDriver::setCOMPort(QString port)
{
    fScaleData.serialPort = port;
}

QString VEzDriver::comBaudRate() const
{
    return fScaleData.baudRate;
}

void VEzDriver::setCOMBaudRate(QString baudRate)
{
    fScaleData.baudRate = baudRate;
}

// A quiet status poll first: a module that does not answer it is not asked the rest. Each
// further request may find the line gone, so the open flag is asked again before the last.
bool VEzDriver::testLink()
{
    if (!fIsOpened || !refreshRA5Status(true))
        return false;
    bool opBoxStatus = false;
    bool deviceInfo = false;
    bool weight = false;
    if (fIsOpened) {
        opBoxStatus = refreshRA5OPBoxStatus();
        deviceInfo = refreshRA5DeviceInfo();
        weight = getWeightInfo();
    }
    if (!fIsOpened)
        return false;
    const bool printerInfo = refreshPrinterInfo();
    return opBoxStatus && deviceInfo && weight && printerInfo && DAZOV_TSXLIB::Active();
}

QString VEzDriver::scaleModel() const
{
    return fScaleData.model;
}

MFirmwareVersion VEzDriver::scaleVersion() const
{
    return MFirmwareVersion(fScaleData.firmwareVersion);
}

bool VEzDriver::scaleWeightModuleVersionExists()
{
    return true;
}

MFirmwareVersion VEzDriver::scaleWeightModuleVersion()
{
    return MFirmwareVersion(fScaleData.weightModuleVersion);
}

QDate VEzDriver::scaleVersionDate() const
{
    return fScaleData.firmwareDate;
}

QString VEzDriver::scaleSerialNumber() const
{
    return fScaleData.serialNumber;
}

bool VEzDriver::setKeyboardLock(bool)
{
    return true;
}

bool VEzDriver::setAutoPrintOff()
{
    return true;
}

bool VEzDriver::setDateTime(const QDateTime &)
{
    return true;
}

QWidget *VEzDriver::getTestDialog()
{
    return new QWidget;
}

bool VEzDriver::refreshRA5DeviceInfo()
{
    if (!fIsOpened)
        return false;
    DAZOV_TSXLIB::stDazovDeviceInfo info;
    DAZOV_TSXLIB::DeviceInfo(&info);
    fDeviceInfo = info;
    fScaleData.model = recordText(info.modelName).simplified();
    fScaleData.firmwareVersion =
        recordText(info.firmwareVersion).replace(QLatin1Char(','), QLatin1Char('.'));
    fScaleData.weightModuleVersion = weightModuleVersionText(recordText(info.opBoxVersion));
    return true;
}

bool VEzDriver::setAutoReceiveFrequency(int value)
{
    if (!fIsOpened)
        return false;
    if (unsigned(value) > 10u) {
        log(QStringLiteral("Error set auto receive frequrency (val=%1).").arg(value),
            MLogSystem::llError);
        return false;
    }
    fAutoReceiveFrequency = value;
    if (!DAZOV_TSXLIB::SetFrequency(value)) {
        log(QStringLiteral("Set auto receive weight frequency error."), MLogSystem::llError);
        return false;
    }
    return true;
}

bool VEzDriver::setAutoSend()
{
    DAZOV_TSXLIB::SetRetryCount(3);
    DAZOV_TSXLIB::SetTimeout(500);
    return DAZOV_TSXLIB::SetFrequency(fAutoReceiveFrequency);
}

bool VEzDriver::refreshRA5OPBoxStatus()
{
    if (!fIsOpened)
        return false;
    DAZOV_TSXLIB::stOPBoxStatusInfo info;
    const bool ok = DAZOV_TSXLIB::QueryOPBoxStatusInfo(&info);
    if (ok)
        fOPBoxStatus = info;
    return ok;
}

bool VEzDriver::refreshPrinterInfo()
{
    if (!fIsOpened)
        return false;
    DAZOV_TSXLIB::stPrinterInfo info;
    const bool ok = DAZOV_TSXLIB::ReadPrinterMSBinfo(&info);
    if (ok)
        fPrinterInfo = info;
    return ok;
}

bool VEzDriver::refreshSensorCheckData()
{
    if (!fIsOpened)
        return false;
    DAZOV_TSXLIB::stSensorsCheck sensors;
    if (!DAZOV_TSXLIB::PrintSensorsAd(&sensors))
        return false;
    for (int i = 0; i < 3; ++i)
        fSensorValues[i] = sensors.values[i];
    return true;
}

void VEzDriver::needSetPrinterParams() {}
