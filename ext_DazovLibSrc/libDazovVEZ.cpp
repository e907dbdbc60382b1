#include "libDazovVEZ.h"

#include "LibGlobals.h"
#include "SerialNumberFile.h"
#include "SerialPort.h"
#include "VEZDevice.h"

namespace DAZOV_TSXLIB {

const char TSXLIBVERSION[] = "0.2.7";
const char TSXLIBCOMPLIETIME[] = "Apr 26 2021 12:49:51";

namespace {

VEZDevice *device()
{
    return VEZDevice::Instance();
}

} // namespace

void SetCommName(const char *name)
{
    device()->SetCommName(name ? name : "");
}

std::string CommName()
{
    return device()->CommName();
}

void SetBaudRate(int baudRate)
{
    device()->SetBaudRate(baudRate);
}

int BaudRate()
{
    return device()->BaudRate();
}

std::vector<int> SupportedBaudRates()
{
    return SerialPort::supportedBaudRates();
}

bool Open()
{
    return device()->open() != 0;
}

void Close()
{
    device()->close();
}

void Abort()
{
    device()->abort();
}

bool Active()
{
    return device()->active();
}

int GetLastError()
{
    return gLastErrorNo;
}

int OpenError()
{
    return device()->OpenError();
}

int OpenSystemError()
{
    return device()->OpenErrno();
}

int ErrorResponse()
{
    return device()->ErrorResponse();
}

// A callback once installed stays: null is ignored.
void InitOnErrorCallBack(OnErrorCallBack callback)
{
    if (callback)
        gOnError = callback;
}

void InitOnProgressCallBack(OnProgressCallBack callback)
{
    if (callback)
        gOnProgress = callback;
}

void InitOnOpboxCallBack(OnOpboxCallBack callback)
{
    if (callback)
        gOnOpboxEvent = callback;
}

void InitOnReceiptInfoCallBack(OnReceiptInfoCallBack callback)
{
    if (callback)
        gOnReceiptInfo = callback;
}

void SetCortexA9CPU(bool cortexA9)
{
    device()->SetCortexA9CPU(cortexA9);
}

void SetConsoleOutput(bool enabled)
{
    gConsoleOutput = enabled;
}

bool ConsoleOutput()
{
    return gConsoleOutput;
}

int Timeout()
{
    return device()->Timeout();
}

void SetTimeout(int ms)
{
    device()->SetTimeout(ms);
}

int RetryCount()
{
    return device()->RetryCount();
}

void SetRetryCount(int count)
{
    device()->SetRetryCount(count);
}

std::string DeviceName()
{
    return device()->DeviceName();
}

bool DeviceInfo(stDazovDeviceInfo *info)
{
    return device()->DeviceInfo(info) != 0;
}

std::string EcrId()
{
    return device()->EcrId();
}

bool SetMacId(const char *serial, int length)
{
    return device()->SetMacId(serial, length) != 0;
}

std::string SerialNumberFileName()
{
    return SerialNumberFilePath();
}

int SerialNumberFileError()
{
    return device()->SerialNumberFileError();
}

bool SerialNumberFileUpdated()
{
    return device()->SerialNumberFileUpdated();
}

bool TestLabel()
{
    return device()->TestLabel() != 0;
}

bool PrintSensorsAd(stSensorsCheck *sensors)
{
    return device()->PrintSensorsAd(sensors) != 0;
}

bool Copy()
{
    return device()->Copy() != 0;
}

bool Formfeed()
{
    return device()->Formfeed() != 0;
}

bool ResetLabel()
{
    return device()->ResetLabel() != 0;
}

bool SetLabelAdjust(int n)
{
    return device()->SetLabelAdjust(n) != 0;
}

bool AdjustPage(int n)
{
    return device()->AdjustPage(n) != 0;
}

bool QueryStatus(stDazovVEZStatus *status)
{
    return device()->Query(status) != 0;
}

bool SetReceiptType(int option)
{
    return device()->SetReceiptType(option) != 0;
}

bool SetCheckClipType(bool flag)
{
    return device()->SetCheckClipType(flag) != 0;
}

bool PrintADReport()
{
    return device()->PrintAdReport() != 0;
}

bool SetPrintSpeed(int n)
{
    return device()->SetPrintSpeed(n) != 0;
}

bool SetPrintChroma(int n)
{
    return device()->SetPrintChroma(n) != 0;
}

bool SyncDateTime()
{
    return device()->SyncDateTime() != 0;
}

bool OpenDrawer()
{
    return device()->OpenDrawer() != 0;
}

bool SetAdvertising(const char *text)
{
    return device()->SetAdvertising(text) != 0;
}

bool CtlLight(int n)
{
    return device()->CtlLight(n) != 0;
}

bool ReadPrinterMSBinfo(stPrinterInfo *info)
{
    return device()->ReadPrinterMSBinfo(info) != 0;
}

bool ClearPrinterMSBinfo()
{
    return device()->ClearPrinterMSBinfo() != 0;
}

bool EraseSDCard()
{
    return device()->EraseSDCard() != 0;
}

bool Tare()
{
    return device()->Tare() != 0;
}

bool Zero()
{
    return device()->Zero() != 0;
}

bool PreTare(unsigned short value)
{
    return device()->PreTare(value) != 0;
}

bool SetUnitValue(int value)
{
    return device()->SetUnitValue(value) != 0;
}

bool SetFrequency(int n)
{
    return device()->SetFrequency(n) != 0;
}

bool LinearityStudy()
{
    return device()->LinearityStudy() != 0;
}

bool ClearLinearity()
{
    return device()->ClearLinearity() != 0;
}

bool SetLinearityStatus(int value)
{
    return device()->SetLinearityStatus(value) != 0;
}

bool ZeroStudy()
{
    return device()->ZeroStudy() != 0;
}

bool FullWeightStudy()
{
    return device()->FullWeightStudy() != 0;
}

bool Study25weight()
{
    return device()->Study25weight() != 0;
}

bool ClearParameter()
{
    return device()->ClearParameter() != 0;
}

bool SetMeasurRange(int value)
{
    return device()->FullWeightf(value) != 0;
}

bool SetPrecisionValue(int value)
{
    return device()->SetPrecisionValue(value) != 0;
}

bool Rehab()
{
    return device()->Rehab() != 0;
}

bool LockSafe()
{
    return device()->LockSafe() != 0;
}

bool UnLockSafe()
{
    return device()->UnLockSafe() != 0;
}

std::string GetOpBoxVer()
{
    return device()->GetOpBoxVer();
}

bool AdjustGravity(int gravity)
{
    return device()->Adjust(gravity) != 0;
}

bool ResetOpbox()
{
    return device()->ResetOpbox() != 0;
}

bool ResetZero()
{
    return device()->ResetZero() != 0;
}

bool ReadWeight(stDazovOpBoxData *data)
{
    return device()->ReadWeight(data) != 0;
}

bool SetTemperatureExpiation(bool on)
{
    return device()->SetTemperatureExpiation(on) != 0;
}

bool ReadTemperatureValue(stTemperatureExpiation *table)
{
    return device()->ReadTemperatureValue(table) != 0;
}

bool ClearTemperatureExpiation()
{
    return device()->ClearTemperatureExpiation() != 0;
}

bool QueryOPBoxStatusInfo(stOPBoxStatusInfo *info)
{
    return device()->QueryOPBoxStatusInfo(info) != 0;
}

bool WriteData(const unsigned char *data, int length)
{
    return device()->WriteData(data, length) != 0;
}

bool WriteEpsonData(const unsigned char *data, int length)
{
    return device()->WriteEpsonData(data, length) != 0;
}

bool EnableEpsonMode()
{
    return device()->EnableEpsonMode() != 0;
}

bool DisableEpsonMode()
{
    return device()->DisableEpsonMode() != 0;
}

bool AddLabelItem(int id, const char *text, int type)
{
    return device()->AddLabel(id, text, type) != 0;
}

bool ClearLabelItems()
{
    return device()->Clearlabel() != 0;
}

bool PrintAllItems()
{
    return device()->Print() != 0;
}

bool PrintLabel(int labelId, const LabelPluInfo *info)
{
    return device()->PrintLabel(labelId, info) != 0;
}

int LoadLabelFormat(const char *path)
{
    return device()->LoadLabelFormat(path);
}

bool DownloadLabelFormat(const char *path, int n)
{
    return device()->DownloadLabelFormat(path, n) != 0;
}

bool DownloadLabelBakMap(const char *path, int n)
{
    return device()->DownloadLabelBakMap(path, n) != 0;
}

bool DownloadBMPImage(const char *path, int n)
{
    return device()->DownloadBMPImage(path, n) != 0;
}

bool DownloadLabelBakMapData(const char *path, int n)
{
    return device()->DownloadLabelBakMapData(path, n) != 0;
}

bool Downloadfont(int option, const char *path)
{
    return device()->Downloadfont(option, path) != 0;
}

bool Downloadfile(const char *path, int n, bool boot)
{
    return device()->Downloadfile(path, n, boot) != 0;
}

bool CheckOpBoxProcedureUpgrade()
{
    return device()->CheckOpBoxProcedureUpgrade() != 0;
}

} // namespace DAZOV_TSXLIB
