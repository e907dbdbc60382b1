// VEZDevice: the line and its open sequence, the device information and serial number, and
// the module's single-request commands.

#include "VEZDevice.h"

#include "AbstractCommParser.h"
#include "BoardPath.h"
#include "ByteOrder.h"
#include "CommSenders.h"
#include "DateTime.h"
#include "DazovCommands.h"
#include "DazovLimits.h"
#include "DazovOpBoxData.h"
#include "DazovVEZInfo.h"
#include "DazovVEZStatus.h"
#include "LibGlobals.h"
#include "MiscTools.h"
#include "OPBoxStatusInfo.h"
#include "PecrProtocol.h"
#include "PrinterInfo.h"
#include "SensorsCheck.h"
#include "SerialNumberFile.h"
#include "SerialPort.h"
#include "TemperatureExpiation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace DAZOV_TSXLIB {

namespace {

// The device-information request after the handshake.
constexpr int kHandShakeNumber = 8461;
// Each handshake is resent up to this many times; the first answer of any non-negative length ends
// the loop.
constexpr int kHandShakeTries = 3;

constexpr int kAnswerSize = 256;
constexpr int kPrinterInfoAnswerSize = 1024;
// An ECR id answer must be exactly this long; any other length, including the -1 of a failed
// request, is rejected.
constexpr int kSerialAnswerLength = 14;
// Milliseconds PrintSensorsAd waits for its answer in place of the set timeout.
constexpr int kSensorsTimeout = 3000;
constexpr int kTemperatureBlocks = 4;
// Adjust's accepted gravity range, both bounds included.
constexpr int kGravityMin = 9750000;
constexpr int kGravityMax = 9832700;
// WriteEpsonData passes through when the firmware version, read by strtod, is above this: "5.12"
// gives 5.12 and passes through, "5.11" does not, and a version strtod cannot read gives 0, so raw
// writes.
constexpr double kEpsonPassthroughAbove = 5.113;
constexpr int kReportFrequencyOpen = 10;

// Parameters that carry a one-byte value in their high byte.
unsigned short highByteParameter(int value)
{
    // Only the low byte of value is kept: 3 gives 0x0300 and 0x1FF gives 0xFF00.
    return static_cast<unsigned short>((value & 0xFF) << 8);
}

bool validSerialAnswer(const unsigned char *answer, int length)
{
    // The length test comes first, so answer[0] is read only from a full 14-byte answer.
    if (length != kSerialAnswerLength || answer[0] == 0)
        return false;
    return !std::all_of(answer, answer + 8, [](unsigned char byte) { return byte == 0xFF; });
}

} // namespace

VEZDevice *VEZDevice::tsxdevice = nullptr;

VEZDevice *VEZDevice::Instance()
{
    // call_once creates the object once even when several threads make the first call together; it
    // is never deleted.
    static std::once_flag created;
    std::call_once(created, [] { tsxdevice = new VEZDevice; });
    return tsxdevice;
}

VEZDevice::VEZDevice()
    : fInfo(new DazovVEZInfo), fParser(nullptr), fPort(new SerialPort(cmSerialPort))
{
    // Reads that wait, as the owner's setting; every open returns the port to tries of 1 ms.
    fPort->setReadMode(1);
    // The parser works on fPort and carries three protocols: Hecr for the main board, Hecr for the
    // weighing unit, and Pecr.
    fParser = new CommParser(fPort);
    fParser->addProtocol(new HecrProtocol(poMainBoard));
    fParser->addProtocol(new HecrProtocol(poOpBox));
    fParser->addProtocol(new PecrProtocol);
    gLastErrorNo = kErrorNone;
}

// ---------------------------------------------------------------------------------------
// Line and life cycle

bool VEZDevice::lineOpen() const
{
    return fPort->isOpen();
}

void VEZDevice::closeLine()
{
    // The parser is closed outside the line lock; only the port's close shares fLineMutex with
    // openPort, startReader and abort().
    fParser->close();
    std::lock_guard<std::mutex> line(fLineMutex);
    fPort->closeDev();
}

int VEZDevice::openPort()
{
    std::lock_guard<std::mutex> line(fLineMutex);
    // The stored name and speed are copied to the port here, which is why SetCommName and
    // SetBaudRate wait for the next open.
    fPort->setDevName(fCommName);
    fPort->setBaudRate(fBaudRate);
    const int opened = fPort->openDev();
    // Copied on success too, where it is 0, so an earlier failure's reason is not left behind.
    fOpenErrno = fPort->openErrno();
    return opened;
}

// Under the line lock as well: the reader's wake-up pipe, made at the first start, is what
// an abort from another thread writes to.
int VEZDevice::startReader()
{
    std::lock_guard<std::mutex> line(fLineMutex);
    return fParser->start();
}

int VEZDevice::open()
{
    // Whatever an earlier open left running goes first: one reader thread per line.
    closeLine();
    fActive = false;
    // The line may now lead to another module, or to one whose number changed unseen.
    fSerialNumber.clear();
    fSerialNumberFileError = 0;
    fSerialNumberFileUpdated = false;

    // Only kErrorLineInUse reaches gLastErrorNo; for kErrorOpenRefused it keeps its earlier value
    // and the reason is in fOpenErrno.
    fOpenError = openPort();
    if (fOpenError != 0) {
        if (fOpenError == kErrorLineInUse)
            gLastErrorNo = kErrorLineInUse;
        return 0;
    }
    // Answers owed from an earlier connection are still paired with their requests on the
    // same line, so that a late one is dropped there; another line leads to another module.
    const std::string line = BoardPath(fCommName);
    if (line != fAnsweringLine) {
        fParser->forgetExpectedAnswers();
        fAnsweringLine = line;
    }
    // From here a failed open closes what it opened: a reader thread left behind would take
    // the bytes meant for the line's next user.
    if (startReader() != 0) {
        // errno is taken before closeLine, whose calls could overwrite it.
        fOpenErrno = errno;
        fOpenError = kErrorOpenRefused;
        ConsolePrint("CommParser error: Creat read thread failed!\n");
        closeLine();
        return 0;
    }
    // The stored settings are pushed to the parser and port on every open; SetTimeout also sets
    // the port's write timeout.
    fParser->setRetryCount(fRetryCount);
    SetTimeout(fTimeout);

    // The weighing unit's reports are set to 0 while the handshake and information requests run;
    // the result is not checked, and fFrequency changes only if the module answers.
    SetFrequency(0);
    if (!handshake()) {
        // Set by the failed request; a silent module is the usual cause.
        fOpenError = gLastErrorNo != kErrorNone ? int(gLastErrorNo) : kErrorTimeout;
        closeLine();
        return 0;
    }
    // Failures from here on do not fail the open: each query leaves its cached value (fInfo,
    // version, status, serial number) as it was. The device id read here goes into every later
    // Hecr request.
    readDeviceInfo();
    fEpsonPassthrough =
        std::strtod(fInfo->FirmwareVersion().c_str(), nullptr) > kEpsonPassthroughAbove;
    GetOpBoxVer();
    QueryOPBoxStatusInfo(nullptr);
    EcrId();
    SetFrequency(kReportFrequencyOpen);
    // fActive is set only after every step above, and is cleared first by open, close and abort.
    fActive = true;
    return 1;
}

bool VEZDevice::handshake()
{
    // The Pecr sender gets the line speed; the handshake bytes are built once and the same bytes
    // go out on each try.
    PecrCommParser sender(fParser, fBaudRate);
    unsigned char data[PecrCommParser::kHandShakeLength];
    sender.handshakeData(kHandShakeNumber, data);
    // After kHandShakeTries failures the handshake gives up and open reports the failure.
    for (int attempt = 0; attempt < kHandShakeTries; ++attempt) {
        if (sender.sendCmdData(ccmHandShake, kCmdPecrSetup, kParamHandShake, data, sizeof data,
                               nullptr, 0) >= 0)
            return true;
    }
    return false;
}

void VEZDevice::readDeviceInfo()
{
    const unsigned char query[3] = {0xFF, 0x0F, 0x00};
    unsigned char answer[PecrProtocol::kPayloadLength] = {};
    PecrCommParser sender(fParser);
    const int length = sender.sendCmdData(ccmDeviceInfo, kCmdPecrSetup, kParamDeviceInfo, query,
                                          sizeof query, answer, sizeof answer);
    // A failed or empty answer leaves fInfo as an earlier open filled it.
    if (length > 0)
        fInfo->Execute(answer, length);
}

void VEZDevice::close()
{
    closeLine();
    fActive = false;
}

void VEZDevice::abort()
{
    // The close waits for a read in progress, so that the descriptor is never closed (and
    // perhaps reused) under it; the reader, woken after the close, finds the line gone and
    // ends without looking at that descriptor again.
    std::lock_guard<std::mutex> line(fLineMutex);
    fParser->lock();
    fPort->closeDev();
    fParser->unlock();
    fParser->wakeReader();
    fActive = false;
}

void VEZDevice::SetTimeout(int ms)
{
    // One value serves both as the parser's wait for an answer and as the port's write timeout.
    fTimeout = ms;
    fParser->setTimeout(ms);
    fPort->setWriteTimeout(ms);
}

void VEZDevice::SetRetryCount(int count)
{
    fRetryCount = count;
    fParser->setRetryCount(count);
}

// ---------------------------------------------------------------------------------------
// Request helpers

int VEZDevice::request(ProtocolOption option, unsigned short command, unsigned short parameter,
                       const unsigned char *data, int length, unsigned char *answer, int answerSize)
{
    unsigned char scratch[kAnswerSize];
    if (!answer) {
        answer = scratch;
        answerSize = sizeof scratch;
    }
    HecrCommParser sender(fParser, fInfo->DeviceId());
    return sender.sendCmdData(option, command, parameter, data, length, answer, 0, answerSize);
}

int VEZDevice::answered(ProtocolOption option, unsigned short command, unsigned short parameter,
                        const unsigned char *data, int length)
{
    // A zero-length answer still counts as answered; only a negative result gives 0.
    return request(option, command, parameter, data, length) >= 0 ? 1 : 0;
}

int VEZDevice::lockedAnswered(unsigned short command, unsigned short parameter,
                              const unsigned char *data, int length)
{
    // The lock goes out after the request whether it was answered or not, and its own result is
    // ignored; the result is the request's.
    if (!UnLockSafe())
        return 0;
    const int result = answered(poOpBox, command, parameter, data, length);
    LockSafe();
    return result;
}

// ---------------------------------------------------------------------------------------
// Device information and serial number

std::string VEZDevice::DeviceName() const
{
    return fInfo->ModelName();
}

std::string VEZDevice::DeviceId() const
{
    return fInfo->DeviceId();
}

int VEZDevice::DeviceInfo(stDazovDeviceInfo *info) const
{
    if (!info)
        return 0;
    *info = fInfo->toDeviceInfo(fOpBoxVersion);
    return 1;
}

std::string VEZDevice::EcrId()
{
    // A cached number returns without any request; open and SetMacId clear it.
    if (!fSerialNumber.empty())
        return fSerialNumber;
    const std::string path = SerialNumberFilePath();
    // The board's copy is read before asking the module, so a number the module gives can be
    // compared with it.
    const std::string stored = ReadSerialNumberFile(path);
    unsigned char answer[kAnswerSize] = {};
    const int length = request(poMainBoard, kCmdEcrId, 0, nullptr, 0, answer, sizeof answer);
    // An invalid or missing answer leaves the number empty and the file untouched; the empty
    // string is printed and returned, and the next call asks again.
    if (validSerialAnswer(answer, length)) {
        const char *text = reinterpret_cast<const char *>(answer);
        // strnlen stops at the first NUL within the 14 bytes: a NUL at byte 10 gives a
        // 10-character number.
        fSerialNumber.assign(text, strnlen(text, kSerialAnswerLength));
        // The file is rewritten only when its content differs from the number's first
        // kSerialNumberLength characters.
        if (fSerialNumber.compare(0, kSerialNumberLength, stored) != 0) {
            fSerialNumberFileError = WriteSerialNumberFile(path, fSerialNumber);
            fSerialNumberFileUpdated = fSerialNumberFileError == 0;
        }
    }
    ConsolePrint("SN: %s\n", PrintableText(fSerialNumber).c_str());
    return fSerialNumber;
}

int VEZDevice::ErrorResponse() const
{
    return fParser->deviceError();
}

// The board's file holds the number SetMacId writes.
static_assert(kMacIdLength == kSerialNumberLength, "one serial number length");

int VEZDevice::SetMacId(const char *text, int len)
{
    // A text with a fault position other than 0 is refused unsent, and the cached number is kept.
    if (MacIdFaultPosition(text, len) != 0)
        return 0;
    // Once the request is out the module may hold the new number even when its answer is
    // lost, so the cached one is no longer known to be true either way.
    fSerialNumber.clear();
    return request(poMainBoard, kCmdSetMacId, 0, reinterpret_cast<const unsigned char *>(text),
                   len) < 0
               ? 0
               : 1;
}

// ---------------------------------------------------------------------------------------
// Main controller

int VEZDevice::SyncDateTime()
{
    const std::string now = DateTime::Now().toString(dfYYMMDD, tfHHMMSS, 0);
    return answered(poMainBoard, kCmdSyncDateTime, 0,
                    reinterpret_cast<const unsigned char *>(now.data()),
                    static_cast<int>(now.size()));
}

int VEZDevice::Formfeed()
{
    return answered(poMainBoard, kCmdFormfeed);
}

int VEZDevice::AdjustPage(int n)
{
    // The same command as Formfeed, with n in the parameter's high byte: n = 2 gives 0x0200.
    return answered(poMainBoard, kCmdFormfeed, highByteParameter(n));
}

int VEZDevice::ResetLabel()
{
    return answered(poMainBoard, kCmdResetLabel);
}

int VEZDevice::SetLabelAdjust(int n)
{
    // Only the low byte of n is sent: 300 goes out as 44.
    const unsigned char data = static_cast<unsigned char>(n);
    return answered(poMainBoard, kCmdLabelAdjust, 0, &data, 1);
}

int VEZDevice::Query(stDazovVEZStatus *status)
{
    unsigned char answer[kAnswerSize] = {};
    const int length = request(poMainBoard, kCmdQueryStatus, 0, nullptr, 0, answer, sizeof answer);
    // Answers shorter than 5 bytes, and failed requests, give 0 with status untouched.
    if (length < 5)
        return 0;
    DazovVEZStatus parser;
    parser.execute(answer, length);
    if (status)
        *status = parser.record();
    return 1;
}

int VEZDevice::Copy()
{
    return answered(poMainBoard, kCmdCopy);
}

int VEZDevice::SetReceiptType(ReceiptFormatOption option)
{
    const unsigned char data = static_cast<unsigned char>(option);
    return answered(poMainBoard, kCmdSetReceiptType, 0, &data, 1);
}

int VEZDevice::SetCheckClipType(bool flag)
{
    const unsigned char data = flag ? 1 : 0;
    return answered(poMainBoard, kCmdCheckClipType, 0, &data, 1);
}

int VEZDevice::PrintAdReport()
{
    return answered(poMainBoard, kCmdPrintAdReport);
}

int VEZDevice::SetPrintSpeed(int n)
{
    const unsigned char data = static_cast<unsigned char>(n);
    return answered(poMainBoard, kCmdPrintSpeed, 0, &data, 1);
}

int VEZDevice::SetPrintChroma(int n)
{
    const unsigned char data = static_cast<unsigned char>(n);
    return answered(poMainBoard, kCmdPrintChroma, 0, &data, 1);
}

int VEZDevice::OpenDrawer()
{
    return answered(poMainBoard, kCmdOpenDrawer);
}

int VEZDevice::CtlLight(int n)
{
    const unsigned char data = static_cast<unsigned char>(n);
    return answered(poMainBoard, kCmdCtlLight, 0, &data, 1);
}

int VEZDevice::ReadPrinterMSBinfo(stPrinterInfo *info)
{
    unsigned char answer[kPrinterInfoAnswerSize] = {};
    const int length =
        request(poMainBoard, kCmdReadPrinterInfo, 0, nullptr, 0, answer, sizeof answer);
    PrinterInfo parser;
    if (length < PrinterInfo::kMinLength || !parser.Execute(answer, length))
        return 0;
    if (info)
        *info = parser.record();
    return 1;
}

int VEZDevice::ClearPrinterMSBinfo()
{
    return answered(poMainBoard, kCmdClearPrinterInfo);
}

int VEZDevice::EraseSDCard()
{
    return answered(poMainBoard, kCmdEraseSDCard);
}

int VEZDevice::SetAdvertising(const char *text)
{
    unsigned char data[HecrCommParser::kMaxDataLength];
    data[0] = 0xAA;
    data[1] = 0x55;
    const size_t room = sizeof data - 2;
    // strnlen looks at most one byte past room, enough to tell a text that is too long without
    // reading further: with room 10, an 11-character text gives 11 and is refused.
    const size_t length = text ? strnlen(text, room + 1) : 0;
    if (length > room)
        return 0;
    if (length > 0)
        std::memcpy(data + 2, text, length);
    return answered(poMainBoard, kCmdAdvertising, 0, data, static_cast<int>(length + 2));
}

int VEZDevice::PrintSensorsAd(stSensorsCheck *sensors)
{
    // The module measures its sensors before it answers; that takes longer than usual.
    const int previous = fParser->timeout();
    // Only the parser's wait is raised; the port's write timeout keeps the set value.
    fParser->setTimeout(kSensorsTimeout);
    unsigned char answer[kAnswerSize] = {};
    const int length = request(poMainBoard, kCmdSensorsAd, 0, nullptr, 0, answer, sizeof answer);
    fParser->setTimeout(previous);
    // An empty answer counts as success, with sensors left unwritten.
    if (length == 0)
        return 1;
    SensorsCheck parser;
    if (!parser.Execute(answer, length))
        return 0;
    if (sensors)
        *sensors = parser.record();
    return 1;
}

// ---------------------------------------------------------------------------------------
// Weighing unit

int VEZDevice::ResetOpbox()
{
    return answered(poOpBox, kCmdResetOpbox);
}

int VEZDevice::SetFrequency(int n)
{
    if (!answered(poOpBox, kCmdFrequency, highByteParameter(n)))
        return 0;
    fFrequency = n;
    return 1;
}

int VEZDevice::ReadWeight(stDazovOpBoxData *data)
{
    unsigned char answer[kAnswerSize] = {};
    const int length = request(poOpBox, kCmdReadWeight, 0, nullptr, 0, answer, sizeof answer);
    DazovOpBoxData parser;
    if (length < 0 || !parser.Execute(answer, length))
        return 0;
    if (data)
        *data = parser.record(false);
    return 1;
}

int VEZDevice::Zero()
{
    return answered(poOpBox, kCmdZero);
}

int VEZDevice::Tare()
{
    return answered(poOpBox, kCmdTare);
}

int VEZDevice::PreTare(int value)
{
    // The value fills the whole 16-bit parameter rather than its high byte: 70000 is cut to 4464.
    return answered(poOpBox, kCmdPreTare, static_cast<unsigned short>(value));
}

int VEZDevice::SetUnitValue(int value)
{
    return answered(poOpBox, kCmdUnitValue, highByteParameter(value));
}

int VEZDevice::ResetZero()
{
    return answered(poOpBox, kCmdResetZero);
}

int VEZDevice::ZeroStudy()
{
    return lockedAnswered(kCmdZeroStudy);
}

int VEZDevice::FullWeightStudy()
{
    return lockedAnswered(kCmdFullWeightStudy);
}

int VEZDevice::Adjust(int gravity)
{
    if (!UnLockSafe())
        return 0;
    int result = 0;
    // Outside the range nothing is sent between the unlock and the lock, and the result stays 0.
    if (gravity >= kGravityMin && gravity <= kGravityMax) {
        unsigned char data[11] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
        // The gravity fills bytes 7 to 10 of the 11-byte data; the bytes before it are fixed.
        WriteBigEndian(static_cast<uint64_t>(gravity), data + 7, 4);
        result = answered(poOpBox, kCmdAdjust, 0, data, sizeof data);
    }
    // Locked again whatever came of it: the unlock went out.
    LockSafe();
    return result;
}

int VEZDevice::FullWeightf(int value)
{
    return lockedAnswered(kCmdFullWeight, highByteParameter(value));
}

int VEZDevice::SetPrecisionValue(int value)
{
    return lockedAnswered(kCmdPrecision, highByteParameter(value));
}

int VEZDevice::ClearTemperatureExpiation()
{
    return lockedAnswered(kCmdClearTemperature);
}

int VEZDevice::SetTemperatureExpiation(bool on)
{
    const unsigned char data[2] = {static_cast<unsigned char>(on ? 1 : 0), 0x00};
    return lockedAnswered(kCmdSetTemperature, highByteParameter(on ? 1 : 0), data, sizeof data);
}

int VEZDevice::Study25weight()
{
    return lockedAnswered(kCmdStudy25);
}

int VEZDevice::ClearParameter()
{
    return lockedAnswered(kCmdClearParameter);
}

int VEZDevice::ClearLinearity()
{
    return answered(poOpBox, kCmdClearLinearity);
}

int VEZDevice::SetLinearityStatus(int value)
{
    return answered(poOpBox, kCmdLinearityStatus, highByteParameter(value));
}

int VEZDevice::LinearityStudy()
{
    return answered(poOpBox, kCmdLinearityStudy);
}

std::string VEZDevice::GetOpBoxVer()
{
    unsigned char answer[kAnswerSize] = {};
    // Only an answer of at least one byte updates the cached version; otherwise the last known
    // one, empty before any success, is returned.
    if (request(poOpBox, kCmdOpBoxVersion, 0, nullptr, 0, answer, sizeof answer) > 0) {
        char text[8];
        // Two hex digits per byte: answer bytes 0x01 and 0x23 give "0123", which with its NUL fits
        // text.
        snprintf(text, sizeof text, "%02X%02X", answer[0], answer[1]);
        fOpBoxVersion = text;
    }
    return fOpBoxVersion;
}

int VEZDevice::UnLockSafe()
{
    return answered(poOpBox, kCmdUnLockSafe);
}

int VEZDevice::LockSafe()
{
    return answered(poOpBox, kCmdLockSafe);
}

int VEZDevice::QueryOPBoxStatusInfo(stOPBoxStatusInfo *info)
{
    unsigned char answer[kAnswerSize] = {};
    const int length = request(poOpBox, kCmdOpBoxStatus, 0, nullptr, 0, answer, sizeof answer);
    OPBoxStatusInfo parser;
    // More than 8 bytes must come back and parse; only then is fOpBoxStatus replaced.
    if (length <= 8 || !parser.Execute(answer, length, 1))
        return 0;
    fOpBoxStatus = parser.record();
    if (info)
        *info = fOpBoxStatus;
    return 1;
}

int VEZDevice::Rehab()
{
    return lockedAnswered(kCmdRehab);
}

int VEZDevice::ReadTemperatureValue(stTemperatureExpiation *table)
{
    if (!UnLockSafe())
        return 0;
    unsigned char joined[kTemperatureBlocks * kAnswerSize] = {};
    int total = 0;
    bool allAnswered = true;
    // The loop stops at the first failed block; the lock is still sent below.
    for (int block = 0; block < kTemperatureBlocks && allAnswered; ++block) {
        // Each block lands right after the previous ones: lengths 100 and 120 put the third block
        // at offset 220. Each request is offered kAnswerSize bytes, which four blocks fit in the
        // joined buffer.
        const int length = request(poOpBox, kCmdReadTemperature, highByteParameter(block), nullptr,
                                   0, joined + total, kAnswerSize);
        allAnswered = length >= 0;
        // max keeps a -1 from moving the offset back; the loop ends after such a block anyway.
        total += std::max(length, 0);
    }
    LockSafe();
    TemperatureExpiation parser;
    // Any failed block, or fewer than kMinLength bytes in all, gives 0 with table untouched.
    if (!allAnswered || total < TemperatureExpiation::kMinLength || !parser.Execute(joined, total))
        return 0;
    if (table)
        *table = parser.record();
    return 1;
}

// ---------------------------------------------------------------------------------------
// Raw and Epson output

int VEZDevice::WriteData(const unsigned char *data, int len)
{
    // The parser and its framing are bypassed; a write shorter than len counts as failure.
    if (!lineOpen() || !data || len <= 0)
        return 0;
    return fPort->writeData(data, len) == len ? 1 : 0;
}

int VEZDevice::WriteEpsonData(const unsigned char *data, int len)
{
    if (!lineOpen())
        return 0;
    // Without passthrough the bytes go out raw, and WriteData's checks apply.
    if (!fEpsonPassthrough)
        return WriteData(data, len);
    HecrCommParser sender(fParser, fInfo->DeviceId());
    // downloadData reports success as 0, turned here into the usual 1.
    return sender.downloadData(kCmdEpsonData, 0, data, len) == 0 ? 1 : 0;
}

int VEZDevice::EnableEpsonMode()
{
    const unsigned char bytes[] = {0x1B, 0x3D, 0x01};
    return WriteEpsonData(bytes, sizeof bytes);
}

int VEZDevice::DisableEpsonMode()
{
    const unsigned char bytes[] = {0x1B, 0x3D, 0x00};
    return WriteEpsonData(bytes, sizeof bytes);
}

int VEZDevice::TestLabel()
{
    const unsigned char bytes[] = {0x1B, 0x3D, 0x01, 0x12, 0x54, 0x1B, 0x3D, 0x00};
    return WriteEpsonData(bytes, sizeof bytes);
}

} // namespace DAZOV_TSXLIB
