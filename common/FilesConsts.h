#ifndef FILESCONSTS_H
#define FILESCONSTS_H

#include <QFileInfo>
#include <QObject>
#include <QString>

// The fixed file names of the installation, each inside its directory of MPathConsts.
class MFilesConsts : public QObject
{
    Q_OBJECT
public:
    static QFileInfo getDriverSettingsFileName();
    static QFileInfo getQ6ZizidarDriverSettingsFileName();
    static QFileInfo getQ6SensorDriverSettingsFileName();
    static QFileInfo getDriverLogFileName();
    static QFileInfo getQ6SensorDriverLogFileName();
    static QFileInfo getDriverHEXLogFileName();
    static QFileInfo getQ6ServerSettingsFileName();
    static QFileInfo getQ6CmdServerSettingsFileName();
    static QFileInfo getQ6AssistSettingsFileName();
    static QFileInfo getQ6UpdaterSettingsFileName();
    static QFileInfo getQ6SensorLanuagesFileName();
    static QFileInfo getQ6LabelFontsSettingsFileName();
    static QFileInfo getQ6SensorAlgoritmsFileName();
    static QFileInfo getQ6GlobalSettingsFileName();
    static QFileInfo getQ6ControlSettingsFileName();
    static QFileInfo getQ6SensorSettingsFileName();
    static QFileInfo getR6OVevovSettingsFileName();
    static QFileInfo getR6OVevovCalibrateFileName();
    static QFileInfo getQ6ControlDataBaseFileName();
    static QFileInfo getQ6SensorDataBaseSQLiteFileName();
    static QFileInfo getR6OVevovDataBaseSQLiteFileName();
    static QFileInfo getQ6SensorDataBasePriceCheckerFileName();
    static QFileInfo getVimDataBaseFileName();
    static QFileInfo getVimGoodsDataBaseFileName();
    static QFileInfo getQ6SensorDataBaseFileName();

    // Form layouts per scale kind and screen: Settings[/subDir]/Forms-A<kind>-<w>x<h>.xml
    // and Settings[/subDir]/Forms-A<kind>.xml.
    static QFileInfo getQ6SensorFormSettingsFileName(const QString &subDir, int kind, int width,
                                                     int height);
    static QFileInfo getQ6SensorFormSettingsFileName(const QString &subDir, int kind);

    // Below this many free bytes the applications stop writing data.
    static qint64 getMinimumDiskSpace();
};

#endif // FILESCONSTS_H
