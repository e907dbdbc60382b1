#ifndef Q6SCALEBASEDRIVER_H
#define Q6SCALEBASEDRIVER_H

#include "FirmwareVersion.h"
#include "WeightInfo.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class QTextCodec;
class QWidget;

// The interface through which the scale software talks to a weighing and label-printing
// module, whatever the model. The virtual operations keep their order: drivers built
// against this interface elsewhere rely on the table layout.
class MScaleBaseDriver : public QObject
{
    Q_OBJECT

public:
    enum MScaleTypes
    {
        UnknownScale = -1,
        DO215 = 0,
        DO215M3 = 1,
        TSARMA9 = 2,
        TSARM = 3,
        TSIntel = 4,
        Q6_LPx = 5,
        RPI = 6,
        Q6_LPx_COM = 7,
        Q6_LPx_IP = 8
    };
    Q_ENUM(MScaleTypes)

    enum MScaleLinkModes
    {
        linkUnknown = -1,
        linkCOM = 0,
        linkEthernet = 1
    };
    Q_ENUM(MScaleLinkModes)

    // Declared for the goods and label layers; no driver operation uses it.
    enum MDiscountTypes
    {
        NoDiscount = 0,
        ZeroPrice = 1,
        SumForOne = 2,
        ProcForOne = 3,
        SumTotal = 4,
        ProcTotal = 5,
        FixDiscount = 6,
        OnlyByCard = 7
    };
    Q_ENUM(MDiscountTypes)

    explicit MScaleBaseDriver(QObject *parent = nullptr);
    ~MScaleBaseDriver() override;

    virtual QTextCodec *getTextCodec() = 0;
    virtual bool init() = 0;
    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual QString driverVersion() const = 0;
    virtual QDateTime driverVersionDate() const = 0;
    virtual QString driverPath() const = 0;
    virtual int lastError() const = 0;
    virtual QString lastErrorString() const = 0;
    virtual MScaleLinkModes linkMode() const = 0;
    virtual void setLinkMode(MScaleLinkModes mode) = 0;
    virtual QHostAddress ipAddress() const = 0;
    virtual void setIPAddress(QHostAddress address) = 0;
    virtual int ipPort() const = 0;
    virtual void setIPPort(int port) = 0;
    virtual QString comPort() const = 0;
    virtual void setCOMPort(QString port) = 0;
    virtual QString comBaudRate() const = 0;
    virtual void setCOMBaudRate(QString baudRate) = 0;
    virtual bool testLink() = 0;
    virtual QString scaleModel() const;
    virtual MFirmwareVersion scaleVersion() const;
    virtual bool scaleWeightModuleVersionExists();
    virtual MFirmwareVersion scaleWeightModuleVersion();
    virtual QDate scaleVersionDate() const;
    virtual QString scaleSerialNumber() const;
    virtual QString scaleSerialNumberExt() const;
    virtual bool scaleCalibrateEnabled() const;
    virtual QMap<QString, QVariant> scaleInfoExt() const;
    virtual int getWeight() = 0;
    virtual MWeightInfo weightInfo() const = 0;
    virtual bool getWeightInfo() = 0;
    virtual bool printerIsNoPaper() const;
    virtual bool printerIsPaperTaked() const;
    virtual bool printerIsNeedResetPrinter() const;
    virtual bool setKeyboardLock(bool locked) = 0;
    virtual bool setZeroWeight() = 0;
    virtual bool setTareWeight() = 0;
    virtual bool recalibratePaper() = 0;
    virtual bool setAutoPrintOff() = 0;
    virtual bool setDateTime(const QDateTime &dateTime) = 0;
    virtual bool printTestLabel() = 0;
    virtual bool printCopyLabel() = 0;
    virtual bool feedPaper() = 0;
    virtual bool updateFirmware(const QString &fileName) = 0;
    virtual bool setAllFonts(const QDir &directory) = 0;
    virtual bool setFontFile(const QString &fileName, int fontType) = 0;
    // A new widget; the caller owns it.
    virtual QWidget *getTestDialog() = 0;

public slots:
    virtual void reloadSettings();

public:
    // TSARMA9 on the dual-core board, TSARM on the other.
    static MScaleTypes defaultScaleType();
    // A device name without "/dev/".
    static QString defaultPortName(MScaleTypes type);
    static int defaultIPPort(MScaleTypes type);
    static MScaleLinkModes defaultInterface(MScaleTypes type);
    static QMap<MScaleTypes, QString> getScaleNames();
    static QString getScaleName(MScaleTypes type);
    // Waits while still serving the calling thread's events.
    static void delayMs(int ms);

protected:
    bool fDriverReady = false;
    QString fScaleModel;
    MFirmwareVersion fScaleVersion;
    MFirmwareVersion fScaleWeightModuleVersion;
    bool fScaleCalibrateEnabled = false;
    QDate fScaleVersionDate;
    QString fScaleSerialNumber;
    QString fScaleSerialNumberExt;
    bool fPrinterIsNoPaper = false;
    bool fPrinterIsPaperTaked = true;
    bool fPrinterIsNeedResetPrinter = false;
    MScaleTypes fScaleType = UnknownScale;
    QMap<QString, QVariant> fScaleInfoExt;
};

// The scale families of the newer product line: a type number with display names.
class MNewScaleType
{
    Q_DECLARE_TR_FUNCTIONS(MNewScaleType)

public:
    enum MNewScaleTypes
    {
        nstDO215 = 0,
        nstVE515 = 1,
        nstDO215M3 = 2,
        nstUnnamed = 3
    };

    MNewScaleType();
    explicit MNewScaleType(int type);
    MNewScaleType(const MNewScaleType &other) = default;
    // Copies the type number only; the names of the target stay as they are.
    MNewScaleType &operator=(const MNewScaleType &other);

    int type() const { return fType; }
    void setType(int type);
    // Empty for a type without a name.
    QString typeName() const;

private:
    void fillNames();

    int fType = nstDO215;
    QMap<MNewScaleTypes, QString> fNames;
};

#endif // Q6SCALEBASEDRIVER_H
