// The module's printer fonts: the font table and its markers, the settings model over it,
// and the font configuration's rules.
#include "VEzPrinterFonts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace {

// One row of the static table: the name shown to users and the one-byte code the printer receives
// after the font-switch byte. The constructor copies each row into the singleton's list.
struct BuiltInFont
{
    const char *name;
    unsigned char code;
};

// In index order. Two fonts share the name "16x48"; look-ups by name find the first.
const BuiltInFont kBuiltInFonts[] = {
    {"8x8", 0x98},   {"8x12", 0x99},  {"8x16", 0x80},  {"8x24", 0x81},  {"12x12", 0x9A},
    {"12x18", 0x9B}, {"16x16", 0x84}, {"16x24", 0x85}, {"16x32", 0x82}, {"16x48", 0x89},
    {"16x48", 0x8F}, {"16x64", 0x88}, {"24x16", 0x90}, {"24x24", 0x91}, {"24x32", 0x92},
    {"24x48", 0x93}, {"24x64", 0x94}, {"24x80", 0x96}, {"24x96", 0x97}, {"32x24", 0x87},
    {"32x32", 0x86}, {"32x64", 0x8A}};

// The byte that tells the printer a font code follows.
constexpr char kFontSwitch = 0x1C;

// Font index for the size numbers 1 to 9 of the scale software.
const int kDefaultFontBySize[] = {1, 1, 2, 3, 4, 5, 7, 8, 15};

// Tried in this order by fontPicture; the first path that exists decides, even if it does not load
// as an image.
const char *const kFontPictures[] = {"://Images/System/font1.png", "://images/System/font1.png",
                                     "://images/font1.png"};

// Codes that firmware before font switching refuses.
const int kNewFirmwareFontCodes[] = {0x9939, 0x993A, 0x993B, 0x993C};
// File names with any of these parts (in any letter case) are never loaded.
const char *const kNeverLoadedNameParts[] = {"h", "lcd", "l"};

} // namespace

// Numbers the fonts by their position in kBuiltInFonts, from 0 to 21. Saved markers and the size
// defaults store these indices, so reordering or inserting rows changes which font an existing
// label selects.
MTS5DazovFonts::MTS5DazovFonts()
{
    int index = 0;
    for (const BuiltInFont &font : kBuiltInFonts) {
        MTS5DazovFontsStruct entry;
        entry.fIndex = index++;
        entry.fName = QLatin1String(font.name);
        // The code bytes are above 0x7F; on a signed-char platform the cast gives a negative char,
        // but the stored byte keeps the same bit pattern.
        entry.fCode = QByteArray(1, char(font.code));
        fFonts.append(entry);
    }
}

// A function-local static, built on first call; C++ makes that first initialisation thread-safe.
// The private constructor makes this the only table.
MTS5DazovFonts *MTS5DazovFonts::instance()
{
    static MTS5DazovFonts fonts;
    return &fonts;
}

// Matches on fIndex rather than on list position. It returns a pointer into the singleton's list,
// which only the constructor fills.
const MTS5DazovFontsStruct *MTS5DazovFonts::find(int index)
{
    for (const MTS5DazovFontsStruct &font : instance()->fFonts) {
        if (font.fIndex == index)
            return &font;
    }
    return nullptr;
}

// For index 3 the marker is !-$#3#$-!. An index no font has gives an empty string.
QString MTS5DazovFonts::getForSaveValue(int index)
{
    const MTS5DazovFontsStruct *font = find(index);
    return font ? QStringLiteral("!-$#%1#$-!").arg(font->fIndex) : QString();
}

// The char + QByteArray operator yields two bytes: 0x1C, then the font's code. For index 2
// ("8x16") that is 0x1C 0x80.
QByteArray MTS5DazovFonts::getForPrintValue(int index)
{
    const MTS5DazovFontsStruct *font = find(index);
    return font ? kFontSwitch + font->fCode : QByteArray();
}

QByteArray MTS5DazovFonts::getDazovFontCode(int index)
{
    return getForPrintValue(index);
}

// The match is exact and case-sensitive. Because "16x48" appears twice, index 9 is returned for
// that name and index 10 is reached only by index. An unknown name gives 0, which is "8x8".
int MTS5DazovFonts::getDazovFontIndex(const QString &name)
{
    for (const MTS5DazovFontsStruct &font : instance()->fFonts) {
        if (font.fName == name)
            return font.fIndex;
    }
    return 0;
}

// Unknown names fall back to index 0, so this always returns the two bytes of some font and is
// never empty.
QByteArray MTS5DazovFonts::getDazovFontCode(const QString &name)
{
    return getForPrintValue(getDazovFontIndex(name));
}

// Size numbers are 1-based into kDefaultFontBySize. Sizes 1 and 2 both give index 1 ("8x12"), and
// size 9 gives 15 ("24x48"). Zero, negative sizes and sizes from 10 up give 0.
int MTS5DazovFonts::getDazovFontDefault(int size)
{
    const int sizes = int(sizeof kDefaultFontBySize / sizeof kDefaultFontBySize[0]);
    return size >= 1 && size <= sizes ? kDefaultFontBySize[size - 1] : 0;
}

// Translated in MTS5DazovFonts' context, for example "Font 16x24". The two "16x48" rows produce
// the same text, so they differ only by position.
QString MTS5DazovFonts::comboText(const MTS5DazovFontsStruct &font)
{
    return tr("Font %1").arg(font.fName);
}

// One entry per font in list order, so a combo row number equals the font's index.
QStringList MTS5DazovFonts::getDazovFontListForCombo()
{
    QStringList texts;
    for (const MTS5DazovFontsStruct &font : instance()->fFonts)
        texts.append(comboText(font));
    return texts;
}

// Each marker is delimited by !-$# and #$-!, so replacing the marker of index 1 cannot touch the
// marker of index 11. Markers whose index no font has stay in the text as they are.
QByteArray MTS5DazovFonts::changeForPrint(QByteArray text)
{
    for (const MTS5DazovFontsStruct &font : instance()->fFonts)
        text.replace(getForSaveValue(font.fIndex).toLocal8Bit(), kFontSwitch + font.fCode);
    return text;
}

// Removal is case-sensitive and covers only markers of existing indices; a marker carrying an
// unknown number survives.
QString MTS5DazovFonts::removeDazovFont(QString text, bool remove)
{
    if (!remove)
        return text;
    for (const MTS5DazovFontsStruct &font : instance()->fFonts)
        text.remove(getForSaveValue(font.fIndex), Qt::CaseSensitive);
    return text;
}

MTS5DazovFontsModel::MTS5DazovFontsModel(QObject *parent) : QAbstractTableModel(parent) {}

// A flat table: a valid parent has no children. The number of rows is the singleton's list size,
// which only the constructor sets.
int MTS5DazovFontsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(MTS5DazovFonts::instance()->fonts().size());
}

int MTS5DazovFontsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : colCount;
}

// Items can be selected but not edited, even though data answers EditRole.
Qt::ItemFlags MTS5DazovFontsModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Only horizontal headers have display text; vertical headers get an empty variant.
QVariant MTS5DazovFontsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case colNumber:
        return tr("NN");
    case colName:
        return tr("Font name");
    case colCode:
        return tr("Dazov number");
    case colDescription:
        return tr("Description");
    default:
        return QVariant();
    }
}

// The number column shows the row, which equals fIndex because the list is in index order. The
// code and description columns both show the raw switch bytes.
QVariant MTS5DazovFontsModel::displayData(const MTS5DazovFontsStruct &font, int row,
                                          int column) const
{
    switch (column) {
    case colNumber:
        return row;
    case colName:
        return MTS5DazovFonts::comboText(font);
    case colCode:
    case colDescription:
        return MTS5DazovFonts::getForPrintValue(font.fIndex);
    default:
        return QVariant();
    }
}

// The row and column are checked against the live list and colCount before fonts.at is called,
// because at() requires a valid position.
QVariant MTS5DazovFontsModel::data(const QModelIndex &index, int role) const
{
    const QList<MTS5DazovFontsStruct> &fonts = MTS5DazovFonts::instance()->fonts();
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 ||
        index.row() >= fonts.size() || index.column() < 0 || index.column() >= colCount)
        return QVariant();
    const MTS5DazovFontsStruct &font = fonts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayData(font, index.row(), index.column());
    case Qt::EditRole:
        // For the description column, an editor receives the readable name instead of the raw
        // bytes; every other column edits what it displays.
        return index.column() == colDescription ? QVariant(MTS5DazovFonts::comboText(font))
                                                : displayData(font, index.row(), index.column());
    case Qt::ToolTipRole:
        if (index.column() != colDescription)
            return QVariant();
        // fromLatin1 maps each byte to one character, so the 0x1C byte and the code byte appear as
        // characters inside the rich text.
        return tr("<b>Type:</b> <i>%1</i>.<br><b>Description:</b> %2")
            .arg(QString::fromLatin1(MTS5DazovFonts::getForPrintValue(font.fIndex)),
                 MTS5DazovFonts::comboText(font));
    case Qt::DecorationRole:
        return index.column() == colName ? fontPicture() : QVariant();
    default:
        return QVariant();
    }
}

// A QImage rather than a pixmap: the driver also runs in programs without a GUI
// application. The bundle carries no picture of its own; an application may add one.
QVariant MTS5DazovFontsModel::fontPicture()
{
    // Stops at the first path that exists; if that file fails to load, the later paths are not
    // tried and no decoration is shown.
    for (const char *path : kFontPictures) {
        const QString file = QLatin1String(path);
        if (QFile::exists(file)) {
            const QImage picture(file);
            return picture.isNull() ? QVariant() : QVariant(picture);
        }
    }
    return QVariant();
}

namespace MTS5FontsConfig {

// The entry is written only on success, so a rejected value leaves *entry as it was. Example:
// ("font1.bin", "9939") sets the code to 0x9939, while ("font1.bin", "xyz") fails at toInt.
bool parseFontEntry(const QStringList &values, RA5FontsLd *entry)
{
    if (values.size() != 2 || values.at(0).isEmpty() || values.at(1).isEmpty())
        return false;
    bool ok = false;
    const int code = values.at(1).toInt(&ok, 16);
    if (!ok)
        return false;
    entry->fFileName = values.at(0);
    entry->fFontCode = code;
    return true;
}

// Codes are compared as whole ints, as parseFontEntry produced them. Name parts match anywhere in
// the name, ignoring case, so "h" excludes any file whose name contains an h or an H.
bool isFontLoadable(const RA5FontsLd &entry, bool newFonts)
{
    if (!newFonts) {
        for (int code : kNewFirmwareFontCodes) {
            if (entry.fFontCode == code)
                return false;
        }
    }
    for (const char *part : kNeverLoadedNameParts) {
        if (entry.fFileName.contains(QLatin1String(part), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

// The caption is searched inside the language name rather than compared with it, so caption "Eng"
// selects language "English". An empty caption, or a count below 1, never selects a group.
bool isGroupForLanguage(const QString &caption, int count, const QString &languageName)
{
    return !caption.isEmpty() && languageName.contains(caption, Qt::CaseSensitive) && count >= 1;
}

// The numbers N of the group's "fontN" keys from 1 to count, ascending. Only keys that are
// there are looked up: a count far beyond them (up to the largest int) would otherwise
// read every number up to it.
static QList<int> fontNumbers(const QStringList &keys, int count)
{
    // Static, so it is compiled only once. It allows at most ten digits with no leading zero, so
    // "font01" is skipped and toLongLong cannot overflow.
    static const QRegularExpression fontKey(QStringLiteral("^font([1-9][0-9]{0,9})$"));
    QList<int> numbers;
    for (const QString &key : keys) {
        const QRegularExpressionMatch match = fontKey.match(key);
        const qint64 number = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        // Comparing as qint64 stops a number past INT_MAX, such as font9999999999, from wrapping
        // into range before the cast.
        if (number >= 1 && number <= count)
            numbers << int(number);
    }
    // Sorting makes the order numeric, so font2 comes before font10 whatever order the keys were
    // listed in.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// A name containing a slash, or equal to . or .., would point outside the group's folder or at the
// folder itself; any other name counts as plain.
bool isPlainFileName(const QString &fileName)
{
    return !fileName.contains(QLatin1Char('/')) && fileName != QLatin1String(".") &&
           fileName != QLatin1String("..");
}

LoadList readLoadList(QSettings &config, const QString &languageName, bool newFonts,
                      const QDir &fontsDir)
{
    LoadList list;
    // Every group is entered with beginGroup and left with endGroup, even when it is skipped, so
    // the next group is looked up from the top level.
    const QStringList groups = config.childGroups();
    for (const QString &group : groups) {
        config.beginGroup(group);
        const QString caption = config.value(QStringLiteral("caption")).toString();
        // toInt gives 0 for a missing or non-numeric count, which isGroupForLanguage rejects.
        const int count = config.value(QStringLiteral("count")).toInt();
        if (isGroupForLanguage(caption, count, languageName)) {
            for (const int number : fontNumbers(config.childKeys(), count)) {
                // A fresh entry for each number, because parseFontEntry leaves fields untouched
                // when it fails.
                LoadEntry entry{caption, RA5FontsLd()};
                const QStringList values =
                    config.value(QStringLiteral("font%1").arg(number)).toStringList();
                if (!parseFontEntry(values, &entry.font) || !isFontLoadable(entry.font, newFonts))
                    continue;
                // The path is relative to fontsDir: the caption as folder, then the file name, for
                // example Eng/font1.bin. The missing list records the full filePath, whereas
                // refused keeps the entry itself.
                const QString path = caption + QLatin1Char('/') + entry.font.fFileName;
                if (!isPlainFileName(entry.font.fFileName))
                    list.refused.append(entry);
                else if (!fontsDir.exists(path))
                    list.missing.append(fontsDir.filePath(path));
                else
                    list.fonts.append(entry);
            }
        }
        // Leaving the group here keeps the group prefix from piling up when the loop enters the
        // next group.
        config.endGroup();
    }
    return list;
}

} // namespace MTS5FontsConfig
