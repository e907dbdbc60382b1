#ifndef PATHCONSTS_H
#define PATHCONSTS_H

#include <QDir>
#include <QObject>
#include <QString>

// The directory layout shared by all scale applications. Everything hangs below the
// directory of the running program ("App"); a getter creates its directory with all
// parents when it is missing. A directory that cannot be created leaves the returned
// QDir pointing at App, so callers never get an invalid directory.
class MPathConsts : public QObject
{
    Q_OBJECT
public:
    // App, created below when missing, then entered; App itself when that fails.
    static QDir makeAndChangeDir(const QString &path);
    static void setCurrentDirToAppPath();

    static QDir getApplicationPath();
    static QDir getSDCardPath();
    static QDir getSDCardBootPath();
    static QString getArchiveNamePath();
    static QString getDigiNamePath();

    static QDir getExchangePath();
    static QDir getMainSoftUpdatesPath();
    static QDir getSettingsPath();
    static QDir getDataPath();
    static QDir getDataBasePath();
    static QDir getDigiDataBasePath();
    static QDir getPluginPath();
    static QDir getMediaPath();
    static QDir getImagesPath();
    static QDir getDownloadImagesPath();
    static QDir getDigiImagesPath();
    static QDir getScaleFilesPath();
    static QDir getFontsPath();
    static QDir getLS2FontsPath();
    static QDir getRA5FontsPath();
    static QDir getFirmwarePath();
    static QDir getLabelsPath();
    static QDir getDigiLabelsPath();
    static QDir getLanguagePath();
    static QDir getTempPath();
    static QDir getSystemBackupPath();
    static QDir getReportsPath();
    static QDir getQueryPath();
    static QDir getImportPath();
    static QDir getFlagsPath();
    static QDir getExportESLPath();
    static QDir getSavePointPath();
    static QDir getProcessedFilesPath();
    static QDir getBadFilesPath();
    static QString getProcessedFilesDirName();
    static QString getBadFilesDirName();
    static QString getProtocolLog();
    static QDir getLogPath();

    // The block device of the system backup ("/dev/mtdblockN"); empty when the board
    // has no backup partition configured.
    static QString getSystemBackupDevice();
    // The file system of the system backup partition; "yaffs2" when none is configured.
    static QString getSystemBackupFS();
};

#endif // PATHCONSTS_H
