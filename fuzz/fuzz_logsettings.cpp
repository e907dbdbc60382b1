// The Logging values of a settings file from arbitrary bytes: the bytes are the INI file,
// read back through the settings class as the log system reads it, in a folder of the
// target's own. Whatever the file holds, the log folder comes out absolute and clean, the
// log file keeps the program's log name inside it, and days to keep that were refused
// leave the default in force.

#include "LogSystem.h"
#include "QtCompat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

QTemporaryDir &workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

bool isCleanAbsolute(const QString &path)
{
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192 || !workFolder().isValid())
        return 0;
    qInstallMessageHandler(dropMessage);
    // A fresh name each time: the settings class caches files by name and modification time.
    static unsigned long serial = 0;
    const QString path = workFolder().filePath(QStringLiteral("settings-%1.ini").arg(++serial));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QFileInfo defaultLogFile(workFolder().filePath(QStringLiteral("Log/fuzz.log")));
    {
        QSettings settings(path, QSettings::IniFormat);
        useUtf8IniCodec(settings);
        MLogSystem::readLogEnabled(settings);
        const MLogSystem::LogSettings values =
            MLogSystem::readLogSettings(settings, defaultLogFile);
        if (!isCleanAbsolute(values.logDirectory))
            std::abort();
        const QFileInfo logFile(values.logFile);
        if (logFile.fileName() != defaultLogFile.fileName() ||
            logFile.absolutePath() != values.logDirectory)
            std::abort();
        if (!values.refusedSaveLogDays.isEmpty() && values.saveLogDays != 7)
            std::abort();
    }
    QFile::remove(path);
    return 0;
}
