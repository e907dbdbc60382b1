// Answers stay with their requests while the module streams reports: a report written
// right after an answer, or right before a bare acknowledgement, goes to its callback and
// never becomes (or spoils) the answer. Against the simulator, in a board tree of its own.

#include "CommSenders.h"
#include "DazovCommands.h"
#include "DazovVEZStatus.h"
#include "PecrProtocol.h"
#include "SimHarness.h"
#include "VEZDevice.h"
#include "libDazovVEZ.h"

#include <QtTest>

#include <atomic>

using namespace DAZOV_TSXLIB;
using SimHarness::SimRun;

namespace {

std::atomic<int> gWeightReports{0};
std::atomic<int> gStatusReports{0};

void onWeight(stDazovOpBoxData)
{
    ++gWeightReports;
}

void onStatus(stDazovVEZStatus)
{
    ++gStatusReports;
}

// Status records as the module sends them, and the weighing-unit version it reports.
const char kStatusHex[] = "1003050700000000000000";
const char kOpBoxVersion[] = "0A1B";

} // namespace

class tst_AnswerPairing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void answersStayWithTheirRequests_data();
    void answersStayWithTheirRequests();
    void openWithReportsNextToAcknowledgements_data();
    void openWithReportsNextToAcknowledgements();
    void lateAnswerStaysWithItsRequest();
    void latePecrAnswerEndsNoHecrRequest();

private:
    bool startSim(const QStringList &arguments);
    // The Hecr answers of that command the module has sent so far.
    int answersSent(int command) const;

    QScopedPointer<SimRun> fSim;
};

void tst_AnswerPairing::initTestCase()
{
    InitOnOpboxCallBack(onWeight);
    InitOnReceiptInfoCallBack(onStatus);
    SetCommName("/dev/ttyS1");
}

void tst_AnswerPairing::cleanup()
{
    Close();
    fSim.reset();
    qunsetenv("Q6_SYSROOT");
}

bool tst_AnswerPairing::startSim(const QStringList &arguments)
{
    fSim.reset(new SimRun);
    if (!fSim->startAsBoard(arguments)) {
        qWarning("%s", qPrintable(fSim->error()));
        return false;
    }
    return true;
}

int tst_AnswerPairing::answersSent(int command) const
{
    int answers = 0;
    for (const QString &line : fSim->transcript()) {
        if (!line.startsWith(QLatin1String("tx")))
            continue;
        const QList<SimHarness::HecrFrame> frames =
            SimHarness::scanHecr(QByteArray::fromHex(line.section(' ', 1).toLatin1()));
        answers += frames.size() == 1 && frames.first().command == command ? 1 : 0;
    }
    return answers;
}

void tst_AnswerPairing::answersStayWithTheirRequests_data()
{
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<int>("weightAfterEach"); // reports that follow each answer in its write
    QTest::addColumn<int>("statusAfterEach");
    // The open sequence leaves the module's own reports at 10 a second in every row.
    QTest::newRow("reports on their own") << QStringList() << 0 << 0;
    QTest::newRow("a weight report after every answer")
        << QStringList{"--report-after", "weight"} << 1 << 0;
    QTest::newRow("a status report after every answer")
        << QStringList{"--report-after", "status"} << 0 << 1;
}

void tst_AnswerPairing::answersStayWithTheirRequests()
{
    QFETCH(QStringList, reports);
    QFETCH(int, weightAfterEach);
    QFETCH(int, statusAfterEach);
    QVERIFY(
        startSim(QStringList{"--opbox-version", kOpBoxVersion, "--status", kStatusHex} + reports));
    QVERIFY(Open());
    const QByteArray statusBytes = QByteArray::fromHex(kStatusHex);
    DazovVEZStatus expected;
    QVERIFY(expected.execute(reinterpret_cast<const unsigned char *>(statusBytes.constData()),
                             int(statusBytes.size())));
    const int weightBefore = gWeightReports;
    const int statusBefore = gStatusReports;

    int wrongVersions = 0;
    int wrongStatuses = 0;
    for (int i = 0; i < 200; ++i) {
        if (i % 2 == 0) {
            const std::string version = GetOpBoxVer();
            if (version != kOpBoxVersion && wrongVersions++ == 0)
                qWarning("call %d: version \"%s\"", i, version.c_str());
            continue;
        }
        stDazovVEZStatus status;
        const bool answered = QueryStatus(&status);
        if ((!answered || status != expected.record()) && wrongStatuses++ == 0)
            qWarning("call %d: answered %d, error %d", i, int(answered), GetLastError());
    }
    QCOMPARE(wrongVersions, 0);
    QCOMPARE(wrongStatuses, 0);
    // Every report reaches its callback, also the one in an answer's write; the module's
    // own weight reports come on top.
    QTRY_VERIFY_WITH_TIMEOUT(gWeightReports - weightBefore > 200 * weightAfterEach, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(gStatusReports - statusBefore >= 200 * statusAfterEach, 2000);
}

void tst_AnswerPairing::openWithReportsNextToAcknowledgements_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("opens");
    QTest::newRow("weight report before each acknowledgement")
        << QStringList{"--report-before-ack", "weight"} << true;
    QTest::newRow("status report before each acknowledgement")
        << QStringList{"--report-before-ack", "status"} << true;
    // Bytes that start no frame are junk, whatever follows them.
    QTest::newRow("junk before each acknowledgement")
        << QStringList{"--garbage", "pecr:5"} << false;
}

void tst_AnswerPairing::openWithReportsNextToAcknowledgements()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, opens);
    // The module streams reports from the start, as on a second connection of a run.
    QVERIFY(startSim(QStringList{"--frequency", "10"} + faults));
    for (int run = 0; run < 10; ++run) {
        QCOMPARE(Open(), opens);
        QCOMPARE(Active(), opens);
        Close();
    }
}

void tst_AnswerPairing::lateAnswerStaysWithItsRequest()
{
    // The module holds every serial-number answer back 1.5 s. The first query gives up
    // after 0.3 s, the number is changed, and the second query waits 3 s: the first
    // query's late answer, with the old number, comes while the second waits. It belongs
    // to the first; the second gets its own, with the new number.
    QVERIFY(startSim({"--delay", "0x5021:1500", "--serial", "OLD0000000001"}));
    QVERIFY(Open());
    SetRetryCount(1);
    const auto serialAnswers = [this] { return answersSent(0x5021); };
    // The open's own query gave up too; its answer is let come first.
    QTRY_COMPARE_WITH_TIMEOUT(serialAnswers(), 1, 5000);

    SetTimeout(300);
    QCOMPARE(EcrId(), std::string());
    QVERIFY(SetMacId("NEW0000000002", 13));
    SetTimeout(3000);
    QCOMPARE(EcrId(), std::string("NEW0000000002"));
    QTRY_COMPARE_WITH_TIMEOUT(serialAnswers(), 3, 2000);
}

void tst_AnswerPairing::latePecrAnswerEndsNoHecrRequest()
{
    // Pecr answers come 1.5 s late, the weighing unit's version 2.2 s late. An information
    // query gives up after 0.2 s; the version query sent next waits long enough for its own
    // answer, and the information's late Pecr answer, which comes first, is not it.
    QVERIFY(startSim(
        {"--delay", "pecr:1500", "--delay", "0x9112:2200", "--opbox-version", kOpBoxVersion}));
    SetTimeout(2000);
    SetRetryCount(1);
    QVERIFY(Open());
    // The open's own version query gave up; its answer is let come first.
    QTRY_COMPARE_WITH_TIMEOUT(answersSent(kCmdOpBoxVersion), 1, 5000);

    SetTimeout(200);
    const unsigned char query[3] = {0xFF, 0x0F, 0x00};
    unsigned char information[PecrProtocol::kPayloadLength] = {};
    PecrCommParser sender(VEZDevice::Instance()->parser());
    QCOMPARE(sender.sendCmdData(ccmDeviceInfo, kCmdPecrSetup, kParamDeviceInfo, query, sizeof query,
                                information, sizeof information),
             -1);
    SetTimeout(4000);
    QCOMPARE(GetOpBoxVer(), std::string(kOpBoxVersion));
    QCOMPARE(answersSent(kCmdOpBoxVersion), 2);
}

QTEST_GUILESS_MAIN(tst_AnswerPairing)
#include "tst_answerpairing.moc"
