#ifndef LINUXFUNCTION_H
#define LINUXFUNCTION_H

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

// The operating system's services: clock, host and user names, system facts, passwords,
// mounting of removable media and the boot partition's read-only switch.
class MLinuxFunction : public QObject
{
    Q_OBJECT
public:
    // Mount flags of USBMount, as the mount system call takes them.
    enum MountFlags
    {
        mfReadOnly = 1,
        mfSynchronous = 16
    };

    static bool setDateTime(const QDateTime &dateTime);
    static bool setDateTimeToHWClock();
    static bool testHardwareRTC();
    static bool setDateTimeFromInternet();

    // Sets the board's name through hostnamectl and puts it on a 127.0.0.1 line of the
    // host table, keeping every other line. The name must be an RFC 1123 host name of at
    // most 64 characters; a refused name, or one hostnamectl refuses, changes nothing.
    static bool setHostName(const QString &name);
    static QString getHostName();
    static QString getUserName();
    static QString getLinuxKernelRelease();
    static QString getLinuxKernelVersion();
    static QString getCommadLineLinuxKernel();
    static QString getCPUModel();
    static QString getCPUSerial();
    static QStringList getOSReleaseFullInfo();
    static QString getOSReleaseDateBuild();

    // passwd's exit code (0 on success); -1 when it could not run or the input is unusable.
    static int changeSystemPassword(const QString &userName, const QString &password);
    static bool changeVNCPassword(const QString &password);
    static bool restartVNCService();

    static bool startCalibrate(const QString &fileName);
    // Waits while the event loop keeps serving events.
    static void pause(int ms);
    static QString errnoToString(int errorNumber);
    // Hexadecimal digits to decimal digit groups; see the source for the grouping. The
    // array is left without its leading zeros and padded to an even length.
    static QByteArray Ba16ToBa10(QByteArray &hexDigits);

    // Device and mount point are used as given: callers pass the real paths.
    static bool USBMount(const QString &device, const QString &mountPoint, int flags);
    static bool USBTestMount(const QString &path);
    static bool USBUMount(const QString &path);
    static bool USBTestMountAndUnMount(const QString &path);
    static bool remountTo(const QDir &dir, bool readWrite);
    static bool remountBootToRW();
    static bool remountBootToRO();
    // Switches the boot line of fstab between ",ro" and ",rw"; false when it already is.
    static bool enBootRW(bool readWrite);
};

#endif // LINUXFUNCTION_H
