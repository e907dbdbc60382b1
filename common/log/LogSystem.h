#ifndef LOGSYSTEM_H
#define LOGSYSTEM_H

#include "LogRepeatFilter.h"
#include "QtCompat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// The writer pool, the archiver processes and the settings file are the log system's own
// business; callers that read settings include QSettings themselves.
class QProcess;
class QSettings;
class QThreadPool;

// The process-wide application log. Every module writes its events through the one
// instance; lines are formatted and appended to the log file on a private worker thread,
// so callers never wait for the disk. The file is opened and closed per line, so that a
// rotation or deletion from outside is always seen.
class MLogSystem : public QObject
{
    Q_OBJECT

public:
    enum MLogSystem_Option
    {
        loTime = 0,
        loDate = 1,
        loLogNr = 2,
        loLogException = 3,
        loLogHeader = 4,
        loLogAlwaysClear = 5,
        loViewer = 6,
        loNoLog = 7,
        loLogRotate = 8,
        loNoHexLog = 9
    };
    Q_ENUM(MLogSystem_Option)

    enum MLogSystem_EventLevel
    {
        llNone = 0,
        llInformation = 1,
        llCreate = 2,
        llDestroy = 3,
        llWarning = 4,
        llError = 5,
        llUnknown = 6,
        llMaxLevel = 7
    };
    Q_ENUM(MLogSystem_EventLevel)

    enum MLogSystem_Action
    {
        laNone = 0,
        laClearLog = 1,
        laBackupLog = 2
    };
    Q_ENUM(MLogSystem_Action)

    // The program's build, shown in the header block. The program fills it in at start;
    // the log system cannot reach the program's own constants.
    struct BuildIdentification
    {
        QString version;
        QString compileDate;
        QString compileTime;
        int svnRevision = 0;
    };

    static MLogSystem *instance();
    ~MLogSystem() override;

    static QString logEventToNameName(MLogSystem_EventLevel level);
    static void setBuildIdentification(const BuildIdentification &build);

    // Back to the defaults: no file, no pending lines, the default options.
    void init();

    void setLogFileName(const QString &name);
    QString logFileName() const;
    void setLogOptions(const QSet<MLogSystem_Option> &options);
    QSet<MLogSystem_Option> logOptions() const;
    void setLogMaxSize(int size);
    int logMaxSize() const;
    // True while the log file cannot be opened or written; its lines are then held back.
    bool hasOpenError() const;

    // While the log file cannot be written, its lines wait in memory, at most this many
    // and at most kHeldCharactersLimit characters of text (4 MiB). Lines beyond the bound
    // are dropped and counted; once the file takes lines again, the held ones are written,
    // then one entry tells how many were lost. 10 000 lines hold several minutes of a busy
    // program's logging in about 2 MiB. The lines logged while no file is named (pending)
    // are bounded alike: the first ones are kept, the later ones counted, and once a file
    // is named an entry of its own after the kept ones tells how many were lost.
    static constexpr int kHeldLinesLimit = 10000;
    static constexpr qint64 kHeldCharactersLimit = 2 * 1024 * 1024;

    // Waits up to 2000 ms for the queued lines to reach the file; true when none is left.
    bool sync();

    void installMessageHandler();
    void restoreMessageHandler();
    // Stops all further logging and kills the archivers that are still at work.
    void setAppClose();

    QString makeHeader() const;

    // The Logging values of a settings file, read without acting on any of them. The rest
    // matters only when the log is enabled; the log file is defaultLogFile's name in the
    // Logging/LogPath folder, or defaultLogFile itself.
    static bool readLogEnabled(const QSettings &settings);
    struct LogSettings
    {
        QString logDirectory; // absolute
        QString logFile;      // logDirectory plus the program's log file name
        bool compressOldLogFiles = true;
        int saveLogDays = 7;
        // The Logging/SaveLogDays text when it is no int (the default is used then);
        // empty when it was taken, not set or empty.
        QString refusedSaveLogDays;
        int levelThreshold = 0;
        bool toConsole = false;
        bool countingEnabled = true;
        bool extendedLog = false;
    };
    static LogSettings readLogSettings(const QSettings &settings, const QFileInfo &defaultLogFile);

    void setLogSystemParams(const QSettings &settings, bool rotate);
    void setLogSystemParams(const QString &settingsFileName, bool rotate);

    // Moves the current log into the day file, removes logs older than saveDays and
    // starts compressing older day files. Call it on the thread that owns the log system.
    void rotateLog(const QString &logFile, bool compress, int saveDays);
    // Zips `dir` into "<baseName>.zip", split into pieces when large; the archive name,
    // or an empty text when no archive was made.
    QString archiveLogs(const QString &baseName, const QDir &dir);
    QString archiveAllLogs();
    QString archiveSystemLogs();
    QString lastArchiveName() const;

    MLogSystem &operator<<(const QByteArray &bytes);
    MLogSystem &operator<<(const QString &text);
    MLogSystem &operator<<(int number);
    MLogSystem &operator<<(const char *text);

    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &text);

    // Set by the destructor; makeHeader gives an empty text from then on.
    static std::atomic<bool> inShutdown;
    // Echo every message to standard error (Logging/TransferLogToConsole).
    static std::atomic<bool> fShowLogInConsole;

public slots:
    void logWrite(const QString &mes, MLogSystem::MLogSystem_EventLevel lev);
    void logWrite(const QString &mes);
    void intLogWrite(const QString &mes, MLogSystem::MLogSystem_EventLevel lev,
                     const QDateTime &time);
    void clearLog();
    // exitStatus is a QProcess::ExitStatus, passed as its value so that this header
    // needs no process declarations.
    void onArcFinished(int exitCode, int exitStatus);

signals:
    void stringWrited(const QString &text);

private:
    friend class MLogWriterRunnable;
    friend void logAppStartWork();

    MLogSystem();

    static void writeQueuedLinesAtApplicationEnd();
    static qint64 monotonicMs();
    qint64 uptimeMs() const;
    void switchToUptime();

    // echoToConsole is false for messages of the message handler, which prints them itself.
    void logWrite(const QString &mes, MLogSystem_EventLevel lev, bool echoToConsole);
    void dispatch(const QString &mes, MLogSystem_EventLevel lev, bool echoToConsole);
    void writeLine(const QString &mes, MLogSystem_EventLevel lev, const QDateTime &time,
                   qint64 uptime);
    bool shouldRewriteHeader(const QFileInfo &file) const;
    // The text of one entry: a special message's or a formatted line (which takes the
    // next line number).
    QString entryText(const QString &mes, MLogSystem_EventLevel lev, const QDateTime &time,
                      qint64 uptime);
    // Writes the text to the open file, holds it back when the file does not take it
    // whole, or keeps it pending while no file is named.
    void intWriteStr(const QString &text, QFile *file);
    // True when the file took every byte; a part written is taken back.
    bool writeWhole(QFile &file, const QString &text);
    // Writes the queue's texts from the front, removing those written (their length is
    // taken off queuedChars); false when one did not fit.
    bool writeQueue(QFile &file, QStringList &queue, qint64 *queuedChars = nullptr);
    // What waits for the file: the end of a cut line, pending lines, held lines and the
    // entry that tells how many were lost. True when all of it was written.
    bool writeBacklog(QFile &file);
    // Whether a queue waiting for the file (pending or held lines) has no room for mes.
    static bool isQueueFull(const QStringList &queue, qint64 queuedChars, const QString &mes);
    bool isHeldBackFull(const QString &mes) const;
    void holdBack(const QString &text);
    // The pending lines and the entry for those that did not fit; true when all was written.
    bool writePending(QFile &file);
    // An entry telling that count lines were lost and why, formatted as the next line.
    QString lostLinesEntry(quint64 count, const QString &why);
    bool appendPendingLines();

    void moveToDayFile(const QString &current, const QString &dayFile);
    void appendToDayFile(const QString &current, const QString &dayFile);
    void appendThroughTemporaryFile(const QString &current, const QString &dayFile);
    void removeOrCompressOldLogs(const QString &logFile, const QString &dayFile, bool compress,
                                 int saveDays);
    void startArchiver(const QFileInfo &entry);
    void logOpenError(const QString &fileName);

    QtMessageHandler fPreviousMessageHandler = nullptr;
    bool fMessageHandlerInstalled = false;

    // Repeat suppression; logWrite may run on any thread.
    MRecursiveMutex fRepeatMutex;
    MLogRepeatFilter fRepeatFilter;
    bool fCountingEnabled = true;

    // Everything below up to the pool is read by the writer, so it changes only under
    // the write mutex.
    mutable QMutex fWriteMutex;
    std::atomic<bool> fClosing{false};
    bool fOpenError = false;
    bool fStarted = false;
    quint64 fLineCounter = 0;
    QString fFormat;
    QString fLogFileName;
    MLogSystem_Action fAction = laNone;
    QSet<MLogSystem_Option> fOptions;
    int fLevelThreshold = 0;
    int fMaxSize = 5000000;
    bool fClockMode = true;
    // Lines logged while no file is named (see kHeldLinesLimit), the length of their text,
    // and how many more were dropped.
    QStringList fPendingLines;
    qint64 fPendingCharacters = 0;
    quint64 fPendingLost = 0;
    // Lines of a file that could not be written (see kHeldLinesLimit), the length of their
    // text, and how many more were dropped.
    QStringList fHeldLines;
    qint64 fHeldCharacters = 0;
    quint64 fLostLines = 0;
    // The file ends in a piece of a line that could not be taken back: the next write
    // ends that line first.
    bool fLineCut = false;

    // Compression processes started by the rotation; touched on the owning thread only.
    QList<QProcess *> fArchivers;
    QString fLastArchiveName;

    // One thread, so lines keep their order.
    const std::unique_ptr<QThreadPool> fPool;
    std::atomic<qint64> fUptimeStartMs{0};
};

// Mark the start and the end of the application's work in the log.
void logAppStartWork();
void logAppEndWork(int code);

#endif // LOGSYSTEM_H
