// The driver's font, label and picture downloads against the module simulator: which fonts
// a configuration loads for a language and a firmware, what each download sends, and the
// log lines that report it.
#include "LabelData.h"
#include "PathConsts.h"
#include "Q6ScaleTSARMDriver.h"
#include "RefusedFiles.h"
#include "VEzDriverHarness.h"
#include "VEzPrinterFonts.h"

#include "libDazovVEZ.h"

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QtTest>

#include <memory>

class tst_VEzDriverFonts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void allFonts_data();
    void allFonts();
    void missingConfig();
    void hostileConfig_data();
    void hostileConfig();
    void entriesRefusedOrLeftOut();
    void fontResults_data();
    void fontResults();
    void labelFiles_data();
    void labelFiles();
    void labelDataWithTexts_data();
    void labelDataWithTexts();
    void labelDataInLabelsDirectory_data();
    void labelDataInLabelsDirectory();
    void pictureAndFontFile();
    void refusedFiles_data();
    void refusedFiles();
    void closedDriverDownloadsNothing();
    void fontModelWithoutPicture();

private:
    // The fonts directory of the test: Config.ini with that text and, under their
    // language folders, the files named (each a few bytes).
    QDir fontsDirectory(const QByteArray &config, const QStringList &files) const;
    QString writeFile(const QString &name) const;
    // The downloads the call started, as "command:extra" in hexadecimal, one per download;
    // the weighing unit's report pauses around them are left out.
    QStringList downloads(int from) const;

    // Rebuilt in init() and reset in cleanup(), so each test gets a fresh simulator whose root
    // folder holds the files it writes.
    std::unique_ptr<DriverBench> fBench;
    // The default locale saved in init(). Tests switch the default with QLocale::setDefault() to
    // pick a font group, and cleanup() restores it so later tests see the original.
    QLocale fLocale;
};

namespace {

// Two groups, looked up under a folder named by each caption. English lists one font, code 9911.
// Russian lists two, 9901 and 9902, so the expected downloads depend on the default locale.
const QByteArray kTwoLanguages = "[a_english]\ncaption=English\ncount=1\nfont1=e1.bin,9911\n"
                                 "[b_russian]\ncaption=Russian\ncount=2\n"
                                 "font1=r1.bin,9901\nfont2=r2.bin,9902\n";

} // namespace

void tst_VEzDriverFonts::init()
{
    fLocale = QLocale();
    fBench = std::make_unique<DriverBench>();
}

void tst_VEzDriverFonts::cleanup()
{
    fBench.reset();
    QLocale::setDefault(fLocale);
}

// Writes the 9-byte text "font data" under the simulator's root, creating any missing parent
// folders. It returns the full path, or an empty string if the open fails or the write comes up
// short.
QString tst_VEzDriverFonts::writeFile(const QString &name) const
{
    const QString path = fBench->module.root() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("font data") != 9)
        return QString();
    return path;
}

// Creates Config.ini through writeFile() so its folder exists, then overwrites it with the given
// text. A failed overwrite returns an empty QDir. The font files' own results are not checked, so
// a failed one only shows up as a missing download.
QDir tst_VEzDriverFonts::fontsDirectory(const QByteArray &config, const QStringList &files) const
{
    const QString configPath = writeFile(QStringLiteral("fonts/Config.ini"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return QDir();
    for (const QString &name : files)
        writeFile(QStringLiteral("fonts/") + name);
    return QDir(fBench->module.root() + QStringLiteral("/fonts"));
}

// The 0x8001 frames are dropped, and each remaining frame with parameter 0 counts as one download.
// Values print as unpadded lowercase hexadecimal, so command 0x981E with extra 3 becomes "981e:3".
QStringList tst_VEzDriverFonts::downloads(int from) const
{
    QStringList started;
    for (const SimHarness::HecrFrame &frame : fBench->module.hecrBeforeMarker(from)) {
        // A download's blocks are numbered from 0 in the parameter.
        if (frame.command != 0x8001 && frame.parameter == 0)
            started << QStringLiteral("%1:%2").arg(frame.command, 0, 16).arg(frame.extra, 0, 16);
    }
    return started;
}

void tst_VEzDriverFonts::allFonts_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("sent");

    // The same three files serve both language rows. Only the locale decides which group's codes
    // go out.
    const QStringList languageFiles{"English/e1.bin", "Russian/r1.bin", "Russian/r2.bin"};
    QTest::newRow("Russian group under a Russian locale")
        << QLocale::Russian << "5.150" << kTwoLanguages << languageFiles << true
        << QStringList{"9901:0", "9902:0"};
    QTest::newRow("Russian group ignored under English")
        << QLocale::English << "5.150" << kTwoLanguages << languageFiles << true
        << QStringList{"9911:0"};
    // A caption matches when it is part of the locale's language name, as "Russ" is of "Russian".
    // A lowercase "russian" matches nothing, and the call then returns false with no downloads.
    QTest::newRow("part of the language name")
        << QLocale::Russian << "5.150"
        << QByteArray("[g]\ncaption=Russ\ncount=1\nfont1=a.bin,9901\n") << QStringList{"Russ/a.bin"}
        << true << QStringList{"9901:0"};
    QTest::newRow("caption case matters")
        << QLocale::Russian << "5.150"
        << QByteArray("[g]\ncaption=russian\ncount=1\nfont1=a.bin,9901\n")
        << QStringList{"russian/a.bin"} << false << QStringList();
    QTest::newRow("count 0 ignored")
        << QLocale::Russian << "5.150"
        << QByteArray("[g]\ncaption=Russian\ncount=0\nfont1=a.bin,9901\n")
        << QStringList{"Russian/a.bin"} << false << QStringList();
    const QByteArray newCode =
        "[g]\ncaption=English\ncount=2\nfont1=a.bin,9939\nfont2=b.bin,9901\n";
    // Code 9939 is sent on firmware 5.150 but skipped on 5.149, while 9901 from the same group
    // goes out on both.
    QTest::newRow("new code skipped on 5.149")
        << QLocale::English << "5.149" << newCode << QStringList{"English/a.bin", "English/b.bin"}
        << true << QStringList{"9901:0"};
    QTest::newRow("new code sent on 5.150")
        << QLocale::English << "5.150" << newCode << QStringList{"English/a.bin", "English/b.bin"}
        << true << QStringList{"9939:0", "9901:0"};
    // Of the four names, only Font.bin is sent. Arial, CHINA and LCD are each left out, whether
    // their letters are upper or lower case.
    QTest::newRow("names with h, lcd or l never loaded")
        << QLocale::English << "5.150"
        << QByteArray("[g]\ncaption=English\ncount=4\nfont1=Arial.bin,9901\n"
                      "font2=CHINA.bin,9902\nfont3=LCD.bin,9903\nfont4=Font.bin,9904\n")
        << QStringList{"English/Arial.bin", "English/CHINA.bin", "English/LCD.bin",
                       "English/Font.bin"}
        << true << QStringList{"9904:0"};
    // An entry with no code, a non-numeric code, an empty name or a third field is skipped. A code
    // written with a 0x prefix is accepted, and the same file may be sent under two codes.
    QTest::newRow("bad entries skipped")
        << QLocale::English << "5.150"
        << QByteArray("[g]\ncaption=English\ncount=6\nfont1=one.bin\nfont2=two.bin,xyz\n"
                      "font3=\",9903\"\nfont4=a.bin,9904,1\nfont5=ok.bin,0x9905\n"
                      "font6=ok.bin,9906\n")
        << QStringList{"English/one.bin", "English/two.bin", "English/a.bin", "English/ok.bin"}
        << true << QStringList{"9905:0", "9906:0"};
    QTest::newRow("UTF-8 file name")
        << QLocale::English << "5.150"
        << QByteArray("[g]\ncaption=English\ncount=1\nfont1="
                      "\xD1\x88\xD1\x80\xD0\xB8\xD1\x84\xD1\x82.bin,9901\n")
        << QStringList{QString::fromUtf8("English/шрифт.bin")} << true << QStringList{"9901:0"};
    // Each group's entries are looked up in that group's folder, not the last group's.
    QTest::newRow("two groups for the language")
        << QLocale::English << "5.150"
        << QByteArray("[a]\ncaption=English\ncount=1\nfont1=e1.bin,9911\n"
                      "[b]\ncaption=Eng\ncount=1\nfont1=g1.bin,9912\n")
        << QStringList{"English/e1.bin", "Eng/g1.bin"} << true << QStringList{"9911:0", "9912:0"};
    // A listed file that is not in the folder is left out, and the call still returns true because
    // the other entry loaded.
    QTest::newRow("missing file left out")
        << QLocale::English << "5.150"
        << QByteArray("[g]\ncaption=English\ncount=2\nfont1=missing.bin,9901\nfont2=b.bin,9902\n")
        << QStringList{"English/b.bin"} << true << QStringList{"9902:0"};
}

void tst_VEzDriverFonts::allFonts()
{
    QFETCH(QLocale::Language, language);
    QFETCH(QString, firmware);
    QFETCH(QByteArray, config);
    QFETCH(QStringList, files);
    QFETCH(bool, result);
    QFETCH(QStringList, sent);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--firmware", firmware}));
    QLocale::setDefault(QLocale(language));
    const QDir fonts = fontsDirectory(config, files);
    const int before = fBench->module.receivedCount();
    QCOMPARE(driver.setAllFonts(fonts), result);
    QCOMPARE(downloads(before), sent);
    const QByteArray log = fBench->log.text();
    // The firmware decides the "new fonts" line: yes on 5.150, no on 5.149, the only two firmwares
    // these rows use.
    QVERIFY(log.contains(firmware == "5.150" ? "VEzDriver: Enable new fonts load: yes."
                                             : "VEzDriver: Enable new fonts load: no."));
    // "No fonts for load." is logged exactly when nothing was downloaded, which also covers the
    // rows that return false.
    QCOMPARE(log.contains("VEzDriver: No fonts for load."), sent.isEmpty());
}

void tst_VEzDriverFonts::missingConfig()
{
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    const QDir empty(fBench->module.root());
    const int before = fBench->module.receivedCount();
    QVERIFY(!driver.setAllFonts(empty));
    QCOMPARE(downloads(before), QStringList());
    QVERIFY(
        fBench->log.text().contains(QStringLiteral("VEzDriver: Error load font config file <%1>.")
                                        .arg(empty.filePath(QStringLiteral("Config.ini")))
                                        .toUtf8()));
}

void tst_VEzDriverFonts::hostileConfig_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("logLine"); // %1: the configuration's path

    using namespace RefusedFiles;
    const QString refused = QStringLiteral("VEzDriver: Font config file <%1> refused: %2.");
    const QString notRegular =
        refused.arg(QStringLiteral("%1"), QStringLiteral("not a regular file"));
    // The bound is 1048576 bytes. A sparse file of exactly that size is read and yields no fonts,
    // while one byte more is refused with both sizes in the message.
    QTest::newRow("FIFO") << int(rfFifo) << qint64(0) << notRegular;
    QTest::newRow("link to a device node") << int(rfDeviceLink) << qint64(0) << notRegular;
    QTest::newRow("folder") << int(rfFolder) << qint64(0) << notRegular;
    QTest::newRow("empty") << int(rfEmpty) << qint64(0)
                           << QStringLiteral("VEzDriver: No fonts for load.");
    QTest::newRow("1 GiB sparse") << int(rfSparse) << (qint64(1) << 30)
                                  << refused.arg(
                                         QStringLiteral("%1"),
                                         QStringLiteral("1073741824 bytes, more than 1048576"));
    QTest::newRow("one byte over 1 MiB")
        << int(rfSparse) << qint64(1024 * 1024 + 1)
        << refused.arg(QStringLiteral("%1"), QStringLiteral("1048577 bytes, more than 1048576"));
    QTest::newRow("1 MiB, read") << int(rfSparse) << qint64(1024 * 1024)
                                 << QStringLiteral("VEzDriver: No fonts for load.");
    QTest::newRow("missing") << int(rfMissing) << qint64(0)
                             << QStringLiteral("VEzDriver: Error load font config file <%1>.");
}

// Whatever stands where Config.ini should be, loading the fonts returns at once with false,
// sends nothing and logs why; only a regular file within its bound reaches the INI reader.
void tst_VEzDriverFonts::hostileConfig()
{
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(QString, logLine);
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    const QDir fonts(fBench->module.root() + QStringLiteral("/fonts"));
    QVERIFY(QDir().mkpath(fonts.path()));
    const QString config = fonts.filePath(QStringLiteral("Config.ini"));
    const QString made = RefusedFiles::make(config, kind, size);
    // Only the device-link row may be skipped, and only when the test is not running as root. Any
    // other failure to create the file fails the row.
    if (made.isEmpty() && kind == RefusedFiles::rfDeviceLink && ::geteuid() != 0)
        QSKIP("a device node of our own needs root (mknod)");
    QVERIFY2(!made.isEmpty(), RefusedFiles::kindName(kind));
    const int before = fBench->module.receivedCount();

    bool loaded = true;
    {
        // The guard lives only for the call, so the hang check ends before the downloads and the
        // log are inspected.
        RefusedFiles::FifoGuard guard(config);
        loaded = driver.setAllFonts(fonts);
        QVERIFY2(!guard.hung(), "the configuration was opened as if it were a file");
    }
    QVERIFY(!loaded);
    QCOMPARE(downloads(before), QStringList());
    const QByteArray log = fBench->log.text();
    // Every "%1" in the row's text becomes the configuration's path. Rows without one, such as "No
    // fonts for load.", are left unchanged.
    const QString expected = QString(logLine).replace(QLatin1String("%1"), config);
    QVERIFY2(log.contains(expected.toUtf8()), log.right(600).constData());
}

void tst_VEzDriverFonts::entriesRefusedOrLeftOut()
{
    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--firmware", "5.150"}));
    QLocale::setDefault(QLocale(QLocale::English));
    // Codes of other commands (erase the SD card, the advertising text), -1 and a number
    // over 16 bits, a path out of the group's folder (to a file that is there) and a file
    // that is not: none of them reaches the module; the good entries still do.
    const QByteArray config = "[g]\ncaption=English\ncount=8\nfont1=good1.bin,9901\n"
                              "font2=a.bin,9702\nfont3=b.bin,9917\nfont4=c.bin,-1\n"
                              "font5=d.bin,10000\nfont6=../secret.bin,9903\n"
                              "font7=gone.bin,9904\nfont8=good2.bin,9905\n";
    const QDir fonts = fontsDirectory(config, {"English/good1.bin", "English/a.bin",
                                               "English/b.bin", "English/c.bin", "English/d.bin",
                                               "secret.bin", "English/good2.bin"});
    const int before = fBench->module.receivedCount();
    // The call returns false because entries were refused, yet the two good entries are still
    // downloaded in their listed order.
    QVERIFY(!driver.setAllFonts(fonts));
    QCOMPARE(downloads(before), (QStringList{"9901:0", "9905:0"}));

    const QString folder = fonts.filePath(QStringLiteral("English"));
    const QByteArray warning =
        QStringLiteral("VEzDriver: Font file <%1/gone.bin> not found: left out.")
            .arg(folder)
            .toUtf8();
    // The missing file is only a warning, at level "{4}", while the refused entries below are
    // errors at "{5}".
    QCOMPARE(fBench->log.levelOf(warning), QByteArray("{4}"));
    const QByteArray refusedName =
        "VEzDriver: Font file name <../secret.bin> refused: no plain name in <English>.";
    QCOMPARE(fBench->log.levelOf(refusedName), QByteArray("{5}"));
    // Each code that is not a font download command is logged twice: once as the reason the file
    // was not sent, and once as the font's load error.
    for (const char *name : {"a.bin", "b.bin", "c.bin", "d.bin"}) {
        const QByteArray notSent =
            QStringLiteral("VEzDriver: File <%1/%2> not sent: The font code is not a font's "
                           "download command!")
                .arg(folder, QLatin1String(name))
                .toUtf8();
        QCOMPARE(fBench->log.levelOf(notSent), QByteArray("{5}"));
        QCOMPARE(fBench->log.levelOf("VEzDriver: Error load font " + QByteArray(name) + "."),
                 QByteArray("{5}"));
    }
    // Eight entries give a total of seven, without the entry refused for its path. The four bad
    // codes and the missing file make the five errors.
    QVERIFY(fBench->log.text().contains(
        "VEzDriver: Total fonts: 7. Loaded fonts: 2. Error loaded fonts: 5."));
}

void tst_VEzDriverFonts::fontResults_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<bool>("closeFirst");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("logLines");

    QTest::newRow("all load")
        << QStringList() << false << true
        << QStringList{"Set font file (ret=1). Font file: %1/r1.bin. Font type: 0x9901",
                       "Font <r1.bin> load to scale.", "Font <r2.bin> load to scale.",
                       "Total fonts: 2. Loaded fonts: 2. Error loaded fonts: 0."};
    // The simulator refuses 9901 with error 1, so the driver logs ret=0 for r1.bin and still goes
    // on to load r2.bin.
    QTest::newRow("one refused, the other loads")
        << QStringList{"--error", "0x9901:1"} << false << false
        << QStringList{"Set font file (ret=0). Font file: %1/r1.bin. Font type: 0x9901",
                       "Error load font r1.bin.", "Font <r2.bin> load to scale.",
                       "Total fonts: 2. Loaded fonts: 1. Error loaded fonts: 1."};
    // A closed driver logs no "Set font file" lines, only a load error for each font and the
    // summary.
    QTest::newRow("closed driver: all fail")
        << QStringList() << true << false
        << QStringList{"Error load font r1.bin.", "Error load font r2.bin.",
                       "Total fonts: 2. Loaded fonts: 0. Error loaded fonts: 2."};
}

void tst_VEzDriverFonts::fontResults()
{
    QFETCH(QStringList, simArguments);
    QFETCH(bool, closeFirst);
    QFETCH(bool, result);
    QFETCH(QStringList, logLines);

    VEzDriver driver;
    // Firmware 5.150 is always passed, with each row's simulator options added after it.
    QVERIFY(fBench->connect(driver, QStringList{"--firmware", "5.150"} + simArguments));
    if (closeFirst)
        QVERIFY(driver.close());
    QLocale::setDefault(QLocale(QLocale::Russian));
    const QDir fonts = fontsDirectory(kTwoLanguages, {"Russian/r1.bin", "Russian/r2.bin"});
    QCOMPARE(driver.setAllFonts(fonts), result);
    const QByteArray log = fBench->log.text();
    // In this order, the summary last.
    qsizetype at = 0;
    for (const QString &line : logLines) {
        const QByteArray text =
            ("VEzDriver: " + line.arg(fonts.filePath(QStringLiteral("Russian")))).toUtf8();
        const qsizetype found = log.indexOf(text, at);
        QVERIFY2(found >= at, text.constData());
        at = found + text.size();
    }
    QVERIFY(!log.mid(at).contains("VEzDriver: "));
}

void tst_VEzDriverFonts::labelFiles_data()
{
    QTest::addColumn<bool>("formatExists");
    QTest::addColumn<QString>("mapName");
    QTest::addColumn<bool>("mapExists");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("mapInLog");

    // The format goes out as 0x981E and the map as 0x981F, both with the label number as extra. An
    // empty map name is logged as "none".
    QTest::newRow("no map") << true << "" << false << true << QStringList{"981e:3"} << "none";
    QTest::newRow("with map") << true << "map.bmp" << true << true
                              << QStringList{"981e:3", "981f:3"} << "%1/map.bmp";
    // A map name whose file is missing is still logged, but only the format is sent and the call
    // succeeds.
    QTest::newRow("map file missing")
        << true << "map.bmp" << false << true << QStringList{"981e:3"} << "%1/map.bmp";
    // Without the format file the call fails and nothing is sent, not even the map that does
    // exist.
    QTest::newRow("format file missing")
        << false << "map.bmp" << true << false << QStringList() << "%1/map.bmp";
}

void tst_VEzDriverFonts::labelFiles()
{
    QFETCH(bool, formatExists);
    QFETCH(QString, mapName);
    QFETCH(bool, mapExists);
    QFETCH(bool, result);
    QFETCH(QStringList, sent);
    QFETCH(QString, mapInLog);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    const QString root = fBench->module.root();
    const QString format =
        formatExists ? writeFile(QStringLiteral("label.lfm")) : root + QStringLiteral("/label.lfm");
    const QString map = mapName.isEmpty() ? QString() : root + QLatin1Char('/') + mapName;
    if (mapExists)
        QVERIFY(!writeFile(mapName).isEmpty());
    const int before = fBench->module.receivedCount();
    QCOMPARE(driver.setLabelFile(format, map, 3), result);
    QCOMPARE(downloads(before), sent);
    QVERIFY(fBench->log.text().contains(
        QStringLiteral("VEzDriver: Set label <3> files. Format file: %1. Map file: %2.")
            .arg(format, mapInLog.arg(root))
            .toUtf8()));
}

void tst_VEzDriverFonts::labelDataWithTexts_data()
{
    QTest::addColumn<QString>("formatText");
    QTest::addColumn<QString>("mapText");

    QTest::newRow("format text") << "inline"
                                 << "";
    QTest::newRow("map text") << ""
                              << "inline";
}

// Inline format or map text makes the MLabelData overload refuse before anything is logged or
// sent, even though a format file exists.
void tst_VEzDriverFonts::labelDataWithTexts()
{
    QFETCH(QString, formatText);
    QFETCH(QString, mapText);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    MLabelData label;
    label.fNumber = 2;
    label.fFormatText = formatText;
    label.fMapText = mapText;
    label.fFormatFileName = writeFile(QStringLiteral("label.lfm"));
    const int before = fBench->module.receivedCount();
    QVERIFY(!driver.setLabelFile(label));
    QCOMPARE(downloads(before), QStringList());
    QVERIFY(!fBench->log.text().contains("Set label"));
}

void tst_VEzDriverFonts::labelDataInLabelsDirectory_data()
{
    QTest::addColumn<QString>("mapName");
    QTest::addColumn<QString>("mapInLog");

    QTest::newRow("no map") << ""
                            << "none";
    QTest::newRow("map not there") << "absent.bmp"
                                   << "%1/absent.bmp";
}

void tst_VEzDriverFonts::labelDataInLabelsDirectory()
{
    QFETCH(QString, mapName);
    QFETCH(QString, mapInLog);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    // A name of this run's own, taken out again, in the program's labels folder.
    const QDir labels = MPathConsts::getLabelsPath();
    // The simulator root's folder name, which is unique to this run, plus ".lfm" gives a file name
    // that cannot collide with a real label in the shared labels folder.
    const QString name = QFileInfo(writeFile(QStringLiteral("x"))).dir().dirName() + ".lfm";
    QVERIFY(QFile::copy(fBench->module.root() + QStringLiteral("/x"), labels.filePath(name)));
    MLabelData label;
    label.fNumber = 4;
    // Bare names are resolved inside the labels folder. The log shows the format's full path, and
    // shows the map's path there even when the map file does not exist.
    label.fFormatFileName = name;
    label.fMapFileName = mapName;
    const int before = fBench->module.receivedCount();
    const bool result = driver.setLabelFile(label);
    // The copy is removed before the result is checked, so a failing check does not leave it in
    // the labels folder.
    QFile::remove(labels.filePath(name));
    QVERIFY(result);
    QCOMPARE(downloads(before), QStringList{"981e:4"});
    QVERIFY(fBench->log.text().contains(QStringLiteral("Format file: %1. Map file: %2.")
                                            .arg(labels.filePath(name), mapInLog.arg(labels.path()))
                                            .toUtf8()));
}

void tst_VEzDriverFonts::pictureAndFontFile()
{
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    // A picture as an image writer saves it.
    const QString picture = fBench->module.root() + QStringLiteral("/logo.bmp");
    // A real 13 by 7 image saved as BMP, so the picture passes whatever check the driver makes on
    // BMP files.
    QImage image(13, 7, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(picture, "BMP"));
    int before = fBench->module.receivedCount();
    // The picture number 7 travels as the download's extra, giving "9826:7".
    QVERIFY(driver.setBMPImage(picture, 7));
    QCOMPARE(downloads(before), QStringList{"9826:7"});
    before = fBench->module.receivedCount();
    // The same file is accepted as a font under code 0x993A. The font path does not check the
    // file's content, and the log prints the code in lowercase hexadecimal.
    QVERIFY(driver.setFontFile(picture, 0x993A));
    QCOMPARE(downloads(before), QStringList{"993a:0"});
    const QByteArray log = fBench->log.text();
    QVERIFY(log.contains(
        QStringLiteral("VEzDriver: Set BMP image file <7: %1>.").arg(picture).toUtf8()));
    QVERIFY(log.contains(
        QStringLiteral("VEzDriver: Set font file (ret=1). Font file: %1. Font type: 0x993a")
            .arg(picture)
            .toUtf8()));
}

namespace {

// Indexes the operations name array in refusedFiles_data(), so its order must match the order of
// those names.
enum FileOperation
{
    opLabelFormat,
    opMap,
    opPicture,
    opFont
};

} // namespace

void tst_VEzDriverFonts::refusedFiles_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");

    using namespace RefusedFiles;
    const char *const operations[] = {"label format", "map", "picture", "font"};
    struct Case
    {
        int kind;
        qint64 size;
        int error;
        const char *reason;
    };
    // Each refusal case is crossed with all four operations. A missing file is library error 4097,
    // with the other codes as in the firmware refusals.
    const Case cases[] = {
        {rfFifo, 0, 4100, "The file is not a regular file!"},
        {rfFolder, 0, 4100, "The file is not a regular file!"},
        {rfDevZero, 0, 4100, "The file is not a regular file!"},
        {rfEmpty, 0, 4101, "The file is empty!"},
        // One block more than 16-bit block numbers address, no data.
        {rfSparse, DAZOV_TSXLIB::kMaxDownloadFileSize + 256, 4102,
         "The file size does not fit the transfer!"},
        {rfMissing, 0, 4097, "Open file error!"},
    };
    for (int operation = opLabelFormat; operation <= opFont; ++operation) {
        for (const Case &c : cases) {
            // A map that is not there is no map: the label goes without one.
            if (operation == opMap && c.kind == rfMissing)
                continue;
            QTest::addRow("%s, %s", operations[operation], kindName(c.kind))
                << operation << c.kind << c.size << c.error << QString::fromLatin1(c.reason);
        }
    }
    // Only the picture checks the content: 600 ordinary bytes fail with 4103 as not a BMP image.
    QTest::newRow("picture, no BMP")
        << int(opPicture) << int(rfBytes) << qint64(600) << 4103 << "The file is not a BMP image!";
}

void tst_VEzDriverFonts::refusedFiles()
{
    QFETCH(int, operation);
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(int, error);
    QFETCH(QString, reason);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    // A good format file, so the map rows can show the format going out before the refused map.
    const QString format = writeFile(QStringLiteral("label.lfm"));
    const QString file =
        RefusedFiles::make(fBench->module.root() + QStringLiteral("/refused"), kind, size);
    QVERIFY(!file.isEmpty());
    const int before = fBench->module.receivedCount();
    bool result = true;
    switch (operation) {
    case opLabelFormat:
        // Label number 3 is used throughout, which is why the map rows expect "981e:3".
        result = driver.setLabelFile(file, QString(), 3);
        break;
    case opMap:
        result = driver.setLabelFile(format, file, 3);
        break;
    case opPicture:
        result = driver.setBMPImage(file, 3);
        break;
    case opFont:
        result = driver.setFontFile(file, 0x9901);
        break;
    }
    QVERIFY(!result);
    // Every refusal leaves its own library error and logs the reason at level "{5}".
    QCOMPARE(DAZOV_TSXLIB::GetLastError(), error);
    const QByteArray line =
        QStringLiteral("VEzDriver: File <%1> not sent: %2").arg(file, reason).toUtf8();
    QCOMPARE(fBench->log.levelOf(line), QByteArray("{5}"));
    // Nothing of the refused download: only the label format went out before its map.
    QCOMPARE(downloads(before), operation == opMap ? QStringList{"981e:3"} : QStringList());
    if (operation != opMap)
        QCOMPARE(fBench->module.commandsBeforeMarker(fBench->module.receivedCount()), QList<int>());
}

void tst_VEzDriverFonts::closedDriverDownloadsNothing()
{
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    const QString file = writeFile(QStringLiteral("file.bin"));
    QVERIFY(driver.close());
    // Once closed, the three download calls fail without writing even a log line, so the log must
    // be unchanged byte for byte.
    const QByteArray logBefore = fBench->log.text();
    QVERIFY(!driver.setFontFile(file, 0x9901));
    QVERIFY(!driver.setBMPImage(file, 1));
    QVERIFY(!driver.setLabelFile(file, QString(), 1));
    QCOMPARE(fBench->log.text(), logBefore);
    const int before = fBench->module.receivedCount();
    QVERIFY(DAZOV_TSXLIB::Open());
    // Opened again for the marker only: the open's own requests, and no download.
    const QStringList sent = downloads(before);
    // The reopen's own frames may appear here, so the test checks only that none of the three
    // downloads started.
    for (const char *download : {"9901:0", "9826:1", "981e:1"})
        QVERIFY2(!sent.contains(QLatin1String(download)), download);
}

void tst_VEzDriverFonts::fontModelWithoutPicture()
{
    // The driver's bundle carries no font picture: the decoration stays empty.
    MTS5DazovFontsModel model;
    // Row 0 column 1 has display text "Font 8x8" but no decoration.
    QCOMPARE(model.data(model.index(0, 1), Qt::DecorationRole), QVariant());
    QCOMPARE(model.data(model.index(0, 1)), QVariant(QStringLiteral("Font 8x8")));
}

QTEST_GUILESS_MAIN(tst_VEzDriverFonts)
#include "tst_vezdriver_fonts.moc"
