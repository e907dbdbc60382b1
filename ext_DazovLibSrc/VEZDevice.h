#ifndef VEZDEVICE_H
#define VEZDEVICE_H

// The library's one device object: it owns the serial port, the command parser with its
// protocols and the cached device information, runs the open sequence, and has one method
// per module command. Callers use the flat facade of libDazovVEZ.h. The source is split by
// concern: VEZDevice.cpp (line, commands), VEZDevice_Labels.cpp (label items and formats),
// VEZDevice_Downloads.cpp (file, font, image and firmware downloads).
//
// Threading: one caller thread at a time. The reader thread touches only the parser.
// Methods that report success return 1 when the module answered and 0 otherwise; the
// reason is in gLastErrorNo.

#include "DazovErrors.h"
#include "DazovLimits.h"
#include "DazovRecords.h"
#include "HecrProtocol.h"
#include "LabelInfo.h"
#include "LabelPluInfo.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace DAZOV_TSXLIB {

class CommParser;
class DazovVEZInfo;
class DownloadFile;
class SerialPort;

// The printer's label stock code, sent as one byte.
using ReceiptFormatOption = int;
// A font to download; its value is the download's command code.
using FontOption = int;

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

    // Line and life cycle. abort() may come from another thread (a signal watcher) while
    // the caller's thread waits in a request, opens or closes the line.
    int open();
    void close();
    void abort();
    bool active() const { return fActive; }
    // Why the last open() failed, 0 when it succeeded: kErrorOpenRefused when the system
    // refused the device or its settings (the reason in OpenErrno()), kErrorLineInUse, or the
    // handshake's request failure when the module did not answer it.
    int OpenError() const { return fOpenError; }
    int OpenErrno() const { return fOpenErrno; }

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
    // The board's copy of the number ("/etc/macno") since the last open: 0 while every
    // rewrite succeeded (or none was needed), else the errno of the last failed one.
    int SerialNumberFileError() const { return fSerialNumberFileError; }
    bool SerialNumberFileUpdated() const { return fSerialNumberFileUpdated; }
    // The module's error number when it answered the last request with an error
    // response, 0 otherwise.
    int ErrorResponse() const;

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
    // they travel as a 0x501C download in blocks of 256 bytes.
    int WriteEpsonData(const unsigned char *data, int len);
    int EnableEpsonMode();
    int DisableEpsonMode();
    int TestLabel();

    // Label items: the list the module prints from, and label formats read from files.
    static constexpr int kLabelDataMax = kMaxLabelItemsLength;
    static constexpr int kLabelIdMax = kMaxLabelFormatId;
    // Appends an item; the low bytes of id and type are sent. A null text is empty.
    int AddLabel(int id, const char *text, int type);
    int Clearlabel();
    // Sends the packed list as 0x5006 blocks and prints it with 0x5004; 1 when printed.
    // The list stays. A list that packs to more than kLabelDataMax bytes is refused
    // unsent (kErrorDownload).
    int Print();
    // Stores the format of a label format file (replacing one with its id): the label id,
    // or one of the kLabelFormat... failures of DazovErrors.h.
    int LoadLabelFormat(const char *path);
    // Fills the list from a stored format and the record's texts, and prints it.
    int PrintLabel(int labelId, const LabelPluInfo *info);
    const std::vector<Element> &Elements() const { return fElements; }
    // The stored format with that id, null when there is none.
    const LabelInfo *LabelFormat(int labelId) const;

    // Downloads: 1 on success, 0 on failure (the reason in gLastErrorNo and gOnError).
    // The weighing unit's reports pause while one runs.
    int DownloadLabelFormat(const char *path, int n);
    int DownloadLabelBakMap(const char *path, int n);
    int DownloadLabelBakMapData(const char *path, int n);
    // A bitmap image: a file that starts with a BMP header whose sizes agree with the file,
    // otherwise refused unsent (kErrorNotBmpImage).
    int DownloadBMPImage(const char *path, int n);
    // option: the download's command. A number outside 1..0xFFFF or the code of another
    // command is refused unsent (kErrorFontCode).
    int Downloadfont(FontOption option, const char *path);
    // Whether an open file is a BMP image whose header sizes agree with the file.
    static bool IsBmpImage(const DownloadFile &file);
    // The module's firmware (n is not used); boot: through the module's boot loader. The
    // file is checked before the unlock (a regular file of 8192 bytes to what the block
    // numbers address); a block the module takes on no try ends the transfer; after the
    // end the wait for the restart lasts until a status report that came after the end's
    // answer (up to 10 s). 0 also when the module refuses the lock afterwards.
    int Downloadfile(const char *path, int n, bool boot);
    // Restarts the weighing unit into its upgrade mode and waits (up to 65 s) until the
    // module reports after its answer; no wait when it refuses; 1 when it answered.
    int CheckOpBoxProcedureUpgrade();

    // For the tests and the downloads: the parser of the open line.
    CommParser *parser() const { return fParser; }

private:
    VEZDevice();
    ~VEZDevice() = delete; // lives until the process ends

    bool lineOpen() const;
    // The port's open under the line lock: 0, kErrorOpenRefused or kErrorLineInUse.
    int openPort();
    int startReader();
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
    // A file download to the main controller with the weighing unit's reports paused;
    // bmpImage: the file must also be a BMP image, or it is refused unsent.
    int downloadFile(unsigned short command, int extraByte, const char *path,
                     bool bmpImage = false);
    // False when the firmware file was built for another module.
    bool firmwareFits(const DownloadFile &firmware) const;
    int transferFirmware(const DownloadFile &firmware, bool boot);
    // While the module has not reported since an upgrade, reports progress (seconds, i)
    // each second, for up to that many seconds; then (seconds, seconds).
    void waitForRestart(int seconds);

    bool fCortexA9 = false;
    std::atomic<bool> fActive{false};
    // Taken around opening and closing the port and starting the reader, and by abort():
    // a close or open on the caller's thread and an abort from another never meet on the
    // descriptor or the reader's wake-up pipe.
    std::mutex fLineMutex;
    int fOpenError = 0;
    int fOpenErrno = 0;
    int fSerialNumberFileError = 0;
    bool fSerialNumberFileUpdated = false;
    int fTimeout = kDefaultTimeout;
    int fRetryCount = kDefaultRetryCount;
    int fFrequency = kDefaultFrequency;
    int fBaudRate = kDefaultBaudRate;
    std::string fCommName = "/dev/ttyS1";
    // The line (as opened, board tree included) whose module the parser's record of owed
    // answers is about.
    std::string fAnsweringLine;
    std::string fOpBoxVersion;
    std::string fSerialNumber;
    DazovVEZInfo *fInfo;
    CommParser *fParser;
    SerialPort *fPort;
    stOPBoxStatusInfo fOpBoxStatus;
    bool fEpsonPassthrough = false;
    std::vector<Element> fElements;
    std::vector<LabelInfo> fLabelFormats;

    static VEZDevice *tsxdevice;
};

} // namespace DAZOV_TSXLIB

#endif // VEZDEVICE_H
