#include "downloadfunction.h"

#include <QAuthenticator>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<bool> gTlsVerification{true};
std::atomic<int> gDownloadTimeoutMs{60000};
std::atomic<int> gDownloadIdleTimeoutMs{30000};
std::atomic<qint64> gDownloadLowSpeedBytes{1024};
std::atomic<int> gDownloadLowSpeedWindowMs{60000};

// The statuses whose body is the file asked for: the server's own, or a proxy's copy of it.
bool carriesWholeFile(int httpStatus)
{
    return httpStatus == 200 || httpStatus == 203;
}

int defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

bool isHttpScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// An address fit for the log: no user name, password, query or fragment.
QString loggedUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

MDownloadFunction::MDownloadFunction(QObject *parent)
    : QObject(parent), fIdleTimeoutMs(downloadIdleTimeoutMs()),
      fLowSpeedBytes(downloadLowSpeedBytes()), fLowSpeedWindowMs(downloadLowSpeedWindowMs()),
      fManager(new QNetworkAccessManager(this)), fIdleTimer(new QTimer(this)),
      fTotalTimer(new QTimer(this)), fLowSpeedTimer(new QTimer(this)), fStatusText(tr("No errors"))
{
    connect(fManager, &QNetworkAccessManager::authenticationRequired, this,
            &MDownloadFunction::slotAuthenticationRequired);
    connect(fManager, &QNetworkAccessManager::sslErrors, this, &MDownloadFunction::sslErrors);
    fIdleTimer->setSingleShot(true);
    fTotalTimer->setSingleShot(true);
    connect(fIdleTimer, &QTimer::timeout, this, &MDownloadFunction::idleTimedOut);
    connect(fLowSpeedTimer, &QTimer::timeout, this, &MDownloadFunction::lowSpeedCheck);
    connect(fTotalTimer, &QTimer::timeout, this, [this] {
        abortDownload(ecTimedOut,
                      tr("Download timed out: not finished in %1 ms.").arg(fTotalTimeoutMs));
    });
}

MDownloadFunction::~MDownloadFunction()
{
    // The reply goes with the manager, a child of this object; an uncommitted file takes
    // its temporary file with it.
    if (fReply)
        fReply->deleteLater();
    delete fFile;
}

bool MDownloadFunction::tlsVerification()
{
    return gTlsVerification;
}

void MDownloadFunction::setTlsVerification(bool verify)
{
    if (!verify)
        qWarning().noquote() << "MDownloadFunction: TLS certificate checks switched off "
                                "class-wide; downloads that ignore SSL errors accept any "
                                "certificate";
    gTlsVerification = verify;
}

int MDownloadFunction::downloadTimeoutMs()
{
    return gDownloadTimeoutMs;
}

void MDownloadFunction::setDownloadTimeoutMs(int ms)
{
    gDownloadTimeoutMs = ms;
}

int MDownloadFunction::downloadIdleTimeoutMs()
{
    return gDownloadIdleTimeoutMs;
}

void MDownloadFunction::setDownloadIdleTimeoutMs(int ms)
{
    gDownloadIdleTimeoutMs = ms;
}

qint64 MDownloadFunction::downloadLowSpeedBytes()
{
    return gDownloadLowSpeedBytes;
}

int MDownloadFunction::downloadLowSpeedWindowMs()
{
    return gDownloadLowSpeedWindowMs;
}

void MDownloadFunction::setDownloadLowSpeedLimit(qint64 bytes, int windowMs)
{
    gDownloadLowSpeedBytes = bytes;
    gDownloadLowSpeedWindowMs = windowMs;
}

bool MDownloadFunction::setCaCertificatesFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll());
    if (certificates.isEmpty())
        return false;
    fCaCertificates = certificates;
    return true;
}

bool MDownloadFunction::downloadFile(const QUrl &url, const QString &fileName,
                                     const QList<QSslCertificate> &caCertificates)
{
    MDownloadFunction downloader;
    downloader.setUseProxy(false);
    downloader.setFileName(fileName);
    downloader.setCaCertificates(caCertificates);
    downloader.setIdleTimeoutMs(downloadIdleTimeoutMs());
    downloader.setTotalTimeoutMs(downloadTimeoutMs());
    downloader.setLowSpeedLimit(downloadLowSpeedBytes(), downloadLowSpeedWindowMs());

    // The downloader's own limits end every download, so the wait needs no timer.
    QEventLoop loop;
    connect(&downloader, &MDownloadFunction::downloadFinished, &loop, &QEventLoop::quit);
    downloader.startDownloadFile(url);
    if (!downloader.isFinished())
        loop.exec();
    if (downloader.errorCode() == ecNoError)
        return true;
    // The caller sees only false: the reason would be lost without this line.
    qWarning().noquote() << QStringLiteral("MDownloadFunction::downloadFile: %1: %2")
                                .arg(loggedUrl(url), downloader.statusText());
    return false;
}

void MDownloadFunction::startDownloadFile(const QUrl &url)
{
    if (isRunning()) {
        refuseWhileRunning(url);
        return;
    }
    fCanceled = false;
    fFinished = false;
    fRedirectCount = 0;
    fBytesReceived = 0;
    fBytesInWindow = 0;
    fUrl = url;
    fStartUrl = url;
    if (!url.isValid()) {
        fail(ecBadUrl, tr("Bad URL"));
        return;
    }
    if (url.fileName().isEmpty()) {
        fail(ecBadFileNameOrRedirect, tr("Bad file name in URL"));
        return;
    }
    if (!openOutputFile())
        return;
    fErrorCode = ecNoError;
    fStatusText = tr("No errors");
    if (fTotalTimeoutMs > 0)
        fTotalTimer->start(fTotalTimeoutMs);
    if (fLowSpeedBytes > 0 && fLowSpeedWindowMs > 0)
        fLowSpeedTimer->start(fLowSpeedWindowMs);
    startRequest();
}

bool MDownloadFunction::isRunning() const
{
    return !fReply.isNull();
}

void MDownloadFunction::refuseWhileRunning(const QUrl &url)
{
    qWarning().noquote() << QStringLiteral("MDownloadFunction: %1 refused: a download of this "
                                           "object runs")
                                .arg(loggedUrl(url));
    // The refusal's own signal shows its own outcome; the running download's is back right
    // after it, and its file, reply and timers were never touched.
    const int runningCode = fErrorCode;
    const QString runningText = fStatusText;
    const bool runningFinished = fFinished;
    fErrorCode = ecBusy;
    fStatusText = tr("Download refused: another download of this object is running.");
    fFinished = true;
    emit downloadFinished();
    fErrorCode = runningCode;
    fStatusText = runningText;
    fFinished = runningFinished;
}

void MDownloadFunction::cancelDownload()
{
    fErrorCode = ecCanceled;
    fStatusText = tr("Download canceled.");
    fCanceled = true;
    // Aborting finishes the reply at once, and reqFinished discards the file.
    if (fReply)
        fReply->abort();
}

void MDownloadFunction::abortDownload(int errorCode, const QString &statusText)
{
    if (!fReply)
        return;
    fErrorCode = errorCode;
    fStatusText = statusText;
    fCanceled = true;
    fReply->abort();
}

void MDownloadFunction::idleTimedOut()
{
    // Data that arrived while the event loop was busy elsewhere counts as activity.
    if (fReply && fReply->bytesAvailable() > 0) {
        reqReadyRead();
        return;
    }
    abortDownload(ecTimedOut, tr("Download timed out: no data for %1 ms.").arg(fIdleTimeoutMs));
}

void MDownloadFunction::lowSpeedCheck()
{
    // Data that arrived while the event loop was busy elsewhere counts for this window.
    if (fReply && fFile && fReply->bytesAvailable() > 0)
        reqReadyRead();
    if (!fReply)
        return;
    if (fBytesInWindow < fLowSpeedBytes) {
        abortDownload(ecTimedOut, tr("Download too slow: less than %1 bytes in %2 ms.")
                                      .arg(fLowSpeedBytes)
                                      .arg(fLowSpeedWindowMs));
        return;
    }
    fBytesInWindow = 0;
}

void MDownloadFunction::reqFinished()
{
    if (!fReply)
        return;
    if (fCanceled) {
        discardOutputFile();
        endDownload();
        return;
    }

    const int httpCode = fReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant target = fReply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (fReply->error() != QNetworkReply::NoError) {
        // A refused certificate keeps the text that names the certificate's faults.
        failDownload(
            ecDownloadFailed,
            fErrorCode == ecDownloadFailed
                ? fStatusText
                : tr("Download failed: %1 (code: %2).").arg(fReply->errorString()).arg(httpCode));
    } else if (!target.isValid()) {
        // The new file replaces the old one only once all of it is on the disk.
        if (!writeAvailable()) {
            failDownload(ecFileNotWritten, writeFailure());
            return;
        }
        const QString incomplete = incompleteReplyReason();
        if (!incomplete.isEmpty()) {
            failDownload(ecDownloadFailed,
                         tr("Download failed: %1 (code: %2).").arg(incomplete).arg(httpCode));
            return;
        }
        if (!fFile->commit()) {
            failDownload(ecFileNotWritten, writeFailure());
            return;
        }
        fErrorCode = ecNoError;
        fStatusText = tr("Download success");
        endDownload();
    } else if (!fFollowRedirects) {
        failDownload(
            ecBadFileNameOrRedirect,
            tr("Redirect disabled: %1 (code: %2).").arg(target.toUrl().toString()).arg(httpCode));
    } else {
        const QUrl next = fUrl.resolved(target.toUrl());
        const QString refusal = redirectRefusal(next);
        if (refusal.isEmpty())
            followRedirect(next);
        else
            failDownload(ecDownloadFailed,
                         tr("Download failed: %1 (code: %2).").arg(refusal).arg(httpCode));
    }
}

void MDownloadFunction::reqReadyRead()
{
    if (!fReply || !fFile)
        return;
    if (!writeAvailable()) {
        abortDownload(ecFileNotWritten, writeFailure());
        return;
    }
    if (fIdleTimeoutMs > 0)
        fIdleTimer->start(fIdleTimeoutMs);
}

bool MDownloadFunction::writeAvailable()
{
    while (fReply->bytesAvailable() > 0) {
        const qint64 got = fReply->read(fChunk.data(), fChunk.size());
        if (got <= 0)
            break;
        // A full disk may take part of a write and refuse the rest: only the whole chunk
        // counts, and the refusal leaves its reason in the file's error text.
        for (qint64 done = 0; done < got;) {
            const qint64 written = fFile->write(fChunk.constData() + done, got - done);
            if (written <= 0)
                return false;
            done += written;
        }
        fBytesReceived += got;
        fBytesInWindow += got;
    }
    return true;
}

QString MDownloadFunction::incompleteReplyReason() const
{
    const QVariant status = fReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply without a status is no HTTP reply (a local file): nothing to check.
    if (!status.isValid())
        return QString();
    // Qt ends a reply without an error for every status below 400: 204 and 304 bring no
    // body, 206 a part nobody asked for, 202 and 3xx without a target something else.
    if (!carriesWholeFile(status.toInt()))
        return tr("the reply holds no whole file: %1")
            .arg(fReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    // The body went out undecoded: only a server that ignores the request encodes it, and
    // what Qt does not decode cannot be checked to be whole.
    const QByteArray encoding = fReply->rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return tr("the body is encoded as %1, which was not asked for")
            .arg(QString::fromLatin1(encoding));
    // Qt joins repeated headers with commas and takes the first length alone: lengths
    // that disagree leave the end of the body unknown.
    const QByteArray lengths = fReply->rawHeader("Content-Length");
    if (lengths.isEmpty())
        return QString();
    qint64 length = -1;
    for (const QByteArray &text : lengths.split(',')) {
        bool isNumber = false;
        const qint64 value = text.trimmed().toLongLong(&isNumber);
        if (!isNumber || value < 0 || (length >= 0 && value != length))
            return tr("Content-Length headers disagree: %1").arg(QString::fromLatin1(lengths));
        length = value;
    }
    if (fBytesReceived != length)
        return tr("%1 of %2 bytes received").arg(fBytesReceived).arg(length);
    return QString();
}

QString MDownloadFunction::writeFailure() const
{
    return tr("Unable to write the file %1: %2").arg(fFileName, fFile->errorString());
}

void MDownloadFunction::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    emit dataReadProgress(bytesRead, totalBytes);
}

void MDownloadFunction::slotAuthenticationRequired(QNetworkReply *reply,
                                                   QAuthenticator *authenticator)
{
    // A redirect may lead anywhere: the credentials are the start host's alone. Left
    // unanswered, the request fails with the server's refusal.
    if (!reply || !isStartOrigin(reply->url())) {
        qWarning().noquote() << QStringLiteral("MDownloadFunction: credentials withheld from %1")
                                    .arg(reply ? loggedUrl(reply->url()) : QString());
        return;
    }
    authenticator->setUser(fUserName);
    authenticator->setPassword(fPassword);
}

void MDownloadFunction::sslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    if (reply != fReply)
        return;
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    fStatusText =
        tr("One or more SSL errors has occurred: %1").arg(texts.join(QLatin1String(", ")));
    if (skipsCertificateChecks()) {
        reply->ignoreSslErrors();
        return;
    }
    // The handshake fails next; reqFinished ends the download then, once.
    fErrorCode = ecDownloadFailed;
}

bool MDownloadFunction::isStartOrigin(const QUrl &url) const
{
    return url.scheme() == fStartUrl.scheme() &&
           url.host().compare(fStartUrl.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url)) == fStartUrl.port(defaultPort(fStartUrl));
}

bool MDownloadFunction::skipsCertificateChecks() const
{
    return !fVerifyPeer || (fIgnoreSslErrors && !tlsVerification());
}

bool MDownloadFunction::openOutputFile()
{
    // Beside the target, so that the finished file replaces it by a rename on the same
    // file system. Unbuffered: every write reaches the file system at once and is checked.
    fFile = new QSaveFile(fFileName);
    if (fFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fChunk.resize(int(kReadBufferSize));
        return true;
    }
    const QString text = tr("Unable to save the file %1: %2").arg(fFileName, fFile->errorString());
    delete fFile;
    fFile = nullptr;
    fail(ecFileNotOpened, text);
    return false;
}

void MDownloadFunction::startRequest()
{
    fManager->setProxy(fUseProxy ? QNetworkProxy(QNetworkProxy::DefaultProxy)
                                 : QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkRequest request(fUrl);
    // Redirects are followed in reqFinished, where the target is checked, never inside
    // the manager (Qt 6 would follow them on its own).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The file as the server holds it: Qt's own decoding of a compressed body reports no
    // error for a body cut short.
    request.setRawHeader("Accept-Encoding", "identity");
    if (fUrl.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = request.sslConfiguration();
        if (skipsCertificateChecks()) {
            qWarning().noquote() << QStringLiteral("MDownloadFunction: the certificate of %1 "
                                                   "is not checked")
                                        .arg(fUrl.host());
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        } else {
            // Checking the peer includes its host name. The extra authorities join the
            // system's for this request alone, never the program-wide configuration.
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            if (!fCaCertificates.isEmpty())
                tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + fCaCertificates);
        }
        request.setSslConfiguration(tls);
    }
    fReply = fManager->get(request);
    // Without a limit the reply would keep the whole body in memory when the file is
    // slower than the network.
    fReply->setReadBufferSize(kReadBufferSize);
    connect(fReply, &QNetworkReply::finished, this, &MDownloadFunction::reqFinished);
    connect(fReply, &QNetworkReply::readyRead, this, &MDownloadFunction::reqReadyRead);
    connect(fReply, &QNetworkReply::downloadProgress, this,
            &MDownloadFunction::updateDataReadProgress);
    if (fIdleTimeoutMs > 0) {
        connect(fReply, &QNetworkReply::metaDataChanged, fIdleTimer,
                [this] { fIdleTimer->start(fIdleTimeoutMs); });
        fIdleTimer->start(fIdleTimeoutMs);
    }
}

void MDownloadFunction::followRedirect(const QUrl &target)
{
    ++fRedirectCount;
    fBytesReceived = 0;
    fUrl = target;
    releaseReply();
    // The redirect's own body is no part of the file.
    delete fFile;
    fFile = nullptr;
    if (openOutputFile())
        startRequest();
}

QString MDownloadFunction::redirectRefusal(const QUrl &target) const
{
    if (fRedirectCount >= kMaxRedirects)
        return tr("Too many redirects");
    // Only web addresses, and never from an encrypted one to a plain one.
    if (!isHttpScheme(target.scheme()) ||
        (fUrl.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")))
        return tr("Redirect refused: %1").arg(target.toString());
    return QString();
}

void MDownloadFunction::fail(int errorCode, const QString &statusText)
{
    fErrorCode = errorCode;
    fStatusText = statusText;
    finish();
}

void MDownloadFunction::failDownload(int errorCode, const QString &statusText)
{
    discardOutputFile();
    fErrorCode = errorCode;
    fStatusText = statusText;
    endDownload();
}

void MDownloadFunction::endDownload()
{
    releaseReplyAndFile();
    finish();
}

void MDownloadFunction::discardOutputFile()
{
    if (fFile)
        fFile->cancelWriting();
}

void MDownloadFunction::releaseReply()
{
    if (!fReply)
        return;
    fReply->disconnect(this);
    fReply->disconnect(fIdleTimer);
    fReply->deleteLater();
    fReply = nullptr;
}

void MDownloadFunction::releaseReplyAndFile()
{
    releaseReply();
    // Deleting an uncommitted file removes its temporary file; the target stays as it was.
    delete fFile;
    fFile = nullptr;
    fChunk = QByteArray();
}

void MDownloadFunction::finish()
{
    fIdleTimer->stop();
    fTotalTimer->stop();
    fLowSpeedTimer->stop();
    fFinished = true;
    emit downloadFinished();
}
