#ifndef FILESWORKS_H
#define FILESWORKS_H

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>

// File helpers: the application's own file names, disk space, clean-up, checksums and
// the flag files through which the scale applications signal each other.
class MFilesWorks : public QObject
{
    Q_OBJECT
public:
    // The program's base name without a leading "lib": libfoo and foo share their files.
    static QString getApplicationFileName();
    // The same rule applied to the given program path.
    static QString applicationFileNameOf(const QString &programPath);
    static QFileInfo getSettingsFileName();
    static QFileInfo getLogFileName();
    static QString changeExtInAppFileName_OnlyName(const QString &ext);
    static QFileInfo changeExtInAppFileName(const QString &ext);
    // Q6Driver.ini gives Q6Driver.local.ini in the same directory.
    static QFileInfo getLocalSettingsFileName(const QFileInfo &file);
    static QString getFileNameInWorkDir(const QString &name);

    // Bytes available to the program / in total on the file system of path; 0 on error.
    static qint64 getFreeSpace(const QString &path);
    static qint64 getTotalSpace(const QString &path);

    static void removeOldFiles(const QDir &dir, int days);
    static void removeOldDirs(const QDir &dir, int days);
    // The first existing of: name in each of dirs, in Import, in Images; empty if none.
    static QString searchPathPictureFile(const QString &name, const QStringList &dirs);
    // Runs md5sum -c on file inside dir: true when every listed sum matches.
    static bool checkMD5Sum(const QFileInfo &file, const QString &dir);

    // With text: the file holds the text; without: a time stamp line is appended.
    static bool createFlagFile(const QFileInfo &file, const QString &text = QString());
    static bool createBootFlagFile(const QFileInfo &file, const QString &text = QString());
    // The number on the first line; -1 when there is none.
    static int readCountFromFlagFile(const QFileInfo &file);
    static bool writeCountFromFlagFile(const QFileInfo &file, int count);
    // Without text: whether the file exists; with text: whether its first line starts
    // with the text, letter case ignored.
    static bool checkFlagFileState(const QFileInfo &file, const QString &text = QString());
    static bool removeFlagFile(const QFileInfo &file);

    // Writes data to an existing file in one unbuffered write, as kernel attribute files
    // (sysfs, /sys/power/state) want it; a missing file is not created. True when every
    // byte was taken.
    static bool writeToExistingFile(const QString &path, const QByteArray &data);
};

#endif // FILESWORKS_H
