// The driver's weighing against the module simulator: the polled reading, the reported one
// with its overflow rule, preset tare, zero, tare and the calibration steps.
#include "Q6ScaleTSARMDriver.h"
#include "VEzDriverHarness.h"

#include "libDazovVEZ.h"

#include <QtTest>

#include <memory>

#include <cmath>
#include <limits>

// Tests VEzDriver's weighing against the bench's simulated module: each test calls a driver method
// and checks its result, weightInfo(), the log and the requests the module recorded by command
// code. Readings arrive two ways: getWeight and getWeightInfo poll the module, while
// setRA5WeightInfo takes a report record and emits weightInfoUpdated without any connection. Both
// overflow tests use range limits of 15.045 kg and -1.0 kg, but only the polled path obeys the
// unit's own overflow flag. runOperation maps a data-table value onto the zero, tare and
// calibration calls, so one data-driven test checks their command codes and error clearing.
class tst_VEzDriverWeighing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void manualTare_data();
    void manualTare();
    void weightInGrams_data();
    void weightInGrams();
    void readFailureKeepsReading();
    void reportedWeightOverflow_data();
    void reportedWeightOverflow();
    void polledWeightOverflow_data();
    void polledWeightOverflow();
    void readingFromRecord();
    void weighingCommands_data();
    void weighingCommands();

private:
    // A new bench per test, from init to cleanup, so request counts and log text start empty.
    std::unique_ptr<DriverBench> fBench;
};

namespace {

// Command code whose requests manualTare counts; each request's parameter carries the tare in
// grams.
constexpr int kCmdPreTare = 0x8005;

// Rows store these as int(op), because the data column is int and runOperation switches on that
// int.
enum WeighingOperation
{
    opZero,
    opFullZero,
    opTare,
    opZeroStudy,
    opFullWeightStudy,
    opAdjustGravity
};

bool runOperation(VEzDriver &driver, int operation)
{
    switch (operation) {
    case opZero:
        return driver.setZeroWeight();
    case opFullZero:
        return driver.setFullZeroWeight();
    case opTare:
        return driver.setTareWeight();
    case opZeroStudy:
        return driver.ZeroStudy();
    case opFullWeightStudy:
        return driver.FullWeightStudy();
    case opAdjustGravity:
        // The gravity value is fixed; the test checks only the command code sent and the call's
        // result.
        return driver.AdjustGravityValue(9794000);
    }
    // A value outside the enum runs nothing and reports failure.
    return false;
}

} // namespace

void tst_VEzDriverWeighing::init()
{
    fBench = std::make_unique<DriverBench>();
}

void tst_VEzDriverWeighing::cleanup()
{
    fBench.reset();
}

void tst_VEzDriverWeighing::manualTare_data()
{
    QTest::addColumn<double>("kg");
    QTest::addColumn<int>("grams"); // -1: refused, nothing sent
    // How the refused value appears in the log, as QString::arg formats a double: 70.0 gives "70"
    // and 1.0e300 gives "1e+300".
    QTest::addColumn<QString>("shown");
    // 0.0125 kg is 12.5 g and rounds to 13; 65.535 gives the largest value, 65535; -0.0004 kg is
    // -0.4 g and rounds to 0, so it is accepted, while 65.5355 kg would round to 65536 and is
    // refused.
    QTest::newRow("half a gram rounds up") << 0.0125 << 13 << "";
    QTest::newRow("none") << 0.0 << 0 << "";
    QTest::newRow("largest") << 65.535 << 65535 << "";
    QTest::newRow("under half a gram below zero") << -0.0004 << 0 << "";
    QTest::newRow("too heavy") << 70.0 << -1 << "70";
    QTest::newRow("just above 16 bits") << 65.5355 << -1 << "65.5355";
    QTest::newRow("negative") << -0.5 << -1 << "-0.5";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -1 << "nan";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << -1 << "inf";
    QTest::newRow("beyond single precision") << 1.0e300 << -1 << "1e+300";
}

void tst_VEzDriverWeighing::manualTare()
{
    QFETCH(double, kg);
    QFETCH(int, grams);
    QFETCH(QString, shown);
    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    // Accepted values send exactly one pre-tare request carrying the grams; refused ones send none
    // and log the value instead.
    QCOMPARE(driver.setManualTareWeight(kg), grams >= 0);
    const QList<SimModule::Request> sent = fBench->module.requests(kCmdPreTare);
    QCOMPARE(sent.size(), grams >= 0 ? 1 : 0);
    if (grams >= 0)
        QCOMPARE(sent.first().parameter, grams);
    const QByteArray refused =
        QStringLiteral("VEzDriver: Error set manual tare (val=%1).").arg(shown).toUtf8();
    QCOMPARE(fBench->log.text().contains(refused), grams < 0);
}

void tst_VEzDriverWeighing::weightInGrams_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("grams");
    QTest::addColumn<double>("kg");
    QTest::addColumn<double>("tare");
    QTest::addColumn<double>("gross"); // the module sends it with a tare only
    // Grams are truncated toward zero: 1.2345 kg gives 1234, -0.0019 kg gives -1 rather than -2,
    // and 1.0345 kg net gives 1034.
    QTest::newRow("1.2345") << QStringList{"--weight", "1.2345"} << 1234 << 1.2345 << 0.0 << 0.0;
    QTest::newRow("-0.0019") << QStringList{"--weight", "-0.0019"} << -1 << -0.0019 << 0.0 << 0.0;
    QTest::newRow("net of a tare")
        << QStringList{"--weight", "1.2345", "--tare", "0.2"} << 1034 << 1.0345 << 0.2 << 1.2345;
}

void tst_VEzDriverWeighing::weightInGrams()
{
    QFETCH(QStringList, arguments);
    QFETCH(double, kg);
    QFETCH(double, tare);
    QFETCH(double, gross);
    VEzDriver driver;
    QVERIFY(fBench->connect(driver, arguments));
    DriverSignals recorder(driver);
    // getWeight polls the module once and also fills weightInfo(), which the comparisons below
    // read.
    QTEST(driver.getWeight(), "grams");
    const MWeightInfo info = driver.weightInfo();
    QCOMPARE(info.weight, kg);
    QCOMPARE(info.tareWeight, tare);
    QCOMPARE(info.grossWeight, gross);
    QCOMPARE(info.isTare, tare != 0.0);
    QVERIFY(info.isStable);
    // The polled path gives no signal.
    QCOMPARE(recorder.take(), QString());
    QCOMPARE(fBench->module.requests(0x8002).size(), 1);
}

void tst_VEzDriverWeighing::readFailureKeepsReading()
{
    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--weight", "1.5", "--error", "0x8002:3"}));
    // The refused read makes getWeightInfo false and logs the kept weight, 0 at this point.
    QVERIFY(!driver.getWeightInfo());
    QVERIFY(fBench->log.text().contains("VEzDriver: Get weight [false, 0]: 0\n"));

    // A reading from a report stays when the next poll fails.
    DAZOV_TSXLIB::stDazovOpBoxData report;
    report.netWeight = 2.5;
    // The report stores 2.5 kg; the next getWeight polls again and fails, yet it returns 2500 from
    // the stored reading, giving two weight requests in all.
    driver.setRA5WeightInfo(report);
    QCOMPARE(driver.getWeight(), 2500);
    QCOMPARE(driver.weightInfo().weight, 2.5);
    QVERIFY(fBench->log.text().contains("VEzDriver: Get weight [false, 0]: 2.5\n"));
    QCOMPARE(fBench->module.requests(0x8002).size(), 2);
}

void tst_VEzDriverWeighing::reportedWeightOverflow_data()
{
    QTest::addColumn<double>("netWeight");
    QTest::addColumn<bool>("unitSaysOverflow");
    QTest::addColumn<bool>("overflow");
    // The range is inclusive: 15.045 and -1.0 are in, 15.0451 and -1.0001 are out, and on this
    // path the unit's own flag is ignored, as the 3.0 row shows.
    QTest::newRow("15.045") << 15.045 << false << false;
    QTest::newRow("15.0451") << 15.0451 << false << true;
    QTest::newRow("-1.0") << -1.0 << false << false;
    QTest::newRow("-1.0001") << -1.0001 << false << true;
    QTest::newRow("in range, unit's flag set") << 3.0 << true << false;
}

void tst_VEzDriverWeighing::reportedWeightOverflow()
{
    QFETCH(double, netWeight);
    QFETCH(bool, unitSaysOverflow);
    VEzDriver driver; // the event path needs no connection
    DriverSignals recorder(driver);
    double weightSeen = 0;
    // The lambda reads the weight when the signal fires, which shows the reading is stored before
    // the signal is emitted.
    connect(&driver, &VEzDriver::weightInfoUpdated, this,
            [&] { weightSeen = driver.weightInfo().weight; });
    DAZOV_TSXLIB::stDazovOpBoxData report;
    report.netWeight = netWeight;
    report.isOverFlow = unitSaysOverflow;
    driver.setRA5WeightInfo(report);
    QTEST(driver.weightInfo().isOverflow, "overflow");
    QCOMPARE(recorder.take(), QStringLiteral("weightInfoUpdated"));
    // The signal comes with the reading already in place.
    QCOMPARE(weightSeen, netWeight);
}

void tst_VEzDriverWeighing::polledWeightOverflow_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<int>("status"); // the unit's raw status: bit 0 stable, bit 1 overflow
    QTest::addColumn<bool>("overflow");
    // On the polled path the unit's overflow bit counts even at 5 kg, which is within range.
    QTest::newRow("20 kg, the unit's flag") << "20.000" << 0x03 << true;
    QTest::newRow("5 kg, the unit's flag") << "5.000" << 0x03 << true;
    QTest::newRow("15.0451 kg") << "15.0451" << 0x01 << true;
    QTest::newRow("15.045 kg") << "15.045" << 0x01 << false;
    QTest::newRow("-1.0001 kg") << "-1.0001" << 0x01 << true;
    QTest::newRow("-1.000 kg") << "-1.000" << 0x01 << false;
}

// A polled reading is an overflow when the unit says so or its weight leaves the range.
void tst_VEzDriverWeighing::polledWeightOverflow()
{
    QFETCH(QString, weight);
    QFETCH(int, status);
    VEzDriver driver;
    QVERIFY(
        fBench->connect(driver, {"--weight", weight, "--weight-status", QString::number(status)}));
    QVERIFY(driver.getWeightInfo());
    QCOMPARE(driver.weightInfo().weight, weight.toDouble());
    // The raw status from the unit lands in flag unchanged.
    QCOMPARE(driver.weightInfo().flag, status);
    QTEST(driver.weightInfo().isOverflow, "overflow");
}

void tst_VEzDriverWeighing::readingFromRecord()
{
    VEzDriver driver;
    // Snapshot of a fresh driver's fields, used for the ones the report must not touch.
    const MWeightInfo before = driver.weightInfo();
    DAZOV_TSXLIB::stDazovOpBoxData report;
    // Each field gets a distinct value, so the mapping is checked one to one: status goes to flag,
    // tareMode to mode, byte2 to unit, thirdWeight to grossWeight, isFirmWeight to isStable, and
    // rawValues 0 to 3 go to oldAD, filterAD, zeroAD and intWeight.
    report.isZero = true;
    report.isTare = true;
    report.isFirmWeight = true;
    report.isCanSale = true;
    report.status = 0x81;
    report.tareMode = 2;
    report.byte2 = 4;
    report.decimals = 3;
    report.netWeight = 1.25;
    report.tareWeight = 0.5;
    report.thirdWeight = 1.75;
    report.rawValues[0] = 11;
    report.rawValues[1] = 22;
    report.rawValues[2] = 33;
    report.rawValues[3] = 44;
    driver.setRA5WeightInfo(report);
    const MWeightInfo info = driver.weightInfo();
    QCOMPARE(info.weight, 1.25);
    QCOMPARE(info.tareWeight, 0.5);
    QCOMPARE(info.grossWeight, 1.75);
    QVERIFY(info.isZero && info.isTare && info.isStable && info.isCanSale && !info.isOverflow);
    QCOMPARE(info.flag, 0x81);
    QCOMPARE(info.mode, 2);
    QCOMPARE(info.unit, 4);
    QCOMPARE(info.decimalDigit, 3);
    QCOMPARE(info.oldAD, 11);
    QCOMPARE(info.filterAD, 22);
    QCOMPARE(info.zeroAD, 33);
    QCOMPARE(info.intWeight, 44u);
    // What only the raw form carries is not the unit's to fill.
    QCOMPARE(info.rawValue, before.rawValue);
    QCOMPARE(info.rawNumber, before.rawNumber);
}

void tst_VEzDriverWeighing::weighingCommands_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("clearsError");
    QTest::addColumn<bool>("refused");
    QTest::newRow("zero") << int(opZero) << 0x8003 << false << false;
    QTest::newRow("zero refused") << int(opZero) << 0x8003 << false << true;
    QTest::newRow("full zero") << int(opFullZero) << 0x8007 << false << false;
    QTest::newRow("tare") << int(opTare) << 0x8004 << false << false;
    QTest::newRow("tare refused") << int(opTare) << 0x8004 << false << true;
    QTest::newRow("zero calibration") << int(opZeroStudy) << 0x9000 << true << false;
    QTest::newRow("span calibration") << int(opFullWeightStudy) << 0x9001 << true << false;
    QTest::newRow("span calibration refused") << int(opFullWeightStudy) << 0x9001 << true << true;
    QTest::newRow("gravity") << int(opAdjustGravity) << 0x9002 << true << false;
}

void tst_VEzDriverWeighing::weighingCommands()
{
    QFETCH(int, operation);
    QFETCH(int, command);
    QFETCH(bool, clearsError);
    QFETCH(bool, refused);
    // Builds the refusal from the row's command in hex, so 0x8003 becomes "0x8003:5".
    const QStringList refusal{"--error", QStringLiteral("0x%1:5").arg(command, 0, 16)};
    VEzDriver driver;
    QVERIFY(fBench->connect(driver, refused ? refusal : QStringList()));
    // A prior error 7 is set first; the calibration and gravity calls leave lastError at 0 even
    // when refused, while zero and tare keep the 7.
    driver.setRA5Error(7, QStringLiteral("earlier"));
    QCOMPARE(runOperation(driver, operation), !refused);
    // Exactly one request is sent, whether the module refuses it or not.
    QCOMPARE(fBench->module.requests(command).size(), 1);
    QCOMPARE(driver.lastError(), clearsError ? 0 : 7);
}

QTEST_GUILESS_MAIN(tst_VEzDriverWeighing)
#include "tst_vezdriver_weighing.moc"
