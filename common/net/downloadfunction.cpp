#include "downloadfunction.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<bool> gTlsVerification{true};
std::atomic<int> gDownloadTimeoutMs{60000};

bool isHttpScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

MDownloadFunction::MDownloadFunction(QObject *parent)
    : QObject(parent), fManager(new QNetworkAccessManager(this)), fStatusText(tr("No errors"))
{
    connect(fManager, &QNetworkAccessManager::authenticationRequired, this,
            &MDownloadFunction::slotAuthenticationRequired);
    connect(fManager, &QNetworkAccessManager::sslErrors, this, &MDownloadFunction::sslErrors);
}

MDownloadFunction::~MDownloadFunction()
{
    // The reply goes with the manager, a child of this object.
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

bool MDownloadFunction::downloadFile(const QUrl &url, const QString &fileName)
{
    MDownloadFunction downloader;
    downloader.setIgnoreSslErrors(true);
    downloader.setUseProxy(false);
    downloader.setFileName(fileName);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&downloader, &MDownloadFunction::downloadFinished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    downloader.startDownloadFile(url);
    if (!downloader.isFinished()) {
        timer.start(downloadTimeoutMs());
        loop.exec();
    }
    if (!downloader.isFinished()) {
        // Out of time: a file cut off somewhere in the middle must not stay behind.
        downloader.cancelDownload();
        return false;
    }
    return downloader.errorCode() == ecNoError;
}

void MDownloadFunction::startDownloadFile(const QUrl &url)
{
    fCanceled = false;
    fFinished = false;
    fRedirectCount = 0;
    fUrl = url;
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
    startRequest();
}

void MDownloadFunction::cancelDownload()
{
    fErrorCode = ecCanceled;
    fStatusText = tr("Download canceled.");
    fCanceled = true;
    // Aborting finishes the reply at once, and reqFinished removes the file.
    if (fReply)
        fReply->abort();
}

void MDownloadFunction::reqFinished()
{
    if (!fReply)
        return;
    if (fCanceled) {
        removeOutputFile();
        endDownload();
        return;
    }

    fFile->write(fReply->readAll());
    fFile->close();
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
    if (fReply && fFile)
        fFile->write(fReply->readAll());
}

void MDownloadFunction::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    emit dataReadProgress(bytesRead, totalBytes);
}

void MDownloadFunction::slotAuthenticationRequired(QNetworkReply *, QAuthenticator *authenticator)
{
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
    if (ignoresSslErrors()) {
        reply->ignoreSslErrors();
        return;
    }
    // The handshake fails next; reqFinished ends the download then, once.
    fErrorCode = ecDownloadFailed;
}

bool MDownloadFunction::ignoresSslErrors() const
{
    return fIgnoreSslErrors && !tlsVerification();
}

bool MDownloadFunction::openOutputFile()
{
    fFile = new QFile(fFileName);
    if (fFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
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
    if (ignoresSslErrors()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(tls);
    }
    fReply = fManager->get(request);
    connect(fReply, &QNetworkReply::finished, this, &MDownloadFunction::reqFinished);
    connect(fReply, &QNetworkReply::readyRead, this, &MDownloadFunction::reqReadyRead);
    connect(fReply, &QNetworkReply::downloadProgress, this,
            &MDownloadFunction::updateDataReadProgress);
}

void MDownloadFunction::followRedirect(const QUrl &target)
{
    ++fRedirectCount;
    fUrl = target;
    releaseReply();
    if (!fFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString text =
            tr("Unable to save the file %1: %2").arg(fFileName, fFile->errorString());
        releaseReplyAndFile();
        fail(ecFileNotOpened, text);
        return;
    }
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
    removeOutputFile();
    fErrorCode = errorCode;
    fStatusText = statusText;
    endDownload();
}

void MDownloadFunction::endDownload()
{
    releaseReplyAndFile();
    finish();
}

void MDownloadFunction::removeOutputFile()
{
    if (fFile)
        fFile->remove();
}

void MDownloadFunction::releaseReply()
{
    if (!fReply)
        return;
    fReply->disconnect(this);
    fReply->deleteLater();
    fReply = nullptr;
}

void MDownloadFunction::releaseReplyAndFile()
{
    releaseReply();
    delete fFile;
    fFile = nullptr;
}

void MDownloadFunction::finish()
{
    fFinished = true;
    emit downloadFinished();
}
