#include "Q6ScaleBaseDriver.h"

#include "davizazovedov.h"

#include <QEventLoop>
#include <QTimer>

MScaleBaseDriver::MScaleBaseDriver(QObject *parent) : QObject(parent) {}

MScaleBaseDriver::~MScaleBaseDriver() = default;

QString MScaleBaseDriver::scaleModel() const
{
    return fScaleModel;
}

MFirmwareVersion MScaleBaseDriver::scaleVersion() const
{
    return fScaleVersion;
}

bool MScaleBaseDriver::scaleWeightModuleVersionExists()
{
    return false;
}

MFirmwareVersion MScaleBaseDriver::scaleWeightModuleVersion()
{
    return fScaleWeightModuleVersion;
}

QDate MScaleBaseDriver::scaleVersionDate() const
{
    return fScaleVersionDate;
}

QString MScaleBaseDriver::scaleSerialNumber() const
{
    return fScaleSerialNumber;
}

QString MScaleBaseDriver::scaleSerialNumberExt() const
{
    return fScaleSerialNumberExt;
}

bool MScaleBaseDriver::scaleCalibrateEnabled() const
{
    return fScaleCalibrateEnabled;
}

QMap<QString, QVariant> MScaleBaseDriver::scaleInfoExt() const
{
    return fScaleInfoExt;
}

bool MScaleBaseDriver::printerIsNoPaper() const
{
    return fPrinterIsNoPaper;
}

bool MScaleBaseDriver::printerIsPaperTaked() const
{
    return fPrinterIsPaperTaked;
}

bool MScaleBaseDriver::printerIsNeedResetPrinter() const
{
    return fPrinterIsNeedResetPrinter;
}

void MScaleBaseDriver::reloadSettings() {}

MScaleBaseDriver::MScaleTypes MScaleBaseDriver::defaultScaleType()
{
    return DazovFunction::isCortexA9CPU() ? TSARMA9 : TSARM;
}

QString MScaleBaseDriver::defaultPortName(MScaleTypes type)
{
    return type == TSARMA9 ? QStringLiteral("ttyS4") : QStringLiteral("ttyS1");
}

int MScaleBaseDriver::defaultIPPort(MScaleTypes type)
{
    return type == DO215 ? 5001 : 0;
}

MScaleBaseDriver::MScaleLinkModes MScaleBaseDriver::defaultInterface(MScaleTypes type)
{
    return (type == DO215 || type == DO215M3) ? linkEthernet : linkCOM;
}

QMap<MScaleBaseDriver::MScaleTypes, QString> MScaleBaseDriver::getScaleNames()
{
    return {{DO215, tr("DO215")},
            {DO215M3, tr("DO215 (M3)")},
            {TSARMA9, tr("VE515 (A9)")},
            {TSARM, tr("VE515 (A8)")},
            {TSIntel, tr("VE515 (Intel)")}};
}

QString MScaleBaseDriver::getScaleName(MScaleTypes type)
{
    return getScaleNames().value(type, tr("Unknown"));
}

void MScaleBaseDriver::delayMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

MNewScaleType::MNewScaleType()
{
    fillNames();
}

MNewScaleType::MNewScaleType(int type)
{
    fillNames();
    setType(type);
}

MNewScaleType &MNewScaleType::operator=(const MNewScaleType &other)
{
    fType = other.fType;
    return *this;
}

void MNewScaleType::setType(int type)
{
    fType = (type >= nstDO215 && type <= nstUnnamed) ? type : nstDO215;
}

QString MNewScaleType::typeName() const
{
    return fNames.value(static_cast<MNewScaleTypes>(fType));
}

void MNewScaleType::fillNames()
{
    fNames.insert(nstDO215, tr("DO215"));
    fNames.insert(nstVE515, tr("VE515"));
    fNames.insert(nstDO215M3, tr("DO215M3"));
}
