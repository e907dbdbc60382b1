// The module's printer fonts without a module: the font table and its look-ups, the inline
// markers, the font configuration's entry rules, the settings model and the test dialog.
#include "Q6ScaleTSARMDriver.h"
#include "VEzPrinterFonts.h"

#include <QApplication>
#include <QImage>
#include <QTranslator>
#include <QWidget>
#include <QtTest>

#include <functional>

using Lookup = std::function<QVariant()>;
// Registering the std::function type lets a QtTest data column hold a deferred call, so one row
// table can cover look-ups with different return types.
Q_DECLARE_METATYPE(Lookup)

class tst_VEzPrinterFonts : public QObject
{
    Q_OBJECT

private slots:
    void fontTable();
    void lookups_data();
    void lookups();
    void markers_data();
    void markers();
    void fontEntry_data();
    void fontEntry();
    void loadableFont_data();
    void loadableFont();
    void groupForLanguage_data();
    void groupForLanguage();
    void modelShape();
    void modelCells_data();
    void modelCells();
    void modelPicture();
    void testDialog();
    void russianTexts();
};

// The font table must hold 22 entries in a fixed order: each entry's number equals its position,
// each code is exactly one byte, and codes and names match the expected lists position by
// position.
void tst_VEzPrinterFonts::fontTable()
{
    const QList<MTS5DazovFontsStruct> &fonts = MTS5DazovFonts::instance()->fonts();
    QCOMPARE(fonts.size(), 22);
    const QByteArray expected = QByteArray::fromHex("989980819A9B84858289"
                                                    "8F88909192939496978786"
                                                    "8A");
    QByteArray actual;
    for (int i = 0; i < fonts.size(); ++i) {
        // Because numbers equal positions, valid font numbers run from 0 to 21; the look-up rows
        // for 22 and -1 check what lies outside that range.
        QCOMPARE(fonts.at(i).fIndex, i);
        QCOMPARE(fonts.at(i).fCode.size(), 1);
        actual += fonts.at(i).fCode;
    }
    QCOMPARE(actual.toHex(), expected.toHex());
    QStringList names;
    for (const MTS5DazovFontsStruct &font : fonts)
        names << font.fName;
    // The name 16x48 appears twice, at 9 and at 10, so a look-up by name cannot reach entry 10;
    // the look-up rows expect the first one.
    QCOMPARE(names,
             (QStringList{"8x8",   "8x12",  "8x16",  "8x24",  "12x12", "12x18", "16x16", "16x24",
                          "16x32", "16x48", "16x48", "16x64", "24x16", "24x24", "24x32", "24x48",
                          "24x64", "24x80", "24x96", "32x24", "32x32", "32x64"}));
    // The combo list repeats the table names in order behind the word Font, so its index 10 shows
    // the second 16x48 and its index 21 the last entry.
    QCOMPARE(MTS5DazovFonts::getDazovFontListForCombo().value(0), QStringLiteral("Font 8x8"));
    QCOMPARE(MTS5DazovFonts::getDazovFontListForCombo().value(10), QStringLiteral("Font 16x48"));
    QCOMPARE(MTS5DazovFonts::getDazovFontListForCombo().value(21), QStringLiteral("Font 32x64"));
}

// Each row wraps one call in a lambda and gives the expected result as a QVariant of the type that
// function returns: a QString for save markers, a QByteArray for print bytes and codes, an int for
// indexes.
void tst_VEzPrinterFonts::lookups_data()
{
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QVariant>("expected");

    using F = MTS5DazovFonts;
    // A save marker is the font number framed by fixed opening and closing sequences; a number
    // outside 0 to 21 gives an empty string instead of a marker.
    QTest::newRow("marker of 21") << Lookup([] { return F::getForSaveValue(21); })
                                  << QVariant(QStringLiteral("!-$#21#$-!"));
    QTest::newRow("marker of 0") << Lookup([] { return F::getForSaveValue(0); })
                                 << QVariant(QStringLiteral("!-$#0#$-!"));
    QTest::newRow("no marker of 22")
        << Lookup([] { return F::getForSaveValue(22); }) << QVariant(QString());
    QTest::newRow("no marker of -1")
        << Lookup([] { return F::getForSaveValue(-1); }) << QVariant(QString());
    // Print bytes are two bytes, a leading 0x1C and one byte that differs per font; an
    // out-of-range number gives an empty array.
    QTest::newRow("print bytes of 0")
        << Lookup([] { return F::getForPrintValue(0); }) << QVariant(QByteArray("\x1C\x98"));
    QTest::newRow("print bytes of 10")
        << Lookup([] { return F::getForPrintValue(10); }) << QVariant(QByteArray("\x1C\x8F"));
    QTest::newRow("no print bytes of 22")
        << Lookup([] { return F::getForPrintValue(22); }) << QVariant(QByteArray());
    // The code looked up by number comes in the same two-byte form as the print bytes.
    QTest::newRow("code of 21") << Lookup([] { return F::getDazovFontCode(21); })
                                << QVariant(QByteArray("\x1C\x8A"));
    // Name look-up returns the first matching entry, 9 for the duplicated 16x48, and 0 for an
    // unknown name, which is why the unknown 7x7 below yields font 0's bytes, the same as
    // getForPrintValue(0).
    QTest::newRow("index of 16x48: the first")
        << Lookup([] { return F::getDazovFontIndex(QStringLiteral("16x48")); }) << QVariant(9);
    QTest::newRow("index of 32x64")
        << Lookup([] { return F::getDazovFontIndex(QStringLiteral("32x64")); }) << QVariant(21);
    QTest::newRow("index of 7x7: none")
        << Lookup([] { return F::getDazovFontIndex(QStringLiteral("7x7")); }) << QVariant(0);
    QTest::newRow("code of 24x48")
        << Lookup([] { return F::getDazovFontCode(QStringLiteral("24x48")); })
        << QVariant(QByteArray("\x1C\x93"));
    QTest::newRow("code of an unknown name: font 0")
        << Lookup([] { return F::getDazovFontCode(QStringLiteral("7x7")); })
        << QVariant(QByteArray("\x1C\x98"));
    // Pairs of size and expected default font number: sizes 1 to 9 map to 1, 1, 2, 3, 4, 5, 7, 8
    // and 15, while -1, 0 and 10 all fall back to font 0.
    const int sizes[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2},  {4, 3},
                            {5, 4},  {6, 5}, {7, 7}, {8, 8}, {9, 15}, {10, 0}};
    for (const auto &size : sizes) {
        const int number = size[0];
        // The size is captured by value so each row's lambda keeps its own number after the loop
        // moves on; %d puts it in the row name, as in default font for size -1.
        QTest::addRow("default font for size %d", number)
            << Lookup([number] { return F::getDazovFontDefault(number); }) << QVariant(size[1]);
    }
}

void tst_VEzPrinterFonts::lookups()
{
    QFETCH(Lookup, lookup);
    QFETCH(QVariant, expected);

    QCOMPARE(lookup(), expected);
}

// Columns are the input text, the text with markers stripped, and the bytes for printing, where
// each well-formed marker of an existing font is replaced by that font's print bytes.
void tst_VEzPrinterFonts::markers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QByteArray>("forPrint");

    QTest::newRow("one marker") << "Apple !-$#5#$-!pie"
                                << "Apple pie" << QByteArray("Apple \x1C\x9Bpie");
    // Each marker is replaced whole: marker 10 becomes the same bytes as getForPrintValue(10) and
    // marker 1 its own, with the a between them kept.
    QTest::newRow("two-digit beside one-digit") << "!-$#10#$-!a!-$#1#$-!"
                                                << "a"
                                                << QByteArray("\x1C\x8F"
                                                              "a\x1C\x99");
    QTest::newRow("repeated") << "!-$#0#$-!x!-$#0#$-!"
                              << "x" << QByteArray("\x1C\x98x\x1C\x98");
    // A marker naming font 22, which does not exist, and a marker missing its closing ! are both
    // left in place, in the stripped text and in the print bytes alike.
    QTest::newRow("no such font") << "a!-$#22#$-!b"
                                  << "a!-$#22#$-!b" << QByteArray("a!-$#22#$-!b");
    QTest::newRow("cut marker") << "a!-$#5#$-b"
                                << "a!-$#5#$-b" << QByteArray("a!-$#5#$-b");
    QTest::newRow("no marker") << "plain"
                               << "plain" << QByteArray("plain");
    QTest::newRow("empty") << ""
                           << "" << QByteArray();
}

void tst_VEzPrinterFonts::markers()
{
    QFETCH(QString, text);
    QFETCH(QString, removed);
    QFETCH(QByteArray, forPrint);

    // With its flag false removeDazovFont returns the text unchanged for every row; changeForPrint
    // gets the text in the local 8-bit encoding, which gives the same bytes for these ASCII
    // inputs.
    QCOMPARE(MTS5DazovFonts::removeDazovFont(text, true), removed);
    QCOMPARE(MTS5DazovFonts::removeDazovFont(text, false), text);
    QCOMPARE(MTS5DazovFonts::changeForPrint(text.toLocal8Bit()), forPrint);
}

// parseFontEntry takes exactly two values, a non-empty file name and a non-empty hexadecimal code
// in either case, such as 993A giving 0x993A; after any rejected list the test expects an empty
// name and code 0 in the entry.
void tst_VEzPrinterFonts::fontEntry_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("code");

    QTest::newRow("name and code") << QStringList{"a.bin", "9939"} << true << "a.bin" << 0x9939;
    QTest::newRow("upper-case hex") << QStringList{"a.bin", "993A"} << true << "a.bin" << 0x993A;
    QTest::newRow("one value") << QStringList{"a.bin"} << false << "" << 0;
    QTest::newRow("three values") << QStringList{"a.bin", "1", "2"} << false << "" << 0;
    QTest::newRow("empty name") << QStringList{"", "9901"} << false << "" << 0;
    QTest::newRow("empty code") << QStringList{"a.bin", ""} << false << "" << 0;
    QTest::newRow("code not hex") << QStringList{"a.bin", "99zz"} << false << "" << 0;
    QTest::newRow("nothing") << QStringList() << false << "" << 0;
}

void tst_VEzPrinterFonts::fontEntry()
{
    QFETCH(QStringList, values);
    QFETCH(bool, valid);
    QFETCH(QString, fileName);
    QFETCH(int, code);

    RA5FontsLd entry;
    QCOMPARE(MTS5FontsConfig::parseFontEntry(values, &entry), valid);
    QCOMPARE(entry.fFileName, fileName);
    QCOMPARE(entry.fFontCode, code);
}

// Codes 0x9939 to 0x993C are loadable only when newFonts is true, while 0x9938 and 0x993D pass
// even when it is false, pinning that range at both ends; names holding an l or an h in either
// case are refused even with newFonts true.
void tst_VEzPrinterFonts::loadableFont_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("newFonts");
    QTest::addColumn<bool>("loadable");

    for (int code : {0x9939, 0x993A, 0x993B, 0x993C}) {
        QTest::addRow("%x, old firmware", code) << "font.bin" << code << false << false;
        QTest::addRow("%x, new firmware", code) << "font.bin" << code << true << true;
    }
    QTest::newRow("9938, old firmware") << "font.bin" << 0x9938 << false << true;
    QTest::newRow("993D, old firmware") << "font.bin" << 0x993D << false << true;
    QTest::newRow("l in the name") << "Arial.bin" << 0x9901 << true << false;
    QTest::newRow("upper-case L") << "ARIAL.bin" << 0x9901 << true << false;
    QTest::newRow("h in the name") << "Chinese.bin" << 0x9901 << true << false;
    QTest::newRow("upper-case H") << "CHINA.bin" << 0x9901 << true << false;
    QTest::newRow("lcd") << "LCD.bin" << 0x9901 << true << false;
    QTest::newRow("plain name") << "Font.bin" << 0x9901 << true << true;
}

void tst_VEzPrinterFonts::loadableFont()
{
    QFETCH(QString, fileName);
    QFETCH(int, code);
    QFETCH(bool, newFonts);
    QFETCH(bool, loadable);

    RA5FontsLd entry;
    entry.fFileName = fileName;
    entry.fFontCode = code;
    QCOMPARE(MTS5FontsConfig::isFontLoadable(entry, newFonts), loadable);
}

// A group is taken for a language only when its count is above 0 and its non-empty caption is
// found in the language name, case-sensitively: Russ is taken for Russian, russian is not.
void tst_VEzPrinterFonts::groupForLanguage_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("taken");

    QTest::newRow("same language") << "Russian" << 3 << "Russian" << true;
    QTest::newRow("part of the name") << "Russ" << 1 << "Russian" << true;
    QTest::newRow("other language") << "Russian" << 3 << "English" << false;
    QTest::newRow("case differs") << "russian" << 3 << "Russian" << false;
    QTest::newRow("count 0") << "Russian" << 0 << "Russian" << false;
    QTest::newRow("negative count") << "Russian" << -1 << "Russian" << false;
    QTest::newRow("empty caption") << "" << 3 << "Russian" << false;
}

void tst_VEzPrinterFonts::groupForLanguage()
{
    QFETCH(QString, caption);
    QFETCH(int, count);
    QFETCH(QString, language);
    QFETCH(bool, taken);

    QCOMPARE(MTS5FontsConfig::isGroupForLanguage(caption, count, language), taken);
}

// The model is a flat table of 4 columns and one row per font: cells have no children, are
// selectable and enabled but not editable, an invalid index has no flags, and row 22 past the end
// yields an empty QVariant.
void tst_VEzPrinterFonts::modelShape()
{
    MTS5DazovFontsModel model;
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.rowCount(), 22);
    const QModelIndex cell = model.index(3, 1);
    QCOMPARE(model.rowCount(cell), 0);
    QCOMPARE(model.columnCount(cell), 0);
    QCOMPARE(model.flags(cell), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    QCOMPARE(model.data(model.index(22, 0)), QVariant());
    // Only horizontal display headers exist; vertical headers, tooltip headers and column 4 give
    // an empty QVariant.
    const QStringList headers{"NN", "Font name", "Dazov number", "Description"};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers.at(column));
        QCOMPARE(model.headerData(column, Qt::Vertical), QVariant());
        QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::ToolTipRole), QVariant());
    }
    QCOMPARE(model.headerData(4, Qt::Horizontal), QVariant());
}

// Every row reads row 5, the font named 12x18: columns 0 to 2 give the number, the combo text and
// the print bytes in both roles, while column 3 shows the print bytes for display but the combo
// text for editing.
void tst_VEzPrinterFonts::modelCells_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    const QByteArray bytes("\x1C\x9B");
    QTest::newRow("number") << 0 << int(Qt::DisplayRole) << QVariant(5);
    QTest::newRow("name") << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Font 12x18"));
    QTest::newRow("code") << 2 << int(Qt::DisplayRole) << QVariant(bytes);
    QTest::newRow("description") << 3 << int(Qt::DisplayRole) << QVariant(bytes);
    QTest::newRow("number, edit") << 0 << int(Qt::EditRole) << QVariant(5);
    QTest::newRow("name, edit") << 1 << int(Qt::EditRole) << QVariant(QStringLiteral("Font 12x18"));
    QTest::newRow("code, edit") << 2 << int(Qt::EditRole) << QVariant(bytes);
    QTest::newRow("description, edit")
        << 3 << int(Qt::EditRole) << QVariant(QStringLiteral("Font 12x18"));
    // Only column 3 has a tooltip, holding the two code bytes as the characters 0x1C and U+009B
    // followed by the combo text.
    QTest::newRow("description, tooltip")
        << 3 << int(Qt::ToolTipRole)
        << QVariant(QStringLiteral("<b>Type:</b> <i>\x1C\u009B</i>.<br><b>Description:</b> "
                                   "Font 12x18"));
    QTest::newRow("name, no tooltip") << 1 << int(Qt::ToolTipRole) << QVariant();
    QTest::newRow("code, no picture") << 2 << int(Qt::DecorationRole) << QVariant();
    QTest::newRow("no font role") << 1 << int(Qt::FontRole) << QVariant();
}

void tst_VEzPrinterFonts::modelCells()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    MTS5DazovFontsModel model;
    QCOMPARE(model.data(model.index(5, column), role), expected);
}

// Column 1 of row 0 carries the font's picture as a QImage; its 4 by 3 size shows it came from the
// test's resource, and column 0 has no picture.
void tst_VEzPrinterFonts::modelPicture()
{
    // The test's bundle carries the picture at the last of the places the model looks.
    QVERIFY(QFile::exists(QStringLiteral(":/images/font1.png")));
    MTS5DazovFontsModel model;
    const QVariant picture = model.data(model.index(0, 1), Qt::DecorationRole);
    QVERIFY(picture.canConvert<QImage>());
    QCOMPARE(picture.value<QImage>().size(), QSize(4, 3));
    QCOMPARE(model.data(model.index(0, 0), Qt::DecorationRole), QVariant());
}

void tst_VEzPrinterFonts::testDialog()
{
    QVERIFY(qobject_cast<QApplication *>(QCoreApplication::instance()));
    VEzDriver driver;
    // The dialog comes back without a parent, so nothing else deletes it; the scoped pointer frees
    // it when the test ends.
    const QScopedPointer<QWidget> dialog(driver.getTestDialog());
    QVERIFY(dialog);
    QCOMPARE(dialog->parent(), nullptr);
    QVERIFY(dialog->children().isEmpty());
}

// Texts are read while the Russian translation is installed and the translator is removed before
// any comparison, since a failing QCOMPARE leaves the function at once; the tooltip keeps font 0's
// code bytes inside the translated words.
void tst_VEzPrinterFonts::russianTexts()
{
    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral(Q6_BINARY_DIR "/resources/tsxdriver_ru.qm")));
    QVERIFY(QCoreApplication::installTranslator(&russian));
    MTS5DazovFontsModel model;
    const QString header = model.headerData(1, Qt::Horizontal).toString();
    const QString combo = MTS5DazovFonts::getDazovFontListForCombo().value(0);
    const QString tooltip = model.data(model.index(0, 3), Qt::ToolTipRole).toString();
    QCoreApplication::removeTranslator(&russian);
    QCOMPARE(header, QString::fromUtf8("Название шрифта"));
    QCOMPARE(combo, QString::fromUtf8("Шрифт 8x8"));
    QCOMPARE(tooltip,
             QString::fromUtf8("<b>Тип:</b> <i>\x1C\u0098</i>.<br><b>Описание:</b> Шрифт 8x8"));
}

QTEST_MAIN(tst_VEzPrinterFonts)
#include "tst_vezprinterfonts.moc"
