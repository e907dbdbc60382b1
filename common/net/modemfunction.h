#ifndef MODEMFUNCTION_H
#define MODEMFUNCTION_H

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class MGroupProcess;

// A mobile data link through a USB modem: the PPP daemon is run on the modem's device
// with the access point name and dial number in its environment (its chat script reads
// APN and DIALNO), and the link is followed through the hot-plug listener, where the
// kernel's "ppp" network devices come and go.
//
// Dialling deletes the default route so that pppd can set its own. The deleted route is
// remembered and put back when the link never comes up: pppd cannot start, ends before a
// ppp device appears, or is hung up before that. Otherwise a board whose modem fails
// would lose its wired route until the next reboot.
class MModem : public QObject
{
    Q_OBJECT
public:
    explicit MModem(QObject *parent = nullptr);
    ~MModem() override;

    QString accessPointName() const { return fAccessPointName; }
    void setAccessPointName(const QString &name) { fAccessPointName = name; }
    QString dialNumber() const { return fDialNumber; }
    void setDialNumber(const QString &number) { fDialNumber = number; }
    // A board path ("/dev/ttyUSB0").
    QString modemDevice() const { return fModemDevice; }
    void setModemDevice(const QString &device) { fModemDevice = device; }
    QString pppProgram() const { return fPPPProgram; }
    void setPPPProgram(const QString &program) { fPPPProgram = program; }
    QString routeProgram() const { return fRouteProgram; }
    void setRouteProgram(const QString &program) { fRouteProgram = program; }
    // With logging, the daemon's output is appended to Log/pppd.log and Log/pppd.err.log
    // in the tools directory instead of being signalled.
    bool isLogToFiles() const { return fLogToFiles; }
    void setLogToFiles(bool enabled) { fLogToFiles = enabled; }

    bool isLinkUp() const { return !fPPPDevice.isEmpty(); }
    QString pppDevice() const { return fPPPDevice; }

signals:
    void linkUp();
    void linkDown();
    void pppStarted();
    void pppFinished();
    void pppMessageOut(QByteArray aMessage);
    void pppMessageErr(QByteArray aMessage);

public slots:
    // 0 when the daemon runs; -2 without a dial number or device, -3 when the device file
    // does not exist, -1 when the daemon did not start (the default route is then back).
    int modemDial();
    // Asks a running daemon to end (it hangs up the modem); returns 0.
    int modemHangup();
    void onDeviceAdd(QString aName);
    void onDeviceRemove(QString aName);
    void onPPPStarted();
    void onPPPFinished(int aExitCode, QProcess::ExitStatus aExitStatus);
    void onPPPMessageOut();
    void onPPPMessageErr();

private:
    void waitForHangup();
    void redirectOutput();
    // Deletes the default route, remembering it as the arguments that add it back.
    void deleteDefaultRoute(const QProcessEnvironment &environment);
    void restoreDefaultRoute();
    int runRoute(const QStringList &args, const QProcessEnvironment &environment);

    QString fAccessPointName;
    QString fDialNumber;
    QString fModemDevice;
    QString fPPPProgram;
    QString fRouteProgram;
    MGroupProcess *fPPPProcess;
    bool fLogToFiles = false;
    QString fPPPDevice;
    // "add default ..." for the route the last dial deleted; empty when there is none to
    // put back.
    QStringList fDeletedRoute;
    QProcessEnvironment fRouteEnvironment;
};

#endif // MODEMFUNCTION_H
