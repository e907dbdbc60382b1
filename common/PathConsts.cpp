#include "PathConsts.h"

#include "SysRoot.h"
#include "runfunction.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

const char kExchange[] = "../Exchange";
const char kData[] = "Data";
const char kPreinitVar[] = "/sbin/preinit-var";

QString exchangeSub(const char *name)
{
    return QString::fromLatin1("%1/%2").arg(QLatin1String(kExchange), QLatin1String(name));
}

QString dataSub(const char *name)
{
    return QString::fromLatin1("%1/%2").arg(QLatin1String(kData), QLatin1String(name));
}

} // namespace

QDir MPathConsts::makeAndChangeDir(const QString &path)
{
    QDir dir = getApplicationPath();
    if (!dir.exists(path) && !dir.mkpath(path))
        return dir;
    dir.cd(path);
    return dir;
}

void MPathConsts::setCurrentDirToAppPath()
{
    QDir::setCurrent(QCoreApplication::applicationDirPath());
}

QDir MPathConsts::getApplicationPath()
{
    return QDir(QCoreApplication::applicationDirPath());
}

QDir MPathConsts::getSDCardPath()
{
    return QDir(QString());
}

QDir MPathConsts::getSDCardBootPath()
{
    return QDir(MSysRoot::path(QStringLiteral("/boot")));
}

QString MPathConsts::getArchiveNamePath()
{
    return QStringLiteral("Archive");
}

QString MPathConsts::getDigiNamePath()
{
    return QStringLiteral("Digi");
}

QDir MPathConsts::getExchangePath()
{
    return makeAndChangeDir(QLatin1String(kExchange));
}

QDir MPathConsts::getMainSoftUpdatesPath()
{
    return makeAndChangeDir(QStringLiteral("../Updates"));
}

QDir MPathConsts::getSettingsPath()
{
    return makeAndChangeDir(QStringLiteral("Settings"));
}

QDir MPathConsts::getDataPath()
{
    return makeAndChangeDir(QLatin1String(kData));
}

QDir MPathConsts::getDataBasePath()
{
    return makeAndChangeDir(dataSub("DataBase"));
}

QDir MPathConsts::getDigiDataBasePath()
{
    return makeAndChangeDir(dataSub("DataBase/Digi"));
}

QDir MPathConsts::getPluginPath()
{
    return makeAndChangeDir(QStringLiteral("Plugins"));
}

QDir MPathConsts::getMediaPath()
{
    return makeAndChangeDir(dataSub("Media"));
}

QDir MPathConsts::getImagesPath()
{
    return makeAndChangeDir(dataSub("Images"));
}

QDir MPathConsts::getDownloadImagesPath()
{
    return makeAndChangeDir(dataSub("Images/Download"));
}

QDir MPathConsts::getDigiImagesPath()
{
    return makeAndChangeDir(dataSub("Images/Digi"));
}

QDir MPathConsts::getScaleFilesPath()
{
    return makeAndChangeDir(dataSub("ScaleFiles"));
}

QDir MPathConsts::getFontsPath()
{
    return makeAndChangeDir(dataSub("Fonts"));
}

QDir MPathConsts::getLS2FontsPath()
{
    return makeAndChangeDir(dataSub("Fonts/LS2"));
}

QDir MPathConsts::getRA5FontsPath()
{
    return makeAndChangeDir(dataSub("Fonts/RA5"));
}

QDir MPathConsts::getFirmwarePath()
{
    return makeAndChangeDir(dataSub("Firmware"));
}

QDir MPathConsts::getLabelsPath()
{
    return makeAndChangeDir(dataSub("Labels"));
}

QDir MPathConsts::getDigiLabelsPath()
{
    return makeAndChangeDir(dataSub("Labels/Digi"));
}

QDir MPathConsts::getLanguagePath()
{
    return makeAndChangeDir(dataSub("Language"));
}

QDir MPathConsts::getTempPath()
{
    return makeAndChangeDir(QStringLiteral("Temp"));
}

QDir MPathConsts::getSystemBackupPath()
{
    return makeAndChangeDir(MSysRoot::path(QStringLiteral("/backup")));
}

QDir MPathConsts::getReportsPath()
{
    return makeAndChangeDir(exchangeSub("Reports"));
}

QDir MPathConsts::getQueryPath()
{
    return makeAndChangeDir(exchangeSub("Query"));
}

QDir MPathConsts::getImportPath()
{
    return makeAndChangeDir(exchangeSub("Import"));
}

QDir MPathConsts::getFlagsPath()
{
    return makeAndChangeDir(exchangeSub("Flags"));
}

QDir MPathConsts::getExportESLPath()
{
    return makeAndChangeDir(exchangeSub("ExportESL"));
}

QDir MPathConsts::getSavePointPath()
{
    return makeAndChangeDir(exchangeSub("Archive"));
}

QDir MPathConsts::getProcessedFilesPath()
{
    return makeAndChangeDir(exchangeSub("ProcessedFiles"));
}

QDir MPathConsts::getBadFilesPath()
{
    return makeAndChangeDir(exchangeSub("BadFiles"));
}

QString MPathConsts::getProcessedFilesDirName()
{
    return QStringLiteral("ProcessedFiles");
}

QString MPathConsts::getBadFilesDirName()
{
    return QStringLiteral("BadFiles");
}

QString MPathConsts::getProtocolLog()
{
    return QStringLiteral("Protocol");
}

QDir MPathConsts::getLogPath()
{
    // Installations that keep an Exchange folder two levels up share their logs through
    // the exchange area; every other installation logs next to the program.
    const QString sharedExchange = QString::fromLatin1("./../%1").arg(QLatin1String(kExchange));
    if (getApplicationPath().exists(sharedExchange))
        return makeAndChangeDir(exchangeSub("Log"));
    return makeAndChangeDir(QStringLiteral("Log"));
}

QString MPathConsts::getSystemBackupDevice()
{
    const QString preinit = MSysRoot::path(QLatin1String(kPreinitVar));
    if (!QFile::exists(preinit))
        return QString();
    // The variable only exists once the board's init script is sourced, so a shell has
    // to read it. The script path goes in as a positional parameter, never as part of
    // the command text.
    const QStringList output = MRunFunction::getReturnTextFromExtProgramm(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral(". \"$1\"; echo \"${BACKUP_MTD}\""),
         QStringLiteral("sh"), preinit},
        15000);
    if (output.size() != 1)
        return QString();
    bool ok = false;
    const int number = output.first().toInt(&ok, 10);
    if (!ok || number < 0)
        return QString();
    return QString::fromLatin1("/dev/mtdblock%1").arg(number);
}

QString MPathConsts::getSystemBackupFS()
{
    const QString fallback = QStringLiteral("yaffs2");
    QFile file(MSysRoot::path(QLatin1String(kPreinitVar)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fallback;
    static const QRegularExpression backupFsLine(QStringLiteral("^BACKUP_FS=.*"));
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (!backupFsLine.match(line).hasMatch())
            continue;
        QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
        value.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
        value = value.simplified();
        return value.isEmpty() ? fallback : value;
    }
    return fallback;
}
