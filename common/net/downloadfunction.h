#ifndef DOWNLOADFUNCTION_H
#define DOWNLOADFUNCTION_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

// Downloads one URL into a local file. The outcome is errorCode() and statusText(), and
// downloadFinished() is emitted once per download, whatever the outcome.
//
// The body goes straight to a temporary file beside the target, through a bounded read
// buffer, and replaces the target only when the whole download has succeeded and reached
// the disk: a failed, canceled or timed-out download leaves an existing file as it was and
// no partial file behind.
class MDownloadFunction : public QObject
{
    Q_OBJECT
public:
    enum ErrorCodes
    {
        ecNoError = 0,
        ecCanceled = -1,
        ecBadUrl = -3,
        ecFileNotOpened = -4,
        ecDownloadFailed = -5,
        ecBadFileNameOrRedirect = -6,
        ecFileNotWritten = -7,
        ecTimedOut = -8,
        ecBusy = -9
    };

    explicit MDownloadFunction(QObject *parent = nullptr);
    ~MDownloadFunction() override;

    void setFileName(const QString &fileName) { fFileName = fileName; }
    QString fileName() const { return fFileName; }
    void setUserName(const QString &userName) { fUserName = userName; }
    void setPassword(const QString &password) { fPassword = password; }
    // Certificate errors are ignored only when tlsVerification() is off as well.
    void setIgnoreSslErrors(bool ignore) { fIgnoreSslErrors = ignore; }
    void setUseProxy(bool useProxy) { fUseProxy = useProxy; }
    void setFollowRedirects(bool follow) { fFollowRedirects = follow; }

    // This downloader's own TLS trust. With verifyPeer off its downloads accept any
    // certificate (logged as a warning), whatever the class-wide setting; other
    // downloaders keep checking. On by default.
    void setVerifyPeer(bool verify) { fVerifyPeer = verify; }
    bool verifyPeer() const { return fVerifyPeer; }
    // Certificate authorities trusted by this downloader beside the system's own; the
    // host name is still checked against the certificate.
    void setCaCertificates(const QList<QSslCertificate> &certificates)
    {
        fCaCertificates = certificates;
    }
    QList<QSslCertificate> caCertificates() const { return fCaCertificates; }
    // Reads PEM certificates from path for setCaCertificates. False, and the trust left as
    // it was, when the file holds no certificate.
    bool setCaCertificatesFile(const QString &path);

    // How long this downloader's download may go without receiving a byte before it is
    // aborted (starts as downloadIdleTimeoutMs()), and how long it may take in all (off
    // unless set: a large file on a slow line must not be cut). 0 switches a limit off.
    void setIdleTimeoutMs(int ms) { fIdleTimeoutMs = ms; }
    int idleTimeoutMs() const { return fIdleTimeoutMs; }
    void setTotalTimeoutMs(int ms) { fTotalTimeoutMs = ms; }
    int totalTimeoutMs() const { return fTotalTimeoutMs; }
    // The low-speed limit, as curl's speed-limit and speed-time: a download that receives
    // fewer than bytes in a window of windowMs is aborted as timed out. A trickle that keeps
    // the idle limit from firing ends so, while a slow line that moves is never cut. Starts
    // as the class-wide downloadLowSpeedBytes() in downloadLowSpeedWindowMs(); 0 for either
    // switches it off.
    void setLowSpeedLimit(qint64 bytes, int windowMs)
    {
        fLowSpeedBytes = bytes;
        fLowSpeedWindowMs = windowMs;
    }
    qint64 lowSpeedBytes() const { return fLowSpeedBytes; }
    int lowSpeedWindowMs() const { return fLowSpeedWindowMs; }

    int errorCode() const { return fErrorCode; }
    QString statusText() const { return fStatusText; }
    bool isFinished() const { return fFinished; }
    QUrl url() const { return fUrl; }

    // Blocks until the download of url into fileName ends: downloaded, failed, or stopped
    // by downloadIdleTimeoutMs() without data or downloadTimeoutMs() in all. Certificates
    // are checked against the system's authorities and caCertificates. True when the file
    // was downloaded; a failure is logged as a warning with its reason.
    static bool downloadFile(const QUrl &url, const QString &fileName,
                             const QList<QSslCertificate> &caCertificates = {});

    // Class-wide: whether TLS peers are verified (on unless a program turns it off; turning
    // it off is logged as a warning). Off, it lets downloaders that ignore SSL errors skip
    // the check.
    static bool tlsVerification();
    static void setTlsVerification(bool verify);
    // Class-wide: how long downloadFile waits in all, 60000 ms unless changed (0: no limit).
    static int downloadTimeoutMs();
    static void setDownloadTimeoutMs(int ms);
    // Class-wide: how long a download may go without data, 30000 ms unless changed (0: no
    // limit); downloadFile uses it and every new downloader starts with it.
    static int downloadIdleTimeoutMs();
    static void setDownloadIdleTimeoutMs(int ms);
    // Class-wide: the low-speed limit downloadFile uses and every new downloader starts
    // with, fewer than 1024 bytes in 60000 ms unless changed (0 for either: no limit).
    static qint64 downloadLowSpeedBytes();
    static int downloadLowSpeedWindowMs();
    static void setDownloadLowSpeedLimit(qint64 bytes, int windowMs);
    // Redirects followed for one download before it fails.
    static const int kMaxRedirects = 10;
    // The most a download holds in memory between the network and the file.
    static constexpr qint64 kReadBufferSize = 256 * 1024;

signals:
    void downloadFinished();
    void dataReadProgress(qint64 bytesRead, qint64 totalBytes);

public slots:
    // Starts a download of url into fileName(). While a download of this object runs,
    // another start is refused: it gets a downloadFinished() of its own, during which
    // errorCode() is ecBusy, and the running download goes on untouched.
    void startDownloadFile(const QUrl &url);
    void cancelDownload();
    void reqFinished();
    void reqReadyRead();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);
    void slotAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    bool skipsCertificateChecks() const;
    bool isRunning() const;
    void refuseWhileRunning(const QUrl &url);
    // Whether url is of the scheme, host and port the download started with: the only
    // place its credentials go.
    bool isStartOrigin(const QUrl &url) const;
    // Why the finished reply does not hold the whole file; empty when it does.
    QString incompleteReplyReason() const;
    void lowSpeedCheck();
    bool openOutputFile();
    void startRequest();
    void followRedirect(const QUrl &target);
    // Why following target from the current URL is refused; empty when it is allowed.
    QString redirectRefusal(const QUrl &target) const;
    // Moves what the reply holds into the output file; false when a write failed.
    bool writeAvailable();
    QString writeFailure() const;
    void idleTimedOut();
    // Stops a running download with the given outcome; the reply finishes at once and
    // the output file is discarded.
    void abortDownload(int errorCode, const QString &statusText);
    // Ends a download that never started a request.
    void fail(int errorCode, const QString &statusText);
    // Ends a running download: what was written is discarded.
    void failDownload(int errorCode, const QString &statusText);
    void endDownload();
    void discardOutputFile();
    void releaseReply();
    void releaseReplyAndFile();
    void finish();

    bool fCanceled = false;
    bool fIgnoreSslErrors = false;
    bool fVerifyPeer = true;
    bool fUseProxy = false;
    bool fFollowRedirects = false;
    bool fFinished = false;
    int fRedirectCount = 0;
    int fIdleTimeoutMs;
    int fTotalTimeoutMs = 0;
    qint64 fLowSpeedBytes;
    int fLowSpeedWindowMs;
    qint64 fBytesInWindow = 0;
    qint64 fBytesReceived = 0;
    QUrl fUrl;
    QUrl fStartUrl;
    QNetworkAccessManager *fManager;
    QPointer<QNetworkReply> fReply;
    QSaveFile *fFile = nullptr;
    QByteArray fChunk;
    QTimer *fIdleTimer;
    QTimer *fTotalTimer;
    QTimer *fLowSpeedTimer;
    QList<QSslCertificate> fCaCertificates;
    QString fFileName;
    QString fUserName;
    QString fPassword;
    int fErrorCode = ecNoError;
    QString fStatusText;
};

#endif // DOWNLOADFUNCTION_H
