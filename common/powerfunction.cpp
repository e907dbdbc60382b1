#include "powerfunction.h"

#include "FilesWorks.h"
#include "SysRoot.h"
#include "davizazovedov.h"
#include "runfunction.h"

#include <QDebug>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <csignal>

#include <linux/input.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kProgramTimeoutMs = 15000;
const int kPowerKeyWaitMs = 100;
const unsigned long kExitThreadWaitMs = 5000;

const char kRebootProgram[] = "/sbin/reboot";
const char kPowerOffProgram[] = "/sbin/poweroff";
const char kEmergencyPowerOffScript[] = "/usr/bin/q6_poweroff.sh";
const char kPowerStateFile[] = "/sys/power/state";

// An input event is a time stamp of two longs, then type (16 bits), code (16 bits) and
// value (32 bits, signed): the fields are its last 8 bytes, whatever the word size.
const int kInputEvent32Size = 16;
const int kInputEvent64Size = 24;
const int kInputTypeFromEnd = 8;
const int kInputCodeFromEnd = 6;
const int kInputValueFromEnd = 4;
static_assert(sizeof(input_event) == kInputEvent32Size || sizeof(input_event) == kInputEvent64Size,
              "the decoder reads the two layouts of the kernel's input event");
// One read takes what the device holds, up to this many events.
const int kEventsPerRead = 16;
const quint16 kEventKey = 1;
const quint16 kKeyPower = 116;
const quint16 kKeySuspend = 205;

QString classText(const char *className, const char *message)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(className), QLatin1String(message));
}

// The board's reboot and power-off programs take "-d 1": one second's delay.
int runBoardProgram(const char *program, const QStringList &args)
{
    return MRunFunction::runSimpleExtProgramm(MSysRoot::path(QLatin1String(program)), args,
                                              kProgramTimeoutMs);
}

QStringList oneSecondDelay()
{
    return {QStringLiteral("-d"), QStringLiteral("1")};
}

void debugText(const char *className, const char *message)
{
    qDebug().noquote() << classText(className, message);
}

// Made once per process, like the handlers that write into them. Both ends are
// non-blocking: a flood of signals then drops bytes instead of blocking the interrupted
// thread inside its own handler, and a reader that finds the byte already taken returns.
bool ensureSignalPair(int pair[2])
{
    if (pair[0] >= 0)
        return true;
    int created[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, created) != 0)
        return false;
    pair[1] = created[1];
    pair[0] = created[0];
    return true;
}

// Interrupted system calls restart, so the rest of the program never sees EINTR from them.
bool installSignalHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signalNumber, &action, nullptr) == 0;
}

void writeSignalByte(int fd)
{
    // The interrupted code may be about to read errno.
    const int savedErrno = errno;
    const char one = 1;
    if (::write(fd, &one, 1) < 0) {
        // Nothing can be reported from a handler; the byte is lost.
    }
    errno = savedErrno;
}

// Reads the byte a handler wrote with the notifier switched off meanwhile; false when
// there was none (another trap took it, or the pair could not be made).
bool takeSignalByte(QSocketNotifier *notifier, int fd)
{
    if (!notifier)
        return false;
    notifier->setEnabled(false);
    char byte = 0;
    const bool taken = ::read(fd, &byte, 1) == 1;
    notifier->setEnabled(true);
    return taken;
}

} // namespace

// ---------------------------------------------------------------------------------------
// MTrapProgTermDaemon

int MTrapProgTermDaemon::sigInterFd[2] = {-1, -1};
int MTrapProgTermDaemon::sigTermFd[2] = {-1, -1};

MTrapProgTermDaemon::MTrapProgTermDaemon(QObject *parent) : QObject(parent)
{
    const char *className = metaObject()->className();
    if (ensureSignalPair(sigInterFd)) {
        snInter = new QSocketNotifier(sigInterFd[1], QSocketNotifier::Read, this);
        connect(snInter, &QSocketNotifier::activated, this, &MTrapProgTermDaemon::handleSigInter);
    } else {
        debugText(className, "Couldn't create INT socketpair!");
    }
    if (ensureSignalPair(sigTermFd)) {
        snTerm = new QSocketNotifier(sigTermFd[1], QSocketNotifier::Read, this);
        connect(snTerm, &QSocketNotifier::activated, this, &MTrapProgTermDaemon::handleSigTerm);
    } else {
        debugText(className, "Couldn't create TERM socketpair!");
    }
    debugText(className, "Created.");
}

MTrapProgTermDaemon::~MTrapProgTermDaemon() = default;

int MTrapProgTermDaemon::setupUnixSignalHandlers()
{
    if (!installSignalHandler(SIGINT, MTrapProgTermDaemon::interSignalHandler))
        return 1;
    if (!installSignalHandler(SIGTERM, MTrapProgTermDaemon::termSignalHandler))
        return 2;
    return 0;
}

void MTrapProgTermDaemon::interSignalHandler(int)
{
    writeSignalByte(sigInterFd[0]);
}

void MTrapProgTermDaemon::termSignalHandler(int)
{
    writeSignalByte(sigTermFd[0]);
}

void MTrapProgTermDaemon::handleSigInter()
{
    if (takeSignalByte(snInter, sigInterFd[1]))
        QTimer::singleShot(0, this, &MTrapProgTermDaemon::onINT);
}

void MTrapProgTermDaemon::handleSigTerm()
{
    if (takeSignalByte(snTerm, sigTermFd[1]))
        QTimer::singleShot(0, this, &MTrapProgTermDaemon::onTERM);
}

void MTrapProgTermDaemon::onINT()
{
    emit signalINT();
}

void MTrapProgTermDaemon::onTERM()
{
    emit signalTERM();
}

// ---------------------------------------------------------------------------------------
// MPowerThread

MPowerThread::MPowerThread(QObject *parent) : QThread(parent) {}

MPowerThread::~MPowerThread()
{
    if (isRunning())
        exitThread();
}

void MPowerThread::run()
{
    const char *className = metaObject()->className();
    fRunning = true;
    const char *device =
        DazovFunction::isCortexA9CPU() ? POWER_DEVICE_INFO_NAME_A9 : POWER_DEVICE_INFO_NAME_A8;
    QString error;
    int fd = DazovFunction::getDeviceHandle(QLatin1String(device), error);
    if (fd < 1) {
        const QString message = classText(className, "Error open power device.");
        qDebug().noquote() << message;
        emit sendMessage(message);
        fRunning = false;
        return;
    }
    emit sendMessage(classText(className, "Power device opened."));
    debugText(className, "Begin work.");

    // poll, not select: a descriptor above FD_SETSIZE would overrun select's set.
    pollfd waitFor = {fd, POLLIN, 0};
    while (fRunning && !isInterruptionRequested()) {
        waitFor.revents = 0;
        const int ready = ::poll(&waitFor, 1, kPowerKeyWaitMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        char events[kEventsPerRead * sizeof(input_event)];
        errno = 0;
        const ssize_t size = (waitFor.revents & POLLIN) ? ::read(fd, events, sizeof events) : -1;
        if (size <= 0) {
            if (errno != EINTR && errno != EAGAIN)
                // A device in error stays "ready"; waiting the period keeps the loop from
                // spinning until it is asked to stop.
                QThread::msleep(kPowerKeyWaitMs);
            continue;
        }
        const int eventSize = inputEventSize();
        const int whole = int(size) / eventSize * eventSize;
        for (int at = 0; at < whole; at += eventSize)
            handleInputEvent(events + at, eventSize);
        if (whole != size)
            qDebug().noquote() << QStringLiteral("%1: Input event cut (%2 of %3 bytes).")
                                      .arg(QLatin1String(className))
                                      .arg(size - whole)
                                      .arg(eventSize);
    }

    DazovFunction::closeDeviceHandle(fd);
    emit sendMessage(classText(className, "Power device closed."));
    debugText(className, "<run> finished.");
}

int MPowerThread::inputEventSize()
{
    return int(sizeof(input_event));
}

bool MPowerThread::handleInputEvent(const char *event, int size)
{
    if (size != kInputEvent32Size && size != kInputEvent64Size)
        return false;
    const char *end = event + size;
    const quint16 type = qFromUnaligned<quint16>(end - kInputTypeFromEnd);
    const quint16 code = qFromUnaligned<quint16>(end - kInputCodeFromEnd);
    const qint32 value = qFromUnaligned<qint32>(end - kInputValueFromEnd);
    if (type != kEventKey)
        return true;
    const char *className = metaObject()->className();
    if (code == kKeyPower) {
        emit powerKeyStateChanged(value);
        emit sendMessage(QStringLiteral("%1: Power key pressed. Code: %2")
                             .arg(QLatin1String(className))
                             .arg(value));
    } else if (code == kKeySuspend && value == 0) {
        const QString message = classText(className, "Suspend key pressed.");
        emit sendMessage(message);
        qDebug().noquote() << message;
    }
    return true;
}

void MPowerThread::exitThread()
{
    debugText(metaObject()->className(), "shutdown start.");
    fRunning = false;
    // Also covers a request that comes before run() has set the flag.
    requestInterruption();
    quit();
    if (!wait(kExitThreadWaitMs)) {
        terminate();
        wait();
    }
}

// ---------------------------------------------------------------------------------------
// MPowerFunction

MPowerFunction::MPowerFunction(QObject *parent) : QObject(parent) {}

MPowerFunction::~MPowerFunction()
{
    const char *className = metaObject()->className();
    if (fPowerThread) {
        debugText(className, "Try stop PowerThread.");
        fPowerThread->exitThread();
        debugText(className, "Stop PowerThread.");
        delete fPowerThread;
        fPowerThread = nullptr;
    }
    debugText(className, "Destroed.");
}

void MPowerFunction::init()
{
    const char *className = metaObject()->className();
    if (MTrapProgTermDaemon::setupUnixSignalHandlers() == 0)
        debugText(className, "Programm terminating handlers installed.");
    else
        debugText(className, "Error install programm terminating handlers!");

    connect(&fTrap, &MTrapProgTermDaemon::signalINT, this, &MPowerFunction::onSignalINT,
            Qt::UniqueConnection);
    connect(&fTrap, &MTrapProgTermDaemon::signalTERM, this, &MPowerFunction::onSignalTERM,
            Qt::UniqueConnection);

    if (!fPowerThread) {
        fPowerThread = new MPowerThread;
        connect(fPowerThread, &MPowerThread::powerKeyStateChanged, this,
                &MPowerFunction::onPowerKeyStateChanged);
        connect(fPowerThread, &MPowerThread::sendMessage, this, &MPowerFunction::sendMessage);
        fPowerThread->start(QThread::InheritPriority);
    }
    debugText(className, "Init complete.");
}

void MPowerFunction::onPowerKeyStateChanged(int aState)
{
    emit powerKeyStateChanged(aState);
}

int MPowerFunction::sleepOn()
{
    return enterToSleep(true);
}

int MPowerFunction::sleepOff()
{
    return enterToSleep(false);
}

int MPowerFunction::enterToSleep(bool on)
{
    if (!fSleepEnabled)
        return -1;
    // Written directly rather than through a shell line: the same bytes reach the kernel.
    const QByteArray state = on ? QByteArrayLiteral("mem") : QByteArrayLiteral("on");
    return MFilesWorks::writeToExistingFile(MSysRoot::path(QLatin1String(kPowerStateFile)), state)
               ? 0
               : 1;
}

int MPowerFunction::powerOff()
{
    debugText(metaObject()->className(), "Shutdown terminal begin...");
    return runBoardProgram(kPowerOffProgram, oneSecondDelay());
}

int MPowerFunction::emerPowerOff()
{
    debugText(metaObject()->className(), "Emergency power down...");
    if (QFileInfo::exists(MSysRoot::path(QLatin1String(kEmergencyPowerOffScript))))
        return runBoardProgram(kEmergencyPowerOffScript, {});
    return runBoardProgram(kPowerOffProgram, oneSecondDelay());
}

int MPowerFunction::reboot()
{
    debugText(metaObject()->className(), "Restart terminal begin...");
    return runBoardProgram(kRebootProgram, oneSecondDelay());
}

void MPowerFunction::onSignalINT()
{
    debugText(metaObject()->className(), "Signal INT.");
    emit signalINT();
}

void MPowerFunction::onSignalTERM()
{
    debugText(metaObject()->className(), "Signal TERM.");
    emit signalTERM();
}
