#ifndef USBSIGNAL_H
#define USBSIGNAL_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

// Listens to the kernel's device events (netlink, kernel object events) and reports
// devices coming, going and changing. One listener serves the process: take it with
// instance(), call init() while isInited() is false and start it while it is not running.
// The loop wakes at least every 200 ms to see exitThread's request; when it ends, the
// socket is closed and the listener needs init() again before the next start.
class MUSBSignal : public QThread
{
    Q_OBJECT
public:
    static MUSBSignal *instance();

    // Opens and binds the event socket; false (with the reason on debug output) when
    // either fails.
    static bool init();
    static bool isInited();

    ~MUSBSignal() override;

    // The receive buffer. The kernel builds an event from its header (action, '@' and the
    // device path, which names a folder below /sys and so stays under 4096 bytes) and an
    // environment of at most 2048 bytes: every event fits whole. A longer message is cut,
    // and the cut is reported on debug output.
    static constexpr int kEventBufferSize = 8192;

    // Decodes one kernel event message as received and emits what it reports; the
    // receiving loop calls it, and so does the parser's fuzz target.
    void handleEvent(const QByteArray &message);

signals:
    void sendMessage(QString aMessage);
    void sendDebugData(QStringList aLines);
    void sendData(QString aData);
    void deviceAdd(QString aName);
    void deviceRemove(QString aName);
    void deviceChange(QString aName);

public slots:
    void exitThread();

protected:
    void run() override;

private:
    explicit MUSBSignal(QObject *parent = nullptr);
    void receiveEvent();
};

#endif // USBSIGNAL_H
