#include "downloadfunction.h"

#include <QtTest>

#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// Every server here is the test's own, listening on 127.0.0.1 only.
namespace {

const QByteArray kBody = "label data\n\x01\x02\x03 and more";

QByteArray okResponse(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray redirectResponse(const QByteArray &location)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

const QByteArray kNotFound =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const QByteArray kUnauthorized = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                                 "realm=\"q6\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Promises far more than it sends, then keeps the connection open.
const QByteArray kTrickle =
    "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(70000, 'p');

// Answers requests from a table of paths. A path missing from the table gets no answer at
// all: the connection stays open and silent.
class FakeHttpServer : public QTcpServer
{
public:
    QMap<QByteArray, QByteArray> fResponses;
    // Paths answered only when the request carries these credentials.
    QMap<QByteArray, QByteArray> fCredentials;
    QList<QByteArray> fRequestLines;

    bool listenLocal() { return listen(QHostAddress::LocalHost); }
    QByteArray base() const
    {
        return "http" + QByteArray(fCertificate.isNull() ? "" : "s") +
               "://127.0.0.1:" + QByteArray::number(serverPort());
    }
    QUrl url(const QByteArray &path) const { return QUrl(QString::fromLatin1(base() + path)); }
    void useTls(const QSslCertificate &certificate, const QSslKey &key)
    {
        fCertificate = certificate;
        fKey = key;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = fCertificate.isNull() ? new QTcpSocket(this) : new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
            tls->setLocalCertificate(fCertificate);
            tls->setPrivateKey(fKey);
            tls->startServerEncryption();
        }
    }

private:
    void readRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = fBuffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        const QByteArray requestLine = head.split('\r').first();
        fRequestLines << requestLine;
        // "GET /path HTTP/1.1", or the absolute form a proxy is sent.
        const QByteArray target = requestLine.split(' ').value(1);
        const QByteArray path = QUrl(QString::fromLatin1(target)).path().toLatin1();
        if (!fResponses.contains(path))
            return;
        if (fCredentials.contains(path) &&
            !head.contains("\r\nAuthorization: Basic " + fCredentials[path].toBase64())) {
            socket->write(kUnauthorized);
        } else {
            socket->write(fResponses[path]);
        }
        if (fResponses[path] != kTrickle)
            socket->disconnectFromHost();
    }

    QMap<QTcpSocket *, QByteArray> fBuffers;
    QSslCertificate fCertificate;
    QSslKey fKey;
};

class ScopedDownloadSettings
{
public:
    ScopedDownloadSettings()
        : fVerify(MDownloadFunction::tlsVerification()),
          fTimeout(MDownloadFunction::downloadTimeoutMs())
    {}
    ~ScopedDownloadSettings()
    {
        MDownloadFunction::setTlsVerification(fVerify);
        MDownloadFunction::setDownloadTimeoutMs(fTimeout);
    }

private:
    bool fVerify;
    int fTimeout;
};

// Long enough for any loaded machine: a wait ends as soon as the signal arrives.
const int kSignalWaitMs = 60000;

} // namespace

class TestDownloadFunction : public QObject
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
    void downloadFileTimesOutAndLeavesNoFile();
    void cancelRemovesPartialFile();
    void authentication_data();
    void authentication();
    void proxySwitch_data();
    void proxySwitch();
    void tlsVerification_data();
    void tlsVerification();
    void httpsRedirectToHttpRefused();

private:
    // Starts a download with the instance and waits for its one downloadFinished.
    bool runDownload(MDownloadFunction &downloader, const QUrl &url);
    bool makeTlsServer(FakeHttpServer &server);

    QTemporaryDir fDir;
    QString fTarget;
    FakeHttpServer fServer;
};

void TestDownloadFunction::initTestCase()
{
    QVERIFY(fDir.isValid());
    QVERIFY(fServer.listenLocal());
    fServer.fResponses["/a.bin"] = okResponse(kBody);
    fServer.fResponses["/missing.bin"] = kNotFound;
    fServer.fResponses["/moved.bin"] = redirectResponse("/a.bin");
    fServer.fResponses["/loop.bin"] = redirectResponse("/loop.bin");
    fServer.fResponses["/tofile.bin"] = redirectResponse("file:///etc/hostname");
    fServer.fResponses["/trickle.bin"] = kTrickle;
    fServer.fResponses["/private.bin"] = okResponse(kBody);
    fServer.fCredentials["/private.bin"] = "tech:s3cr:et";
}

void TestDownloadFunction::init()
{
    fTarget = fDir.filePath(QStringLiteral("out.bin"));
    QFile::remove(fTarget);
    fServer.fRequestLines.clear();
}

bool TestDownloadFunction::runDownload(MDownloadFunction &downloader, const QUrl &url)
{
    QSignalSpy finished(&downloader, &MDownloadFunction::downloadFinished);
    downloader.setFileName(fTarget);
    downloader.startDownloadFile(url);
    if (finished.isEmpty() && !finished.wait(kSignalWaitMs))
        return false;
    // A second signal would arrive from the same event processing.
    QCoreApplication::processEvents();
    return finished.count() == 1 && downloader.isFinished();
}

void TestDownloadFunction::startsWithNoErrors()
{
    MDownloadFunction downloader;
    QCOMPARE(downloader.statusText(), QStringLiteral("No errors"));
    QCOMPARE(downloader.errorCode(), 0);
}

void TestDownloadFunction::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("status");

    const QString base = QString::fromLatin1(fServer.base());
    QTest::newRow("url ends in a slash") << base + "/dir/"
                                         << "out.bin" << -6 << "Bad file name in URL";
    QTest::newRow("url without a path") << base << "out.bin" << -6 << "Bad file name in URL";
    QTest::newRow("invalid url") << "http://[::1"
                                 << "out.bin" << -3 << "Bad URL";
    QTest::newRow("file cannot be opened")
        << base + "/a.bin"
        << "no/such/dir/out.bin" << -4 << "Unable to save the file %1: ";
}

void TestDownloadFunction::refusedBeforeAnyRequest()
{
    QFETCH(QString, url);
    QFETCH(QString, fileName);
    QFETCH(int, errorCode);
    QFETCH(QString, status);
    fTarget = fDir.filePath(fileName);

    MDownloadFunction downloader;
    QSignalSpy finished(&downloader, &MDownloadFunction::downloadFinished);
    downloader.setFileName(fTarget);
    downloader.startDownloadFile(QUrl(url));
    // Refused at once, before any event processing.
    QCOMPARE(finished.count(), 1);
    QVERIFY(downloader.isFinished());
    QCOMPARE(downloader.errorCode(), errorCode);
    if (status.contains(QLatin1String("%1")))
        status = status.arg(fTarget);
    QVERIFY2(downloader.statusText().startsWith(status), qPrintable(downloader.statusText()));

    QVERIFY(!MDownloadFunction::downloadFile(QUrl(url), fTarget));
    QVERIFY(!QFileInfo::exists(fTarget));
    QCoreApplication::processEvents();
    QVERIFY(fServer.fRequestLines.isEmpty());
}

void TestDownloadFunction::download_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("followRedirects");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("requests");

    QTest::newRow("plain") << QByteArray("/a.bin") << false << 0 << "Download success" << 1;
    QTest::newRow("not found") << QByteArray("/missing.bin") << false << -5
                               << "Download failed: * (code: 404)." << 1;
    QTest::newRow("redirect disallowed")
        << QByteArray("/moved.bin") << false << -6 << "Redirect disabled: /a.bin (code: 302)." << 1;
    QTest::newRow("redirect followed")
        << QByteArray("/moved.bin") << true << 0 << "Download success" << 2;
    QTest::newRow("redirect loop") << QByteArray("/loop.bin") << true << -5
                                   << "Download failed: Too many redirects (code: 302)."
                                   << MDownloadFunction::kMaxRedirects + 1;
    QTest::newRow("redirect to a local file")
        << QByteArray("/tofile.bin") << true << -5
        << "Download failed: Redirect refused: file:///etc/hostname (code: 302)." << 1;
}

void TestDownloadFunction::download()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, followRedirects);
    QFETCH(int, errorCode);
    QFETCH(QString, status);
    QFETCH(int, requests);

    MDownloadFunction downloader;
    QSignalSpy progress(&downloader, &MDownloadFunction::dataReadProgress);
    downloader.setFollowRedirects(followRedirects);
    QVERIFY(runDownload(downloader, fServer.url(path)));
    QCOMPARE(downloader.errorCode(), errorCode);
    // "*" in the expected text stands for Qt's own error text.
    QRegularExpression expected(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(status).replace(QLatin1String("\\*"), QLatin1String(".*"))));
    QVERIFY2(expected.match(downloader.statusText()).hasMatch(),
             qPrintable(downloader.statusText()));
    QCOMPARE(fServer.fRequestLines.size(), requests);
    if (errorCode == 0) {
        QFile file(fTarget);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kBody);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(kBody.size()));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(kBody.size()));
    } else {
        QVERIFY(!QFileInfo::exists(fTarget));
    }
}

void TestDownloadFunction::downloadFileFollowsNoRedirect()
{
    QVERIFY(MDownloadFunction::downloadFile(fServer.url("/a.bin"), fTarget));
    QFile file(fTarget);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kBody);
    file.close();
    QVERIFY(!MDownloadFunction::downloadFile(fServer.url("/moved.bin"), fTarget));
    QVERIFY(!QFileInfo::exists(fTarget));
}

void TestDownloadFunction::downloadFileTimesOutAndLeavesNoFile()
{
    ScopedDownloadSettings settings;
    MDownloadFunction::setDownloadTimeoutMs(300);
    // The server accepts the connection and never answers.
    QVERIFY(!MDownloadFunction::downloadFile(fServer.url("/silent.bin"), fTarget));
    QVERIFY(!QFileInfo::exists(fTarget));
}

void TestDownloadFunction::cancelRemovesPartialFile()
{
    MDownloadFunction downloader;
    QSignalSpy finished(&downloader, &MDownloadFunction::downloadFinished);
    downloader.setFileName(fTarget);
    downloader.startDownloadFile(fServer.url("/trickle.bin"));
    // Qt holds back progress reports that come close together; the file shows the
    // bytes that arrived.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(fTarget).size() > 0, kSignalWaitMs);
    QVERIFY(finished.isEmpty());

    downloader.cancelDownload();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(downloader.errorCode(), -1);
    QCOMPARE(downloader.statusText(), QStringLiteral("Download canceled."));
    QVERIFY(!QFileInfo::exists(fTarget));
}

void TestDownloadFunction::authentication_data()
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

void TestDownloadFunction::authentication()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, errorCode);
    MDownloadFunction downloader;
    downloader.setUserName(user);
    downloader.setPassword(password);
    QVERIFY(runDownload(downloader, fServer.url("/private.bin")));
    QVERIFY2(downloader.errorCode() == errorCode, qPrintable(downloader.statusText()));
    QCOMPARE(QFileInfo::exists(fTarget), errorCode == 0);
}

void TestDownloadFunction::proxySwitch_data()
{
    QTest::addColumn<bool>("useProxy");
    QTest::newRow("proxy") << true;
    // No "no proxy" row: without the proxy the name below would go to the host's resolver,
    // and tests send no traffic beyond this machine's loopback.
}

void TestDownloadFunction::proxySwitch()
{
    QFETCH(bool, useProxy);
    // Qt never sends loopback addresses through a proxy, so the address asked for is a
    // name that exists nowhere; only the proxy can answer for it.
    FakeHttpServer proxy;
    QVERIFY(proxy.listenLocal());
    proxy.fResponses["/a.bin"] = okResponse(kBody);
    const QNetworkProxy oldProxy = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));

    MDownloadFunction downloader;
    downloader.setUseProxy(useProxy);
    const bool ran = runDownload(downloader, QUrl(QStringLiteral("http://q6-test.invalid/a.bin")));
    QNetworkProxy::setApplicationProxy(oldProxy);
    QVERIFY(ran);

    if (useProxy) {
        QCOMPARE(downloader.errorCode(), 0);
        QCOMPARE(proxy.fRequestLines,
                 QList<QByteArray>{"GET http://q6-test.invalid/a.bin HTTP/1.1"});
    } else {
        QCOMPARE(downloader.errorCode(), -5);
        QVERIFY(proxy.fRequestLines.isEmpty());
        QVERIFY(!QFileInfo::exists(fTarget));
    }
}

bool TestDownloadFunction::makeTlsServer(FakeHttpServer &server)
{
    // A self-signed certificate made now, so no key is kept in the source tree.
    const QString cert = fDir.filePath(QStringLiteral("cert.pem"));
    const QString key = fDir.filePath(QStringLiteral("key.pem"));
    if (!QFileInfo::exists(cert)) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0)
            return false;
    }
    QFile certFile(cert);
    QFile keyFile(key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    const QSslKey privateKey(&keyFile, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || privateKey.isNull())
        return false;
    server.useTls(certificate, privateKey);
    return server.listenLocal();
}

void TestDownloadFunction::tlsVerification_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("verified") << true << false << false;
    QTest::newRow("instance asks to ignore, class verifies") << true << true << false;
    QTest::newRow("class lets the instance ignore") << false << true << true;
    QTest::newRow("class allows, instance does not ignore") << false << false << false;
}

void TestDownloadFunction::tlsVerification()
{
    QFETCH(bool, verify);
    QFETCH(bool, ignore);
    QFETCH(bool, succeeds);
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");
    ScopedDownloadSettings settings;
    FakeHttpServer server;
    QVERIFY(makeTlsServer(server));
    server.fResponses["/a.bin"] = okResponse(kBody);
    MDownloadFunction::setTlsVerification(verify);

    const bool expectSuccess = succeeds;
    MDownloadFunction downloader;
    downloader.setIgnoreSslErrors(ignore);
    QVERIFY(runDownload(downloader, server.url("/a.bin")));
    if (expectSuccess) {
        QVERIFY2(downloader.errorCode() == 0, qPrintable(downloader.statusText()));
    } else {
        QCOMPARE(downloader.errorCode(), -5);
        QVERIFY2(downloader.statusText().startsWith("One or more SSL errors has occurred: "),
                 qPrintable(downloader.statusText()));
    }
    QCOMPARE(QFileInfo::exists(fTarget), expectSuccess);

    // downloadFile asks to ignore: the class setting decides.
    QFile::remove(fTarget);
    QCOMPARE(MDownloadFunction::downloadFile(server.url("/a.bin"), fTarget), !verify);
    QCOMPARE(QFileInfo::exists(fTarget), !verify);
}

void TestDownloadFunction::httpsRedirectToHttpRefused()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");
    ScopedDownloadSettings settings;
    MDownloadFunction::setTlsVerification(false);
    FakeHttpServer server;
    QVERIFY(makeTlsServer(server));
    server.fResponses["/down.bin"] = redirectResponse(fServer.base() + "/a.bin");

    MDownloadFunction downloader;
    downloader.setIgnoreSslErrors(true);
    downloader.setFollowRedirects(true);
    QVERIFY(runDownload(downloader, server.url("/down.bin")));
    QCOMPARE(downloader.errorCode(), -5);
    QVERIFY2(downloader.statusText().startsWith("Download failed: Redirect refused: http://"),
             qPrintable(downloader.statusText()));
    QVERIFY(fServer.fRequestLines.isEmpty());
    QVERIFY(!QFileInfo::exists(fTarget));
}

QTEST_GUILESS_MAIN(TestDownloadFunction)
#include "tst_downloadfunction.moc"
