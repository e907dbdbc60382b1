// VEzDriver: downloads of printer fonts, label formats with their background maps, and
// pictures into the module.
#include "Q6ScaleTSARMDriver.h"

#include "BoardDataFile.h"
#include "LabelData.h"
#include "LogSystem.h"
#include "PathConsts.h"
#include "QtCompat.h"
#include "VEzPrinterFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

namespace {

const char kFontConfigFile[] = "Config.ini";
// A font configuration names a few dozen files in a few kilobytes. QSettings reads a file
// whole into memory, so a larger one (a damaged or wrong file) is refused before it does.
constexpr qint64 kFontConfigMaxSize = 1024 * 1024;
const char kFontModeFirmware[] = "5.150";

// The language of the system's default locale, by its English name ("Russian").
QString defaultLanguageName()
{
    const QLocale locale;
    return QLocale::languageToString(locale.language());
}

} // namespace

bool VEzDriver::setFontFile(const QString &fileName, int fontType)
{
    if (!fIsOpened)
        return false;
    fLastErrorCode = 0;
    const bool loaded = DAZOV_TSXLIB::Downloadfont(fontType, fileName.toLocal8Bit().constData());
    log(QStringLiteral("Set font file (ret=%3). Font file: %1. Font type: 0x%2")
            .arg(fileName, QString::number(fontType, 16), QString::number(int(loaded))),
        MLogSystem::llInformation);
    if (!loaded)
        logFileNotSent(fileName);
    return loaded;
}

bool VEzDriver::setAllFonts(const QDir &directory)
{
    const QString configPath = directory.absoluteFilePath(QLatin1String(kFontConfigFile));
    QFile configFile(configPath);
    QString refusal;
    const MBoardDataFile::Status status =
        MBoardDataFile::open(configFile, QIODevice::ReadOnly, kFontConfigMaxSize, &refusal);
    configFile.close();
    if (status == MBoardDataFile::bfMissing) {
        log(QStringLiteral("Error load font config file <%1>.").arg(configPath),
            MLogSystem::llError);
        return false;
    }
    // A FIFO would hold QSettings for good, a device or a huge file would fill the memory.
    if (status != MBoardDataFile::bfOpened) {
        log(QStringLiteral("Font config file <%1> refused: %2.").arg(configPath, refusal),
            MLogSystem::llError);
        return false;
    }
    QSettings config(configPath, QSettings::IniFormat);
    useUtf8IniCodec(config);
    const bool newFonts = isFontModeFirmware();
    log(QStringLiteral("Enable new fonts load: %1.")
            .arg(newFonts ? QStringLiteral("yes") : QStringLiteral("no")),
        MLogSystem::llInformation);

    const MTS5FontsConfig::LoadList load =
        MTS5FontsConfig::readLoadList(config, defaultLanguageName(), newFonts, directory);
    for (const QString &path : load.missing)
        log(QStringLiteral("Font file <%1> not found: left out.").arg(path), MLogSystem::llWarning);
    for (const MTS5FontsConfig::LoadEntry &entry : load.refused)
        log(QStringLiteral("Font file name <%1> refused: no plain name in <%2>.")
                .arg(entry.font.fFileName, entry.folder),
            MLogSystem::llError);
    if (load.fonts.isEmpty()) {
        log(QStringLiteral("No fonts for load."), MLogSystem::llInformation);
        return false;
    }
    for (const MTS5FontsConfig::LoadEntry &entry : load.fonts) {
        if (!QDir(directory).cd(entry.folder)) {
            log(QStringLiteral("Font directory not fount <%1>.").arg(entry.folder),
                MLogSystem::llError);
            return false;
        }
    }
    return loadFonts(directory, load.fonts, int(load.refused.size()));
}

bool VEzDriver::loadFonts(const QDir &fontsDir, const QList<MTS5FontsConfig::LoadEntry> &fonts,
                          int refused)
{
    int loaded = 0;
    int errors = refused;
    for (const MTS5FontsConfig::LoadEntry &entry : fonts) {
        const RA5FontsLd &font = entry.font;
        const QString path = QDir(fontsDir.filePath(entry.folder)).absoluteFilePath(font.fFileName);
        bool ok = false;
        if (!QFileInfo::exists(path))
            log(QStringLiteral("Font file not found %1.").arg(path), MLogSystem::llError);
        else
            ok = setFontFile(path, font.fFontCode);
        if (ok) {
            ++loaded;
            log(QStringLiteral("Font <%1> load to scale.").arg(font.fFileName),
                MLogSystem::llInformation);
        } else {
            ++errors;
            log(QStringLiteral("Error load font %1.").arg(font.fFileName), MLogSystem::llError);
        }
    }
    log(QStringLiteral("Total fonts: %1. Loaded fonts: %2. Error loaded fonts: %3.")
            .arg(fonts.size() + refused)
            .arg(loaded)
            .arg(errors),
        MLogSystem::llInformation);
    return errors == 0;
}

bool VEzDriver::setLabelFile(const QString &formatFile, const QString &mapFile, int labelNumber)
{
    if (!fIsOpened)
        return false;
    log(QStringLiteral("Set label <%1> files. Format file: %2. Map file: %3.")
            .arg(QString::number(labelNumber), formatFile,
                 mapFile.isEmpty() ? QStringLiteral("none") : mapFile),
        MLogSystem::llInformation);
    fLastErrorCode = 0;
    if (!DAZOV_TSXLIB::DownloadLabelFormat(formatFile.toLocal8Bit().constData(), labelNumber)) {
        logFileNotSent(formatFile);
        return false;
    }
    if (mapFile.isEmpty() || !QFileInfo::exists(mapFile))
        return true;
    if (!DAZOV_TSXLIB::DownloadLabelBakMap(mapFile.toLocal8Bit().constData(), labelNumber)) {
        logFileNotSent(mapFile);
        return false;
    }
    return true;
}

bool VEzDriver::setLabelFile(const MLabelData &label)
{
    if (!label.fFormatText.isEmpty() || !label.fMapText.isEmpty())
        return false;
    const QDir labels = MPathConsts::getLabelsPath();
    // An empty map name stays empty: the label has no background map.
    const QString mapFile =
        label.fMapFileName.isEmpty() ? QString() : labels.filePath(label.fMapFileName);
    return setLabelFile(labels.filePath(label.fFormatFileName), mapFile, label.fNumber);
}

bool VEzDriver::setBMPImage(const QString &file, int number)
{
    if (!fIsOpened)
        return false;
    log(QStringLiteral("Set BMP image file <%1: %2>.").arg(QString::number(number), file),
        MLogSystem::llInformation);
    fLastErrorCode = 0;
    if (!DAZOV_TSXLIB::DownloadBMPImage(file.toLocal8Bit().constData(), number)) {
        logFileNotSent(file);
        return false;
    }
    return true;
}

void VEzDriver::logFileNotSent(const QString &file) const
{
    log(QStringLiteral("File <%1> not sent: %2").arg(file, lastErrorString()), MLogSystem::llError);
}

bool VEzDriver::isFontModeFirmware() const
{
    const MFirmwareVersion firmware = scaleVersion();
    return firmware.isValid() && firmware >= QLatin1String(kFontModeFirmware);
}
