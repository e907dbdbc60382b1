#ifndef DAZOVRECORDS_H
#define DAZOVRECORDS_H

// The module's answers as the library hands them to its callers and event callbacks.
// They are passed by value and copied field by field by the driver, so they stay plain
// aggregates with a fixed layout (checked below for the two records that cross the
// callbacks).

#include <cstdint>

namespace DAZOV_TSXLIB {

// Device information: identifier, model and versions as texts of at most 16 characters,
// not terminated when a text fills its field.
struct stDazovDeviceInfo
{
    char deviceId[16] = {};
    char modelName[16] = {};
    char firmwareVersion[16] = {};
    char opBoxVersion[16] = {};
    char ipAddress[16] = {};
    int infoByte = 0;
    int settings[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// Printer status of the main controller.
struct stDazovVEZStatus
{
    bool isBusy = false;
    bool isLabelTaken = true; // false while a printed label waits to be taken
    bool isSideCanCopy = false;
    bool isOverweight = false;
    bool isFlashError = false; // never set by the library
    bool isOPBoxError = false;
    bool isStatusBit5 = false;
    bool isAllOk = false;
    bool isNoPaper = false;
    int printerErrorNo = 0;
    int labelType = 0;
    int cassetteType = 0;
    bool isPaperFlag = false;
    uint8_t answerLength = 10; // 10 for a short answer
    bool isExtraFlag1 = false;
    bool isExtraFlag2 = false;
    uint16_t counters[4] = {0, 0, 0, 0};
    int lastByte = 0;

    // Only what the module reports as its state takes part: flags and the three numbers.
    bool operator==(const stDazovVEZStatus &other) const;
    bool operator!=(const stDazovVEZStatus &other) const { return !(*this == other); }
};

// One weighing reading of the weighing unit.
struct stDazovOpBoxData
{
    bool isZero = false;
    bool isTare = false;
    bool isFirmWeight = false;
    bool isCanSale = false;
    bool isOverFlow = false; // filled only for reports delivered to the event callback
    int status = 0;
    int tareMode = 0;
    int byte2 = 0;
    int decimals = 0;
    double netWeight = 0.0;
    double tareWeight = 0.0;
    double thirdWeight = 0.0;
    int rawValues[4] = {0, 0, 0, 0};
};

// Weighing-unit status: answer bytes 1..4 and the 32-bit number at bytes 5..8.
struct stOPBoxStatusInfo
{
    int valid = 0;
    int byte1 = 0;
    int byte2 = 0;
    int byte3 = 0;
    int byte4 = 0;
    int value = 0;
};

// Printer counters.
struct stPrinterInfo
{
    int counter = 0;
    char dateTime[32] = {};
};

struct stTemperatureEntry
{
    int first = 0;
    int second = 0;
    double value = 0.0;
};

// Temperature compensation table of the weighing unit.
struct stTemperatureExpiation
{
    int byte0 = 0;
    int byte1 = 0;
    stTemperatureEntry entries[15];
};

// Printer sensor readings.
struct stSensorsCheck
{
    uint16_t values[4] = {0, 0, 0, 0};
    int firstWord = 0;
};

static_assert(sizeof(stDazovVEZStatus) == 40, "status record layout");
static_assert(sizeof(stDazovOpBoxData) == 64, "weighing record layout");

// The event callbacks, installed through the facade's InitOn*CallBack. The error callback
// gets the number GetLastError() then holds and the library's English line about the
// failure, for a log (see DazovErrors.h for the texts to show).
typedef void (*OnErrorCallBack)(int errorNo, const char *text);
typedef void (*OnProgressCallBack)(int total, int done);
typedef void (*OnOpboxCallBack)(stDazovOpBoxData data);
typedef void (*OnReceiptInfoCallBack)(stDazovVEZStatus status);

} // namespace DAZOV_TSXLIB

#endif // DAZOVRECORDS_H
