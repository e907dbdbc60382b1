// MLogSystem: the instance, queueing and writing lines, the options, the message handler,
// the header block, the settings file, and the marks of the application's start and end.
// Rotation and archiving are in LogSystem_Rotation.cpp.
#include "LogSystem_p.h"

#include "FilesWorks.h"
#include "LogLineFormat.h"
#include "linuxfunction.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QMutexLocker>

#include <chrono>
#include <cstdio>
#include <syslog.h>
#include <utility>

using MLogSystemPrivate::applicationTitle;
using MLogSystemPrivate::classMessage;

std::atomic<bool> MLogSystem::inShutdown{false};
std::atomic<bool> MLogSystem::fShowLogInConsole{false};

namespace {

const int kSyncTimeoutMs = 2000;
const int kMinimumMaxSize = 512;

QMutex buildMutex;
MLogSystem::BuildIdentification buildIdentification;

MLogSystem::BuildIdentification currentBuildIdentification()
{
    QMutexLocker locker(&buildMutex);
    return buildIdentification;
}

QString firstArgument()
{
    return QCoreApplication::instance() ? QCoreApplication::arguments().value(0) : QString();
}

QString dateTimeForConsole()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss.zzz"));
}

} // namespace

MLogWriterRunnable::MLogWriterRunnable(MLogSystem *log, const QString &mes,
                                       MLogSystem::MLogSystem_EventLevel lev, const QDateTime &time,
                                       qint64 uptimeMs)
    : fLog(log), fMessage(mes), fLevel(lev), fTime(time), fUptimeMs(uptimeMs)
{}

void MLogWriterRunnable::run()
{
    fLog->writeLine(fMessage, fLevel, fTime, fUptimeMs);
}

MLogSystem *MLogSystem::instance()
{
    static MLogSystem log;
    return &log;
}

MLogSystem::MLogSystem() : fPool(std::make_unique<QThreadPool>())
{
    init();
    qAddPostRoutine(writeQueuedLinesAtApplicationEnd);
}

// Called as the application object goes. The writer thread formats dates with Qt's own
// globals (locale, calendar), which the process exit tears down: a line still queued then
// would be written against globals destroyed under it, and the program would crash on its
// way out. So the queue is emptied while everything still stands.
void MLogSystem::writeQueuedLinesAtApplicationEnd()
{
    instance()->fPool->waitForDone();
}

MLogSystem::~MLogSystem()
{
    qRemovePostRoutine(writeQueuedLinesAtApplicationEnd);
    restoreMessageHandler();
    inShutdown = true;
    // An archiver left running would report to a log system that is gone.
    for (QProcess *archiver : std::as_const(fArchivers)) {
        archiver->disconnect(this);
        delete archiver;
    }
    fArchivers.clear();
    bool noLog;
    {
        QMutexLocker locker(&fWriteMutex);
        noLog = fOptions.contains(loNoLog);
    }
    if (!noLog) {
        fPool->waitForDone(kSyncTimeoutMs);
        const QDateTime now = QDateTime::currentDateTime();
        writeLine(QStringLiteral("SystemLog: Log object destroed."), llDestroy, now, uptimeMs());
        writeLine(QStringLiteral("#Line"), llDestroy, now, uptimeMs());
        writeLine(QStringLiteral("#CR"), llDestroy, now, uptimeMs());
    }
    // Lines still queued are written before the members they use go away.
    fPool->waitForDone();
}

QString MLogSystem::logEventToNameName(MLogSystem_EventLevel level)
{
    return QString::fromLatin1(QMetaEnum::fromType<MLogSystem_EventLevel>().valueToKey(level));
}

void MLogSystem::setBuildIdentification(const BuildIdentification &build)
{
    QMutexLocker locker(&buildMutex);
    buildIdentification = build;
}

void MLogSystem::init()
{
    {
        QMutexLocker locker(&fRepeatMutex);
        fRepeatFilter.reset(monotonicMs());
        fCountingEnabled = true;
    }
    QMutexLocker locker(&fWriteMutex);
    fClosing = false;
    fOpenError = false;
    fStarted = false;
    fLineCounter = 0;
    fFormat = QStringLiteral("#etdl");
    fLogFileName.clear();
    fAction = laNone;
    fOptions = {loTime, loDate, loLogNr, loLogException, loLogHeader, loLogRotate};
    fLevelThreshold = 0;
    fMaxSize = 5000000;
    fClockMode = true;
    fPendingLines.clear();
    fLastArchiveName.clear();
    fPool->setMaxThreadCount(1);
    fUptimeStartMs = monotonicMs();
}

qint64 MLogSystem::monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 MLogSystem::uptimeMs() const
{
    return monotonicMs() - fUptimeStartMs;
}

void MLogSystem::switchToUptime()
{
    QMutexLocker locker(&fWriteMutex);
    fClockMode = false;
    fUptimeStartMs = monotonicMs();
}

void MLogSystem::logWrite(const QString &mes, MLogSystem_EventLevel lev)
{
    logWrite(mes, lev, true);
}

void MLogSystem::logWrite(const QString &mes)
{
    logWrite(mes, llNone, true);
}

void MLogSystem::logWrite(const QString &mes, MLogSystem_EventLevel lev, bool echoToConsole)
{
    if (fClosing)
        return;
    // Deciding and queueing under one lock keeps a summary next to the message it
    // precedes, whichever threads log at the same time.
    QMutexLocker locker(&fRepeatMutex);
    if (fCountingEnabled) {
        const MLogRepeatFilter::Verdict verdict = fRepeatFilter.check(mes, lev, monotonicMs());
        if (!verdict.summary.isEmpty())
            dispatch(verdict.summary, llInformation, true);
        if (!verdict.writeMessage)
            return;
    }
    dispatch(mes, lev, echoToConsole);
}

void MLogSystem::dispatch(const QString &mes, MLogSystem_EventLevel lev, bool echoToConsole)
{
    if (echoToConsole && fShowLogInConsole)
        std::fprintf(stderr, "%s\n", mes.toLocal8Bit().constData());
    emit stringWrited(mes);
    fPool->start(new MLogWriterRunnable(this, mes, lev, QDateTime::currentDateTime(), uptimeMs()));
}

void MLogSystem::intLogWrite(const QString &mes, MLogSystem_EventLevel lev, const QDateTime &time)
{
    writeLine(mes, lev, time, uptimeMs());
}

void MLogSystem::writeLine(const QString &mes, MLogSystem_EventLevel lev, const QDateTime &time,
                           qint64 uptime)
{
    QMutexLocker locker(&fWriteMutex);
    if (fOptions.contains(loNoLog) || lev < fLevelThreshold)
        return;

    QFile file;
    bool rewriteHeader = false;
    if (!fLogFileName.isEmpty()) {
        const QFileInfo info(fLogFileName);
        rewriteHeader = shouldRewriteHeader(info);
        const bool truncate = !fStarted && fOptions.contains(loLogAlwaysClear) && info.exists();
        file.setFileName(fLogFileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text |
                       (truncate ? QIODevice::Truncate : QIODevice::Append))) {
            fOpenError = true;
            return;
        }
    }
    QFile *out = file.isOpen() ? &file : nullptr;

    if ((rewriteHeader || !fStarted) && fOptions.contains(loLogHeader))
        intWriteStr(makeHeader(), out);

    switch (MLogLineFormat::special(mes)) {
    case MLogLineFormat::Special::Header:
        intWriteStr(makeHeader(), out);
        break;
    case MLogLineFormat::Special::Line:
        intWriteStr(MLogLineFormat::starLine() + QLatin1Char('\n'), out);
        break;
    case MLogLineFormat::Special::CarriageReturn:
        intWriteStr(QStringLiteral("\n"), out);
        break;
    case MLogLineFormat::Special::None: {
        MLogLineFormat::Fields fields;
        fields.lineNumber = fOptions.contains(loLogNr);
        fields.time = fOptions.contains(loTime);
        fields.date = fOptions.contains(loDate);
        MLogLineFormat::Stamp stamp;
        stamp.lineNumber = ++fLineCounter;
        stamp.level = lev;
        stamp.time = time;
        stamp.clockMode = fClockMode;
        stamp.uptimeMs = uptime;
        intWriteStr(MLogLineFormat::line(fFormat, fields, stamp, mes), out);
        break;
    }
    }
    fOpenError = false;
    fStarted = true;
}

bool MLogSystem::shouldRewriteHeader(const QFileInfo &file) const
{
    return fMaxSize > 0 && file.exists() && file.size() > fMaxSize && fAction == laClearLog;
}

void MLogSystem::intWriteStr(const QString &line, QFile *file)
{
    if (line.isEmpty())
        return;
    if (file) {
        file->write(line.toUtf8());
        file->flush();
    } else {
        fPendingLines.append(line);
    }
    emit stringWrited(line);
}

void MLogSystem::clearLog()
{
    QMutexLocker locker(&fWriteMutex);
    fStarted = false;
    fLineCounter = 0;
}

void MLogSystem::setLogFileName(const QString &name)
{
    if (name.isEmpty())
        return;
    const QFileInfo given(name);
    const QString directory = name.contains(QLatin1Char('/'))
                                  ? given.absolutePath()
                                  : QFileInfo(firstArgument()).absolutePath();
    const QString path =
        QDir(directory).absoluteFilePath(given.completeBaseName() + QStringLiteral(".log"));

    QMutexLocker locker(&fWriteMutex);
    if (path == fLogFileName)
        return;
    if (!QDir().mkpath(directory)) {
        fOpenError = true;
        return;
    }
    if (fOptions.contains(loLogAlwaysClear))
        QFile::remove(path);
    fLogFileName = path;
    appendPendingLines();
}

bool MLogSystem::appendPendingLines()
{
    if (fPendingLines.isEmpty())
        return true;
    QFile file(fLogFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        fOpenError = true;
        return false;
    }
    file.write(fPendingLines.join(QString()).toUtf8());
    fPendingLines.clear();
    return true;
}

QString MLogSystem::logFileName() const
{
    QMutexLocker locker(&fWriteMutex);
    return fLogFileName;
}

void MLogSystem::setLogOptions(const QSet<MLogSystem_Option> &options)
{
    QMutexLocker locker(&fWriteMutex);
    fOptions = options;
}

QSet<MLogSystem::MLogSystem_Option> MLogSystem::logOptions() const
{
    QMutexLocker locker(&fWriteMutex);
    return fOptions;
}

void MLogSystem::setLogMaxSize(int size)
{
    QMutexLocker locker(&fWriteMutex);
    if (size > kMinimumMaxSize && size != fMaxSize)
        fMaxSize = size;
}

int MLogSystem::logMaxSize() const
{
    QMutexLocker locker(&fWriteMutex);
    return fMaxSize;
}

bool MLogSystem::hasOpenError() const
{
    QMutexLocker locker(&fWriteMutex);
    return fOpenError;
}

bool MLogSystem::sync()
{
    return fPool->waitForDone(kSyncTimeoutMs);
}

void MLogSystem::installMessageHandler()
{
    if (fMessageHandlerInstalled)
        return;
    fPreviousMessageHandler = qInstallMessageHandler(messageHandler);
    fMessageHandlerInstalled = true;
}

void MLogSystem::restoreMessageHandler()
{
    if (!fMessageHandlerInstalled)
        return;
    // A null previous handler is Qt's default one, which this puts back.
    qInstallMessageHandler(fPreviousMessageHandler);
    fPreviousMessageHandler = nullptr;
    fMessageHandlerInstalled = false;
}

void MLogSystem::messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    const char *name = "Debug";
    MLogSystem_EventLevel level = llInformation;
    switch (type) {
    case QtDebugMsg:
        break;
    case QtInfoMsg:
        name = "Info";
        break;
    case QtWarningMsg:
        name = "Warning";
        level = llWarning;
        break;
    case QtCriticalMsg:
        name = "Critical";
        level = llError;
        break;
    case QtFatalMsg:
        name = "Fatal";
        level = llError;
        break;
    }
    instance()->logWrite(QStringLiteral("%1: %2").arg(QLatin1String(name), text), level, false);
    std::fprintf(stderr, "%s: %s\n", name, text.toLocal8Bit().constData());
}

void MLogSystem::setAppClose()
{
    fClosing = true;
    for (QProcess *archiver : std::as_const(fArchivers)) {
        if (archiver->state() != QProcess::NotRunning)
            archiver->kill();
    }
}

QString MLogSystem::makeHeader() const
{
    if (inShutdown)
        return QString();
    const BuildIdentification build = currentBuildIdentification();
    MLogLineFormat::Header header;
    header.timeRun = QDateTime::currentDateTime();
    header.application = QFileInfo(firstArgument()).completeBaseName();
    header.version = build.version;
    header.revision = build.svnRevision;
    header.compileDate = build.compileDate;
    header.compileTime = build.compileTime;
    header.qtVersion = QString::fromLatin1(qVersion());
    header.buildFor = QStringLiteral("ARM linux");
    if (QCoreApplication::instance())
        header.filePath = QCoreApplication::applicationFilePath();
    header.computer = MLinuxFunction::getHostName();
    header.user = MLinuxFunction::getUserName();
    return MLogLineFormat::headerBlock(header);
}

void MLogSystem::setLogSystemParams(const QString &settingsFileName, bool rotate)
{
    QSettings settings(settingsFileName, QSettings::IniFormat);
    useUtf8IniCodec(settings);
    setLogSystemParams(settings, rotate);
}

bool MLogSystem::readLogEnabled(const QSettings &settings)
{
    return settings.value(QStringLiteral("Logging/EnableLog"), true).toBool();
}

MLogSystem::LogSettings MLogSystem::readLogSettings(const QSettings &settings,
                                                    const QFileInfo &defaultLogFile)
{
    LogSettings values;
    values.logDirectory =
        QDir(settings.value(QStringLiteral("Logging/LogPath"), defaultLogFile.absolutePath())
                 .toString())
            .absolutePath();
    values.logFile = QDir(values.logDirectory).absoluteFilePath(defaultLogFile.fileName());
    values.compressOldLogFiles =
        settings.value(QStringLiteral("Logging/CompressOldLogFiles"), true).toBool();
    values.saveLogDays = settings.value(QStringLiteral("Logging/SaveLogDays"), 7).toInt();
    values.levelThreshold = settings.value(QStringLiteral("Logging/LogMaxEvent"), 0).toInt();
    values.toConsole =
        settings.value(QStringLiteral("Logging/TransferLogToConsole"), false).toBool();
    values.countingEnabled =
        settings.value(QStringLiteral("Logging/EnableCountingLogMessaging"), true).toBool();
    values.extendedLog =
        settings.value(QStringLiteral("Logging/EnableExtendedLog"), false).toBool();
    return values;
}

void MLogSystem::setLogSystemParams(const QSettings &settings, bool rotate)
{
    if (!readLogEnabled(settings)) {
        restoreMessageHandler();
        QMutexLocker locker(&fWriteMutex);
        fOptions.insert(loNoLog);
        return;
    }
    qDebug() << "Log file enabled.";
    logWrite(QStringLiteral("Log enabled."), llCreate);

    // Looking the default log folder up makes it, so only an enabled log does.
    const LogSettings values = readLogSettings(settings, MFilesWorks::getLogFileName());
    if (rotate)
        rotateLog(values.logFile, values.compressOldLogFiles, values.saveLogDays);
    {
        QMutexLocker locker(&fWriteMutex);
        fLevelThreshold = values.levelThreshold;
    }
    setLogFileName(values.logFile);
    fShowLogInConsole = values.toConsole;
    {
        QMutexLocker locker(&fRepeatMutex);
        fCountingEnabled = values.countingEnabled;
    }
    restoreMessageHandler();
    if (values.toConsole && values.extendedLog) {
        installMessageHandler();
        qDebug() << "setLogSystemParams"
                 << "Ext log file enabled.";
        logWrite(QStringLiteral("main: Ext log enabled."), llCreate);
    }
    logWrite(QStringLiteral("Log filename: <%1>. Log path: <%2>.")
                 .arg(QFileInfo(values.logFile).fileName(), values.logDirectory),
             llCreate);
}

MLogSystem &MLogSystem::operator<<(const QByteArray &bytes)
{
    logWrite(QString::fromLatin1(bytes.constData(), qstrnlen(bytes.constData(), bytes.size())));
    return *this;
}

MLogSystem &MLogSystem::operator<<(const QString &text)
{
    logWrite(text);
    return *this;
}

MLogSystem &MLogSystem::operator<<(int number)
{
    logWrite(QString::number(number));
    return *this;
}

MLogSystem &MLogSystem::operator<<(const char *text)
{
    logWrite(QString::fromUtf8(text));
    return *this;
}

// ---- start and end of the application ----

void logAppStartWork()
{
    MLogSystem *log = MLogSystem::instance();
    qDebug().noquote()
        << QStringLiteral("%1: Boot start... [%2].").arg(applicationTitle(), dateTimeForConsole());
    const QString function = QStringLiteral("logAppStartWork");
    log->logWrite(classMessage(function, QStringLiteral("Boot start.")), MLogSystem::llCreate);
    log->sync();
    log->switchToUptime();
    log->logWrite(classMessage(function, QStringLiteral("Starting programm...")),
                  MLogSystem::llCreate);
}

void logAppEndWork(int code)
{
    MLogSystem *log = MLogSystem::instance();
    const QString function = QStringLiteral("logAppEndWork");
    log->logWrite(classMessage(function, QStringLiteral("Work end...")), MLogSystem::llDestroy);
    log->logWrite(classMessage(function, QStringLiteral("Return code: %1").arg(code)),
                  MLogSystem::llDestroy);
    log->setAppClose();
    // Notice, like the start entry: a normal end is no emergency for the system log.
    syslog(LOG_NOTICE, "%s",
           QStringLiteral("%1 end work.").arg(applicationTitle()).toLocal8Bit().constData());
    qDebug().noquote()
        << QStringLiteral("%1: end [%2].").arg(applicationTitle(), dateTimeForConsole());
}
