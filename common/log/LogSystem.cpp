// MLogSystem: the instance, queueing and writing lines, the options, the message handler,
// the header block, the settings file, and the marks of the application's start and end.
// Rotation and archiving are in LogSystem_Rotation.cpp.
#include "LogSystem_p.h"

#include "BoardDataFile.h"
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
#include <limits>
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
    fPendingCharacters = 0;
    fPendingLost = 0;
    fHeldLines.clear();
    fHeldCharacters = 0;
    fLostLines = 0;
    fLineCut = false;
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

    // A line that finds no room among the pending ones takes no number either: the entry
    // that reports it tells how many are missing.
    if (fLogFileName.isEmpty() && isQueueFull(fPendingLines, fPendingCharacters, mes)) {
        ++fPendingLost;
        return;
    }

    QFile file;
    bool rewriteHeader = false;
    if (!fLogFileName.isEmpty()) {
        const QFileInfo info(fLogFileName);
        rewriteHeader = shouldRewriteHeader(info);
        const bool truncate = !fStarted && fOptions.contains(loLogAlwaysClear) && info.exists();
        file.setFileName(fLogFileName);
        // Unbuffered: every write goes to the file at once, so its result is the file's.
        // Opened without blocking and only as a regular file: a FIFO or a device in its
        // place is an open error, as a folder is, instead of a program that hangs.
        const bool opened =
            MBoardDataFile::open(file,
                                 QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered |
                                     (truncate ? QIODevice::Truncate : QIODevice::Append),
                                 MBoardDataFile::kAnySize) == MBoardDataFile::bfOpened;
        if (!opened || !writeBacklog(file)) {
            fOpenError = true;
            file.close();
            // A line dropped here takes no number, so the numbers in the file have no gap
            // and the lost entry tells how many lines are missing.
            if (isHeldBackFull(mes)) {
                ++fLostLines;
                return;
            }
        }
    }

    QStringList pieces;
    if ((rewriteHeader || !fStarted) && fOptions.contains(loLogHeader))
        pieces << makeHeader();
    pieces << entryText(mes, lev, time, uptime);
    intWriteStr(pieces.join(QString()), file.isOpen() ? &file : nullptr);
    fStarted = true;
    for (const QString &piece : std::as_const(pieces)) {
        if (!piece.isEmpty())
            emit stringWrited(piece);
    }
}

QString MLogSystem::entryText(const QString &mes, MLogSystem_EventLevel lev, const QDateTime &time,
                              qint64 uptime)
{
    switch (MLogLineFormat::special(mes)) {
    case MLogLineFormat::Special::Header:
        return makeHeader();
    case MLogLineFormat::Special::Line:
        return MLogLineFormat::starLine() + QLatin1Char('\n');
    case MLogLineFormat::Special::CarriageReturn:
        return QStringLiteral("\n");
    case MLogLineFormat::Special::None:
        break;
    }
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
    return MLogLineFormat::line(fFormat, fields, stamp, mes);
}

bool MLogSystem::shouldRewriteHeader(const QFileInfo &file) const
{
    return fMaxSize > 0 && file.exists() && file.size() > fMaxSize && fAction == laClearLog;
}

void MLogSystem::intWriteStr(const QString &text, QFile *file)
{
    if (text.isEmpty())
        return;
    if (fLogFileName.isEmpty()) {
        fPendingLines.append(text);
        fPendingCharacters += text.size();
        fOpenError = false;
    } else if (file && writeWhole(*file, text)) {
        fOpenError = false;
    } else {
        fOpenError = true;
        holdBack(text);
    }
}

bool MLogSystem::writeWhole(QFile &file, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const qint64 written = file.write(bytes);
    if (written == bytes.size())
        return true;
    // Part of the text reached the file (a disk that filled up in the middle of it). It is
    // taken back, so that the text can be written whole later; if even that fails, the
    // next write first ends the line it started.
    if (written > 0 && !file.resize(file.size() - written))
        fLineCut = true;
    return false;
}

bool MLogSystem::writeQueue(QFile &file, QStringList &queue, qint64 *queuedChars)
{
    // Written in batches of up to 64 KiB, for few system calls; when a batch does not fit,
    // the lines go one by one, so that a file with little room still takes what fits.
    const int batchChars = 64 * 1024;
    bool oneByOne = false;
    while (!queue.isEmpty()) {
        QString batch = queue.first();
        int count = 1;
        while (!oneByOne && count < queue.size() &&
               batch.size() + queue.at(count).size() <= batchChars)
            batch += queue.at(count++);
        if (!writeWhole(file, batch)) {
            if (count == 1)
                return false;
            oneByOne = true;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (queuedChars)
                *queuedChars -= queue.first().size();
            queue.removeFirst();
        }
    }
    return true;
}

bool MLogSystem::writeBacklog(QFile &file)
{
    if (fLineCut) {
        if (!writeWhole(file, QStringLiteral("\n")))
            return false;
        fLineCut = false;
    }
    // Lines from before the file was named come first, then those held back.
    if (!writePending(file) || !writeQueue(file, fHeldLines, &fHeldCharacters))
        return false;
    if (fLostLines == 0)
        return true;
    // Put where the missing lines would have been: after the held ones, before the next.
    holdBack(lostLinesEntry(
        fLostLines, QStringLiteral("the log file <%1> could not be written").arg(fLogFileName)));
    fLostLines = 0;
    return writeQueue(file, fHeldLines, &fHeldCharacters);
}

bool MLogSystem::writePending(QFile &file)
{
    if (!writeQueue(file, fPendingLines, &fPendingCharacters))
        return false;
    if (fPendingLost == 0)
        return true;
    // The kept lines are the first ones, so the lost ones came right after them.
    const QString report =
        lostLinesEntry(fPendingLost, QStringLiteral("logged before a log file was named, "
                                                    "beyond what is kept until then"));
    fPendingLost = 0;
    fPendingLines.append(report);
    fPendingCharacters += report.size();
    return writeQueue(file, fPendingLines, &fPendingCharacters);
}

QString MLogSystem::lostLinesEntry(quint64 count, const QString &why)
{
    const QString entry =
        entryText(classMessage(QStringLiteral("MLogSystem"),
                               QStringLiteral("%1 log lines lost: %2.").arg(count).arg(why)),
                  llError, QDateTime::currentDateTime(), uptimeMs());
    emit stringWrited(entry);
    return entry;
}

bool MLogSystem::isQueueFull(const QStringList &queue, qint64 queuedChars, const QString &mes)
{
    return queue.size() >= kHeldLinesLimit || queuedChars + mes.size() > kHeldCharactersLimit;
}

bool MLogSystem::isHeldBackFull(const QString &mes) const
{
    return isQueueFull(fHeldLines, fHeldCharacters, mes);
}

void MLogSystem::holdBack(const QString &text)
{
    fHeldLines.append(text);
    fHeldCharacters += text.size();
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
    if (fPendingLines.isEmpty() && fPendingLost == 0)
        return true;
    QFile file(fLogFileName);
    // Lines that do not fit stay pending and go before the next line written.
    if (MBoardDataFile::open(file,
                             QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text |
                                 QIODevice::Unbuffered,
                             MBoardDataFile::kAnySize) != MBoardDataFile::bfOpened ||
        !writePending(file)) {
        fOpenError = true;
        return false;
    }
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
    // A NUL names no folder the system can open, and Qt leaves a path holding one as it
    // was, relative: such a value counts as not set.
    QString logPath =
        settings.value(QStringLiteral("Logging/LogPath"), defaultLogFile.absolutePath()).toString();
    if (logPath.contains(QChar(0)))
        logPath = defaultLogFile.absolutePath();
    values.logDirectory = QDir(logPath).absolutePath();
    values.logFile = QDir(values.logDirectory).absoluteFilePath(defaultLogFile.fileName());
    values.compressOldLogFiles =
        settings.value(QStringLiteral("Logging/CompressOldLogFiles"), true).toBool();
    // A number beyond an int is refused rather than cut to its low 32 bits, which made
    // 99999999999 days 1215752191. An empty value counts as not set.
    const QVariant saveLogDays = settings.value(QStringLiteral("Logging/SaveLogDays"));
    QString saveLogDaysText = saveLogDays.toStringList().join(QLatin1Char(','));
    if (saveLogDaysText.isEmpty())
        saveLogDaysText = saveLogDays.toString();
    if (!saveLogDaysText.trimmed().isEmpty()) {
        bool isNumber = false;
        const qlonglong days = saveLogDays.toLongLong(&isNumber);
        if (isNumber && days >= std::numeric_limits<int>::min() &&
            days <= std::numeric_limits<int>::max())
            values.saveLogDays = int(days);
        else
            values.refusedSaveLogDays = saveLogDaysText;
    }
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
    if (!values.refusedSaveLogDays.isEmpty())
        logWrite(classMessage(QStringLiteral("MLogSystem"),
                              QStringLiteral("Logging/SaveLogDays <%1> is not a number of days; "
                                             "%2 used.")
                                  .arg(values.refusedSaveLogDays)
                                  .arg(values.saveLogDays)),
                 llWarning);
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
    // UTF-8, as the character form takes its text.
    logWrite(QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), bytes.size())));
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
