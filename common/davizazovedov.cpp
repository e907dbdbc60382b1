#include "davizazovedov.h"

#include "SysRoot.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

const char *const MAGNETIC_CARD_DEVICE_NAME = "/dev/magcard0";
const char *const UPS_DEVICE_NAME = "/dev/ups";
const char *const UPS_BAT_PATH_NAME = "/sys/class/power_supply/Battery/uevent";
const char *const UPS_AC_PATH_NAME = "/sys/class/power_supply/Ac/online";
const char *const BUZZER_DEVICE_NAME = "/dev/buzzer";
const char *const TOUCH_SOUND_DEVICE_NAME = "/sys/class/buzzer/buzzer/touch_beep";
const char *const TOUCH_SOUND2_DEVICE_NAME = "/sys/class/buzzer/buzzer/touch_quiet";
const char *const IBUTTON_DEVICE_NAME = "/dev/omap_hdq0";
const char *const PRINT_DEVICE_NAME = "/dev/ttyprinter0";
const char *const RFID_DEVICE_NAME = "/dev/rfid0";
const char *const SMART_CARD_DEVICE_NAME = "/dev/smartcard1";
const char *const VFDDISPLAY_DEVICE_NAME = "/dev/lcd0";
const char *const POWERS_DEVICE_NAME = "/dev/perdev0";
const char *const POWER_DEVICE_INFO_NAME_A9 = "/dev/input/event2";
const char *const POWER_DEVICE_INFO_NAME_A8 = "/dev/input/event1";
const char *const POWER_DEVICE_SLEEP_NAME = "/dev/sleep0";
const char *const BRIGHTNESS_MAIN_SCREEN_CONTROL_DEVICE_NAME_A9 =
    "/sys/class/backlight/dazov-backlight.0/";
const char *const BRIGHTNESS_SECOND_SCREEN_CONTROL_DEVICE_NAME_A9 =
    "/sys/class/backlight/dazov-backlight.1/";
const char *const BRIGHTNESS_MAIN_SCREEN_CONTROL_DEVICE_NAME_A8 =
    "/sys/class/backlight/pwm-backlight.0/";
const char *const BRIGHTNESS_SECOND_SCREEN_CONTROL_DEVICE_NAME_A8 =
    "/sys/class/backlight/pwm-backlight.1/";
const char *const BRIGHTNESS_CONTROL__CURRENT = "actual_brightness";
const char *const BRIGHTNESS_CONTROL__BRIGHTNESS = "brightness";
const char *const BRIGHTNESS_CONTROL__MAX_BRIGHTNESS = "max_brightness";
const char *const CPU_USE_PATH = "/proc/stat";

namespace {

const char *const kClassName = "DazovFunction";

// The buzzer plays one code per byte written to it.
QByteArray buzzerPattern(DazovFunction::BUZZERTYPE type)
{
    switch (type) {
    case DazovFunction::btTriple:
        return QByteArray("\x03\x03\x03", 3);
    case DazovFunction::btFour:
        return QByteArray(1, '\x04');
    case DazovFunction::btOne:
        return QByteArray(1, '\x01');
    case DazovFunction::btTwo:
        return QByteArray(1, '\x02');
    case DazovFunction::btThree:
        return QByteArray(1, '\x03');
    case DazovFunction::btOneTwo:
        return QByteArray("\x01\x02", 2);
    }
    return QByteArray();
}

int readNumberFile(const QString &fileName, int fallback)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    bool ok = false;
    const int value = QString::fromLatin1(file.readAll()).simplified().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

int DazovFunction::getDeviceHandle(const QString &path, QString &error, int extraFlags)
{
    error.clear();
    const QString boardPath = MSysRoot::path(path);
    if (!QFile::exists(boardPath)) {
        error = QStringLiteral("%1: Device file error.").arg(QLatin1String(kClassName));
        return -1;
    }
    const int fd = ::open(boardPath.toLatin1().constData(), O_RDWR | extraFlags);
    if (fd < 0)
        error = QStringLiteral("%1: Open device %2 error!").arg(QLatin1String(kClassName), path);
    return fd;
}

bool DazovFunction::closeDeviceHandle(int &fd)
{
    if (fd > 0)
        ::close(fd);
    fd = 0;
    return true;
}

QString DazovFunction::errnoToString(int number)
{
    static const char *const texts[] = {"Operation not permitted",
                                        "No such file or directory",
                                        "No such process",
                                        "Interrupted system call",
                                        "I/O error",
                                        "No such device or address",
                                        "Argument list too long",
                                        "Exec format error",
                                        "Bad file number",
                                        "No child processes",
                                        "Try again",
                                        "Out of memory",
                                        "Permission denied",
                                        "Bad address",
                                        "Block device required",
                                        "Device or resource busy",
                                        "File exists",
                                        "Cross-device link",
                                        "No such device",
                                        "Not a directory",
                                        "Is a directory",
                                        "Invalid argument",
                                        "File table overflow",
                                        "Too many open files",
                                        "Not a typewriter",
                                        "Text file busy",
                                        "File too large",
                                        "No space left on device",
                                        "Illegal seek",
                                        "Read-only file system",
                                        "Too many links",
                                        "Broken pipe",
                                        "Math argument out of domain of func",
                                        "Math result not representable"};
    constexpr int count = int(sizeof(texts) / sizeof(texts[0]));
    if (number < 1 || number > count)
        return QStringLiteral("No error code found!");
    return QString::fromLatin1(texts[number - 1]);
}

bool DazovFunction::isCortexA9CPU()
{
    const QByteArray value = qgetenv("DUALCORE_CPU");
    return (value.isEmpty() ? QByteArray("0") : value).toInt() == 1;
}

int DazovFunction::openCashDrawer()
{
    const int fd =
        ::open(MSysRoot::path(QLatin1String(POWERS_DEVICE_NAME)).toLatin1().constData(), O_RDWR);
    if (fd < 1) {
        if (fd == 0)
            ::close(fd);
        return -2;
    }
    const int result = ::ioctl(fd, CASH_DRAWER_OPEN, 0) < 0 ? -1 : 0;
    ::close(fd);
    return result;
}

void DazovFunction::beepOne(int freq)
{
    intBeep(QByteArray(1, '\x01'), freq);
}

void DazovFunction::beepTwo(int freq)
{
    intBeep(QByteArray(1, '\x02'), freq);
}

void DazovFunction::beepThree(int freq)
{
    intBeep(QByteArray(1, '\x03'), freq);
}

void DazovFunction::beepError(int freq)
{
    intBeep(QByteArray(1, '\x04'), freq);
}

void DazovFunction::beepThreeThenError(int freq)
{
    intBeep(QByteArray("\x03\x04", 2), freq);
}

void DazovFunction::beepOnKeyPress(int freq)
{
    beepOne(freq);
}

void DazovFunction::beep(BUZZERTYPE type, int freq)
{
    intBeep(buzzerPattern(type), freq);
}

void DazovFunction::beepConfirm(int freq)
{
    beep(btFour, freq);
}

int DazovFunction::buzzerFrequency(int freq)
{
    return (freq < 1 || freq > 15999) ? 4000 : freq;
}

void DazovFunction::intBeep(const QByteArray &pattern, int freq)
{
    QString error;
    // Without blocking: a buzzer that does not take its byte (a driver stuck, a pipe nobody
    // reads) must not hold up the program that sounds it, whose work is already done.
    int fd = getDeviceHandle(QLatin1String(BUZZER_DEVICE_NAME), error, O_NONBLOCK);
    if (fd < 0) {
        qDebug() << "intBeep: Fail buzzer open.";
        return;
    }
    // The buzzer plays by itself once it has its frequency and pattern; a node that
    // does not take the frequency request still plays at its last one.
    int32_t frequency = buzzerFrequency(freq);
    ::ioctl(fd, BUZZER_SET_FREQUENCY, &frequency);
    if (::write(fd, pattern.constData(), size_t(pattern.size())) < 0)
        qDebug() << "intBeep: Fail buzzer write.";
    closeDeviceHandle(fd);
}

bool DazovFunction::touchBeep(bool on)
{
    QString fileName;
    QByteArray value;
    if (QFile::exists(MSysRoot::path(QLatin1String(TOUCH_SOUND_DEVICE_NAME)))) {
        fileName = QLatin1String(TOUCH_SOUND_DEVICE_NAME);
        value = on ? "1" : "0";
    } else if (QFile::exists(MSysRoot::path(QLatin1String(TOUCH_SOUND2_DEVICE_NAME)))) {
        fileName = QLatin1String(TOUCH_SOUND2_DEVICE_NAME);
        value = on ? "0" : "1";
    } else {
        qDebug() << "intBeep: Touch buzzer path not found.";
        return false;
    }

    QFile file(MSysRoot::path(fileName));
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "intBeep: Fail touch buzzer open.";
        return false;
    }
    qDebug() << QStringLiteral("Current touch sound: %1. On: %2. Value: %3")
                    .arg(fileName, on ? QStringLiteral("true") : QStringLiteral("false"),
                         QString::fromLatin1(value));
    const qint64 written = file.write(value);
    file.close();
    if (written <= 0) {
        qDebug() << "intBeep: Fail touch buzzer write.";
        return false;
    }
    return true;
}

QString DazovFunction::backLightFile(const char *attribute, bool second)
{
    const bool a9 = QFile::exists(MSysRoot::path(
        QLatin1String(BRIGHTNESS_MAIN_SCREEN_CONTROL_DEVICE_NAME_A9) + QLatin1String(attribute)));
    const char *node = a9 ? (second ? BRIGHTNESS_SECOND_SCREEN_CONTROL_DEVICE_NAME_A9
                                    : BRIGHTNESS_MAIN_SCREEN_CONTROL_DEVICE_NAME_A9)
                          : (second ? BRIGHTNESS_SECOND_SCREEN_CONTROL_DEVICE_NAME_A8
                                    : BRIGHTNESS_MAIN_SCREEN_CONTROL_DEVICE_NAME_A8);
    return MSysRoot::path(QLatin1String(node) + QLatin1String(attribute));
}

int DazovFunction::getBackLightValue(bool second)
{
    return readNumberFile(backLightFile(BRIGHTNESS_CONTROL__CURRENT, second), 0);
}

int DazovFunction::getMaxBackLightValue(bool second)
{
    return readNumberFile(backLightFile(BRIGHTNESS_CONTROL__MAX_BRIGHTNESS, second), 100);
}

void DazovFunction::setBackLightValue(unsigned int value, bool second)
{
    // Two callers (the screen saver and the settings screen) may set it at once; the
    // limits must be read and applied as one step.
    static QMutex mutex;
    QMutexLocker locker(&mutex);

    const unsigned int maximum = unsigned(qMax(0, getMaxBackLightValue(second)));
    if (value > maximum)
        value = maximum;
    else if (value < 5)
        value = 5;

    QFile file(backLightFile(BRIGHTNESS_CONTROL__BRIGHTNESS, second));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray::number(value));
}
