// The driver's printer settings against the module simulator: the values sent, the clip
// check by firmware version, a refused setting, paper feed and recalibration.
#include "Q6ScaleTSARMDriver.h"
#include "VEzDriverHarness.h"

#include "libDazovVEZ.h"

#include <QtTest>

#include <memory>

// Checks VEzDriver's printer settings, paper operations and label type choice against the module
// simulator, with a new DriverBench built in init and dropped in cleanup so every test and data
// row starts from its own module and log. Each test connects a driver through the bench, sometimes
// with simulator options such as a firmware version or an error for one command, then calls the
// driver. It then reads back what the simulated module received per command. settingsSent turns
// the five setting commands into one list of values, so a whole printerParams row is checked in a
// single comparison.
class tst_VEzDriverPrinter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void printerParams_data();
    void printerParams();
    void clipCheckOfDriverWithoutVersion();
    void refusedSettingLeavesTheOthers();
    void paperOperations_data();
    void paperOperations();
    void labelTypeForCassete_data();
    void labelTypeForCassete();

private:
    // The byte each printer setting sent, in the order of the settings.
    QList<int> settingsSent() const;

    // Owned per test function: init creates it and cleanup resets it, so no sent bytes or log text
    // carry over between rows.
    std::unique_ptr<DriverBench> fBench;
};

namespace {

// Speed, chroma, label adjustment, clip check, label type.
const int kSettingCommands[] = {0x500A, 0x500B, 0x5017, 0x501B, 0x5009};

} // namespace

void tst_VEzDriverPrinter::init()
{
    fBench = std::make_unique<DriverBench>();
}

void tst_VEzDriverPrinter::cleanup()
{
    fBench.reset();
}

// Gives each setting command's value when the module got exactly one byte for it, or -100 minus
// the number received otherwise. For example, no send gives -100 and two sends give -102, so a
// repeated send can never look like a single value.
QList<int> tst_VEzDriverPrinter::settingsSent() const
{
    QList<int> values;
    for (int command : kSettingCommands) {
        const QList<int> sent = fBench->module.sentBytes(command);
        values.append(sent.size() == 1 ? sent.first() : -100 - int(sent.size()));
    }
    return values;
}

void tst_VEzDriverPrinter::printerParams_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("chroma");
    QTest::addColumn<int>("adjust");
    QTest::addColumn<int>("type");
    // Expected values in the order of kSettingCommands: speed, chroma, adjustment, clip check and
    // label type.
    QTest::addColumn<QList<int>>("sent"); // -100: not sent
    QTest::addColumn<QString>("error");   // the one error line, empty for none
    // Out-of-range speed and chroma are clamped rather than refused: speed 0 goes out as 1, chroma
    // 500 as 200 and adjustment 0 as 1.
    QTest::newRow("limits") << "5.150" << 0 << 500 << 0 << int(ltLabels)
                            << QList<int>{1, 200, 1, 1, 0} << "";
    QTest::newRow("in range") << "5.150" << 2 << 1 << 5 << int(ltSeries)
                              << QList<int>{2, 1, 5, 1, 1} << "";
    // Negative speed -3 and chroma -1 both go out as 1, while adjustment 255 is still accepted as
    // it stands.
    QTest::newRow("negative") << "5.150" << -3 << -1 << 255 << int(ltNoBase)
                              << QList<int>{1, 1, 255, 1, 3} << "";
    // The clip check byte depends only on firmware: 5.149 sends 0, while 5.150 and 6.000 send 1.
    QTest::newRow("5.149: no clip check")
        << "5.149" << 100 << 100 << 1 << int(ltLabels) << QList<int>{100, 100, 1, 0, 0} << "";
    QTest::newRow("6.000") << "6.000" << 100 << 100 << 1 << int(ltLabels)
                           << QList<int>{100, 100, 1, 1, 0} << "";
    // Label type 6 goes out as 0, the same byte as ltLabels, whereas types 7, -1 and 253 below are
    // refused.
    QTest::newRow("type 6 as labels")
        << "5.150" << 200 << 200 << 1 << 6 << QList<int>{200, 200, 1, 1, 0} << "";
    QTest::newRow("type 4") << "5.150" << 201 << 200 << 1 << int(ltSeriesLabels)
                            << QList<int>{200, 200, 1, 1, 4} << "";
    QTest::newRow("type 255") << "5.150" << 100 << 100 << 1 << int(ltNotInstalled)
                              << QList<int>{100, 100, 1, 1, 255} << "";
    // Values the module's byte would change are refused: that step alone fails.
    QTest::newRow("adjust 256") << "5.150" << 100 << 100 << 256 << int(ltLabels)
                                << QList<int>{100, 100, -100, 1, 0} << "Error set label adjust!";
    QTest::newRow("adjust 512") << "5.150" << 100 << 100 << 512 << int(ltLabels)
                                << QList<int>{100, 100, -100, 1, 0} << "Error set label adjust!";
    QTest::newRow("adjust -1") << "5.150" << 100 << 100 << -1 << int(ltLabels)
                               << QList<int>{100, 100, -100, 1, 0} << "Error set label adjust!";
    QTest::newRow("type 7") << "5.150" << 100 << 100 << 1 << 7 << QList<int>{100, 100, 1, 1, -100}
                            << "Error set label type!";
    QTest::newRow("type -1") << "5.150" << 100 << 100 << 1 << -1 << QList<int>{100, 100, 1, 1, -100}
                             << "Error set label type!";
    QTest::newRow("type 253") << "5.150" << 100 << 100 << 1 << 253
                              << QList<int>{100, 100, 1, 1, -100} << "Error set label type!";
}

// The call's result must be true exactly when the row expects no error, and a refused step must
// leave one "Error set" line, logged at level {5}.
void tst_VEzDriverPrinter::printerParams()
{
    QFETCH(QString, firmware);
    QFETCH(int, speed);
    QFETCH(int, chroma);
    QFETCH(int, adjust);
    QFETCH(int, type);
    QFETCH(QString, error);
    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--firmware", firmware}));
    QCOMPARE(driver.setPrinterParams(speed, chroma, adjust, static_cast<MTS5LabelsTypes>(type)),
             error.isEmpty());
    QTEST(settingsSent(), "sent");
    const QByteArray log = fBench->log.text();
    QCOMPARE(log.count("Error set"), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(fBench->log.levelOf(("VEzDriver: " + error).toUtf8()), QByteArray("{5}"));
}

// The clip check follows the version each driver has read itself, not the shared line. The second
// driver never connected and reports 0.000, so it sends 0, while the first, which read 5.150,
// sends 1.
void tst_VEzDriverPrinter::clipCheckOfDriverWithoutVersion()
{
    VEzDriver first;
    QVERIFY(fBench->connect(first, {"--firmware", "5.150"}));
    // A second driver shares the line but has not read the module.
    VEzDriver second;
    QVERIFY(second.scaleVersion().version() == QStringLiteral("0.000"));
    QVERIFY(second.setPrinterParams(100, 100, 1, ltLabels));
    QCOMPARE(fBench->module.sentBytes(0x501B), QList<int>{0});
    QVERIFY(first.setPrinterParams(100, 100, 1, ltLabels));
    QCOMPARE(fBench->module.sentBytes(0x501B), (QList<int>{0, 1}));
}

void tst_VEzDriverPrinter::refusedSettingLeavesTheOthers()
{
    VEzDriver driver;
    // The simulator is told to refuse 0x500B, the chroma command.
    QVERIFY(fBench->connect(driver, {"--error", "0x500B:5"}));
    // One refusal makes the whole call false, yet the later settings are still sent.
    QVERIFY(!driver.setPrinterParams(100, 100, 1, ltLabels));
    const QByteArray log = fBench->log.text();
    QVERIFY(log.contains("VEzDriver: Error set print chroma!\n"));
    QCOMPARE(log.count("Error set"), 1);
    // Every setting went out, the refused one included, and only once.
    const QList<int> sent{100, 100, 1, 1, 0};
    QCOMPARE(settingsSent(), sent);
}

void tst_VEzDriverPrinter::paperOperations_data()
{
    // Selects the driver call in paperOperations: 0 recalibrates, 1 feeds, 2 resets the counters.
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("clearsError");
    QTest::newRow("recalibrate") << 0 << 0x5003 << true;
    QTest::newRow("feed") << 1 << 0x500C << true;
    QTest::newRow("reset counters") << 2 << 0x5014 << false;
}

// A prior error of 7 is set first, so the test shows which operations clear the last error on
// success. Recalibration and feed reset it to 0, while resetting the counters leaves 7.
void tst_VEzDriverPrinter::paperOperations()
{
    QFETCH(int, operation);
    QFETCH(int, command);
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    driver.setRA5Error(7, QStringLiteral("earlier"));
    const bool ok = operation == 0   ? driver.recalibratePaper()
                    : operation == 1 ? driver.feedPaper()
                                     : driver.resetPrinterInfo();
    QVERIFY(ok);
    // Exactly one request of the operation's command may reach the module.
    QCOMPARE(fBench->module.requests(command).size(), 1);
    QFETCH(bool, clearsError);
    QCOMPARE(driver.lastError(), clearsError ? 0 : 7);
}

// Cassette types without their own mapping fall back to ltLabels: value 3 does, and so does
// ctNotInstalled. ctNoBase maps to ltNoBaseSeries, not ltNoBase.
void tst_VEzDriverPrinter::labelTypeForCassete_data()
{
    QTest::addColumn<int>("cassete");
    QTest::addColumn<int>("type");
    QTest::newRow("labels") << int(ctLabels) << int(ltLabels);
    QTest::newRow("series") << int(ctSeries) << int(ltSeries);
    QTest::newRow("no base") << int(ctNoBase) << int(ltNoBaseSeries);
    QTest::newRow("3") << 3 << int(ltLabels);
    QTest::newRow("not installed") << int(ctNotInstalled) << int(ltLabels);
}

void tst_VEzDriverPrinter::labelTypeForCassete()
{
    QFETCH(int, cassete);
    // A const, never-connected driver is enough, since the choice is made without asking the
    // module.
    const VEzDriver driver;
    QTEST(int(driver.getCurrentLabelType(static_cast<MTS5CasseteTypes>(cassete))), "type");
}

QTEST_GUILESS_MAIN(tst_VEzDriverPrinter)
#include "tst_vezdriver_printer.moc"
