// MDownloadFunction against HTTP and HTTPS servers of the test's own, on 127.0.0.1 only.
// The test re-runs itself inside private network and mount namespaces (unshare -n -m):
// there the loopback link is its own, and a small tmpfs stands for a full disk. Without
// unshare the loopback tests run on the machine's loopback and the full-disk test skips.

#include "downloadfunction.h"

#include <QtTest>

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kBody = "label data\n\x01\x02\x03 and more";
// What the target held before each download: a failed one must leave it byte for byte.
const QByteArray kOldContent = "the previous file\n\x00\xff kept as it was";

// The head of a 200 reply that announces size bytes and closes the connection after them. The body
// is appended apart, so a reply can promise more than it sends: /short.bin promises 1000 bytes,
// sends the 9 bytes of "only this" and closes, and the client sees a body cut short.
QByteArray okHead(qint64 size)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) +
           "\r\nConnection: close\r\n\r\n";
}

// The whole reply for body. For kBody, which is 11 + 3 + 9 = 23 bytes, the head reads
// "Content-Length: 23".
QByteArray okResponse(const QByteArray &body)
{
    return okHead(body.size()) + body;
}

QByteArray redirectResponse(const QByteArray &location)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Bytes that no shorter or shifted copy matches.
QByteArray patternBody(int size)
{
    // Every byte is overwritten below, so the uninitialized allocation is never read.
    QByteArray body(size, Qt::Uninitialized);
    // The same seed on every call, so the server's copy and the test's copy of a body of the same
    // size are equal byte for byte.
    quint32 state = 0x2545F491u;
    for (char &byte : body) {
        // Unsigned 32-bit arithmetic, so the step wraps modulo 2^32 and never overflows into
        // undefined behaviour.
        state = state * 1103515245u + 12345u;
        // Takes bits 23 to 30 of the state: the shift drops the low 23 bits, and the conversion to
        // char keeps the low 8 of what is left. The high bits are used because the low bits of
        // such a power-of-two step repeat with a short period.
        byte = char(state >> 23);
    }
    return body;
}

// The 9-byte body "not found" matches its Content-Length of 9. download expects error -5 with code
// 404, and the old file kept.
const QByteArray kNotFound =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
const QByteArray kServerError =
    "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// readRequest sends this to a request that lacks the path's credentials, then closes. The Basic
// challenge is what lets a client with a user name and a password answer it.
const QByteArray kUnauthorized = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                                 "realm=\"q6\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// /trickle.bin announces 1,000,000 bytes but sends only this many and then holds the connection
// open, so that download never ends on its own. The number is also the size the test expects of
// the open temporary file.
const int kTrickleBytes = 70000;
// A steady but slow body: a chunk every kSteadyGapMs, the whole far longer than one gap.
const int kSteadyChunks = 12;
// Each chunk after the head, so kSteadyBody is 12 × 1000 = 12,000 bytes.
const int kSteadyChunkBytes = 1000;
// The wait before each chunk, so the whole body takes about 12 × 150 = 1800 ms. No single pause
// between chunks exceeds 150 ms.
const int kSteadyGapMs = 150;
// Built once at start-up; /steady.bin serves it, and both timeouts and lowSpeedLimit compare the
// target against it on success.
const QByteArray kSteadyBody = patternBody(kSteadyChunks * kSteadyChunkBytes);

// One answer of the test server: its bytes, sent at once or in chunks with a gap between
// them, and whether the connection is closed after the last byte or kept open and silent.
struct Answer
{
    // Implicit from a QByteArray, so fResponses[path] = okResponse(...) gives an answer sent at
    // once and then closed.
    Answer(const QByteArray &bytes = QByteArray()) : fBytes(bytes) {}
    // Every byte goes out at once and the socket is never closed, so the client waits for bytes
    // that never come: /trickle.bin after part of its body, /stalled.bin right after its head.
    static Answer heldOpen(const QByteArray &bytes)
    {
        Answer answer(bytes);
        answer.fHoldOpen = true;
        return answer;
    }
    // The head goes out at once, the body in chunkBytes pieces, each after gapMs. For /drip.bin in
    // lowSpeedLimit (400 bytes, 1 byte, 50 ms) that is one byte per 50 ms, 20 s in all.
    static Answer paced(const QByteArray &head, const QByteArray &body, int chunkBytes, int gapMs)
    {
        // fBytes holds head and body together; fFirstPart marks where the head ends.
        Answer answer(head + body);
        answer.fFirstPart = head.size();
        answer.fChunkBytes = chunkBytes;
        answer.fGapMs = gapMs;
        return answer;
    }

    // The whole reply as sent on the wire, head included.
    QByteArray fBytes;
    // Read only when fFirstPart is -1; a paced answer always closes after its last chunk.
    bool fHoldOpen = false;
    int fFirstPart = -1; // bytes sent at once; the rest in chunks (all at once when -1)
    // The size of each later chunk. The last may be shorter, since mid stops at the end of fBytes.
    int fChunkBytes = 0;
    // The pause before every chunk, the first one included.
    int fGapMs = 0;
};

// Answers requests from a table of paths. A path missing from the table gets no answer at
// all: the connection stays open and silent.
class FakeHttpServer : public QTcpServer
{
public:
    // Keyed by the URL path alone (see readRequest), so the query and the host of a proxied
    // request don't matter.
    QMap<QByteArray, Answer> fResponses;
    // Paths answered only when the request carries these credentials.
    QMap<QByteArray, QByteArray> fCredentials;
    // Every request line in order of arrival, over all connections, whether answered or not. init
    // clears fServer's list before each case.
    QList<QByteArray> fRequestLines;
    // Each request's head, its request line and header lines.
    QList<QByteArray> fRequestHeads;

    // listen with its default port 0 lets the system pick a free port; serverPort then tells
    // which, and base and url build on it.
    bool listenLocal(const QHostAddress &address = QHostAddress::LocalHost)
    {
        return listen(address);
    }
    QByteArray base() const
    {
        return "http" + QByteArray(fCertificate.isNull() ? "" : "s") + "://" +
               serverAddress().toString().toLatin1() + ':' + QByteArray::number(serverPort());
    }
    // base plus the path, e.g. fServer.url("/a.bin").
    QUrl url(const QByteArray &path) const { return QUrl(QString::fromLatin1(base() + path)); }
    // Read by incomingConnection for each new connection, so it must come before any client
    // connects; makeTlsServer calls it before listenLocal.
    void useTls(const QSslCertificate &certificate, const QSslKey &key)
    {
        fCertificate = certificate;
        fKey = key;
    }

protected:
    // One socket per connection, owned by the server through its parent and deleted once the
    // client disconnects.
    void incomingConnection(qintptr descriptor) override
    {
        // QSslSocket derives from QTcpSocket, so the one readyRead handler serves both; on the TLS
        // socket readyRead brings the decrypted bytes.
        QTcpSocket *socket = fCertificate.isNull() ? new QTcpSocket(this) : new QSslSocket(this);
        // The descriptor must be adopted before the handshake starts below.
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The cast succeeds only for the socket made when a certificate was set.
        if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
            tls->setLocalCertificate(fCertificate);
            tls->setPrivateKey(fKey);
            // The handshake runs in the event loop; readRequest sees the request only once it has
            // completed.
            tls->startServerEncryption();
        }
    }

private:
    // Collects a connection's bytes until the blank line that ends the head, then answers from the
    // tables. Any request body is not read, and one readyRead call answers at most one head. A
    // head split over several reads waits in fBuffers for the rest.
    void readRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = fBuffers[socket];
        buffer += socket->readAll();
        // The position of CRLFCRLF; the head ends before it.
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        // Drops the head and its 4-byte terminator from the buffer.
        buffer.remove(0, end + 4);
        // The request line runs up to the first CR.
        const QByteArray requestLine = head.split('\r').first();
        fRequestLines << requestLine;
        fRequestHeads << head;
        // "GET /path HTTP/1.1", or the absolute form a proxy is sent.
        const QByteArray target = requestLine.split(' ').value(1);
        const QByteArray path = QUrl(QString::fromLatin1(target)).path().toLatin1();
        // The request is already recorded, but an unknown path such as /silent.bin gets no reply
        // and an open connection. The timeouts cases rely on this.
        if (!fResponses.contains(path))
            return;
        // The header must follow a CRLF, so the request line can't match it, and its name and
        // scheme must match exactly. Basic joins user and password with a colon, so user "tech"
        // with password "s3cr:et" gives the table's "tech:s3cr:et".
        if (fCredentials.contains(path) &&
            !head.contains("\r\nAuthorization: Basic " + fCredentials[path].toBase64())) {
            socket->write(kUnauthorized);
            socket->disconnectFromHost();
            return;
        }
        // A copy, so a later change to fResponses leaves an answer already under way as it was.
        const Answer answer = fResponses[path];
        // -1: everything at once, then a close unless the answer is held open.
        if (answer.fFirstPart < 0) {
            socket->write(answer.fBytes);
            if (!answer.fHoldOpen)
                socket->disconnectFromHost();
            return;
        }
        // The head part goes out at once; the body follows in chunks.
        socket->write(answer.fBytes.left(answer.fFirstPart));
        sendChunks(socket, answer, answer.fFirstPart);
    }

    // Sends the bytes from onward, one chunk per timer shot, and closes once none are left. For
    // /halves.bin (head H, 2048 bytes, 1024, 300 ms) it writes bytes H to H+1024 after 300 ms and
    // the rest after 600 ms. Then from reaches the size, and the connection closes without another
    // gap.
    void sendChunks(QTcpSocket *socket, const Answer &answer, int from)
    {
        // disconnectFromHost first writes out any pending bytes, then closes.
        if (from >= answer.fBytes.size()) {
            socket->disconnectFromHost();
            return;
        }
        // The socket is the timer's context: a client that went away takes the rest along.
        QTimer::singleShot(answer.fGapMs, socket, [this, socket, answer, from] {
            socket->write(answer.fBytes.mid(from, answer.fChunkBytes));
            sendChunks(socket, answer, from + answer.fChunkBytes);
        });
    }

    // Bytes received but not yet parsed, per connection.
    QMap<QTcpSocket *, QByteArray> fBuffers;
    // Null means plain HTTP; set by useTls.
    QSslCertificate fCertificate;
    QSslKey fKey;
};

// Takes the class-wide MDownloadFunction settings when made and puts them back when it goes. A
// case that changes them leaves the next cases the values it found, even when a failing QCOMPARE
// returns early.
class ScopedDownloadSettings
{
public:
    ScopedDownloadSettings()
        : fVerify(MDownloadFunction::tlsVerification()),
          fTimeout(MDownloadFunction::downloadTimeoutMs()),
          fIdleTimeout(MDownloadFunction::downloadIdleTimeoutMs()),
          fLowSpeedBytes(MDownloadFunction::downloadLowSpeedBytes()),
          fLowSpeedWindow(MDownloadFunction::downloadLowSpeedWindowMs())
    {}
    // Restores in the order they were taken; the low-speed limit goes back as one pair.
    ~ScopedDownloadSettings()
    {
        MDownloadFunction::setTlsVerification(fVerify);
        MDownloadFunction::setDownloadTimeoutMs(fTimeout);
        MDownloadFunction::setDownloadIdleTimeoutMs(fIdleTimeout);
        MDownloadFunction::setDownloadLowSpeedLimit(fLowSpeedBytes, fLowSpeedWindow);
    }

private:
    bool fVerify;
    int fTimeout;
    int fIdleTimeout;
    // Bytes and window together make one low-speed limit, set back with one call.
    qint64 fLowSpeedBytes;
    int fLowSpeedWindow;
};

// Long enough for any loaded machine: a wait ends as soon as the signal arrives.
const int kSignalWaitMs = 60000;

// A file that can't be opened yields a marker text, not an empty array, so a comparison with
// expected content fails on it.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// True only when every byte went out and was flushed; Truncate drops what the file held before.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size() && file.flush();
}

// The files of a folder, so that a temporary file left behind shows.
QStringList filesIn(const QString &folder)
{
    // Hidden lists dot-named files and System lists entries such as broken links, so a temporary
    // file of any kind left behind breaks a comparison. Sorted by name, e.g. {"out.bin",
    // "real.bin"}.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Sizes of the files this process holds open in folder, named or not.
QList<qint64> openFileSizesIn(const QString &folder)
{
    // Each entry of /proc/self/fd is a link to an open file; its link text starts with the file's
    // path, even for a file that has no name in the folder.
    QList<qint64> sizes;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // System keeps entries whose link leads to no named file.
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::System)) {
        const QString path = descriptors.filePath(name);
        struct stat status;
        // The '/' keeps a sibling folder with the same prefix from matching. stat follows the link
        // to the open file itself, so it gives the current size even of a file without a name.
        if (QFile::symLinkTarget(path).startsWith(folder + '/') &&
            ::stat(QFile::encodeName(path).constData(), &status) == 0)
            sizes << qint64(status.st_size);
    }
    return sizes;
}

// The private namespaces the test runs in. The parent hands its own namespaces down in an
// environment variable, so the child can tell that it is inside new ones.
const char kParentNamespaces[] = "Q6_TST_DOWNLOAD_PARENT_NS";

// The link texts of /proc/self/ns/net and mnt, each followed by a space. Two processes in the same
// namespaces get equal texts.
QByteArray namespaceIds()
{
    QByteArray ids;
    for (const char *kind : {"net", "mnt"}) {
        char target[256] = {};
        const QByteArray link = QByteArray("/proc/self/ns/") + kind;
        // readlink writes no terminator; the zeroed buffer and the size - 1 leave room for one.
        const ssize_t length = readlink(link.constData(), target, sizeof(target) - 1);
        // A failed readlink (-1) adds an empty id.
        ids += QByteArray(target, length > 0 ? int(length) : 0) + ' ';
    }
    return ids;
}

// True only when the parent's variable holds two non-empty ids and both differ from this process's
// own. With no variable the split yields one empty item, and the check fails.
bool insidePrivateNamespaces()
{
    const QList<QByteArray> parent = qgetenv(kParentNamespaces).split(' ');
    const QList<QByteArray> own = namespaceIds().split(' ');
    // A failed read of the parent's ids gives an empty item, and that counts as not inside.
    return parent.size() > 1 && !parent.at(0).isEmpty() && parent.at(0) != own.at(0) &&
           !parent.at(1).isEmpty() && parent.at(1) != own.at(1);
}

// -n and -m give new network and mount namespaces. Private propagation keeps the tmpfs that
// fullDisk mounts from reaching the parent's mounts.
const QStringList kUnshareArgs = {"-n", "-m", "--propagation", "private"};

// Runs this program again under unshare; false when this is that run already or unshare
// is not possible here.
bool rerunInsideNamespaces(const QCoreApplication &app, int *exitCode)
{
    // The child is started with the variable set, so it runs its tests here and starts no child of
    // its own.
    if (qEnvironmentVariableIsSet(kParentNamespaces))
        return false;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    // A trial run of "true" under the same flags; when it fails here, e.g. for lack of rights, the
    // tests run in this process without namespaces.
    if (unshare.isEmpty() ||
        QProcess::execute(unshare, kUnshareArgs + QStringList{QStringLiteral("true")}) != 0)
        return false;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child compares these ids with its own in insidePrivateNamespaces.
    environment.insert(QString::fromLatin1(kParentNamespaces), QString::fromLatin1(namespaceIds()));
    child.setProcessEnvironment(environment);
    // The child's output and errors appear as this process's own.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // argv[0] is replaced by the program's path; test names and options pass through unchanged.
    child.start(unshare,
                kUnshareArgs + QStringList{app.applicationFilePath()} + app.arguments().mid(1));
    // A crash or an endless wait counts as exit code 1; otherwise the child's code becomes this
    // process's.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        *exitCode = 1;
    else
        *exitCode = child.exitCode();
    // True tells main to return exitCode and run no tests itself.
    return true;
}

// A new network namespace starts with its loopback link down.
bool raiseLoopback()
{
    // Any AF_INET socket serves as the handle for the interface ioctls.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    // The request is zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Reads the current flags first, so that setting IFF_UP keeps the others.
    bool raised = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    // The set is tried only after a successful read. A failure makes initTestCase fail, since no
    // server could listen on the link.
    raised = raised && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return raised;
}

} // namespace

// The cases share one plain HTTP server with a fixed table of paths, set up once; each case gets a
// fresh folder holding the previous file at out.bin. Cases that need other answers add paths, or
// start servers of their own for TLS, proxies and other origins.
class tst_DownloadFunction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startsWithNoErrors();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void download_data();
    void download();
    void downloadFileFollowsNoRedirect();
    void linkedTargetKeepsItsLink();
    void streamsToTemporaryFileUntilCanceled();
    void timeouts_data();
    void timeouts();
    void fullDisk_data();
    void fullDisk();
    void authentication_data();
    void authentication();
    void proxySwitch_data();
    void proxySwitch();
    void caCertificatesFile_data();
    void caCertificatesFile();
    void tlsTrust_data();
    void tlsTrust();
    void httpsRedirectToHttpRefused();
    void unusableReplies_data();
    void unusableReplies();
    void credentialsStayWithTheirOrigin_data();
    void credentialsStayWithTheirOrigin();
    void secondStartRefused();
    void lowSpeedLimit_data();
    void lowSpeedLimit();

private:
    // Starts a download with the instance and waits for its one downloadFinished.
    bool runDownload(MDownloadFunction &downloader, const QUrl &url);
    // Makes the authority and server certificates once per run, and fills fAuthority.
    bool makeCertificates();
    // Gives server the certificate and key named name and starts it listening on 127.0.0.1.
    bool makeTlsServer(FakeHttpServer &server, const QString &name);
    // Whether the target folder holds the old file alone, unchanged.
    bool oldFileKept() const;

    // Holds every case's folder and the certificate files; removed with the test object.
    QTemporaryDir fDir;
    // Set by init to a folder per case and data row.
    QString fFolder;
    QString fTarget;
    // Listens from initTestCase on; its table persists over all cases.
    FakeHttpServer fServer;
    // The one authority certificate, loaded by makeCertificates.
    QList<QSslCertificate> fAuthority;
};

void tst_DownloadFunction::initTestCase()
{
    QVERIFY(fDir.isValid());
    // In a new network namespace the link must be up before the server can listen on 127.0.0.1.
    if (insidePrivateNamespaces())
        QVERIFY(raiseLoopback());
    QVERIFY(fServer.listenLocal());
    fServer.fResponses["/a.bin"] = okResponse(kBody);
    fServer.fResponses["/missing.bin"] = kNotFound;
    fServer.fResponses["/broken.bin"] = kServerError;
    fServer.fResponses["/short.bin"] = okHead(1000) + "only this";
    fServer.fResponses["/moved.bin"] = redirectResponse("/a.bin");
    fServer.fResponses["/loop.bin"] = redirectResponse("/loop.bin");
    // A redirect to another scheme; the download case expects it refused with one request, so the
    // local file is never read.
    fServer.fResponses["/tofile.bin"] = redirectResponse("file:///etc/hostname");
    // Promises 1,000,000 bytes, sends kTrickleBytes of them and never closes.
    fServer.fResponses["/trickle.bin"] =
        Answer::heldOpen(okHead(1000000) + QByteArray(kTrickleBytes, 'p'));
    // A head and no body: the stall starts right after the headers.
    fServer.fResponses["/stalled.bin"] = Answer::heldOpen(okHead(1000));
    fServer.fResponses["/steady.bin"] =
        Answer::paced(okHead(kSteadyBody.size()), kSteadyBody, kSteadyChunkBytes, kSteadyGapMs);
    fServer.fResponses["/private.bin"] = okResponse(kBody);
    // User "tech" and password "s3cr:et", joined by the colon that Basic puts between them. Other
    // cases add paths to the table: /big.bin, /reply.bin, /hop.bin, /halves.bin and /drip.bin.
    fServer.fCredentials["/private.bin"] = "tech:s3cr:et";
}

// Runs before every case and every data row, so no case sees another's files or requests.
void tst_DownloadFunction::init()
{
    // A fresh folder for every case, holding the previous file at the target.
    fFolder = fDir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + '-' +
                            QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    // The folder is named after the function and the row, spaces made underscores, e.g.
    // "download-not_found". fullDisk mounts its tmpfs on it.
    QVERIFY(QDir().mkpath(fFolder));
    fTarget = fFolder + QStringLiteral("/out.bin");
    // Every case starts with the previous file at the target; oldFileKept compares against it.
    QVERIFY(writeFile(fTarget, kOldContent));
    // fServer outlives the cases, so its records are emptied here; added table entries stay.
    fServer.fRequestLines.clear();
    fServer.fRequestHeads.clear();
}

// A temporary file left behind, or any change to the target, makes it false.
bool tst_DownloadFunction::oldFileKept() const
{
    return filesIn(fFolder) == QStringList{"out.bin"} && readFile(fTarget) == kOldContent;
}

// Refusals emit downloadFinished inside startDownloadFile itself, so the spy must exist before the
// start, and an already-full spy skips the wait. The wait would otherwise look for a second
// signal.
bool tst_DownloadFunction::runDownload(MDownloadFunction &downloader, const QUrl &url)
{
    QSignalSpy finished(&downloader, &MDownloadFunction::downloadFinished);
    downloader.setFileName(fTarget);
    downloader.startDownloadFile(url);
    if (finished.isEmpty() && !finished.wait(kSignalWaitMs))
        return false;
    // A second signal would arrive from the same event processing.
    QCoreApplication::processEvents();
    // Exactly one signal, and the instance reports itself finished.
    return finished.count() == 1 && downloader.isFinished();
}

// The defaults a new instance reports before any download.
void tst_DownloadFunction::startsWithNoErrors()
{
    MDownloadFunction downloader;
    QCOMPARE(downloader.statusText(), QStringLiteral("No errors"));
    QCOMPARE(downloader.errorCode(), 0);
    // A long download on a slow line is never cut by default; a dead one is.
    QCOMPARE(downloader.totalTimeoutMs(), 0);
    // 30 s without any data ends a download.
    QCOMPARE(downloader.idleTimeoutMs(), 30000);
    // A trickle that the idle limit never catches is ended all the same.
    QCOMPARE(downloader.lowSpeedBytes(), qint64(1024));
    QCOMPARE(downloader.lowSpeedWindowMs(), 60000);
    QCOMPARE(MDownloadFunction::downloadLowSpeedBytes(), qint64(1024));
    QCOMPARE(MDownloadFunction::downloadLowSpeedWindowMs(), 60000);
    // Certificates are checked unless switched off.
    QVERIFY(downloader.verifyPeer());
}

// Inputs refused before any request: bad file names give -6, a URL that won't parse gives -3, and
// a target that can't be written gives -4. A "%1" in the status is replaced by the target path.
void tst_DownloadFunction::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("status");

    const QString base = QString::fromLatin1(fServer.base());
    QTest::newRow("url ends in a slash") << base + "/dir/"
                                         << "out.bin" << -6 << "Bad file name in URL";
    // base has no path at all, so there is no file name to take.
    QTest::newRow("url without a path") << base << "out.bin" << -6 << "Bad file name in URL";
    // The unclosed bracket makes the URL invalid.
    QTest::newRow("invalid url") << "http://[::1"
                                 << "out.bin" << -3 << "Bad URL";
    QTest::newRow("missing folder")
        << base + "/a.bin"
        << "no/such/dir/out.bin" << -4 << "Unable to save the file %1: ";
    // The target is fFolder + "/.", the folder itself.
    QTest::newRow("target is a folder") << base + "/a.bin"
                                        << "." << -4 << "Unable to save the file %1: ";
}

void tst_DownloadFunction::refusedBeforeAnyRequest()
{
    QFETCH(QString, url);
    QFETCH(QString, fileName);
    QFETCH(int, errorCode);
    QFETCH(QString, status);
    const QString target = fFolder + '/' + fileName;

    MDownloadFunction downloader;
    QSignalSpy finished(&downloader, &MDownloadFunction::downloadFinished);
    downloader.setFileName(target);
    downloader.startDownloadFile(QUrl(url));
    // Refused at once, before any event processing.
    QCOMPARE(finished.count(), 1);
    // downloadFinished was checked without any event processing, so the refusal came within
    // startDownloadFile.
    QVERIFY(downloader.isFinished());
    QCOMPARE(downloader.errorCode(), errorCode);
    if (status.contains(QLatin1String("%1")))
        status = status.arg(target);
    // The status begins with the expected text; after it comes the reason given by the system.
    QVERIFY2(downloader.statusText().startsWith(status), qPrintable(downloader.statusText()));

    // The blocking call logs each failure with this prefix; the ignore stops it from counting as
    // an unexpected warning.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^MDownloadFunction::downloadFile: ")));
    // The same input must be refused by the static path too, and neither path may have touched the
    // old file.
    QVERIFY(!MDownloadFunction::downloadFile(QUrl(url), target));
    QVERIFY(oldFileKept());
    // One pass of events, so that a request that did go out would reach fServer before the check.
    QCoreApplication::processEvents();
    QVERIFY(fServer.fRequestLines.isEmpty());
}

// The requests column is the number of request lines fServer must see for the row.
void tst_DownloadFunction::download_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("followRedirects");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("requests");

    QTest::newRow("plain") << QByteArray("/a.bin") << false << 0 << "Download success" << 1;
    QTest::newRow("not found") << QByteArray("/missing.bin") << false << -5
                               << "Download failed: * (code: 404)." << 1;
    QTest::newRow("server error") << QByteArray("/broken.bin") << false << -5
                                  << "Download failed: * (code: 500)." << 1;
    // The status is 200, yet the early close makes it an error with the old file kept.
    QTest::newRow("body cut short")
        << QByteArray("/short.bin") << false << -5 << "Download failed: * (code: 200)." << 1;
    // A redirect that isn't followed is its own error, -6, and names the location.
    QTest::newRow("redirect disallowed")
        << QByteArray("/moved.bin") << false << -6 << "Redirect disabled: /a.bin (code: 302)." << 1;
    // Two requests: /moved.bin, then /a.bin.
    QTest::newRow("redirect followed")
        << QByteArray("/moved.bin") << true << 0 << "Download success" << 2;
    // The first request plus kMaxRedirects followed redirects; the next 302 fails the download.
    QTest::newRow("redirect loop") << QByteArray("/loop.bin") << true << -5
                                   << "Download failed: Too many redirects (code: 302)."
                                   << MDownloadFunction::kMaxRedirects + 1;
    QTest::newRow("redirect to a local file")
        << QByteArray("/tofile.bin") << true << -5
        << "Download failed: Redirect refused: file:///etc/hostname (code: 302)." << 1;
}

void tst_DownloadFunction::download()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, followRedirects);
    QFETCH(int, errorCode);
    QFETCH(QString, status);
    QFETCH(int, requests);

    MDownloadFunction downloader;
    // The last progress signal must carry the body's size as both bytes read and total, 23 and 23
    // for kBody.
    QSignalSpy progress(&downloader, &MDownloadFunction::dataReadProgress);
    downloader.setFollowRedirects(followRedirects);
    QVERIFY(runDownload(downloader, fServer.url(path)));
    QCOMPARE(downloader.errorCode(), errorCode);
    // "*" in the expected text stands for Qt's own error text.
    QRegularExpression expected(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(status).replace(QLatin1String("\\*"), QLatin1String(".*"))));
    // The status is escaped as a literal, then each escaped "*" is turned back into ".*", and the
    // whole text must match. So "Download failed: * (code: 404)." accepts any error text of Qt's
    // between the fixed parts.
    QVERIFY2(expected.match(downloader.statusText()).hasMatch(),
             qPrintable(downloader.statusText()));
    // The count also shows that a failed download was not retried.
    QCOMPARE(fServer.fRequestLines.size(), requests);
    if (errorCode == 0) {
        QCOMPARE(filesIn(fFolder), QStringList{"out.bin"});
        QCOMPARE(readFile(fTarget), kBody);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(kBody.size()));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(kBody.size()));
    } else {
        QVERIFY(oldFileKept());
    }
}

void tst_DownloadFunction::downloadFileFollowsNoRedirect()
{
    // The blocking static call writes the target itself, with no instance.
    QVERIFY(MDownloadFunction::downloadFile(fServer.url("/a.bin"), fTarget));
    QCOMPARE(readFile(fTarget), kBody);
    // The caller gets false alone; the reason goes to the log.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("MDownloadFunction::downloadFile: " + fServer.base() +
                                    "/moved.bin: Redirect disabled: /a.bin "
                                    "(code: 302)."));
    // A redirect fails this call, and the file from the call above stays as it was.
    QVERIFY(!MDownloadFunction::downloadFile(fServer.url("/moved.bin"), fTarget));
    QCOMPARE(readFile(fTarget), kBody);
    // No temporary file is left beside the target.
    QCOMPARE(filesIn(fFolder), QStringList{"out.bin"});
}

void tst_DownloadFunction::linkedTargetKeepsItsLink()
{
    // The file is replaced where the link points; the link stays a link.
    const QString real = fFolder + QStringLiteral("/real.bin");
    // The real file takes the old content; out.bin becomes a relative link to it.
    QVERIFY(QFile::rename(fTarget, real));
    QVERIFY(QFile::link(QStringLiteral("real.bin"), fTarget));
    MDownloadFunction downloader;
    QVERIFY(runDownload(downloader, fServer.url("/a.bin")));
    QVERIFY2(downloader.errorCode() == 0, qPrintable(downloader.statusText()));
    // symLinkTarget gives the absolute path, so it compares with real, not with the link text
    // "real.bin".
    QCOMPARE(QFileInfo(fTarget).symLinkTarget(), real);
    QCOMPARE(readFile(real), kBody);
    // Still both names: the link was not replaced by a plain file.
    QCOMPARE(filesIn(fFolder), (QStringList{"out.bin", "real.bin"}));
}

void tst_DownloadFunction::streamsToTemporaryFileUntilCanceled()
{
    MDownloadFunction downloader;
    QSignalSpy finished(&downloader, &MDownloadFunction::downloadFinished);
    downloader.setFileName(fTarget);
    downloader.startDownloadFile(fServer.url("/trickle.bin"));

    // The reply holds at most a bounded part of the body in memory...
    const QNetworkReply *reply = downloader.findChild<QNetworkReply *>();
    // The reply is a child of the downloader while the download runs.
    QVERIFY(reply);
    QVERIFY(MDownloadFunction::kReadBufferSize > 0);
    // A read buffer size of 0 would mean no bound at all for QNetworkReply.
    QCOMPARE(reply->readBufferSize(), MDownloadFunction::kReadBufferSize);
    // ...and what arrived is already on the disk, in a file of the target's folder (Linux
    // may keep it nameless until it replaces the target), while the reply still runs.
    QTRY_COMPARE_WITH_TIMEOUT(openFileSizesIn(fFolder), QList<qint64>{kTrickleBytes},
                              kSignalWaitMs);
    // Before this, the test waited until one file opened in the folder held all 70,000 bytes. The
    // server promised 1,000,000, so the download is still running.
    QVERIFY(finished.isEmpty());
    // The target stays the old file until a download completes.
    QCOMPARE(readFile(fTarget), kOldContent);

    // Canceling emits downloadFinished once, with -1, and the temporary file goes with it.
    downloader.cancelDownload();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(downloader.errorCode(), -1);
    QCOMPARE(downloader.statusText(), QStringLiteral("Download canceled."));
    QVERIFY(oldFileKept());
}

// blocking picks the static downloadFile, which takes the class-wide limits, over an instance with
// its own. 0 in idleMs or totalMs means no limit, as by default.
void tst_DownloadFunction::timeouts_data()
{
    QTest::addColumn<bool>("blocking");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("totalMs");
    QTest::addColumn<QString>("status"); // empty: the download succeeds

    // The steady body takes kSteadyChunks gaps in all, ten times one gap: only an idle limit
    // that is restarted by every chunk lets it through.
    const int steadyIdleMs = 10 * kSteadyGapMs;
    // The head arrives, then nothing; the 500 ms idle limit ends it.
    QTest::newRow("stalled after the headers, instance")
        << false << QByteArray("/stalled.bin") << 500 << 0
        << "Download timed out: no data for 500 ms.";
    // The total limit of 60 s is far off, so the idle limit ends it first.
    QTest::newRow("stalled after the headers, downloadFile")
        << true << QByteArray("/stalled.bin") << 500 << 60000
        << "Download timed out: no data for 500 ms.";
    // /silent.bin is not in the table: the connection is accepted, no reply comes, and the idle
    // limit runs from the start.
    QTest::newRow("never answered, instance") << false << QByteArray("/silent.bin") << 500 << 0
                                              << "Download timed out: no data for 500 ms.";
    // The idle limit is off (0), so only the 300 ms total limit ends it.
    QTest::newRow("never answered, downloadFile's total limit")
        << true << QByteArray("/silent.bin") << 0 << 300
        << "Download timed out: not finished in 300 ms.";
    // The idle limit is 1500 ms, less than the body's 1800 ms in all, but each chunk restarts it
    // within 150 ms.
    QTest::newRow("slow but steady, instance")
        << false << QByteArray("/steady.bin") << steadyIdleMs << 0 << "";
    QTest::newRow("slow but steady, downloadFile")
        << true << QByteArray("/steady.bin") << steadyIdleMs << 60000 << "";
    // The total limit of 500 ms is cut long before the body's 1800 ms have passed.
    QTest::newRow("slow but steady, instance with a total limit")
        << false << QByteArray("/steady.bin") << steadyIdleMs << 500
        << "Download timed out: not finished in 500 ms.";
}

void tst_DownloadFunction::timeouts()
{
    QFETCH(bool, blocking);
    QFETCH(QByteArray, path);
    QFETCH(int, idleMs);
    QFETCH(int, totalMs);
    QFETCH(QString, status);
    const bool succeeds = status.isEmpty();

    if (blocking) {
        // The class-wide limits are set back when this block ends, before the checks below.
        ScopedDownloadSettings settings;
        MDownloadFunction::setDownloadIdleTimeoutMs(idleMs);
        MDownloadFunction::setDownloadTimeoutMs(totalMs);
        // A failure of the blocking call is logged as the URL followed by the status, exactly this
        // text.
        if (!succeeds)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("MDownloadFunction::downloadFile: " +
                                            QString::fromLatin1(fServer.base() + path) + ": " +
                                            status));
        QCOMPARE(MDownloadFunction::downloadFile(fServer.url(path), fTarget), succeeds);
    } else {
        MDownloadFunction downloader;
        downloader.setIdleTimeoutMs(idleMs);
        downloader.setTotalTimeoutMs(totalMs);
        QVERIFY(runDownload(downloader, fServer.url(path)));
        QCOMPARE(downloader.statusText(), succeeds ? QStringLiteral("Download success") : status);
        // Both kinds of timeout report -8.
        QCOMPARE(downloader.errorCode(), succeeds ? 0 : -8);
    }
    if (succeeds) {
        QCOMPARE(filesIn(fFolder), QStringList{"out.bin"});
        // Every succeeding row downloads /steady.bin, so success means the 12,000 bytes of
        // kSteadyBody.
        QCOMPARE(readFile(fTarget), kSteadyBody);
    } else {
        QVERIFY(oldFileKept());
    }
}

// The temporary file and the old file share the disk until the download replaces the target: 1 MiB
// fits beside the old file, and 5 MiB does not.
void tst_DownloadFunction::fullDisk_data()
{
    QTest::addColumn<bool>("blocking");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");

    // The disk is a 2 MiB tmpfs holding the previous file.
    QTest::newRow("fits, instance") << false << 1024 * 1024 << true;
    QTest::newRow("too large, instance") << false << 5 * 1024 * 1024 << false;
    QTest::newRow("too large, downloadFile") << true << 5 * 1024 * 1024 << false;
}

void tst_DownloadFunction::fullDisk()
{
    QFETCH(bool, blocking);
    QFETCH(int, size);
    QFETCH(bool, fits);
    // The mount below needs the private mount namespace.
    if (!insidePrivateNamespaces())
        QSKIP("no private mount namespace for a small tmpfs (unshare -m is not possible here)");

    const QByteArray mountPoint = QFile::encodeName(fFolder);
    // A 2 MiB tmpfs mounted over the case folder; it hides the out.bin that init wrote, so the old
    // file is written again below.
    QVERIFY(::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=2m") == 0);
    // The unmount runs however the case leaves, an early return from a failed check included.
    // MNT_DETACH unmounts even while files on it are still open.
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    QVERIFY(writeFile(fTarget, kOldContent));

    const QByteArray body = patternBody(size);
    // Each row puts a body of its own size in the shared table.
    fServer.fResponses["/big.bin"] = okResponse(body);
    const QString status =
        QStringLiteral("Unable to write the file %1: No space left on device").arg(fTarget);
    if (blocking) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable("MDownloadFunction::downloadFile: " +
                                                      QString::fromLatin1(fServer.base()) +
                                                      "/big.bin: " + status));
        QCOMPARE(MDownloadFunction::downloadFile(fServer.url("/big.bin"), fTarget), fits);
    } else {
        MDownloadFunction downloader;
        QVERIFY(runDownload(downloader, fServer.url("/big.bin")));
        QCOMPARE(downloader.statusText(), fits ? QStringLiteral("Download success") : status);
        // A write failure reports -7.
        QCOMPARE(downloader.errorCode(), fits ? 0 : -7);
    }
    if (fits) {
        QCOMPARE(filesIn(fFolder), QStringList{"out.bin"});
        // QVERIFY rather than QCOMPARE: a failing QCOMPARE would print both bodies of a megabyte.
        QVERIFY(readFile(fTarget) == body);
    } else {
        QVERIFY(oldFileKept());
    }
}

// Only the password that the table holds for /private.bin, "s3cr:et", succeeds; a wrong or missing
// one ends with the server's 401 as error -5.
void tst_DownloadFunction::authentication_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("right credentials") << "tech"
                                       << "s3cr:et" << 0;
    QTest::newRow("wrong password") << "tech"
                                    << "guess" << -5;
    QTest::newRow("none") << ""
                          << "" << -5;
}

void tst_DownloadFunction::authentication()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, errorCode);
    MDownloadFunction downloader;
    downloader.setUserName(user);
    downloader.setPassword(password);
    QVERIFY(runDownload(downloader, fServer.url("/private.bin")));
    QVERIFY2(downloader.errorCode() == errorCode, qPrintable(downloader.statusText()));
    // A refused download leaves the old content.
    QCOMPARE(readFile(fTarget), errorCode == 0 ? kBody : kOldContent);
}

void tst_DownloadFunction::proxySwitch_data()
{
    QTest::addColumn<bool>("useProxy");
    QTest::newRow("proxy") << true;
    // No "no proxy" row: without the proxy the name below would go to the host's resolver,
    // and tests send no traffic beyond this machine's loopback.
}

// The proxy is a FakeHttpServer: readRequest reduces the absolute URL of a proxied request line to
// the path "/a.bin".
void tst_DownloadFunction::proxySwitch()
{
    QFETCH(bool, useProxy);
    // Qt never sends loopback addresses through a proxy, so the address asked for is a
    // name that exists nowhere; only the proxy can answer for it.
    FakeHttpServer proxy;
    // Listens on a free loopback port; the application proxy points there.
    QVERIFY(proxy.listenLocal());
    proxy.fResponses["/a.bin"] = okResponse(kBody);
    // The application proxy is process-wide; it is set back right after the download, before any
    // check that could return early.
    const QNetworkProxy oldProxy = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));

    MDownloadFunction downloader;
    downloader.setUseProxy(useProxy);
    // The .invalid name is reserved and resolves nowhere, so only the proxy can answer.
    const bool ran = runDownload(downloader, QUrl(QStringLiteral("http://q6-test.invalid/a.bin")));
    QNetworkProxy::setApplicationProxy(oldProxy);
    QVERIFY(ran);

    if (useProxy) {
        QCOMPARE(downloader.errorCode(), 0);
        // One request, in the absolute form a proxy is sent.
        QCOMPARE(proxy.fRequestLines,
                 QList<QByteArray>{"GET http://q6-test.invalid/a.bin HTTP/1.1"});
    } else {
        QCOMPARE(downloader.errorCode(), -5);
        QVERIFY(proxy.fRequestLines.isEmpty());
        QVERIFY(oldFileKept());
    }
}

bool tst_DownloadFunction::makeCertificates()
{
    // An authority and two servers' certificates made now, so no key is kept in the source
    // tree: one for 127.0.0.1, one for another host name.
    if (QFileInfo::exists(fDir.filePath(QStringLiteral("wrong-host.pem"))))
        return true;
    // wrong-host.pem is written by the last command, so its existence above means all three
    // commands ran. fAuthority, filled on that first run, is still set.
    const QString authority = fDir.filePath(QStringLiteral("authority"));
    // A P-256 key for each certificate, unencrypted (-nodes), valid for two days.
    const QStringList newKey = {"-newkey", "ec",    "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                "-nodes",  "-days", "2"};
    const QList<QStringList> commands = {
        QStringList{"req", "-x509"} + newKey +
            QStringList{"-keyout", authority + ".key", "-out", authority + ".pem", "-subj",
                        "/CN=q6 test authority"},
        QStringList{"req", "-x509", "-CA", authority + ".pem", "-CAkey", authority + ".key"} +
            newKey +
            QStringList{"-keyout", fDir.filePath("local.key"), "-out", fDir.filePath("local.pem"),
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-addext", "basicConstraints=critical,CA:FALSE"},
        QStringList{"req", "-x509", "-CA", authority + ".pem", "-CAkey", authority + ".key"} +
            newKey +
            QStringList{"-keyout", fDir.filePath("wrong-host.key"), "-out",
                        fDir.filePath("wrong-host.pem"), "-subj", "/CN=wrong.invalid", "-addext",
                        "subjectAltName=DNS:wrong.invalid", "-addext",
                        "basicConstraints=critical,CA:FALSE"}};
    // Runs openssl from the PATH; a command that fails or won't finish stops the rest and returns
    // false.
    for (const QStringList &arguments : commands) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0)
            return false;
    }
    fAuthority = QSslCertificate::fromPath(authority + ".pem");
    // The PEM file must hold exactly one certificate.
    return fAuthority.size() == 1;
}

bool tst_DownloadFunction::makeTlsServer(FakeHttpServer &server, const QString &name)
{
    if (!makeCertificates())
        return false;
    QFile certFile(fDir.filePath(name + ".pem"));
    QFile keyFile(fDir.filePath(name + ".key"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    // Read as an EC key, as -newkey ec made it.
    const QSslKey privateKey(&keyFile, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || privateKey.isNull())
        return false;
    // TLS is set before listening, so the very first connection already gets a QSslSocket.
    server.useTls(certificate, privateKey);
    return server.listenLocal();
}

// Only a file that holds certificates replaces the list; a key file or a missing file is refused.
void tst_DownloadFunction::caCertificatesFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("authority") << "authority.pem" << true;
    QTest::newRow("a key, no certificate") << "authority.key" << false;
    QTest::newRow("missing") << "none.pem" << false;
}

void tst_DownloadFunction::caCertificatesFile()
{
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    QVERIFY(makeCertificates());
    MDownloadFunction downloader;
    // A list set beforehand, the local server's own certificate, must remain after a refused file
    // and be replaced after an accepted one.
    const QList<QSslCertificate> before = {QSslCertificate(readFile(fDir.filePath("local.pem")))};
    QVERIFY(!before.first().isNull());
    downloader.setCaCertificates(before);
    QCOMPARE(downloader.setCaCertificatesFile(fDir.filePath(file)), accepted);
    QCOMPARE(downloader.caCertificates(), accepted ? fAuthority : before);
}

// classVerifies is the class-wide setting. ignore and verifyPeer belong to the instance, and
// trustAuthority loads authority.pem as its CA list. The rows show that asking to ignore errors
// counts only where the class allows it, and that verifyPeer off skips this download's checks.
void tst_DownloadFunction::tlsTrust_data()
{
    QTest::addColumn<bool>("classVerifies");
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<bool>("verifyPeer");
    QTest::addColumn<bool>("trustAuthority");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("refusal"); // empty: the download succeeds

    const QString untrusted =
        QStringLiteral("The issuer certificate of a locally looked up certificate could not be "
                       "found");
    const QString wrongHost =
        QStringLiteral("The host name did not match any of the valid hosts for this certificate");
    // The two refusal texts are Qt's own SSL error texts.
    QTest::newRow("untrusted") << true << false << true << false << "local" << untrusted;
    QTest::newRow("instance asks to ignore, class verifies")
        << true << true << true << false << "local" << untrusted;
    QTest::newRow("class lets the instance ignore") << false << true << true << false << "local"
                                                    << "";
    QTest::newRow("class allows, instance does not ignore")
        << false << false << true << false << "local" << untrusted;
    QTest::newRow("this download's checks off") << true << false << false << false << "local"
                                                << "";
    QTest::newRow("trusted authority") << true << false << true << true << "local"
                                       << "";
    // The authority is trusted, yet the name wrong.invalid does not match 127.0.0.1.
    QTest::newRow("trusted authority, wrong host name")
        << true << false << true << true << "wrong-host" << wrongHost;
}

void tst_DownloadFunction::tlsTrust()
{
    QFETCH(bool, classVerifies);
    QFETCH(bool, ignore);
    QFETCH(bool, verifyPeer);
    QFETCH(bool, trustAuthority);
    QFETCH(QString, server);
    QFETCH(QString, refusal);
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");
    // The class-wide verification setting is restored when the case ends.
    ScopedDownloadSettings settings;
    FakeHttpServer tlsServer;
    QVERIFY(makeTlsServer(tlsServer, server));
    tlsServer.fResponses["/a.bin"] = okResponse(kBody);
    const QUrl url = tlsServer.url("/a.bin");

    // Switching verification off class-wide logs this warning once, at the call below.
    if (!classVerifies)
        QTest::ignoreMessage(QtWarningMsg,
                             "MDownloadFunction: TLS certificate checks switched off class-wide; "
                             "downloads that ignore SSL errors accept any certificate");
    MDownloadFunction::setTlsVerification(classVerifies);
    {
        MDownloadFunction downloader;
        downloader.setIgnoreSslErrors(ignore);
        downloader.setVerifyPeer(verifyPeer);
        if (trustAuthority)
            QVERIFY(downloader.setCaCertificatesFile(fDir.filePath("authority.pem")));
        // Each download that succeeds without a trusted authority logs that the certificate went
        // unchecked.
        if (refusal.isEmpty() && !trustAuthority)
            QTest::ignoreMessage(QtWarningMsg,
                                 "MDownloadFunction: the certificate of 127.0.0.1 is not checked");
        QVERIFY(runDownload(downloader, url));
        if (refusal.isEmpty()) {
            QVERIFY2(downloader.errorCode() == 0, qPrintable(downloader.statusText()));
            QCOMPARE(readFile(fTarget), kBody);
        } else {
            // Any TLS refusal is reported as -5, with Qt's error list in the status.
            QCOMPARE(downloader.errorCode(), -5);
            QVERIFY2(downloader.statusText().startsWith("One or more SSL errors has occurred: ") &&
                         downloader.statusText().contains(refusal),
                     qPrintable(downloader.statusText()));
            QVERIFY(oldFileKept());
        }
    }

    // Whatever this downloader was allowed, the next one in the process checks again, and
    // downloadFile never asks to skip the check.
    QVERIFY(writeFile(fTarget, kOldContent));
    // A fresh instance has the default settings, verification on and no CA list, so the untrusted
    // certificate fails again. The target was written back first, since a successful row replaced
    // it.
    MDownloadFunction next;
    QVERIFY(runDownload(next, url));
    QCOMPARE(next.errorCode(), -5);
    QVERIFY(oldFileKept());

    // The blocking call is given only the authority list and never skips checks, so only the
    // trusted authority with the matching local certificate succeeds.
    const bool blockingSucceeds = trustAuthority && server == QLatin1String("local");
    if (!blockingSucceeds)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^MDownloadFunction::downloadFile: .*One or more SSL errors")));
    // An empty list means no extra trust for the blocking call.
    QCOMPARE(MDownloadFunction::downloadFile(
                 url, fTarget, trustAuthority ? fAuthority : QList<QSslCertificate>()),
             blockingSucceeds);
    QCOMPARE(readFile(fTarget), blockingSucceeds ? kBody : kOldContent);
}

void tst_DownloadFunction::httpsRedirectToHttpRefused()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");
    // A TLS server whose only path redirects to the plain HTTP fServer.
    FakeHttpServer server;
    QVERIFY(makeTlsServer(server, "local"));
    server.fResponses["/down.bin"] = redirectResponse(fServer.base() + "/a.bin");

    MDownloadFunction downloader;
    // Trusting the authority lets the TLS part succeed, so the refusal comes from the step down to
    // http alone.
    downloader.setCaCertificates(fAuthority);
    downloader.setFollowRedirects(true);
    QVERIFY(runDownload(downloader, server.url("/down.bin")));
    QCOMPARE(downloader.errorCode(), -5);
    QVERIFY2(downloader.statusText().startsWith("Download failed: Redirect refused: http://"),
             qPrintable(downloader.statusText()));
    // The TLS server saw the one request, and fServer saw none: the http URL was never fetched.
    QCOMPARE(server.fRequestLines, QList<QByteArray>{"GET /down.bin HTTP/1.1"});
    QVERIFY(fServer.fRequestLines.isEmpty());
    QVERIFY(oldFileKept());
}

// The third column marks rows where Qt ends without an error; for those the test expects its next
// check to fail.
void tst_DownloadFunction::unusableReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("status");          // "*" stands for Qt's own text
    QTest::addColumn<bool>("qtEndsWithoutError"); // a known gap of Qt's chunk decoding

    // The head of a chunked reply; each row appends its own chunks. In "a\r\nlabel
    // data\r\n0\r\n\r\n" the hex size a is the 10 bytes of "label data", and 0 ends the body.
    const QByteArray chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const QByteArray gzipBody = QByteArray::fromHex(
        "1f8b08000000000002034bafca2c5048ca4fa954c84f5328c94855c8494c4acd5148cbcc49e502006e1f2e"
        "061c000000");
    // A reply with the given status line and a correct Content-Length for body.
    const auto withStatus = [](const QByteArray &statusLine, const QByteArray &body) {
        return statusLine + "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    };
    // The status expected for a reply that is not a whole file, built from the reason phrase and
    // the code.
    const auto refused = [](const char *phrase, int code) {
        return QStringLiteral("Download failed: the reply holds no whole file: %1 (code: %2).")
            .arg(QLatin1String(phrase))
            .arg(code);
    };
    const QString notAsked = "Download failed: the body is encoded as gzip, which was not asked "
                             "for (code: 200).";

    QTest::newRow("200, chunked") << chunked + "a\r\nlabel data\r\n0\r\n\r\n"
                                  << "Download success" << false;
    QTest::newRow("203 of a proxy")
        << withStatus("HTTP/1.1 203 Non-Authoritative Information", kBody) << "Download success"
        << false;
    // Two equal Content-Length headers agree, so the download succeeds.
    QTest::newRow("the same length twice")
        << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kBody.size()) +
               "\r\nContent-Length: " + QByteArray::number(kBody.size()) +
               "\r\nConnection: close\r\n\r\n" + kBody
        << "Download success" << false;
    QTest::newRow("304") << QByteArray("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n")
                         << refused("Not Modified", 304) << false;
    QTest::newRow("206, no range asked")
        << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/10\r\n"
                      "Content-Length: 5\r\nConnection: close\r\n\r\nlabel")
        << refused("Partial Content", 206) << false;
    QTest::newRow("300") << withStatus("HTTP/1.1 300 Multiple Choices", "pick one")
                         << refused("Multiple Choices", 300) << false;
    QTest::newRow("202") << withStatus("HTTP/1.1 202 Accepted", "later") << refused("Accepted", 202)
                         << false;
    QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n")
                         << refused("No Content", 204) << false;
    QTest::newRow("unknown 399") << withStatus("HTTP/1.1 399 Odd", kBody) << refused("Odd", 399)
                                 << false;
    // The two lengths disagree; the status names them in the order sent.
    QTest::newRow("conflicting lengths")
        << "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 1024\r\n"
           "Connection: close\r\n\r\n" +
               QByteArray(1024, 'x')
        << "Download failed: Content-Length headers disagree: 10, 1024 (code: 200)." << false;
    // The refusal is the same for a truncated gzip body as for a whole one, so it rests on the
    // Content-Encoding header alone, before any byte is decoded.
    QTest::newRow("gzip, truncated")
        << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
               QByteArray::number(gzipBody.size() - 12) + "\r\nConnection: close\r\n\r\n" +
               gzipBody.left(gzipBody.size() - 12)
        << notAsked << false;
    QTest::newRow("gzip, whole, never asked for")
        << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
               QByteArray::number(gzipBody.size()) + "\r\nConnection: close\r\n\r\n" + gzipBody
        << notAsked << false;
    // "zz" is no hex number.
    QTest::newRow("chunk size zz") << chunked + "5\r\nlabel\r\nzz\r\n data\r\n0\r\n\r\n"
                                   << "Download failed: * (code: 200)." << true;
    QTest::newRow("chunk size -10") << chunked + "5\r\nlabel\r\n-10\r\n data\r\n0\r\n\r\n"
                                    << "Download failed: * (code: 200)." << true;
    // A chunk size far beyond any body the reply holds.
    QTest::newRow("chunk size ffffffffffffffff")
        << chunked + "5\r\nlabel\r\nffffffffffffffff\r\n data\r\n0\r\n\r\n"
        << "Download failed: * (code: 200)." << true;
    // "label" is followed by "XX" where CRLF must end the chunk's data.
    QTest::newRow("chunk data without its CRLF") << chunked + "5\r\nlabelXX5\r\n data\r\n0\r\n\r\n"
                                                 << "Download failed: * (code: 200)." << true;
}

void tst_DownloadFunction::unusableReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, status);
    QFETCH(bool, qtEndsWithoutError);
    // Each row replaces the answer for /reply.bin in the shared table.
    fServer.fResponses["/reply.bin"] = reply;
    MDownloadFunction downloader;
    QVERIFY(runDownload(downloader, fServer.url("/reply.bin")));
    // The file is asked for as the server holds it, never compressed on the way.
    QVERIFY(fServer.fRequestHeads.value(0).contains("\r\nAccept-Encoding: identity"));
    // Every row other than the success rows must be refused with -5 and leave the old file.
    const bool succeeds = status == QLatin1String("Download success");
    // With Abort, the next check's expected failure ends the row there; should it pass instead,
    // QTest reports an unexpected pass.
    if (qtEndsWithoutError)
        QEXPECT_FAIL("",
                     "Qt 5.15 and 6.4 end a chunked body at a chunk line they cannot read "
                     "and report no error; nothing Qt reports tells it from a whole body",
                     Abort);
    QCOMPARE(downloader.errorCode(), succeeds ? 0 : -5);
    QRegularExpression expected(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(status).replace(QLatin1String("\\*"), QLatin1String(".*"))));
    QVERIFY2(expected.match(downloader.statusText()).hasMatch(),
             qPrintable(downloader.statusText()));
    if (succeeds) {
        QCOMPARE(filesIn(fFolder), QStringList{"out.bin"});
        // The chunked row decodes to the 10 bytes of "label data"; the other success rows send
        // kBody.
        QCOMPARE(readFile(fTarget), QTest::currentDataTag() == QByteArray("200, chunked")
                                        ? QByteArray("label data")
                                        : kBody);
    } else {
        QVERIFY(oldFileKept());
    }
}

void tst_DownloadFunction::credentialsStayWithTheirOrigin_data()
{
    QTest::addColumn<QString>("target"); // where the redirect leads
    QTest::addColumn<bool>("given");
    QTest::newRow("same host and port") << "same" << true;
    QTest::newRow("another loopback address") << "address" << false;
    QTest::newRow("another port") << "port" << false;
}

void tst_DownloadFunction::credentialsStayWithTheirOrigin()
{
    QFETCH(QString, target);
    QFETCH(bool, given);
    // Every server asks for the same credentials: only the start host may have them.
    FakeHttpServer other;
    QVERIFY(other.listenLocal(QHostAddress(target == "address" ? "127.0.0.2" : "127.0.0.1")));
    // For "same", the redirect stays on fServer.
    FakeHttpServer &destination = target == "same" ? fServer : other;
    destination.fResponses["/private.bin"] = okResponse(kBody);
    destination.fCredentials["/private.bin"] = "tech:s3cr:et";
    // /hop.bin also asks for credentials, so the first request needs them as well.
    fServer.fResponses["/hop.bin"] = redirectResponse(destination.base() + "/private.bin");
    fServer.fCredentials["/hop.bin"] = "tech:s3cr:et";

    MDownloadFunction downloader;
    downloader.setUserName("tech");
    downloader.setPassword("s3cr:et");
    downloader.setFollowRedirects(true);
    // Withholding credentials from another origin logs a warning that names the URL.
    if (!given)
        QTest::ignoreMessage(QtWarningMsg, qPrintable("MDownloadFunction: credentials withheld "
                                                      "from " +
                                                      other.base() + "/private.bin"));
    QVERIFY(runDownload(downloader, fServer.url("/hop.bin")));
    QByteArray sentToDestination;
    // Every request for /private.bin on the destination, e.g. a first one without credentials and
    // a retry after the 401.
    for (const QByteArray &head : destination.fRequestHeads) {
        if (head.startsWith("GET /private.bin "))
            sentToDestination += head;
    }
    QVERIFY(!sentToDestination.isEmpty());
    // The credentials reached the destination only when it is the same host and port.
    QCOMPARE(sentToDestination.contains("\r\nAuthorization:"), given);
    if (given) {
        QVERIFY2(downloader.errorCode() == 0, qPrintable(downloader.statusText()));
        QCOMPARE(readFile(fTarget), kBody);
    } else {
        QCOMPARE(downloader.errorCode(), -5);
        // Without credentials the destination's 401 ends the download.
        QVERIFY2(downloader.statusText().endsWith("(code: 401)."),
                 qPrintable(downloader.statusText()));
        QVERIFY(oldFileKept());
    }
}

void tst_DownloadFunction::secondStartRefused()
{
    // The first half of the body comes at once, the second a while later.
    const QByteArray body = patternBody(2048);
    // The head goes out at once; the first 1024 bytes follow after 300 ms, and the second after
    // another 300 ms.
    fServer.fResponses["/halves.bin"] = Answer::paced(okHead(body.size()), body, 1024, 300);
    MDownloadFunction downloader;
    QStringList outcomes;
    // Records each end as the error code and the status text, in order.
    connect(&downloader, &MDownloadFunction::downloadFinished, this, [&] {
        outcomes
            << QStringLiteral("%1 %2").arg(downloader.errorCode()).arg(downloader.statusText());
    });
    downloader.setFileName(fTarget);
    downloader.startDownloadFile(fServer.url("/halves.bin"));
    // The temporary file holds the first 1024 bytes: the download is halfway.
    QTRY_COMPARE_WITH_TIMEOUT(openFileSizesIn(fFolder), QList<qint64>{1024}, kSignalWaitMs);

    QTest::ignoreMessage(QtWarningMsg, qPrintable("MDownloadFunction: " + fServer.base() +
                                                  "/a.bin refused: a download of this object "
                                                  "runs"));
    // The second start is refused within the call: a -9 outcome and a warning, with no request
    // sent.
    downloader.startDownloadFile(fServer.url("/a.bin"));
    QCOMPARE(outcomes,
             QStringList{"-9 Download refused: another download of this object is running."});
    // The running download is as it was.
    QCOMPARE(downloader.errorCode(), 0);
    // The refusal changed neither the running download's state nor its URL.
    QVERIFY(!downloader.isFinished());
    QCOMPARE(downloader.url(), fServer.url("/halves.bin"));

    // The second outcome comes from the first download ending.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2, kSignalWaitMs);
    QCoreApplication::processEvents();
    // Still two after further events: the ending was reported once.
    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.last(), QString("0 Download success"));
    QCOMPARE(filesIn(fFolder), QStringList{"out.bin"});
    QVERIFY(readFile(fTarget) == body);
    // Only /halves.bin was asked for; the refused /a.bin never reached the server.
    QCOMPARE(fServer.fRequestLines, QList<QByteArray>{"GET /halves.bin HTTP/1.1"});

    // Once it has ended, the object takes the next download.
    QVERIFY(runDownload(downloader, fServer.url("/a.bin")));
    // The third outcome, from the third start.
    QCOMPARE(outcomes.size(), 3);
    QCOMPARE(outcomes.last(), QString("0 Download success"));
    QCOMPARE(readFile(fTarget), kBody);
}

// Both limits come as bytes per window; the expected status repeats the numbers.
void tst_DownloadFunction::lowSpeedLimit_data()
{
    QTest::addColumn<bool>("blocking");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<QString>("status"); // empty: the download succeeds

    // The drip keeps the idle limit from firing: a byte every 50 ms for 20 s.
    const QString tooSlow = "Download too slow: less than 1024 bytes in 500 ms.";
    // About 500 / 50 = 10 bytes per window, far below 1024.
    QTest::newRow("drip, instance") << false << QByteArray("/drip.bin") << 1024 << 500 << tooSlow;
    QTest::newRow("drip, downloadFile")
        << true << QByteArray("/drip.bin") << 1024 << 500 << tooSlow;
    // Some 4 000 bytes a window: slow, but moving.
    QTest::newRow("slow but steady, instance")
        << false << QByteArray("/steady.bin") << kSteadyChunkBytes << 4 * kSteadyGapMs << "";
    // A 600 ms window against a threshold of 1000 bytes.
    QTest::newRow("slow but steady, downloadFile")
        << true << QByteArray("/steady.bin") << kSteadyChunkBytes << 4 * kSteadyGapMs << "";
}

void tst_DownloadFunction::lowSpeedLimit()
{
    QFETCH(bool, blocking);
    QFETCH(QByteArray, path);
    QFETCH(int, bytes);
    QFETCH(int, windowMs);
    QFETCH(QString, status);
    const bool succeeds = status.isEmpty();
    // Registered in every row, the steady ones included; /drip.bin sends one 'd' per 50 ms.
    const QByteArray drip(400, 'd');
    fServer.fResponses["/drip.bin"] = Answer::paced(okHead(drip.size()), drip, 1, 50);

    if (blocking) {
        ScopedDownloadSettings settings;
        MDownloadFunction::setDownloadLowSpeedLimit(bytes, windowMs);
        if (!succeeds)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("MDownloadFunction::downloadFile: " +
                                            QString::fromLatin1(fServer.base() + path) + ": " +
                                            status));
        QCOMPARE(MDownloadFunction::downloadFile(fServer.url(path), fTarget), succeeds);
    } else {
        MDownloadFunction downloader;
        downloader.setLowSpeedLimit(bytes, windowMs);
        QVERIFY(runDownload(downloader, fServer.url(path)));
        QCOMPARE(downloader.statusText(), succeeds ? QStringLiteral("Download success") : status);
        // A download that is too slow reports -8, as a timeout does.
        QCOMPARE(downloader.errorCode(), succeeds ? 0 : -8);
    }
    if (succeeds) {
        QCOMPARE(filesIn(fFolder), QStringList{"out.bin"});
        QCOMPARE(readFile(fTarget), kSteadyBody);
    } else {
        QVERIFY(oldFileKept());
    }
}

int main(int argc, char **argv)
{
    // The application is needed before the re-run, for its path and its arguments.
    QCoreApplication app(argc, argv);
    int exitCode = 0;
    // In the parent, the child's result is the whole result.
    if (rerunInsideNamespaces(app, &exitCode))
        return exitCode;
    tst_DownloadFunction test;
    // Runs the cases in declaration order, with the options given on the command line.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloadfunction.moc"
