#ifndef POWERFUNCTION_H
#define POWERFUNCTION_H

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into Qt signals on the thread that created the object. The
// handlers only write one byte into a socket pair; a notifier on the other end does the
// work in the event loop, where anything may be called.
//
// The pairs are process-wide, as the handlers are: they are made by the first object and
// kept for the life of the process. Of several live objects, one reports each signal.
class MTrapProgTermDaemon : public QObject
{
    Q_OBJECT
public:
    explicit MTrapProgTermDaemon(QObject *parent = nullptr);
    ~MTrapProgTermDaemon() override;

    // 0 when both handlers are installed, 1 when SIGINT failed (SIGTERM is then not
    // tried), 2 when SIGTERM failed.
    static int setupUnixSignalHandlers();

    static void interSignalHandler(int);
    static void termSignalHandler(int);

signals:
    void signalTERM();
    void signalINT();

public slots:
    void handleSigInter();
    void handleSigTerm();
    void onINT();
    void onTERM();

private:
    static int sigInterFd[2];
    static int sigTermFd[2];

    QSocketNotifier *snInter = nullptr;
    QSocketNotifier *snTerm = nullptr;
};

// Watches the board's power key and reports its state. The loop wakes at least every
// 100 ms to see exitThread's request.
class MPowerThread : public QThread
{
    Q_OBJECT
public:
    explicit MPowerThread(QObject *parent = nullptr);
    ~MPowerThread() override;

    // The size of an input event as the kernel hands it to this build: 16 bytes for a
    // 32-bit program (the board's), 24 for a 64-bit one. A read of any other size is
    // refused by the device.
    static int inputEventSize();

    // Decodes one input event as read from the power device and emits what it reports;
    // the reading loop calls it, and so does the decoder's fuzz target. Both layouts the
    // kernel uses are read: a time stamp of 8 bytes (32-bit) or 16 bytes (64-bit), then
    // type, code and value in this machine's byte order. False for any other size.
    bool handleInputEvent(const char *event, int size);

signals:
    void sendMessage(QString aMessage);
    void sendData(QString aData);
    void powerKeyStateChanged(int aState);

public slots:
    void exitThread();

protected:
    void run() override;

private:
    std::atomic<bool> fRunning{false};
};

// Sleep, reboot and power-off of the board, the power key, and the program-terminating
// signals, all as Qt signals and slots on the main thread.
class MPowerFunction : public QObject
{
    Q_OBJECT
public:
    explicit MPowerFunction(QObject *parent = nullptr);
    ~MPowerFunction() override;

    void init();

    // Sleeping is off until the application allows it.
    bool isSleepEnabled() const { return fSleepEnabled; }
    void setSleepEnabled(bool enabled) { fSleepEnabled = enabled; }

signals:
    void signalINT();
    void signalTERM();
    void powerKeyStateChanged(int aState);
    void sendMessage(QString aMessage);

public slots:
    void onPowerKeyStateChanged(int aState);
    // 0 when the power state was written, 1 when not, -1 while sleeping is disabled.
    int sleepOn();
    int sleepOff();
    // The exit code of the program run (-1 when it did not run, -2 when it crashed).
    int powerOff();
    int emerPowerOff();
    int reboot();
    void onSignalINT();
    void onSignalTERM();

private:
    int enterToSleep(bool on);

    MPowerThread *fPowerThread = nullptr;
    bool fSleepEnabled = false;
    MTrapProgTermDaemon fTrap;
};

#endif // POWERFUNCTION_H
