#include "usbsignal.h"

#include "linuxfunction.h"

#include <QDebug>

#include <atomic>
#include <cerrno>

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kPollTimeoutMs = 200;
const unsigned long kExitThreadWaitMs = 300;
const unsigned int kAllGroups = 0xFFFFFFFF;

// The listener's socket, shared by the process like the listener itself. Only the kernel
// and holders of CAP_NET_ADMIN may send to a kernel-object event socket, so what arrives
// is trusted as the kernel's word.
sockaddr_nl snl;
pollfd pfd = {-1, POLLIN, 0};
std::atomic<bool> fFlagWork{false};
std::atomic<bool> fInited{false};

const char kClassName[] = "MUSBSignal";

QString classText(const char *message)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(kClassName), QLatin1String(message));
}

struct DeviceAction
{
    const char *prefix;
    void (MUSBSignal::*signal)(QString);
    const char *message;
};

const DeviceAction kDeviceActions[] = {
    {"add@", &MUSBSignal::deviceAdd, "%1: Add USB device (%2)."},
    {"remove@", &MUSBSignal::deviceRemove, "%1: Remove USB device (%2)."},
    {"change@", &MUSBSignal::deviceChange, "%1: Change USB device state (%2)."},
};

// The event's lines: the message split at its zero bytes, blanks collapsed, empty
// pieces (the terminating zero) left out.
QStringList eventLines(const QByteArray &message)
{
    QStringList lines;
    const QList<QByteArray> pieces = message.split('\0');
    for (const QByteArray &piece : pieces) {
        const QString line = QString::fromLocal8Bit(piece).simplified();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// "add@/devices/.../1-1" names the device 1-1: the last non-empty path component.
QString deviceName(const QString &header)
{
    const QString path = header.mid(header.indexOf(QLatin1Char('@')) + 1);
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return components.isEmpty() ? QString() : components.last();
}

} // namespace

MUSBSignal::MUSBSignal(QObject *parent) : QThread(parent) {}

MUSBSignal::~MUSBSignal()
{
    // The loop wakes every 200 ms, so this wait is short; a QThread must not be destroyed
    // while it runs.
    if (isRunning()) {
        fFlagWork = false;
        wait();
    }
}

MUSBSignal *MUSBSignal::instance()
{
    static MUSBSignal listener;
    return &listener;
}

bool MUSBSignal::init()
{
    snl = {};
    snl.nl_family = AF_NETLINK;
    snl.nl_pid = static_cast<__u32>(::getpid());
    snl.nl_groups = kAllGroups;

    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        qDebug().noquote() << classText("Error creating socket.");
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&snl), sizeof snl) < 0) {
        qDebug().noquote() << classText("Error bind socket.");
        ::close(fd);
        return false;
    }
    pfd.fd = fd;
    pfd.events = POLLIN;
    fFlagWork = true;
    fInited = true;
    qDebug().noquote()
        << QStringLiteral("%1: Socket %2 init complete.").arg(QLatin1String(kClassName)).arg(fd);
    return true;
}

bool MUSBSignal::isInited()
{
    return fInited;
}

void MUSBSignal::run()
{
    qDebug().noquote() << classText("Running...");
    while (fFlagWork) {
        pfd.revents = 0;
        const int ready = ::poll(&pfd, 1, kPollTimeoutMs);
        if (ready < 0) {
            const int error = errno;
            if (error != EINTR) {
                qDebug().noquote() << QStringLiteral("%1: Error poll socket (%2: %3).")
                                          .arg(QLatin1String(kClassName))
                                          .arg(error)
                                          .arg(MLinuxFunction::errnoToString(error));
                QThread::msleep(kPollTimeoutMs);
            }
            continue;
        }
        // Also on an error condition alone: receiving clears it (a full queue, ENOBUFS),
        // where polling again would only return at once.
        if (ready > 0)
            receiveEvent();
    }
    ::close(pfd.fd);
    pfd.fd = -1;
    // A later start must open a new socket first.
    fInited = false;
    qDebug().noquote() << classText("<run> finished.");
}

void MUSBSignal::receiveEvent()
{
    char buffer[kEventBufferSize];
    // With MSG_TRUNC the result is the message's whole length, also when it did not fit.
    const ssize_t size = ::recv(pfd.fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (size < 0) {
        const int error = errno;
        if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
            qDebug().noquote() << QStringLiteral("%1: Error recv socket (%2).")
                                      .arg(QLatin1String(kClassName),
                                           MLinuxFunction::errnoToString(error));
        return;
    }
    const int received = size > kEventBufferSize ? kEventBufferSize : int(size);
    if (size > kEventBufferSize)
        qDebug().noquote() << QStringLiteral("%1: Event cut (%2 of %3 bytes).")
                                  .arg(QLatin1String(kClassName))
                                  .arg(received)
                                  .arg(qint64(size));
    handleEvent(QByteArray(buffer, received));
}

void MUSBSignal::handleEvent(const QByteArray &message)
{
    const QStringList lines = eventLines(message);
    if (lines.isEmpty())
        return;
    const QString &header = lines.first();
    for (const DeviceAction &action : kDeviceActions) {
        if (!header.startsWith(QLatin1String(action.prefix), Qt::CaseInsensitive))
            continue;
        const QString name = deviceName(header);
        emit(this->*action.signal)(name);
        emit sendMessage(QString::fromLatin1(action.message).arg(QLatin1String(kClassName), name));
        emit sendDebugData(lines);
        return;
    }
}

void MUSBSignal::exitThread()
{
    qDebug().noquote() << classText("shutdown start.");
    fFlagWork = false;
    wait(kExitThreadWaitMs);
}
