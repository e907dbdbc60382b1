#ifndef LIBDAZOVVEZ_H
#define LIBDAZOVVEZ_H

// The device library's flat facade: free functions over the one device object.
//
// Threading contract: call from one thread at a time. Requests block their caller until
// the module answers or the time-out passes; a request made while another waits fails at
// once (GetLastError() kErrorBusy). The event callbacks run on the library's reader thread;
// install them before Open() and do not issue requests from inside them.
//
// Functions that report success return true when the module answered; on false the reason
// is in GetLastError(), one of the numbers of DazovErrors.h or the module's error response
// negated (ErrorResponse() then gives its number). A failed Open() leaves kErrorLineInUse
// when another program holds the line (nothing was sent on it).
// Out-parameters may be null; the call still goes to the module.

#include "DazovErrors.h"
#include "DazovLimits.h"
#include "DazovRecords.h"
#include "LabelPluInfo.h"

#include <string>
#include <vector>

namespace DAZOV_TSXLIB {

extern const char TSXLIBVERSION[];     // "0.2.7"
extern const char TSXLIBCOMPLIETIME[]; // the build stamp of this library version

// Line settings (used at the next Open) and life cycle.
void SetCommName(const char *name);
std::string CommName();
// A speed outside SupportedBaudRates() (slowest first) leaves the line's speed as it was.
void SetBaudRate(int baudRate);
int BaudRate();
std::vector<int> SupportedBaudRates();
// Open() takes the line for this process alone; a failed Open() leaves it closed.
bool Open();
// Gives the line its saved settings back and frees it; a request still waiting fails
// (kErrorLineClosed).
void Close();
void Abort();
bool Active();
int GetLastError();
// Why the last Open() failed, 0 when it succeeded: kErrorOpenRefused when the system
// refused the device or its settings (OpenSystemError() is then the errno: no such file, a
// folder, a regular file or FIFO that is no terminal), kErrorLineInUse when another program
// holds the line, or the handshake's failure (kErrorTimeout, kErrorNotWritten) when the
// module did not answer; in every case nothing but the handshake went out.
int OpenError();
int OpenSystemError();
// The module's error number when it answered the last request with an error response
// (GetLastError() is then its negation), 0 otherwise.
int ErrorResponse();

// The callback types are DazovRecords.h's, beside the records they carry.
void InitOnErrorCallBack(OnErrorCallBack callback);
void InitOnProgressCallBack(OnProgressCallBack callback);
void InitOnOpboxCallBack(OnOpboxCallBack callback);
void InitOnReceiptInfoCallBack(OnReceiptInfoCallBack callback);

void SetCortexA9CPU(bool cortexA9);
// The library's lines on standard output ("SN: ..."): on by default.
void SetConsoleOutput(bool enabled);
bool ConsoleOutput();
int Timeout();
void SetTimeout(int ms);
int RetryCount();
void SetRetryCount(int count);

// Device information and serial number.
std::string DeviceName();
bool DeviceInfo(stDazovDeviceInfo *info);
std::string EcrId();
// Sends nothing and returns false for a number MacIdFaultPosition (DazovLimits.h) refuses.
bool SetMacId(const char *serial, int length);
// The board's copy of the serial number, which Open() and EcrId() rewrite when it differs
// from the module's: its path (Q6_SYSROOT in front when set), and 0 while every rewrite
// since the last Open() succeeded or none was needed, else the errno of the failed one
// (the file then keeps its old content), or kErrorFileNotRegular for a FIFO, device or
// socket in the file's place, which is left alone. Updated: a rewrite since the last
// Open() succeeded and nothing failed after it.
std::string SerialNumberFileName();
int SerialNumberFileError();
bool SerialNumberFileUpdated();

// Printer (main controller).
bool TestLabel();
bool PrintSensorsAd(stSensorsCheck *sensors);
bool Copy();
bool Formfeed();
bool ResetLabel();
bool SetLabelAdjust(int n);
bool AdjustPage(int n);
bool QueryStatus(stDazovVEZStatus *status);
bool SetReceiptType(int option);
bool SetCheckClipType(bool flag);
bool PrintADReport();
bool SetPrintSpeed(int n);
bool SetPrintChroma(int n);
bool SyncDateTime();
bool OpenDrawer();
bool SetAdvertising(const char *text);
bool CtlLight(int n);
bool ReadPrinterMSBinfo(stPrinterInfo *info);
bool ClearPrinterMSBinfo();
bool EraseSDCard();

// Weighing unit.
bool Tare();
bool Zero();
bool PreTare(unsigned short value);
bool SetUnitValue(int value);
bool SetFrequency(int n);
bool LinearityStudy();
bool ClearLinearity();
bool SetLinearityStatus(int value);
bool ZeroStudy();
bool FullWeightStudy();
bool Study25weight();
bool ClearParameter();
bool SetMeasurRange(int value);
bool SetPrecisionValue(int value);
bool Rehab();
bool LockSafe();
bool UnLockSafe();
std::string GetOpBoxVer();
bool AdjustGravity(int gravity);
bool ResetOpbox();
bool ResetZero();
bool ReadWeight(stDazovOpBoxData *data);
bool SetTemperatureExpiation(bool on);
bool ReadTemperatureValue(stTemperatureExpiation *table);
bool ClearTemperatureExpiation();
bool QueryOPBoxStatusInfo(stOPBoxStatusInfo *info);

// Raw bytes to the line, and Epson printer commands.
bool WriteData(const unsigned char *data, int length);
bool WriteEpsonData(const unsigned char *data, int length);
bool EnableEpsonMode();
bool DisableEpsonMode();

// Label items: cleared, added one by one, printed together (the list stays after
// printing). A list that packs to more than kMaxLabelItemsLength bytes is refused unsent
// (kErrorDownload).
bool AddLabelItem(int id, const char *text, int type);
bool ClearLabelItems();
bool PrintAllItems();
// Prints a label of a format stored by LoadLabelFormat (ids up to kMaxLabelFormatId) with the
// record's texts; false without a format, for a higher id or a null record.
bool PrintLabel(int labelId, const LabelPluInfo *info);
// The label id of the stored format, or kLabelFormatNotOpened (no path, not openable, no
// regular file), kLabelFormatTooShort (under 6 bytes), kLabelFormatUnread (read error) or
// kLabelFormatRefused (no label format; longer than kMaxLabelFormatFileLength, refused
// unread). A file refused before reading also leaves its reason in GetLastError(), as the
// downloads below do.
int LoadLabelFormat(const char *path);

// Downloads in 256-byte blocks. The file is opened without blocking and checked first;
// nothing is sent, not even the pause of the reports, when it cannot be opened
// (kErrorOpenFile), is no regular file (a folder, FIFO or device: kErrorFileNotRegular), is
// empty (kErrorFileEmpty) or is larger than kMaxDownloadFileSize (kErrorFileSize). A block the
// module does not take ends the download with kErrorDownload. Progress goes to the progress
// callback as (blocks, blocks sent). The weighing unit's reports pause while a download runs.
bool DownloadLabelFormat(const char *path, int n);
bool DownloadLabelBakMap(const char *path, int n);
// Also refused unsent (kErrorNotBmpImage) unless the file starts with a BMP header whose
// sizes agree with the file.
bool DownloadBMPImage(const char *path, int n);
bool DownloadLabelBakMapData(const char *path, int n);
// option: the font's download command; refused unsent (kErrorFontCode) outside 1..0xFFFF
// or when it is the code of another command.
bool Downloadfont(int option, const char *path);
// The module's firmware at 115200 baud (n is not used); boot: through the module's boot
// loader, whose handshake goes out at 9600 baud. The file is checked as for the downloads
// above, and must hold at least its boot area (kFirmwareBootAreaSize) and at most
// kMaxFirmwareFileSize, before the module is unlocked. A
// block the module takes on no try ends the transfer (false). After the end it waits up
// to 10 s for a status report that comes after the end's answer. False also when the module
// refuses to be locked again afterwards (not in boot mode).
bool Downloadfile(const char *path, int n, bool boot);
// Restarts the weighing unit into its upgrade mode and waits up to 65 s for a status
// report after its answer; true when the module answered the request. A refusal (an
// error response) ends it at once.
bool CheckOpBoxProcedureUpgrade();

} // namespace DAZOV_TSXLIB

#endif // LIBDAZOVVEZ_H
