#include "FilesConsts.h"

#include "PathConsts.h"

#include <QDir>

namespace {

QFileInfo fileIn(const QDir &dir, const char *name)
{
    return QFileInfo(dir, QLatin1String(name));
}

QFileInfo formFileIn(const QString &subDir, const QString &fileName)
{
    QString path = MPathConsts::getSettingsPath().absolutePath();
    if (!subDir.isEmpty())
        path = QString::fromLatin1("%1/%2").arg(path, subDir);
    return QFileInfo(QString::fromLatin1("%1/%2").arg(path, fileName));
}

const char kForms[] = "Forms";
const char kXml[] = "xml";

} // namespace

QFileInfo MFilesConsts::getDriverSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6Driver.ini");
}

QFileInfo MFilesConsts::getQ6ZizidarDriverSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6ZizidarDriver.ini");
}

QFileInfo MFilesConsts::getQ6SensorDriverSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6SensorDriver.ini");
}

QFileInfo MFilesConsts::getDriverLogFileName()
{
    return fileIn(MPathConsts::getLogPath(), "Q6Driver.log");
}

QFileInfo MFilesConsts::getQ6SensorDriverLogFileName()
{
    return fileIn(MPathConsts::getLogPath(), "Q6SensorDriver.log");
}

QFileInfo MFilesConsts::getDriverHEXLogFileName()
{
    return fileIn(MPathConsts::getLogPath(), "Q6Driver.hex.log");
}

QFileInfo MFilesConsts::getQ6ServerSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6Server.ini");
}

QFileInfo MFilesConsts::getQ6CmdServerSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6CmdServer.ini");
}

QFileInfo MFilesConsts::getQ6AssistSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6Assist.ini");
}

QFileInfo MFilesConsts::getQ6UpdaterSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6Updater.ini");
}

QFileInfo MFilesConsts::getQ6SensorLanuagesFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6Languages.ini");
}

QFileInfo MFilesConsts::getQ6LabelFontsSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6LabelFontsSettings.ini");
}

QFileInfo MFilesConsts::getQ6SensorAlgoritmsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6Algoritms.ini");
}

QFileInfo MFilesConsts::getQ6GlobalSettingsFileName()
{
    // Lives on the boot partition so that it survives a reinstall of the applications.
    return fileIn(MPathConsts::getSDCardBootPath(), "Q6Global.ini");
}

QFileInfo MFilesConsts::getQ6ControlSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6Control.ini");
}

QFileInfo MFilesConsts::getQ6SensorSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "Q6Sensor.ini");
}

QFileInfo MFilesConsts::getR6OVevovSettingsFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "R6OVevov.ini");
}

QFileInfo MFilesConsts::getR6OVevovCalibrateFileName()
{
    return fileIn(MPathConsts::getSettingsPath(), "R6OVevovCal.ini");
}

QFileInfo MFilesConsts::getQ6ControlDataBaseFileName()
{
    return fileIn(MPathConsts::getDataBasePath(), "Q6Control.db");
}

QFileInfo MFilesConsts::getQ6SensorDataBaseSQLiteFileName()
{
    return fileIn(MPathConsts::getDataBasePath(), "dazovdb.db");
}

QFileInfo MFilesConsts::getR6OVevovDataBaseSQLiteFileName()
{
    return fileIn(MPathConsts::getDataBasePath(), "nscale.db");
}

QFileInfo MFilesConsts::getQ6SensorDataBasePriceCheckerFileName()
{
    return fileIn(MPathConsts::getDataBasePath(), "pricecchecker.db");
}

QFileInfo MFilesConsts::getVimDataBaseFileName()
{
    return fileIn(MPathConsts::getDataBasePath(), "vim.db");
}

QFileInfo MFilesConsts::getVimGoodsDataBaseFileName()
{
    return fileIn(MPathConsts::getDataBasePath(), "vimgoods.db");
}

QFileInfo MFilesConsts::getQ6SensorDataBaseFileName()
{
    return fileIn(MPathConsts::getDataBasePath(), "dazovdb.xml");
}

QFileInfo MFilesConsts::getQ6SensorFormSettingsFileName(const QString &subDir, int kind, int width,
                                                        int height)
{
    const QString name = QString::fromLatin1("%1-A%2-%3x%4.%5")
                             .arg(QLatin1String(kForms))
                             .arg(kind)
                             .arg(width)
                             .arg(height)
                             .arg(QLatin1String(kXml));
    return formFileIn(subDir, name);
}

QFileInfo MFilesConsts::getQ6SensorFormSettingsFileName(const QString &subDir, int kind)
{
    const QString name = QString::fromLatin1("%1-A%2.%3")
                             .arg(QLatin1String(kForms))
                             .arg(kind)
                             .arg(QLatin1String(kXml));
    return formFileIn(subDir, name);
}

qint64 MFilesConsts::getMinimumDiskSpace()
{
    return 20000000;
}
