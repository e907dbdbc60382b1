// Label records without a module: packing of label items, the attribute bits of a label
// format's fields, label format files as LoadLabelFormat reads them, and the texts a goods
// record gives each field.

#include "LabelInfo.h"
#include "StandardStreams.h"
#include "VEZDevice.h"
#include "libDazovVEZ.h"

#include <QtTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

using namespace DAZOV_TSXLIB;

namespace {

// One accessor of a label field: the byte it lives in, its bits, and how to call it.
struct AttributeRow
{
    const char *name;
    std::function<unsigned char &(LabelItem &)> byte;
    unsigned char mask;
    int shift;
    std::function<int(const LabelItem &)> get;
    std::function<void(LabelItem &, int)> set;
    int value;
};

const QVector<AttributeRow> &attributeRows()
{
    static const QVector<AttributeRow> rows = {
        {"isPrint", [](LabelItem &i) -> unsigned char & { return i.attributes[4]; }, 0x80, 7,
         [](const LabelItem &i) { return int(i.isPrint()); },
         [](LabelItem &i, int v) { i.setPrint(v != 0); }, 1},
        {"hAlign", [](LabelItem &i) -> unsigned char & { return i.attributes[4]; }, 0x07, 0,
         [](const LabelItem &i) { return i.hAlign(); }, [](LabelItem &i, int v) { i.setHAlign(v); },
         5},
        {"vAlign", [](LabelItem &i) -> unsigned char & { return i.attributes[4]; }, 0x70, 4,
         [](const LabelItem &i) { return i.vAlign(); }, [](LabelItem &i, int v) { i.setVAlign(v); },
         6},
        {"fontEnlarge", [](LabelItem &i) -> unsigned char & { return i.attributes[0]; }, 0x0F, 0,
         [](const LabelItem &i) { return i.fontEnlarge(); },
         [](LabelItem &i, int v) { i.setFontEnlarge(v); }, 9},
        {"isPrintDelLine", [](LabelItem &i) -> unsigned char & { return i.attributes[0]; }, 0x80, 7,
         [](const LabelItem &i) { return int(i.isPrintDelLine()); },
         [](LabelItem &i, int v) { i.setPrintDelLine(v != 0); }, 1},
        {"isPrintUnit", [](LabelItem &i) -> unsigned char & { return i.further[0]; }, 0x01, 0,
         [](const LabelItem &i) { return int(i.isPrintUnit()); },
         [](LabelItem &i, int v) { i.setPrintUnit(v != 0); }, 1},
        {"dateTimeFormat", [](LabelItem &i) -> unsigned char & { return i.further[0]; }, 0x3C, 2,
         [](const LabelItem &i) { return i.dateTimeFormat(); },
         [](LabelItem &i, int v) { i.setDateTimeFormat(v); }, 11},
        {"barcodeEnlarge", [](LabelItem &i) -> unsigned char & { return i.further[1]; }, 0x18, 3,
         [](const LabelItem &i) { return i.barcodeEnlarge(); },
         [](LabelItem &i, int v) { i.setBarcodeEnlarge(v); }, 2},
    };
    return rows;
}

QByteArray attributeBytes(const LabelItem &item)
{
    return QByteArray(reinterpret_cast<const char *>(item.attributes), 7) +
           QByteArray(reinterpret_cast<const char *>(item.further), 3);
}

// A label format file: header with version text, numbers low byte first, then items.
QByteArray formatHeader(const QByteArray &versionText, int id, int width, int height, int itemCount)
{
    // The header is 40 bytes, zero-filled. The rows in labelFormatFile_data expect 40 bytes to be
    // the shortest file LoadLabelFormat accepts, and anything from 6 to 39 bytes to be refused
    // with -4.
    QByteArray header(40, '\0');
    header[0] = 'V';
    // The version text starts at offset 1. With "22066x9" the test expects the printed and stored
    // version to be 22066, the digits before the x.
    header.replace(1, versionText.size(), versionText);
    header[16] = 2; // type
    header[17] = 3; // para
    header[18] = char(id);
    // Width and height are stored low byte first. For example, 400 = 0x0190 is written as 0x90
    // then 0x01, and height 0x0123 as 0x23 then 0x01, which LoadLabelFormat prints as 291.
    header[19] = char(width & 0xFF);
    header[20] = char(width >> 8);
    header[21] = char(height & 0xFF);
    header[22] = char(height >> 8);
    // The item count is a single byte. In labelFormatFile every row keeps it at 2, yet the number
    // of items loaded follows the file's length, as in the 255-item row.
    header[23] = char(itemCount);
    header[24] = 1; // direction
    return header;
}

QByteArray formatItem(int group, int index, int x, int y)
{
    // Each item is 24 bytes. Group, index and a third byte come first, then x and y low byte
    // first, then the attribute and further bytes.
    QByteArray item(24, '\0');
    item[0] = char(group);
    item[1] = char(index);
    item[2] = 0x33;
    item[3] = char(x & 0xFF);
    item[4] = char(x >> 8);
    item[5] = char(y & 0xFF);
    item[6] = char(y >> 8);
    // The seven attribute bytes are distinct (0xA0 to 0xA6) at offsets 7 to 13. If the reader
    // shifted by even one byte, the "a0 … a6" comparison would fail.
    for (int i = 0; i < 7; ++i)
        item[7 + i] = char(0xA0 + i);
    item[14] = char(0xEE); // between the attribute block and the further bytes: skipped
    // The further bytes sit at offsets 15, 17 and 18. The 0xEE fillers at offsets 14 and 16 must
    // not appear in the expected "b0 b1 b2".
    item[15] = char(0xB0);
    item[16] = char(0xEE);
    item[17] = char(0xB1);
    item[18] = char(0xB2);
    return item;
}

} // namespace

class tst_LabelInfo : public QObject
{
    Q_OBJECT

private slots:
    void elementPacking_data();
    void elementPacking();
    void attributeAccessors_data();
    void attributeAccessors();
    void labelFormatFile_data();
    void labelFormatFile();
    void formatWithSameIdReplaced();
    void pluTexts_data();
    void pluTexts();
};

void tst_LabelInfo::elementPacking_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("textSent");

    // The 8-byte header holds type, id, then the text length high byte first, then four zero
    // bytes. For example, 4 is written as 00 04 and 1024 as 04 00.
    QTest::newRow("short text") << 7 << 3 << QByteArray("Milk")
                                << QByteArray::fromHex("0703000400000000") << 4;
    QTest::newRow("empty text") << 1 << 0 << QByteArray() << QByteArray::fromHex("0100000000000000")
                                << 0;
    QTest::newRow("1024 characters")
        << 2 << 9 << QByteArray(1024, 'x') << QByteArray::fromHex("0209040000000000") << 1024;
    // The text is clipped to 1024 characters. The packed form is 1032 bytes, and the text sent is
    // the 1000 'a' characters followed by the first 24 'b' characters.
    QTest::newRow("2000 characters cut to 1024")
        << 2 << 9 << QByteArray(1000, 'a') + QByteArray(1000, 'b')
        << QByteArray::fromHex("0209040000000000") << 1024;
}

void tst_LabelInfo::elementPacking()
{
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, header);
    QFETCH(int, textSent);

    Element element(static_cast<unsigned char>(type), static_cast<unsigned char>(id),
                    text.toStdString());
    QCOMPARE(element.packedLength(), 8 + textSent);
    // The four 0x5A bytes after the packed length show that pack writes nothing past
    // packedLength().
    QByteArray packed(element.packedLength() + 4, '\x5A'); // guard bytes after it
    QCOMPARE(element.pack(reinterpret_cast<unsigned char *>(packed.data())), 8 + textSent);
    QCOMPARE(packed.left(8).toHex(' '), header.toHex(' '));
    QCOMPARE(packed.mid(8, textSent), text.left(textSent));
    QCOMPARE(packed.right(4), QByteArray(4, '\x5A'));
    // The element's length field holds the clipped count, not the length of the text it was given.
    QCOMPARE(int(element.length), textSent);
}

void tst_LabelInfo::attributeAccessors_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("background");
    for (int i = 0; i < attributeRows().size(); ++i) {
        // Each accessor runs over a background of all zeros and over all ones. This checks both
        // that a setter sets its bits and that it clears them, and that it leaves neighbouring
        // bits alone.
        QTest::addRow("%s over zeros", attributeRows()[i].name) << i << 0x00;
        QTest::addRow("%s over ones", attributeRows()[i].name) << i << 0xFF;
    }
}

void tst_LabelInfo::attributeAccessors()
{
    QFETCH(int, row);
    QFETCH(int, background);
    const AttributeRow &accessor = attributeRows()[row];

    LabelItem item;
    std::memset(item.attributes, background, sizeof item.attributes);
    std::memset(item.further, background, sizeof item.further);
    // The field's largest value is mask >> shift. For example, vAlign gives 0x70 >> 4 = 7, and
    // dateTimeFormat gives 0x3C >> 2 = 15.
    const int allBits = accessor.mask >> accessor.shift;
    QCOMPARE(accessor.get(item), background ? allBits : 0);

    // Three values are tried: the sample value, zero and the largest value. Zero over ones must
    // clear every field bit, and the largest value over zeros must set them all.
    for (const int value : {accessor.value, 0, allBits}) {
        accessor.set(item, value);
        QCOMPARE(accessor.get(item), value);
        // Only the accessor's bits changed.
        LabelItem expected;
        std::memset(expected.attributes, background, sizeof expected.attributes);
        std::memset(expected.further, background, sizeof expected.further);
        unsigned char &byte = accessor.byte(expected);
        // The expected bytes are built by hand from the mask and shift. For example, hAlign 5 over
        // 0xFF gives (0xFF & ~0x07) | 5 = 0xFD, and dateTimeFormat 11 gives 11 << 2 = 0x2C within
        // 0x3C.
        byte = static_cast<unsigned char>((byte & ~accessor.mask) | (value << accessor.shift));
        QCOMPARE(attributeBytes(item).toHex(' '), attributeBytes(expected).toHex(' '));
    }
}

void tst_LabelInfo::labelFormatFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("items");

    const QByteArray header = formatHeader("22066x9", 12, 400, 0x0123, 2);
    // A 5-byte file gives -2, while 6 to 39 bytes give -4, so the two short-file results differ.
    QTest::newRow("5 bytes") << header.left(5) << -2 << 0;
    QTest::newRow("6 bytes, short header") << header.left(6) << -4 << 0;
    QTest::newRow("24 bytes, short header") << header.left(24) << -4 << 0;
    QTest::newRow("39 bytes, short header") << header.left(39) << -4 << 0;
    QTest::newRow("40 bytes, no items") << header << 12 << 0;
    // Ten extra bytes are less than one 24-byte item, so the whole file is refused rather than
    // read up to the complete items.
    QTest::newRow("50 bytes, part of an item") << header + QByteArray(10, '\1') << -4 << 0;
    QTest::newRow("two items") << header + formatItem(1, 2, 0x0210, 300) + formatItem(7, 129, 5, 6)
                               << 12 << 2;
    // The item count is one byte: 255 items is the longest format, and a longer file is
    // refused before it is read.
    const QByteArray longest = header + formatItem(1, 2, 0x0210, 300) + formatItem(7, 129, 5, 6) +
                               formatItem(3, 3, 0, 0).repeated(253);
    QTest::newRow("255 items") << longest << 12 << 255;
    QTest::newRow("256 items") << longest + formatItem(3, 3, 0, 0) << -4 << 0;
    // The trailing 23 bytes are one byte short of a third item.
    QTest::newRow("two items and a part")
        << header + formatItem(1, 2, 16, 300) + formatItem(7, 129, 5, 6) + QByteArray(23, '\0')
        << -4 << 0;
}

void tst_LabelInfo::labelFormatFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(int, items);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("label.lfm")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    int loaded = 0;
    // Standard output is captured during the load. A refused file must print nothing, and an
    // accepted one prints the header line.
    const QByteArray printed = standardOutputOf(
        [&] { loaded = LoadLabelFormat(QFile::encodeName(file.fileName()).constData()); });
    QCOMPARE(loaded, result);
    if (result < 0) {
        QCOMPARE(printed, QByteArray());
        return;
    }
    // The printed values come from the header, not from the items read. ItemCount stays 2 even for
    // the 255-item row.
    QCOMPARE(printed, QByteArray("Label info:Ver:22066 Type:2 Para:3 Id:12 Width:400 "
                                 "Height:291 ItemCount:2 Direction:1\n"));
    // A successful load returns the format's id (12 here), which is then used to look the format
    // up on the device instance.
    const LabelInfo *format = VEZDevice::Instance()->LabelFormat(result);
    QVERIFY(format);
    QCOMPARE(int(format->version), 22066);
    QCOMPARE(int(format->type), 2);
    QCOMPARE(int(format->para), 3);
    QCOMPARE(int(format->width), 400);
    QCOMPARE(int(format->height), 0x0123);
    QCOMPARE(int(format->itemCount), 2);
    QCOMPARE(int(format->direction), 1);
    QCOMPARE(int(format->items.size()), items);
    if (items == 0)
        return;
    const LabelItem &first = format->items[0];
    QCOMPARE(int(first.group), 1);
    QCOMPARE(int(first.index), 2);
    QCOMPARE(int(first.third), 0x33);
    // 0x0210 is 528, read from the item's bytes 0x10 then 0x02.
    QCOMPARE(int(first.x), 0x0210);
    QCOMPARE(int(first.y), 300);
    QCOMPARE(attributeBytes(first).toHex(' '), QByteArray("a0 a1 a2 a3 a4 a5 a6 b0 b1 b2"));
    QCOMPARE(int(format->items[1].index), 129);
}

void tst_LabelInfo::formatWithSameIdReplaced()
{
    // A null path and a file that does not exist both give -1.
    QCOMPARE(LoadLabelFormat(nullptr), -1);
    QTemporaryDir dir;
    QCOMPARE(LoadLabelFormat(QFile::encodeName(dir.filePath(QStringLiteral("none"))).constData()),
             -1);
    // The format with id 30 is loaded twice: first with one item, then with none. The order
    // matters, because the check at the end only sees zero items if the second load replaced the
    // first instead of keeping or adding to it.
    for (int items : {1, 0}) {
        QFile file(dir.filePath(QStringLiteral("label%1.lfm").arg(items)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(formatHeader("1", 30, 1, 1, items) + formatItem(1, 1, 0, 0).repeated(items));
        file.close();
        QCOMPARE(LoadLabelFormat(QFile::encodeName(file.fileName()).constData()), 30);
    }
    QCOMPARE(VEZDevice::Instance()->LabelFormat(30)->items.size(), size_t(0));
}

void tst_LabelInfo::pluTexts_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("text");

    // Indexes are 1-based: index n reads slot n-1 of the group, so "group 1, ninth" reads
    // group1[8]. Slots never filled, group 11 and index 0 are all expected to give empty text.
    QTest::newRow("group 1, first") << 1 << 1 << QByteArray("name");
    QTest::newRow("group 1, ninth") << 1 << 9 << QByteArray("g1i9");
    QTest::newRow("group 1, tenth: none") << 1 << 10 << QByteArray();
    QTest::newRow("group 2, fifth") << 2 << 5 << QByteArray("g2i5");
    QTest::newRow("group 3, fourth") << 3 << 4 << QByteArray("g3i4");
    QTest::newRow("group 4, sixth") << 4 << 6 << QByteArray("g4i6");
    QTest::newRow("group 5, null text") << 5 << 1 << QByteArray();
    // Group 6 holds numbers, and the text is the number written in decimal, as with -42.
    QTest::newRow("group 6, number") << 6 << 2 << QByteArray("-42");
    QTest::newRow("group 6, fourth: none") << 6 << 4 << QByteArray();
    QTest::newRow("group 7") << 7 << 20 << QByteArray("g7i20");
    // Group 8 is a single number that answers only to index 1. Index 2 gives empty text.
    QTest::newRow("group 8, number") << 8 << 1 << QByteArray("1500");
    QTest::newRow("group 8, second: none") << 8 << 2 << QByteArray();
    QTest::newRow("group 9") << 9 << 3 << QByteArray("g9i3");
    QTest::newRow("group 10") << 10 << 16 << QByteArray("g10i16");
    QTest::newRow("group 11: none") << 11 << 1 << QByteArray();
    QTest::newRow("index 0: none") << 1 << 0 << QByteArray();
}

void tst_LabelInfo::pluTexts()
{
    QFETCH(int, group);
    QFETCH(int, index);

    LabelPluInfo plu;
    // Each group fills one distinct slot with text naming it. A lookup that used the wrong group
    // or slot therefore returns a different name or nothing at all.
    plu.group1[0] = "name";
    plu.group1[8] = "g1i9";
    plu.group2[4] = "g2i5";
    plu.group3[3] = "g3i4";
    plu.group4[5] = "g4i6";
    plu.group6[1] = -42;
    plu.group7[19] = "g7i20";
    plu.group8 = 1500;
    plu.group9[2] = "g9i3";
    plu.group10[15] = "g10i16";
    // The result is compared against the row's "text" column, so an empty QByteArray there means
    // plu.Text must return an empty string.
    QTEST(QByteArray::fromStdString(plu.Text(group, index)), "text");
}

// The test runs under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(tst_LabelInfo)
#include "tst_labelinfo.moc"
