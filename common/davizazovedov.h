#ifndef DAVIZAZOVEDOV_H
#define DAVIZAZOVEDOV_H

#include <QByteArray>
#include <QObject>
#include <QString>

// Device nodes of the scale board. Two board generations exist ("A9", dual-core, and
// "A8"); they differ in the backlight and power-key nodes.
extern const char *const MAGNETIC_CARD_DEVICE_NAME;
extern const char *const UPS_DEVICE_NAME;
extern const char *const UPS_BAT_PATH_NAME;
extern const char *const UPS_AC_PATH_NAME;
extern const char *const BUZZER_DEVICE_NAME;
extern const char *const TOUCH_SOUND_DEVICE_NAME;
extern const char *const TOUCH_SOUND2_DEVICE_NAME;
extern const char *const IBUTTON_DEVICE_NAME;
extern const char *const PRINT_DEVICE_NAME;
extern const char *const RFID_DEVICE_NAME;
extern const char *const SMART_CARD_DEVICE_NAME;
extern const char *const VFDDISPLAY_DEVICE_NAME;
extern const char *const POWERS_DEVICE_NAME;
extern const char *const POWER_DEVICE_INFO_NAME_A9;
extern const char *const POWER_DEVICE_INFO_NAME_A8;
extern const char *const POWER_DEVICE_SLEEP_NAME;
extern const char *const BRIGHTNESS_MAIN_SCREEN_CONTROL_DEVICE_NAME_A9;
extern const char *const BRIGHTNESS_SECOND_SCREEN_CONTROL_DEVICE_NAME_A9;
extern const char *const BRIGHTNESS_MAIN_SCREEN_CONTROL_DEVICE_NAME_A8;
extern const char *const BRIGHTNESS_SECOND_SCREEN_CONTROL_DEVICE_NAME_A8;
extern const char *const BRIGHTNESS_CONTROL__CURRENT;
extern const char *const BRIGHTNESS_CONTROL__BRIGHTNESS;
extern const char *const BRIGHTNESS_CONTROL__MAX_BRIGHTNESS;
extern const char *const CPU_USE_PATH;

// The board's small device operations: device nodes, buzzer, touch click, backlight,
// cash drawer. Board paths go through MSysRoot, so tests run against a tree of their own.
class DazovFunction : public QObject
{
    Q_OBJECT

public:
    // Buzzer patterns: an index into the board's pattern table.
    enum BUZZERTYPE
    {
        btTriple = 0,
        btFour = 1,
        btOne = 2,
        btTwo = 3,
        btThree = 4,
        btOneTwo = 5
    };
    Q_ENUM(BUZZERTYPE)

    // The device request that sets the buzzer's tone frequency.
    static constexpr unsigned long BUZZER_SET_FREQUENCY = 0x40044201;
    // The device request that opens the cash drawer.
    static constexpr unsigned long CASH_DRAWER_OPEN = 0x40047001;

    // Opens the board node read-write; extraFlags are added to the open flags (O_NONBLOCK
    // for a node that must not hold up its caller).
    static int getDeviceHandle(const QString &path, QString &error, int extraFlags = 0);
    static bool closeDeviceHandle(int &fd);
    static QString errnoToString(int number);
    static bool isCortexA9CPU();
    // 0 when opened; -2 when the node cannot be opened, -1 when the request fails.
    static int openCashDrawer();

    static void beepOne(int freq);
    static void beepTwo(int freq);
    static void beepThree(int freq);
    static void beepError(int freq);
    // beepThree, and beepError's pattern right after it: one write, so the buzzer plays
    // both in turn instead of the second cutting the first short.
    static void beepThreeThenError(int freq);
    static void beepOnKeyPress(int freq);
    static void beep(BUZZERTYPE type, int freq);
    static void beepConfirm(int freq);
    static bool touchBeep(bool on);

    // The frequency the buzzer is set to: out-of-range requests fall back to 4000 Hz.
    static int buzzerFrequency(int freq);

    static int getBackLightValue(bool second);
    static int getMaxBackLightValue(bool second);
    static void setBackLightValue(unsigned int value, bool second);

private:
    static void intBeep(const QByteArray &pattern, int freq);
    static QString backLightFile(const char *attribute, bool second);
};

#endif // DAVIZAZOVEDOV_H
