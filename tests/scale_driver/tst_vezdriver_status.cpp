// The driver's status polling and error reporting: the signals a status change gives, the
// error event, the error table, and a poll of the simulated module.
#include "Q6ScaleTSARMDriver.h"
#include "VEzDriverHarness.h"

#include "LibGlobals.h"
#include "libDazovVEZ.h"

#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <functional>

// Tests VEzDriver's status and error handling by feeding it status records, error and progress
// events and polls of the simulated module, then checking which signals it emits, what it logs and
// what its error table holds. DriverSignals records signal names, and each take() drains them, so
// every step is checked on its own. init builds a fresh DriverBench and cleanup destroys it, so
// each test sees only its own log and module requests. Polling tests first connect the driver to
// the bench's module with command-line style arguments that set the module's status or make it
// refuse a command code.
class tst_VEzDriverStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusChanges_data();
    void statusChanges();
    void errorEvent();
    void progressEvent();
    void errorTableFilledOnce();
    void errorTableNamesEveryLibraryNumber_data();
    void errorTableNamesEveryLibraryNumber();
    void refusedFileTextsInRussian_data();
    void refusedFileTextsInRussian();
    void pollOfModule();
    void pollOfModuleUntilChange();
    void pollOfModuleRefused();
    void testLink_data();
    void testLink();

private:
    // Created in init and destroyed in cleanup; it supplies the log read through log.text(), the
    // module whose requests are counted by code, and connect() for the polling tests.
    std::unique_ptr<DriverBench> fBench;
};

namespace {

// A status record from a few words: "ok" is what the module says with nothing to say;
// "busy", "nopaper" and "label" (a label waits) are conditions, "cassette=N" the cassette,
// "uncompared" changes only items the driver does not compare.
DAZOV_TSXLIB::stDazovVEZStatus statusRecord(const QString &words)
{
    // Starts as all ok; each condition word clears isAllOk, while "cassette=N" and "uncompared"
    // leave it alone. For example, "busy nopaper" sets isBusy, isNoPaper and isPaperFlag and
    // clears isAllOk.
    DAZOV_TSXLIB::stDazovVEZStatus status;
    status.isAllOk = true;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("busy")) {
            status.isBusy = true;
            status.isAllOk = false;
        } else if (word == QLatin1String("nopaper")) {
            status.isNoPaper = true;
            status.isPaperFlag = true;
            status.isAllOk = false;
        } else if (word == QLatin1String("label")) {
            // A waiting label is shown as isLabelTaken being false, not as a flag that is set.
            status.isLabelTaken = false;
            status.isAllOk = false;
        } else if (word.startsWith(QLatin1String("cassette="))) {
            // mid(9) skips the nine characters of "cassette=", so "cassette=255" gives 255; text
            // that is not a number gives 0 through toInt.
            status.cassetteType = word.mid(9).toInt();
        } else if (word == QLatin1String("uncompared")) {
            // These fields differ from a default record, but the "uncompared" row expects no
            // signal for them or for the "ok" that follows.
            status.counters[0] = 17;
            status.lastByte = 3;
            status.isExtraFlag1 = true;
            status.answerLength = 21;
        } else if (word != QLatin1String("ok")) {
            // An unknown word stops the run, so a misspelt word in the data table cannot pass as
            // "ok".
            qFatal("unknown status word %s", qPrintable(word));
        }
    }
    return status;
}

// Log line expected after a cassette change; statusChanges requires it in the log exactly when a
// row lists it.
const char kRestartLine[] = "VEzDriver: Cassete changed or will be removed: need restart printer!";

} // namespace

void tst_VEzDriverStatus::init()
{
    fBench = std::make_unique<DriverBench>();
}

void tst_VEzDriverStatus::cleanup()
{
    fBench.reset();
}

void tst_VEzDriverStatus::statusChanges_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QStringList>("statuses");
    // The signals of each status, blank-separated, one entry per status.
    QTest::addColumn<QStringList>("signalNames");
    // Substrings the log must contain; the restart and out-of-paper lines must also be absent when
    // a row does not list them.
    QTest::addColumn<QStringList>("logLines");

    // A fresh driver given an all-ok status emits nothing, so the driver starts out equal to that
    // status.
    QTest::newRow("fresh driver, all ok")
        << false << QStringList{"ok"} << QStringList{""} << QStringList();
    QTest::newRow("same status twice") << false << QStringList{"busy", "busy"}
                                       << QStringList{"statusUpdated", ""} << QStringList();
    // With quiet set, paper, label and label-out signals still come, but statusUpdated never does,
    // and the first busy record gives no signal at all.
    QTest::newRow("quiet") << true
                           << QStringList{"busy", "busy nopaper", "busy nopaper label", "ok"}
                           << QStringList{"", "noPaperError", "scaleLabelTaked", "scaleLabelOut"}
                           << QStringList{"VEzDriver: Out of paper!"};
    QTest::newRow("paper out and label waiting at once")
        << false << QStringList{"nopaper label"}
        << QStringList{"noPaperError scaleLabelTaked statusUpdated"}
        << QStringList{"VEzDriver: Out of paper!"};
    QTest::newRow("label taken") << false << QStringList{"label", "ok"}
                                 << QStringList{"scaleLabelTaked statusUpdated",
                                                "scaleLabelOut statusUpdated"}
                                 << QStringList();
    QTest::newRow("paper still out") << false << QStringList{"nopaper", "nopaper busy"}
                                     << QStringList{"noPaperError statusUpdated", "statusUpdated"}
                                     << QStringList{"VEzDriver: Out of paper!"};
    // Cassette 0 at first gives nothing, 255 gives only statusUpdated, the return to 0 adds
    // needRecalibratePrinter and the restart line, and a repeated 0 gives nothing.
    QTest::newRow("cassette out and back")
        << false << QStringList{"cassette=0", "cassette=255", "cassette=0", "cassette=0"}
        << QStringList{"", "statusUpdated", "needRecalibratePrinter statusUpdated", ""}
        << QStringList{kRestartLine};
    QTest::newRow("unknown cassette, quiet")
        << true << QStringList{"cassette=254", "cassette=1", "cassette=2"}
        << QStringList{"", "needRecalibratePrinter", ""} << QStringList{kRestartLine};
    QTest::newRow("cassette back with a label waiting")
        << false << QStringList{"cassette=255", "label cassette=1"}
        << QStringList{"statusUpdated", "scaleLabelTaked needRecalibratePrinter statusUpdated"}
        << QStringList{kRestartLine};
    QTest::newRow("only uncompared items differ")
        << false << QStringList{"uncompared", "ok"} << QStringList{"", ""} << QStringList();
}

void tst_VEzDriverStatus::statusChanges()
{
    QFETCH(bool, quiet);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, signalNames);
    QFETCH(QStringList, logLines);
    VEzDriver driver;
    DriverSignals recorder(driver);
    // Statuses are applied in order and the recorder is drained after each one, so each signal is
    // tied to the status that caused it; a failure message shows the index, the words and the
    // names.
    for (int i = 0; i < statuses.size(); ++i) {
        driver.setRA5Status(statusRecord(statuses.at(i)), quiet);
        const QString names = recorder.take();
        QVERIFY2(names == signalNames.at(i),
                 qPrintable(QStringLiteral("status %1 (%2): \"%3\"")
                                .arg(QString::number(i), statuses.at(i), names)));
    }
    const QByteArray log = fBench->log.text();
    for (const QString &line : logLines)
        QVERIFY2(log.contains(line.toUtf8()), log.constData());
    // Both sides are compared, so an unlisted restart or out-of-paper line fails the row just as a
    // missing one does.
    QCOMPARE(log.contains(kRestartLine), logLines.contains(QLatin1String(kRestartLine)));
    QCOMPARE(log.contains("Out of paper!"), logLines.contains("VEzDriver: Out of paper!"));
    // The scale software follows the signals; the base class's printer flags keep their
    // defaults.
    QVERIFY(!driver.printerIsNoPaper());
    QVERIFY(driver.printerIsPaperTaked());
    QVERIFY(!driver.printerIsNeedResetPrinter());
}

void tst_VEzDriverStatus::errorEvent()
{
    VEzDriver driver;
    DriverSignals recorder(driver);
    // The library's last error number is set around the call, so the logged event ends with that
    // number's text in parentheses; it is reset to 0 so later tests do not see it.
    DAZOV_TSXLIB::gLastErrorNo = 4098;
    driver.setRA5Error(24, QStringLiteral("No paper %1"));
    DAZOV_TSXLIB::gLastErrorNo = 0;
    QCOMPARE(driver.lastError(), 24);
    // The signal carries the code and the text as given, with %1 left unformatted.
    QCOMPARE(recorder.take(), QStringLiteral("errorUpdated(24,No paper %1)"));
    QVERIFY(
        fBench->log.text().contains("VEzDriver: Error event: 24 (No paper %1) (Data CRC error!)"));
}

void tst_VEzDriverStatus::progressEvent()
{
    VEzDriver driver;
    DriverSignals recorder(driver);
    driver.setRA5Progress(3, 10);
    QCOMPARE(recorder.take(), QStringLiteral("progressUpdated(3,10)"));
}

void tst_VEzDriverStatus::errorTableFilledOnce()
{
    VEzDriver driver;
    // The size is taken before two more initErrorMesages calls; the table must not grow, and the
    // set of codes must be as large as the table, so no code repeats.
    const int entries = driver.errorMesages().size();
    driver.initErrorMesages();
    driver.initErrorMesages();
    QCOMPARE(driver.errorMesages().size(), entries);
    QSet<int> codes;
    for (const MTSxErrors &entry : driver.errorMesages())
        codes.insert(entry.code);
    QCOMPARE(codes.size(), entries);
    QCOMPARE(driver.errorMesages().first().code, 1);
    QCOMPARE(driver.errorMesages().last().code, -1);
}

void tst_VEzDriverStatus::errorTableNamesEveryLibraryNumber_data()
{
    QTest::addColumn<int>("number");
    // One row per number in kAllLibraryErrors, named by the number and the library's own ErrorText
    // for it.
    for (const int number : DAZOV_TSXLIB::kAllLibraryErrors)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(number).arg(
            QLatin1String(DAZOV_TSXLIB::ErrorText(number)))))
            << number;
}

// A number the library gives must have a text of its own, not the lookup's fallback.
void tst_VEzDriverStatus::errorTableNamesEveryLibraryNumber()
{
    QFETCH(int, number);
    VEzDriver driver;
    const QList<MTSxErrors> &table = driver.errorMesages();
    // Each library number must appear exactly once in the table.
    const int entries = int(std::count_if(
        table.begin(), table.end(), [number](const MTSxErrors &e) { return e.code == number; }));
    QCOMPARE(entries, 1);
    // lastErrorString reads the global number; it is reset to kErrorNone right after so other
    // tests are not affected.
    DAZOV_TSXLIB::gLastErrorNo = number;
    const QString text = driver.lastErrorString();
    DAZOV_TSXLIB::gLastErrorNo = DAZOV_TSXLIB::kErrorNone;
    QVERIFY(!text.isEmpty());
    // The last table entry holds the fallback text, so matching it means the number got no text of
    // its own.
    QVERIFY2(text != table.last().text, qPrintable(text));
}

void tst_VEzDriverStatus::pollOfModule()
{
    // A label waits (flags bit 1) from the start.
    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--status", "12"}));
    DriverSignals recorder(driver);
    // The first poll reports the waiting label with statusUpdated; the second sees the same status
    // and emits nothing, while both send a request of code 0x5007.
    QVERIFY(driver.refreshRA5Status(false));
    QCOMPARE(recorder.take(), QStringLiteral("scaleLabelTaked statusUpdated"));
    QVERIFY(driver.refreshRA5Status(false));
    QCOMPARE(recorder.take(), QString());
    QCOMPARE(fBench->module.requests(0x5007).size(), 2);
    QCOMPARE(driver.lastError(), 0);
}

void tst_VEzDriverStatus::pollOfModuleUntilChange()
{
    // All ok at first, out of paper a while after the first request. Polled until the
    // change shows; a slow machine only polls longer.
    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--status-at", "200:50"}));
    DriverSignals recorder(driver);
    QString names;
    // Up to 500 polls 20 ms apart; the loop stops at the first poll that gives any signal, and
    // every poll must succeed while it runs.
    for (int i = 0; i < 500 && names.isEmpty(); ++i) {
        QVERIFY(driver.refreshRA5Status(false));
        names = recorder.take();
        if (names.isEmpty())
            QTest::qWait(20);
    }
    QCOMPARE(names, QStringLiteral("noPaperError statusUpdated"));
    QVERIFY(fBench->log.text().contains("VEzDriver: Out of paper!\n"));
}

void tst_VEzDriverStatus::pollOfModuleRefused()
{
    VEzDriver driver;
    // With code 0x5007 refused, the poll returns false, emits nothing and sends only one request,
    // with no retry.
    QVERIFY(fBench->connect(driver, {"--status", "52", "--error", "0x5007:5"}));
    DriverSignals recorder(driver);
    QVERIFY(!driver.refreshRA5Status(false));
    QCOMPARE(recorder.take(), QString());
    QCOMPARE(fBench->module.requests(0x5007).size(), 1);
}

void tst_VEzDriverStatus::testLink_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("signalNames");
    // The poll is quiet: a changed status gives its own signals but no statusUpdated.
    QTest::newRow("module answers") << QStringList() << true << "scaleLabelTaked";
    QTest::newRow("printer counters refused")
        << QStringList{"--error", "0x5013:5"} << false << "scaleLabelTaked";
    QTest::newRow("weight refused")
        << QStringList{"--error", "0x8002:5"} << false << "scaleLabelTaked";
    QTest::newRow("status refused") << QStringList{"--error", "0x5007:5"} << false << "";
}

void tst_VEzDriverStatus::testLink()
{
    QFETCH(QStringList, arguments);
    VEzDriver driver;
    // "--status 12" is added to every row, so each row starts with the same module status.
    QVERIFY(fBench->connect(driver, arguments << "--status"
                                              << "12"));
    DriverSignals recorder(driver);
    QTEST(driver.testLink(), "linked");
    QTEST(recorder.take(), "signalNames");
    // Every row, refused or not, sends exactly one status request.
    QCOMPARE(fBench->module.requests(0x5007).size(), 1);
}

void tst_VEzDriverStatus::refusedFileTextsInRussian_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("no regular file") << DAZOV_TSXLIB::kErrorFileNotRegular
                                     << QString::fromUtf8("Файл не является обычным файлом!");
    QTest::newRow("empty") << DAZOV_TSXLIB::kErrorFileEmpty << QString::fromUtf8("Файл пуст!");
    QTest::newRow("size") << DAZOV_TSXLIB::kErrorFileSize
                          << QString::fromUtf8("Размер файла не подходит для передачи!");
    QTest::newRow("no BMP") << DAZOV_TSXLIB::kErrorNotBmpImage
                            << QString::fromUtf8("Файл не является изображением BMP!");
    QTest::newRow("font code") << DAZOV_TSXLIB::kErrorFontCode
                               << QString::fromUtf8(
                                      "Код шрифта не является командой загрузки шрифта!");
}

// The reasons a file is refused reach the log in the catalogue's language.
void tst_VEzDriverStatus::refusedFileTextsInRussian()
{
    QFETCH(int, number);
    QTranslator russian;
    // Q6_BINARY_DIR is set by the build; loading must succeed, or the row would compare
    // untranslated text.
    QVERIFY(russian.load(QStringLiteral(Q6_BINARY_DIR "/resources/tsxdriver_ru.qm")));
    QVERIFY(QCoreApplication::installTranslator(&russian));
    QString text;
    {
        VEzDriver driver;
        DAZOV_TSXLIB::gLastErrorNo = number;
        text = driver.lastErrorString();
        DAZOV_TSXLIB::gLastErrorNo = DAZOV_TSXLIB::kErrorNone;
    }
    // The translator is removed before QTEST, because a failing QTEST returns early and would
    // otherwise leave it installed.
    QCoreApplication::removeTranslator(&russian);
    QTEST(text, "text");
}

// QTEST_GUILESS_MAIN creates the QCoreApplication that installTranslator needs.
QTEST_GUILESS_MAIN(tst_VEzDriverStatus)
#include "tst_vezdriver_status.moc"
