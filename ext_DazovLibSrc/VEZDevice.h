#ifndef VEZDEVICE_H
#define VEZDEVICE_H

// The library's one device object: it owns the serial port, the command parser with its
// protocols and the cached device information, runs the open sequence, and has one method
// per module command. Callers use the flat facade of libDazovVEZ.h.
//
// Threading: one caller thread at a time. The reader thread touches only the parser.
// Methods that report success return 1 when the module answered and 0 otherwise; the
// reason is in gLastErrorNo.

#include "DazovRecords.h"
#include "HecrProtocol.h"

#include <string>

namespace DAZOV_TSXLIB {

class CommParser;
class DazovVEZInfo;
class SerialPort;

// The printer's label stock code, sent as one byte.
using ReceiptFormatOption = int;

class VEZDevice
{
public:
    static constexpr int kDefaultTimeout = 1000;
    static constexpr int kDefaultRetryCount = 1;
    static constexpr int kDefaultFrequency = 5;
    static constexpr int kDefaultBaudRate = 115200;

    // The instance, created on first use; it lives until the process ends.
    static VEZDevice *Instance();

    VEZDevice(const VEZDevice &) = delete;
    VEZDevice &operator=(const VEZDevice &) = delete;

    // Line and life cycle.
    int open();
    void close();
    void abort();
    bool active() const { return fActive; }

    // Settings; name and speed take effect at the next open.
    void SetCortexA9CPU(bool cortexA9) { fCortexA9 = cortexA9; }
    bool CortexA9CPU() const { return fCortexA9; }
    int Timeout() const { return fTimeout; }
    void SetTimeout(int ms);
    int RetryCount() const { return fRetryCount; }
    void SetRetryCount(int count);
    int BaudRate() const { return fBaudRate; }
    void SetBaudRate(int baudRate) { fBaudRate = baudRate; }
    const std::string &CommName() const { return fCommName; }
    void SetCommName(const std::string &name) { fCommName = name; }
    int Frequency() const { return fFrequency; }
    bool EpsonPassthrough() const { return fEpsonPassthrough; }

    // Device information.
    std::string DeviceName() const;
    std::string DeviceId() const;
    int DeviceInfo(stDazovDeviceInfo *info) const;

    // Serial number. The cached number lasts until the next open or the next SetMacId
    // request, whether that request is answered or not.
    std::string EcrId();
    int SetMacId(const char *text, int len);

    // Main controller.
    int SyncDateTime();
    int Formfeed();
    int AdjustPage(int n);
    int ResetLabel();
    int SetLabelAdjust(int n);
    int Query(stDazovVEZStatus *status);
    int Copy();
    int SetReceiptType(ReceiptFormatOption option);
    int SetCheckClipType(bool flag);
    int PrintAdReport();
    int SetPrintSpeed(int n);
    int SetPrintChroma(int n);
    int OpenDrawer();
    int CtlLight(int n);
    int ReadPrinterMSBinfo(stPrinterInfo *info);
    int ClearPrinterMSBinfo();
    int EraseSDCard();
    int SetAdvertising(const char *text);
    int PrintSensorsAd(stSensorsCheck *sensors);

    // Weighing unit.
    int ResetOpbox();
    int SetFrequency(int n);
    int ReadWeight(stDazovOpBoxData *data);
    int Zero();
    int Tare();
    int PreTare(int value);
    int SetUnitValue(int value);
    int ResetZero();
    int ZeroStudy();
    int FullWeightStudy();
    int Adjust(int gravity);
    int FullWeightf(int value);
    int SetPrecisionValue(int value);
    int ClearTemperatureExpiation();
    int SetTemperatureExpiation(bool on);
    int Study25weight();
    int ClearParameter();
    int ClearLinearity();
    int SetLinearityStatus(int value);
    int LinearityStudy();
    std::string GetOpBoxVer();
    int UnLockSafe();
    int LockSafe();
    int QueryOPBoxStatusInfo(stOPBoxStatusInfo *info);
    int Rehab();
    int ReadTemperatureValue(stTemperatureExpiation *table);

    // Bytes straight to the line, past the parser: 1 when all went out.
    int WriteData(const unsigned char *data, int len);
    // Epson printer commands. Without passthrough they go straight to the line; with it
    // they travel as a download, which this library does not offer yet, so they fail.
    int WriteEpsonData(const unsigned char *data, int len);
    int EnableEpsonMode();
    int DisableEpsonMode();
    int TestLabel();

    // For the tests and the downloads: the parser of the open line.
    CommParser *parser() const { return fParser; }

private:
    VEZDevice();
    ~VEZDevice() = delete; // lives until the process ends

    bool lineOpen() const;
    void closeLine();
    bool handshake();
    void readDeviceInfo();
    // One Hecr request to the module: the answer's length or -1.
    int request(ProtocolOption option, unsigned short command, unsigned short parameter = 0,
                const unsigned char *data = nullptr, int length = 0,
                unsigned char *answer = nullptr, int answerSize = 0);
    // 1 when the module answered the request, else 0.
    int answered(ProtocolOption option, unsigned short command, unsigned short parameter = 0,
                 const unsigned char *data = nullptr, int length = 0);
    // The weighing unit's calibration commands: unlocked around the request, 0 without
    // sending when the unlock fails.
    int lockedAnswered(unsigned short command, unsigned short parameter = 0,
                       const unsigned char *data = nullptr, int length = 0);

    bool fCortexA9 = false;
    bool fActive = false;
    int fTimeout = kDefaultTimeout;
    int fRetryCount = kDefaultRetryCount;
    int fFrequency = kDefaultFrequency;
    int fBaudRate = kDefaultBaudRate;
    std::string fCommName = "/dev/ttyS1";
    std::string fOpBoxVersion;
    std::string fSerialNumber;
    DazovVEZInfo *fInfo;
    CommParser *fParser;
    SerialPort *fPort;
    stOPBoxStatusInfo fOpBoxStatus;
    bool fEpsonPassthrough = false;

    static VEZDevice *tsxdevice;
};

} // namespace DAZOV_TSXLIB

#endif // VEZDEVICE_H
