// Label items against the module simulator: the packed list as 0x5006 blocks, the print
// command after it, the refusals that send nothing, and labels filled from a stored label
// format and a goods record.

#include "DeviceSimSession.h"
#include "RefusedFiles.h"
#include "VEZDevice.h"

using namespace DAZOV_TSXLIB;
using SimHarness::HecrFrame;
using SimHarness::LabelElement;

namespace {

// One label item as the tests hand it to AddLabelItem; its packed form is 8 header bytes plus the
// text, so an item with text "34" packs to 10 bytes.
struct Item
{
    int type;
    int id;
    QByteArray text;
};

// Turns a braced list into a QList, so a data row can stream a list of items in one expression.
QList<Item> items(std::initializer_list<Item> list)
{
    return QList<Item>(list);
}

// Items whose packed lengths are the given sizes (8 header bytes each).
QList<Item> itemsPacking(const QList<int> &sizes)
{
    // Item i gets type 1 + i % 9, id i and a text of sizes[i] - 8 copies of 'A' + i, so it packs
    // to exactly sizes[i]. For example, {1032, 1032, 1032, 1000} gives texts of 1024, 1024, 1024
    // and 992 bytes, 4096 bytes in all.
    QList<Item> list;
    for (int i = 0; i < sizes.size(); ++i)
        list << Item{1 + i % 9, i, QByteArray(sizes[i] - 8, char('A' + i))};
    return list;
}

// 0 to count - 1: each 0x5006 block is expected to carry its own index as its parameter.
QList<int> range(int count)
{
    QList<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers << i;
    return numbers;
}

} // namespace

// Needed so that QList<Item> can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(QList<Item>)

class tst_VEZDeviceLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printSendsBlocks_data();
    void printSendsBlocks();
    void printRefusedUnsent_data();
    void printRefusedUnsent();
    void printBlockNotTaken();
    void printLabelFromFormat();
    void printLabelRefusals_data();
    void printLabelRefusals();
    void labelFormatFileRefusedUnread_data();
    void labelFormatFileRefusedUnread();

private:
    QByteArray storeFormat();

    // A single session serves every test: each test opens it and cleanup closes it.
    DeviceSimSession fSession;
};

void tst_VEZDeviceLabels::initTestCase()
{
    // The library's events are hooked once for the whole run; init only empties what they
    // collected.
    LibraryEvents::install();
}

void tst_VEZDeviceLabels::init()
{
    // The device object outlives each test and keeps its label list after a print, so items from
    // an earlier test would otherwise be sent again.
    ClearLabelItems();
    LibraryEvents::clear();
}

void tst_VEZDeviceLabels::cleanup()
{
    fSession.close();
}

void tst_VEZDeviceLabels::printSendsBlocks_data()
{
    QTest::addColumn<QList<Item>>("list");
    QTest::addColumn<QList<int>>("blockLengths");

    // Two items of 8 + 142 = 150 bytes make 300, cut into one full block of 256 and a remainder of
    // 44.
    QTest::newRow("300 bytes: 256 and 44")
        << items({{7, 1, QByteArray(142, 'x')}, {24, 7, QByteArray(142, 'y')}})
        << QList<int>{256, 44};
    QTest::newRow("one short item") << items({{0, 0, "34"}}) << QList<int>{10};
    // The text is cut to 1024 characters, so 1032 bytes are sent: 4 × 256 + 8.
    QTest::newRow("2000 characters go out as 1024")
        << items({{1, 7, QByteArray(1000, 'a') + QByteArray(1000, 'b')}})
        << QList<int>{256, 256, 256, 256, 8};
    QTest::newRow("4096 bytes: 16 blocks")
        << itemsPacking({1032, 1032, 1032, 1000}) << repeatedValue(16, 256);
    // An empty text still costs its 8 header bytes: 2 × 8 = 16.
    QTest::newRow("empty texts") << items({{1, 1, ""}, {2, 2, ""}}) << QList<int>{16};
}

void tst_VEZDeviceLabels::printSendsBlocks()
{
    QFETCH(QList<Item>, list);
    QFETCH(QList<int>, blockLengths);

    QVERIFY(fSession.open());
    for (const Item &item : list)
        AddLabelItem(item.id, item.text.constData(), item.type);
    // Frames counted from here belong to this print, not to the open.
    const int before = fSession.receivedCount();
    // Emptied so that the progress list holds only this print's events.
    LibraryEvents::clear();
    QVERIFY(PrintAllItems());

    const QList<HecrFrame> frames = fSession.hecrBeforeMarker(before);
    const SimHarness::DownloadBlocks blocks = SimHarness::joinDownload(frames, 0x5006);
    QCOMPARE(blocks.lengths, blockLengths);
    // Block parameters run 0, 1, 2…, and every extra field is 0.
    QCOMPARE(blocks.parameters, range(blockLengths.size()));
    QCOMPARE(blocks.extras, repeatedValue(blockLengths.size(), 0));
    // Only the blocks and one print command are sent, and 0x5004 with option 0 comes last.
    QCOMPARE(commandsOf(frames).size(), blockLengths.size() + 1);
    QCOMPARE(frames.last().command, 0x5004);
    QCOMPARE(frames.last().option, 0);

    const QList<LabelElement> sent = SimHarness::labelElements(frames);
    QCOMPARE(sent.size(), list.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].type, list[i].type);
        QCOMPARE(sent[i].id, list[i].id);
        // The module receives at most the first 1024 characters of each text.
        QCOMPARE(sent[i].text, list[i].text.left(1024));
    }
    QList<QPair<int, int>> progress;
    // One event per block, as (total blocks, blocks sent so far); two blocks give (2,1), (2,2).
    for (int sentBlocks = 1; sentBlocks <= blockLengths.size(); ++sentBlocks)
        progress << qMakePair(int(blockLengths.size()), sentBlocks);
    QCOMPARE(LibraryEvents::progress(), progress);

    // The list stays: printing again sends the same blocks.
    QCOMPARE(int(VEZDevice::Instance()->Elements().size()), int(list.size()));
}

void tst_VEZDeviceLabels::printRefusedUnsent_data()
{
    QTest::addColumn<QList<Item>>("list");
    QTest::addColumn<QList<QByteArray>>("errors");

    // An empty list is refused without any error text.
    QTest::newRow("empty list") << QList<Item>() << QList<QByteArray>();
    // One byte past the limit: 3 × 1032 + 1001 = 4097.
    QTest::newRow("4097 bytes") << itemsPacking({1032, 1032, 1032, 1001})
                                << QList<QByteArray>{"Label data too long (4097 > 4096)!"};
    // 5 × 1032 = 5160.
    QTest::newRow("five items of 1024 characters")
        << itemsPacking({1032, 1032, 1032, 1032, 1032})
        << QList<QByteArray>{"Label data too long (5160 > 4096)!"};
}

void tst_VEZDeviceLabels::printRefusedUnsent()
{
    QFETCH(QList<Item>, list);
    QFETCH(QList<QByteArray>, errors);

    QVERIFY(fSession.open());
    for (const Item &item : list)
        AddLabelItem(item.id, item.text.constData(), item.type);
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    QVERIFY(!PrintAllItems());
    QCOMPARE(LibraryEvents::errorTexts(4096), errors);
    // The last error is 4096 only when an error text was raised; the empty-list row checks no
    // code.
    if (!errors.isEmpty())
        QCOMPARE(GetLastError(), 4096);
    // A refused print sends nothing at all.
    QCOMPARE(fSession.linesBeforeMarker(before), QStringList());
}

void tst_VEZDeviceLabels::printBlockNotTaken()
{
    // The simulator answers every 0x5006 with error 9.
    QVERIFY(fSession.open({"--error", "0x5006:9"}));
    // 292 + 8 = 300 bytes, which makes two blocks; the error text "[0/2]" reports that none of the
    // two was taken.
    AddLabelItem(1, QByteArray(292, 'z').constData(), 7);
    const int before = fSession.receivedCount();
    LibraryEvents::clear();
    QVERIFY(!PrintAllItems());
    QCOMPARE(GetLastError(), 4096);
    QCOMPARE(LibraryEvents::errorTexts(4096), QList<QByteArray>({"Write download data failed (-9)!",
                                                                 "Download data failed! [0/2]"}));
    // The first block went out and was refused; nothing after it.
    QCOMPARE(commandsOf(fSession.hecrBeforeMarker(before)), QList<int>{0x5006});
}

// Writes a stored label format into the session and returns its path. The 40-byte header is
// followed by 24-byte items whose bytes 0 and 1 hold type and id.
QByteArray tst_VEZDeviceLabels::storeFormat()
{
    // Label id 5: items name (1/1), price (6/2), a group outside the record (11/1), an
    // index past 129 (7/130) that adds nothing, a missing text (2/3).
    QByteArray file(40, '\0');
    file[0] = 'V';
    file.replace(1, 5, "22065");
    file[18] = 5;
    file[23] = 5;
    const int fields[][2] = {{1, 1}, {6, 2}, {11, 1}, {7, 130}, {2, 3}};
    for (const auto &field : fields) {
        QByteArray item(24, '\0');
        item[0] = char(field[0]);
        item[1] = char(field[1]);
        file += item;
    }
    return fSession.writeFile(QStringLiteral("five.lfm"), file);
}

void tst_VEZDeviceLabels::printLabelFromFormat()
{
    QVERIFY(fSession.open());
    // Loading the format returns its label id.
    QCOMPARE(LoadLabelFormat(storeFormat().constData()), 5);
    // This item does not appear among the sent elements: printing from a format sends only the
    // format's fields.
    AddLabelItem(9, "left over", 9);
    LabelPluInfo plu;
    plu.group1[0] = "Milk";
    plu.group6[1] = 1299;
    const int before = fSession.receivedCount();
    QVERIFY(PrintLabel(5, &plu));
    const QList<HecrFrame> frames = fSession.hecrBeforeMarker(before);
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.last().command, 0x5004);
    QStringList sent;
    for (const LabelElement &element : SimHarness::labelElements(frames))
        sent << QStringLiteral("%1/%2 %3")
                    .arg(element.type)
                    .arg(element.id)
                    .arg(QString::fromLatin1(element.text));
    // Fields the record does not fill go out with empty text, and 7/130 is dropped. The leading
    // 0/0 element comes from the library.
    QCOMPARE(sent, QStringList({"0/0 6", "1/1 Milk", "6/2 1299", "11/1 ", "2/3 "}));
}

void tst_VEZDeviceLabels::printLabelRefusals_data()
{
    QTest::addColumn<int>("labelId");
    QTest::addColumn<bool>("withRecord");

    QTest::newRow("id 33") << 33 << true;
    QTest::newRow("null record") << 5 << false;
    QTest::newRow("no stored format") << 6 << true;
}

void tst_VEZDeviceLabels::printLabelRefusals()
{
    QFETCH(int, labelId);
    QFETCH(bool, withRecord);

    QVERIFY(fSession.open());
    QCOMPARE(LoadLabelFormat(storeFormat().constData()), 5);
    LabelPluInfo plu;
    const int before = fSession.receivedCount();
    // Each row breaks one condition: an id not accepted, a null record, or a label with no stored
    // format.
    QVERIFY(!PrintLabel(labelId, withRecord ? &plu : nullptr));
    // A refused label sends no frame.
    QCOMPARE(fSession.linesBeforeMarker(before), QStringList());
}

void tst_VEZDeviceLabels::labelFormatFileRefusedUnread_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");
    using namespace RefusedFiles;

    // Files that are not regular are refused before they are read.
    QTest::newRow("FIFO") << int(rfFifo) << qint64(0) << int(kLabelFormatNotOpened)
                          << kErrorFileNotRegular;
    QTest::newRow("folder") << int(rfFolder) << qint64(0) << int(kLabelFormatNotOpened)
                            << kErrorFileNotRegular;
    QTest::newRow("/dev/zero") << int(rfDevZero) << qint64(0) << int(kLabelFormatNotOpened)
                               << kErrorFileNotRegular;
    QTest::newRow("0 bytes") << int(rfEmpty) << qint64(0) << int(kLabelFormatTooShort)
                             << kErrorFileEmpty;
    QTest::newRow("5 bytes") << int(rfBytes) << qint64(5) << int(kLabelFormatTooShort)
                             << kErrorFileSize;
    // Zeros of a whole number of items: read, it would pass for a format of label 0.
    QTest::newRow("sparse, one item over the longest format")
        << int(rfSparse) << qint64(LabelInfo::kMaxFileLength + 24) << int(kLabelFormatRefused)
        << kErrorFileSize;
    // 200 GB of holes takes almost no disk space; the refusal rests on the reported size alone.
    QTest::newRow("sparse, 200 GB") << int(rfSparse) << qint64(200) * 1000 * 1000 * 1000
                                    << int(kLabelFormatRefused) << kErrorFileSize;
    QTest::newRow("missing") << int(rfMissing) << qint64(0) << int(kLabelFormatNotOpened)
                             << kErrorOpenFile;
}

void tst_VEZDeviceLabels::labelFormatFileRefusedUnread()
{
    QFETCH(int, kind);
    QFETCH(qint64, size);
    // The directory and the file made in it are removed when this test ends.
    QTemporaryDir dir;
    const QString path = RefusedFiles::make(dir.filePath(QStringLiteral("label.lfm")), kind, size);
    QVERIFY(!path.isEmpty());
    LibraryEvents::clear();
    // QTEST compares the return value with the row's "result" column.
    QTEST(LoadLabelFormat(QFile::encodeName(path).constData()), "result");
    QTEST(GetLastError(), "error");
    // Nothing was loaded, not even the label 0 that an all-zero file of whole items would yield.
    QCOMPARE(VEZDevice::Instance()->LabelFormat(0), nullptr);
}

QTEST_GUILESS_MAIN(tst_VEZDeviceLabels)
#include "tst_vezdevicelabels.moc"
