// The supplicant's control socket without wpa_cli: our private end, one request and its
// reply.

#include "wpactrlsocket.h"

#include "SysRoot.h"
#include "systemfunction.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char kLocalParent[] = "/tmp";
const char kLocalFolderPattern[] = "/q6_wpa_ctrl_XXXXXX";
const char kLocalSocketName[] = "/socket";
// The replies to the requests sent here are a word or two.
const int kReplyCapacity = 4096;

// The failed call, the path it was about, and the system's own text for the reason (a stale
// socket's "Connection refused" too, which a table of the first few numbers would not
// know). errno is read first, as the failed call left it.
QString failure(const char *call, const QString &path = QString())
{
    const int number = errno;
    QString what = QLatin1String(call);
    if (!path.isEmpty())
        what += QLatin1Char(' ') + path;
    return what + QLatin1String(": ") + MSystemFunction::SysErrorMessage(number);
}

bool toAddress(const QByteArray &path, sockaddr_un *address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= int(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Our end of the exchange. The supplicant answers to the path a request came from, so the
// socket needs one. It is bound in a folder of mode 0700 made for it alone: no other user
// can send it a forged reply, not even before it is connected to the supplicant. The socket
// and its folder go with the object.
class LocalEnd
{
public:
    LocalEnd() = default;
    ~LocalEnd();
    LocalEnd(const LocalEnd &) = delete;
    LocalEnd &operator=(const LocalEnd &) = delete;

    bool open(QString *error);
    int descriptor() const { return fDescriptor; }

private:
    QByteArray fFolder;
    QByteArray fPath;
    int fDescriptor = -1;
};

LocalEnd::~LocalEnd()
{
    if (fDescriptor >= 0)
        ::close(fDescriptor);
    if (!fPath.isEmpty())
        ::unlink(fPath.constData());
    if (!fFolder.isEmpty())
        ::rmdir(fFolder.constData());
}

bool LocalEnd::open(QString *error)
{
    QByteArray folder =
        QFile::encodeName(MSysRoot::path(QLatin1String(kLocalParent))) + kLocalFolderPattern;
    const QString shownFolder = QFile::decodeName(folder);
    if (!::mkdtemp(folder.data())) {
        *error = failure("mkdtemp", shownFolder);
        return false;
    }
    fFolder = folder;
    const QByteArray path = fFolder + kLocalSocketName;
    const QString shownPath = QFile::decodeName(path);
    sockaddr_un address;
    if (!toAddress(path, &address)) {
        *error = QStringLiteral("socket path too long: %1").arg(shownPath);
        return false;
    }
    fDescriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fDescriptor < 0) {
        *error = failure("socket", shownPath);
        return false;
    }
    if (::bind(fDescriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *error = failure("bind", shownPath);
        return false;
    }
    fPath = path;
    if (::chmod(fPath.constData(), S_IRUSR | S_IWUSR) != 0) {
        *error = failure("chmod", shownPath);
        return false;
    }
    return true;
}

bool connectTo(int descriptor, const QString &socketPath, QString *error)
{
    sockaddr_un address;
    if (!toAddress(QFile::encodeName(socketPath), &address)) {
        *error = QStringLiteral("socket path too long: %1").arg(socketPath);
        return false;
    }
    if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *error = failure("connect", socketPath);
        return false;
    }
    return true;
}

bool sendRequest(int descriptor, const QByteArray &request, const QString &socketPath,
                 QString *error)
{
    // Without waiting: a supplicant whose queue is full fails the request at once instead of
    // holding the caller beyond its time-out.
    const ssize_t sent =
        ::send(descriptor, request.constData(), size_t(request.size()), MSG_DONTWAIT);
    if (sent != ssize_t(request.size())) {
        *error = failure("send", socketPath);
        return false;
    }
    return true;
}

bool awaitReply(int descriptor, int timeoutMs, QByteArray *reply, QString *error)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd readable{descriptor, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            *error = failure("poll");
            return false;
        }
        if (ready == 0) {
            *error = QStringLiteral("no reply within %1 ms").arg(timeoutMs);
            return false;
        }
        char buffer[kReplyCapacity];
        const ssize_t size = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0) {
            *error = failure("recv");
            return false;
        }
        *reply = QByteArray(buffer, int(size));
        return true;
    }
}

} // namespace

namespace MWPACtrlSocket {

bool request(const QString &socketPath, const QByteArray &request, int timeoutMs, QByteArray *reply,
             QString *error)
{
    // A fresh end for every request: a late reply to an earlier one, which timed out, can
    // never be taken for the reply to this one.
    LocalEnd local;
    return local.open(error) && connectTo(local.descriptor(), socketPath, error) &&
           sendRequest(local.descriptor(), request, socketPath, error) &&
           awaitReply(local.descriptor(), timeoutMs, reply, error);
}

} // namespace MWPACtrlSocket
