#ifndef Q6SCALETSARMDRIVER_H
#define Q6SCALETSARMDRIVER_H

#include "Q6ScaleBaseDriver.h"
#include "TotalLabelData.h"
#include "VEzLabelsTypes.h"
#include "VEzStatus.h"

#include "libDazovVEZ.h"

#include <QMutex>

class MGoodsData;
struct MLabelData;
namespace MTS5FontsConfig {
struct LoadEntry;
}

// Identification and link settings of a TS-series module.
struct MTS5ScaleData
{
    QString model;
    QString firmwareVersion;
    QDate firmwareDate; // the module does not report one
    QString weightModuleVersion;
    QString serialNumber;
    MScaleBaseDriver::MScaleLinkModes linkMode = MScaleBaseDriver::linkCOM;
    QHostAddress ipAddress;
    int ipPort = 0;
    QString serialPort;
    QString baudRate;
};

// The driver for TS-series scale modules over the device library. The library keeps one
// connection per process; fIsOpened mirrors it, so several drivers share the connection
// and only one of them opens it. Meant for use from one thread.
class VEzDriver : public MScaleBaseDriver
{
    Q_OBJECT

public:
    explicit VEzDriver(QObject *parent = nullptr);
    ~VEzDriver() override;

    QTextCodec *getTextCodec() override;
    bool init() override;
    bool open() override;
    bool close() override;
    QString driverVersion() const override;
    QDateTime driverVersionDate() const override;
    QString driverPath() const override;
    int lastError() const override;
    QString lastErrorString() const override;
    MScaleLinkModes linkMode() const override;
    void setLinkMode(MScaleLinkModes mode) override;
    QHostAddress ipAddress() const override;
    void setIPAddress(QHostAddress address) override;
    int ipPort() const override;
    void setIPPort(int port) override;
    QString comPort() const override;
    void setCOMPort(QString port) override;
    QString comBaudRate() const override;
    void setCOMBaudRate(QString baudRate) override;
    bool testLink() override;
    QString scaleModel() const override;
    MFirmwareVersion scaleVersion() const override;
    bool scaleWeightModuleVersionExists() override;
    MFirmwareVersion scaleWeightModuleVersion() override;
    QDate scaleVersionDate() const override;
    QString scaleSerialNumber() const override;
    int getWeight() override;
    MWeightInfo weightInfo() const override;
    bool getWeightInfo() override;
    bool setKeyboardLock(bool locked) override;
    bool setZeroWeight() override;
    bool setTareWeight() override;
    bool recalibratePaper() override;
    bool setAutoPrintOff() override;
    bool setDateTime(const QDateTime &dateTime) override;
    bool printTestLabel() override;
    bool printCopyLabel() override;
    bool feedPaper() override;
    bool updateFirmware(const QString &fileName) override;
    bool setAllFonts(const QDir &directory) override;
    bool setFontFile(const QString &fileName, int fontType) override;
    QWidget *getTestDialog() override;

    bool refreshRA5DeviceInfo();
    bool setAutoReceiveFrequency(int value);
    bool setAutoSend();
    bool refreshRA5OPBoxStatus();
    bool refreshPrinterInfo();
    bool refreshSensorCheckData();

    // Firmware and the internal SD card (Q6ScaleTSARMDriver_Firmware.cpp).
    bool updateFirmwareFromBootLoader(const QString &fileName);
    bool isEnableFormatInternalSD();
    bool formatInternalSD();

    // True while the library connection is open (one per process).
    static bool isOpened() { return fIsOpened; }

    // Module status and errors: the module is polled, and what changed becomes signals.
    bool refreshRA5Status(bool quiet = false);
    void setRA5Status(DAZOV_TSXLIB::stDazovVEZStatus status, bool quiet);
    void setRA5Error(int code, QString text);
    void setRA5Progress(int progress, int maximum);
    void initRA5Data();
    void initErrorMesages();
    const QList<MTSxErrors> &errorMesages() const { return fErrors; }

    // Weighing and the weighing unit's calibration.
    void setRA5WeightInfo(DAZOV_TSXLIB::stDazovOpBoxData data);
    bool setFullZeroWeight();
    bool setManualTareWeight(double kg);
    bool ZeroStudy();
    bool FullWeightStudy();
    bool AdjustGravityValue(int value);

    // Printer settings.
    bool setPrinterParams(int speed, int chroma, int adjust, MTS5LabelsTypes type);
    bool resetPrinterInfo();
    MTS5LabelsTypes getCurrentLabelType(MTS5CasseteTypes cassete) const;

    // Label formats, background maps and pictures (Q6ScaleTSARMDriver_Fonts.cpp).
    bool setLabelFile(const QString &formatFile, const QString &mapFile, int labelNumber);
    bool setLabelFile(const MLabelData &label);
    bool setBMPImage(const QString &file, int number);
    // Firmware from 5.150 on switches fonts inside label texts and takes the newer fonts.
    bool isFontModeFirmware() const;

    // Labels and printer modes (Q6ScaleTSARMDriver_Printing.cpp).
    bool printLabel(const MGoodsData &goods, bool test);
    bool printTotalLabel(const MTotalLabelData &data);
    bool printVersionLabel(const QStringList &first, const QStringList &second,
                           const QStringList &third);
    bool printADReport();
    bool epsonModeOn();
    bool epsonModeOff();
    bool epsonModeSend(QByteArray data);

signals:
    void weightInfoUpdated();
    void statusUpdated();
    void progressUpdated(int aProgress, int aMaximum);
    void errorUpdated(int aErrorCode, QString aErrorText);
    void noPaperError();
    void scaleLabelTaked();
    void scaleLabelOut();
    void needRecalibratePrinter();
    void onNeedSetPrinterParams();

public slots:
    void needSetPrinterParams();

private:
    void log(const QString &message, int level) const;
    // The table's text for a module or library number; the table's last entry for others.
    QString errorText(int code) const;
    QString libraryPortName() const;
    bool failInit();
    void fillWeightInfo();
    // False while no connection is open; else clears the last error for the request that
    // follows.
    bool openForRequest();
    // Loads each entry from its group's folder under fontsDir; refused: entries refused
    // before loading, counted among the errors.
    bool loadFonts(const QDir &fontsDir, const QList<MTS5FontsConfig::LoadEntry> &fonts,
                   int refused);
    // Why a file did not reach the module: its name and the library's reason.
    void logFileNotSent(const QString &file) const;
    void logFirmwareFailed(const QString &fileName) const;
    // A label text as the module prints it: markers kept or taken out by the firmware's
    // font mode, the text codec, then the markers as font-switch bytes.
    QByteArray textForPrint(const QString &text, bool fontMode);
    QByteArray codecText(const QString &text);
    void addGoodsElements(const MGoodsData &goods, bool fontMode);
    double barcodeAmount(const MGoodsData &goods) const;
    bool printAllItems();

    static bool fIsOpened;

    MTSxStatus *fStatus = nullptr;
    QList<MTSxErrors> fErrors;
    MTS5ScaleData fScaleData;
    MWeightInfo fWeight;
    QMutex fWeightLock;
    int fAutoReceiveFrequency = 0;
    int fLastErrorCode = 0;
    QString fLastErrorText;
    DAZOV_TSXLIB::stDazovOpBoxData fOpBoxData;
    DAZOV_TSXLIB::stDazovDeviceInfo fDeviceInfo;
    DAZOV_TSXLIB::stOPBoxStatusInfo fOPBoxStatus;
    DAZOV_TSXLIB::stPrinterInfo fPrinterInfo;
    DAZOV_TSXLIB::stDazovVEZStatus fVEZStatus;
    int fSensorValues[3] = {0, 0, 0};
    bool fCassetteRemoved = false;
    bool fNeedResetPrinter = false;
};

#endif // Q6SCALETSARMDRIVER_H
