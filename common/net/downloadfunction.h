#ifndef DOWNLOADFUNCTION_H
#define DOWNLOADFUNCTION_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>

class QAuthenticator;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// Downloads one URL into a local file. The outcome is errorCode() and statusText(), and
// downloadFinished() is emitted once per download, whatever the outcome. A failed or
// canceled download leaves no file behind.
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
        ecBadFileNameOrRedirect = -6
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

    int errorCode() const { return fErrorCode; }
    QString statusText() const { return fStatusText; }
    bool isFinished() const { return fFinished; }
    QUrl url() const { return fUrl; }

    // Blocks until the download of url into fileName ends or downloadTimeoutMs() passes;
    // a download still running then is canceled. True when the file was downloaded.
    static bool downloadFile(const QUrl &url, const QString &fileName);

    // Class-wide: whether TLS peers are verified (on unless a program turns it off).
    static bool tlsVerification();
    static void setTlsVerification(bool verify);
    // Class-wide: how long downloadFile waits, 60000 ms unless changed.
    static int downloadTimeoutMs();
    static void setDownloadTimeoutMs(int ms);
    // Redirects followed for one download before it fails.
    static const int kMaxRedirects = 10;

signals:
    void downloadFinished();
    void dataReadProgress(qint64 bytesRead, qint64 totalBytes);

public slots:
    void startDownloadFile(const QUrl &url);
    void cancelDownload();
    void reqFinished();
    void reqReadyRead();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);
    void slotAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    bool ignoresSslErrors() const;
    bool openOutputFile();
    void startRequest();
    void followRedirect(const QUrl &target);
    // Why following target from the current URL is refused; empty when it is allowed.
    QString redirectRefusal(const QUrl &target) const;
    // Ends a download that never started a request.
    void fail(int errorCode, const QString &statusText);
    // Ends a running download: what was written is removed.
    void failDownload(int errorCode, const QString &statusText);
    void endDownload();
    void removeOutputFile();
    void releaseReply();
    void releaseReplyAndFile();
    void finish();

    bool fCanceled = false;
    bool fIgnoreSslErrors = false;
    bool fUseProxy = false;
    bool fFollowRedirects = false;
    bool fFinished = false;
    int fRedirectCount = 0;
    QUrl fUrl;
    QNetworkAccessManager *fManager;
    QPointer<QNetworkReply> fReply;
    QFile *fFile = nullptr;
    QString fFileName;
    QString fUserName;
    QString fPassword;
    int fErrorCode = ecNoError;
    QString fStatusText;
};

#endif // DOWNLOADFUNCTION_H
