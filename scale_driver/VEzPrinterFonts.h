#ifndef VEZPRINTERFONTS_H
#define VEZPRINTERFONTS_H

// The module's built-in printer fonts, the inline font markers that label texts carry, and
// the font configuration that says which font files a language loads into the module.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QDir;
class QSettings;

// One built-in printer font of the module.
struct MTS5DazovFontsStruct
{
    qint32 fIndex = 0;
    QString fName;
    QByteArray fCode; // one byte: the font's number in the module

    // The module's fonts need no template conversion; kept for the shared font interface.
    void changeTemplateToDazovCodes() {}
};

// The table of built-in fonts and the conversions of the markers that select them inside
// label texts. One table per process.
class MTS5DazovFonts : public QObject
{
    Q_OBJECT

public:
    static MTS5DazovFonts *instance();
    const QList<MTS5DazovFontsStruct> &fonts() const { return fFonts; }

    // The marker text for the font with that index; empty when no font has it.
    static QString getForSaveValue(int index);
    // The font-switch bytes (0x1C and the font's code); empty when no font has the index.
    static QByteArray getForPrintValue(int index);
    static QByteArray getDazovFontCode(int index);
    // The index of the first font with exactly that name; 0 when none has it.
    static int getDazovFontIndex(const QString &name);
    static QByteArray getDazovFontCode(const QString &name);
    // The font index for a size number of the scale software (1 to 9); 0 for any other.
    static int getDazovFontDefault(int size);
    static QStringList getDazovFontListForCombo();
    // Every marker (in the local 8-bit encoding) becomes the font-switch bytes.
    static QByteArray changeForPrint(QByteArray text);
    // With remove, every marker is taken out (firmware without font switching prints
    // them as they stand); without, the text is returned unchanged.
    static QString removeDazovFont(QString text, bool remove);

    static QString comboText(const MTS5DazovFontsStruct &font);

private:
    MTS5DazovFonts();
    static const MTS5DazovFontsStruct *find(int index);

    QList<MTS5DazovFontsStruct> fFonts;
};

// The built-in fonts for settings screens: number, name, font-switch bytes, description.
class MTS5DazovFontsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columns
    {
        colNumber,
        colName,
        colCode,
        colDescription,
        colCount
    };

    explicit MTS5DazovFontsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QVariant displayData(const MTS5DazovFontsStruct &font, int row, int column) const;
    static QVariant fontPicture();
};

// One font file to load into the module.
struct RA5FontsLd
{
    QString fFileName;
    qint32 fFontCode = 0;
};

// The font configuration ("Config.ini" of a fonts directory): which groups apply to the
// running language, and which of their entries the module may take. Pure functions over
// the file's values, so they run without a module.
namespace MTS5FontsConfig {

// One "fontN" value: exactly two non-empty values, file name and hexadecimal code.
bool parseFontEntry(const QStringList &values, RA5FontsLd *entry);
// False for codes the firmware cannot take and for file names the module never loads.
bool isFontLoadable(const RA5FontsLd &entry, bool newFonts);
// Whether a group's caption and count select it for the language.
bool isGroupForLanguage(const QString &caption, int count, const QString &languageName);

// A file name the module may be given: a plain name inside its group's folder, never a
// path out of it ("../../etc/passwd" would send that file to the module as a font).
bool isPlainFileName(const QString &fileName);

// One entry of a group, with the group's folder (its caption) that holds its file.
struct LoadEntry
{
    QString folder;
    RA5FontsLd font;
};

// What the configuration asks to load. Every group taken keeps its own folder: with two
// captions matching the language ("English" and "Eng") each entry's file is looked up
// where its group keeps it.
struct LoadList
{
    QList<LoadEntry> fonts;   // to load, in the order of the groups and their entries
    QList<LoadEntry> refused; // file names that are no plain name (never loaded)
    QStringList missing;      // paths of entries whose file is not there (left out)
};
// Reads every group of the open configuration; entries whose file is missing under
// fontsDir are left out and named in missing.
LoadList readLoadList(QSettings &config, const QString &languageName, bool newFonts,
                      const QDir &fontsDir);

} // namespace MTS5FontsConfig

#endif // VEZPRINTERFONTS_H
