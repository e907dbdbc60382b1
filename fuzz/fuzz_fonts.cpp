// The font configuration and the inline font markers from arbitrary bytes. The first byte
// picks the case. Configuration: the rest is a "Config.ini" read from a fonts folder of the
// target's own (one font file present per caption "Russian" and "English"); every font it
// asks to load is one the module may take, in its own group's folder. Markers: the rest is a label
// text; converting its markers for print and taking them out must hold for any text, and without
// removal the text comes back unchanged.

#include "VEzPrinterFonts.h"

#include "QtCompat.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

const QTemporaryDir &fontsFolder()
{
    static QTemporaryDir folder;
    static const bool prepared = [] {
        qInstallMessageHandler(dropMessage);
        if (!folder.isValid())
            return false;
        for (const char *file : {"Russian/ru16.bin", "English/en24.bin"}) {
            const QString path = folder.filePath(QLatin1String(file));
            QDir().mkpath(QFileInfo(path).path());
            QFile font(path);
            if (!font.open(QIODevice::WriteOnly))
                return false;
        }
        return true;
    }();
    if (!prepared)
        std::abort();
    return folder;
}

void readConfiguration(const QByteArray &bytes, bool newFonts)
{
    static unsigned long serial = 0;
    // A fresh name each time: the settings class caches files by name and modification time.
    const QString path = fontsFolder().filePath(QStringLiteral("Config-%1.ini").arg(++serial));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    {
        QSettings config(path, QSettings::IniFormat);
        useUtf8IniCodec(config);
        const MTS5FontsConfig::LoadList list = MTS5FontsConfig::readLoadList(
            config, QStringLiteral("Russian"), newFonts, QDir(fontsFolder().path()));
        // Every font to load is one the module may take, named plainly inside the folder
        // of its own group, where its file is; every refused name is no plain name.
        const QDir fonts(fontsFolder().path());
        for (const MTS5FontsConfig::LoadEntry &entry : list.fonts) {
            const RA5FontsLd &font = entry.font;
            if (font.fFileName.isEmpty() || !MTS5FontsConfig::isFontLoadable(font, newFonts) ||
                !MTS5FontsConfig::isPlainFileName(font.fFileName) ||
                !fonts.exists(entry.folder + QLatin1Char('/') + font.fFileName))
                std::abort();
        }
        for (const MTS5FontsConfig::LoadEntry &entry : list.refused) {
            if (MTS5FontsConfig::isPlainFileName(entry.font.fFileName))
                std::abort();
        }
    }
    QFile::remove(path);
}

void convertMarkers(const QByteArray &bytes)
{
    MTS5DazovFonts::changeForPrint(bytes);
    const QString text = QString::fromLocal8Bit(bytes);
    MTS5DazovFonts::removeDazovFont(text, true);
    if (MTS5DazovFonts::removeDazovFont(text, false) != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    switch (data[0] % 3) {
    case 0:
        readConfiguration(rest, false);
        break;
    case 1:
        readConfiguration(rest, true);
        break;
    default:
        convertMarkers(rest);
        break;
    }
    return 0;
}
