#ifndef KERNELEVENTS_H
#define KERNELEVENTS_H

// Kernel-object events for the hot-plug listener, sent by the test itself as a unicast to
// the listener's port. Only the kernel and holders of CAP_NET_ADMIN may send them, so the
// tests that need it skip for other users.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cerrno>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

// Why events cannot be sent here; empty when they can.
inline QString kernelEventSkipReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("sending kernel-object events needs root (CAP_NET_ADMIN)");
    return QString();
}

// The lines as the kernel sends them, each ended by a zero byte; 0 when sent, else errno.
inline int sendKernelEvent(quint32 portId, const QList<QByteArray> &lines)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return errno;
    QByteArray message;
    for (const QByteArray &line : lines)
        message += line + '\0';
    sockaddr_nl to = {};
    to.nl_family = AF_NETLINK;
    to.nl_pid = portId;
    const ssize_t sent = ::sendto(fd, message.constData(), size_t(message.size()), 0,
                                  reinterpret_cast<const sockaddr *>(&to), sizeof to);
    const int error = sent == message.size() ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace TestSupport

#endif // KERNELEVENTS_H
