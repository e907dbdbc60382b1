#ifndef FAKECONTROLSOCKET_H
#define FAKECONTROLSOCKET_H

// The WiFi tests' stand-in for the supplicant's control socket, answering from the same
// reply files as their fake wpa_cli.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestSupport {

// The reply scripted for the nth call of key in dir (dir/key.n, else dir/key), or empty.
inline QByteArray scriptedReply(const QString &dir, const QString &key, int nth)
{
    const QString numbered = dir + '/' + key + '.' + QString::number(nth);
    return readFile(QFileInfo::exists(numbered) ? numbered : dir + '/' + key);
}

inline QString octalMode(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "missing";
    return QString::number(status.st_mode & 0777, 8);
}

// A supplicant's control socket at socketPath, served on a thread of its own while the code
// under test waits for the reply. It answers like the fake wpa_cli, from the same reply
// files in dir (OK when there is none); where wpa_cli would end with an exit code of its
// own, the request gets no answer. Each request goes to the same call record (dir/calls) as
// wpa_cli's calls, as "ctrl: " and the request text, so one list shows the order of both.
// For each request it also notes the sender's socket path and the modes of that socket and
// of its folder, while the sender waits.
class FakeControlSocket
{
public:
    struct Sender
    {
        QString path;
        QString modes; // of the socket and of its folder
    };

    FakeControlSocket(const QString &socketPath, const QString &dir) : fDir(dir)
    {
        QDir().mkpath(QFileInfo(socketPath).path());
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(socketPath);
        if (encoded.size() >= int(sizeof address.sun_path) || ::pipe(fStop) != 0)
            return;
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        fSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fSocket < 0 ||
            ::bind(fSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return;
        fThread = std::thread([this] { serve(); });
    }
    ~FakeControlSocket()
    {
        if (fThread.joinable()) {
            // One byte into an empty pipe of our own: the write neither blocks nor fails.
            const char stop = 's';
            const ssize_t written = ::write(fStop[1], &stop, 1);
            Q_UNUSED(written)
            fThread.join();
        }
        for (int descriptor : {fSocket, fStop[0], fStop[1]}) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    }
    FakeControlSocket(const FakeControlSocket &) = delete;
    FakeControlSocket &operator=(const FakeControlSocket &) = delete;

    bool isServing() const { return fThread.joinable(); }
    QList<Sender> senders() const
    {
        std::lock_guard<std::mutex> lock(fMutex);
        return fSenders;
    }

private:
    void serve()
    {
        pollfd watched[2] = {{fSocket, POLLIN, 0}, {fStop[0], POLLIN, 0}};
        while (::poll(watched, 2, -1) >= 0 && !(watched[1].revents & POLLIN)) {
            if (watched[0].revents & POLLIN)
                answerOne();
        }
    }
    void answerOne()
    {
        char request[4096];
        sockaddr_un from = {};
        socklen_t fromSize = sizeof from;
        const ssize_t size = ::recvfrom(fSocket, request, sizeof request, 0,
                                        reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (size < 0)
            return;
        const QString text = QString::fromLocal8Bit(request, int(size));
        const QString senderPath = QFile::decodeName(from.sun_path);
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fSenders.append({senderPath, octalMode(senderPath) + ' ' +
                                             octalMode(QFileInfo(senderPath).path())});
        }
        QFile calls(fDir + "/calls");
        if (calls.open(QIODevice::Append))
            calls.write(("ctrl: " + text + '\n').toLocal8Bit());
        calls.close();

        const QStringList words = text.split(' ');
        QString key = words.value(0).toLower();
        if (key == "set_network")
            key += '_' + words.value(2);
        const int nth = ++fCounts[key];
        if (QFileInfo::exists(fDir + '/' + key + ".exit"))
            return;
        QByteArray reply = scriptedReply(fDir, key, nth);
        if (reply.isEmpty())
            reply = "OK\n";
        ::sendto(fSocket, reply.constData(), size_t(reply.size()), 0,
                 reinterpret_cast<const sockaddr *>(&from), fromSize);
    }

    QString fDir;
    int fSocket = -1;
    int fStop[2] = {-1, -1};
    std::thread fThread;
    QHash<QString, int> fCounts; // on the serving thread only
    mutable std::mutex fMutex;
    QList<Sender> fSenders;
};

} // namespace TestSupport

#endif // FAKECONTROLSOCKET_H
