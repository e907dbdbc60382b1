#ifndef USBFUNCTION_H
#define USBFUNCTION_H

#include <QObject>
#include <QString>

class QTimer;

// Power-cycles the board's USB port to revive a stalled WiFi adapter: after the WiFi link
// has stayed down for 20 s, or, in periodic mode, every interval while the user is active.
class MUSBFunction : public QObject
{
    Q_OBJECT
public:
    explicit MUSBFunction(QObject *parent = nullptr);

    // Writes the port to the USB driver's bind (on) or unbind (off) file; true when every
    // byte was taken.
    static bool intSetUSBPower(bool on, const QString &port);

    void setEnResetWiFi(bool enabled);
    bool isEnResetWiFi() const { return fEnResetWiFi; }
    // Periodic mode: the port is power-cycled every intervalMs once startTimer has run,
    // whatever the WiFi state.
    void setRestartByTimer(bool periodic, int intervalMs);
    bool isRestartByTimer() const { return fRestartByTimer; }

    // Unbinds the port, waits 3000 ms and binds it again, reporting each step.
    void overrideResetUSBPower();
    // overrideResetUSBPower when enabled, then the report for the scale's error log.
    void resetUSBPower();
    void startTimer();

signals:
    void onUSBPowerReset();
    void onUSBPowerOff();
    void onUSBPowerOn();
    void needWriteScaleError(int aErrorCode, QString aErrorText, QString aSource, int aLevel,
                             QString aComment);

public slots:
    void onResetTimerTimeout();
    void onWifiActiveChanged(bool active);
    void onUserActivity();

private:
    QTimer *fResetTimer;
    bool fRestartByTimer = false;
    bool fEnResetWiFi = false;
    const QString fUSBPort;
};

#endif // USBFUNCTION_H
