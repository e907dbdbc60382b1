// The e2e fault matrix: a provisioning run against each fault the simulator can play,
// with the console, the verdict, the exit code, the module's and the board's numbers.
#include "E2EFixerSupport.h"
#include "tst_e2e_fixer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace {

// The console of one run from the first "Init scale driver" through "New serial number:".
struct Progress
{
    bool firstInit = false;
    QByteArray model;
    QByteArray scaleSerial;
    bool written = false;
    bool secondInit = false;
    QByteArray readBack;

    QList<QByteArray> lines() const
    {
        const auto boolean = [](bool value) { return QByteArray(value ? "true" : "false"); };
        const auto quoted = [](const QByteArray &text) { return '"' + text + '"'; };
        return {"Init scale driver " + boolean(firstInit),
                "Scale model: " + quoted(model),
                "Scale SN: " + quoted(scaleSerial),
                "Fix serial number: " + boolean(written),
                "Read serial from scale.",
                "Init scale driver " + boolean(secondInit),
                "New serial number: " + quoted(readBack)};
    }
};

// A run whose two connections both open and identify the module.
Progress answeredProgress(const QByteArray &scaleSerial, bool written, const QByteArray &readBack)
{
    return Progress{true, "VE515", scaleSerial, written, true, readBack};
}

const QByteArray
    kNotReadBack("Result: not confirmed, the module's serial number could not be read back.");
const QByteArray kNotConfirmed = "Result: not confirmed, the module did not acknowledge the serial "
                                 "number but reads back " +
                                 kNewSerial + ".";

const QByteArray
    kRefusedError22("Result: not provisioned, the module refused the serial number (error 22: "
                    "Fail to write data).");

// Waits (bounded) until the module's transcript shows the SetMacId request and the module
// has stored the number it carried.
bool waitForStoredWrite(const SimHarness::SimRun &sim, const QString &stateFile)
{
    QElapsedTimer timer;
    timer.start();
    while (receivedCommand(sim, kSetMacId).isEmpty() || moduleSerial(stateFile) != kNewSerial) {
        if (timer.elapsed() > kRunLimitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Progress)

void tst_E2EFixer::faultMatrix_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("killAtWrite");
    QTest::addColumn<Progress>("progress");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("macno");
    // SetMacId frames the module received; -1 where the count depends on this machine's pace.
    QTest::addColumn<int>("writeRequests");

    const Progress provisioned = answeredProgress(kOldSerial, true, kNewSerial);
    const QByteArray o = kOldSerial;
    const QByteArray n = kNewSerial;

    QTest::newRow("no fault") << QStringList() << false << provisioned << kWritten << 0 << n << n
                              << 1;
    // The open fails, so the library never sends the number.
    QTest::newRow("silent") << QStringList{"--silent"} << false << Progress() << kNoAnswer << 1 << o
                            << o << 0;
    QTest::newRow("write refused")
        << QStringList{"--error", "0x5020:22"} << false << answeredProgress(o, false, o)
        << kRefusedError22 << 1 << o << o << 1;
    // The written number's answer carries no data, hence no CRC to damage: only the
    // serial-number queries fail.
    QTest::newRow("serial query damaged")
        << QStringList{"--bad-crc", "0x5021"} << false << answeredProgress("", true, "")
        << kNotReadBack << 1 << n << o << 1;
    QTest::newRow("write answer damaged")
        << QStringList{"--bad-sum", "0x5020"} << false << answeredProgress(o, false, n)
        << kNotConfirmed << 1 << n << n << 3;
    QTest::newRow("garbage before answers")
        << QStringList{"--garbage", "0x5020:40", "--garbage", "0x5021:40"} << false << provisioned
        << kWritten << 0 << n << n << 1;
    QTest::newRow("answers split")
        << QStringList{"--split", "150"} << false << provisioned << kWritten << 0 << n << n << 1;
    QTest::newRow("reports before answers")
        << QStringList{"--frequency",     "50",           "--report-before", "0x5020:status",
                       "--report-before", "0x5021:weight"}
        << false << provisioned << kWritten << 0 << n << n << 1;
    // Late for the first try, taken by the retry.
    QTest::newRow("write answer late") << QStringList{"--delay", "0x5020:700"} << false
                                       << provisioned << kWritten << 0 << n << n << -1;
    // Every try times out; the answers come after the run.
    QTest::newRow("write answer lost")
        << QStringList{"--delay", "0x5020:5000"} << false << answeredProgress(o, false, n)
        << kNotConfirmed << 1 << n << n << 3;
    QTest::newRow("device information lost")
        << QStringList{"--info-silent"} << false << Progress{false, "", "", true, false, ""}
        << kNotReadBack << 1 << n << n << 1;
    // The library reads the number on the second connection, but the driver, without the
    // device information, takes none.
    QTest::newRow("device information only acknowledged")
        << QStringList{"--info-ack-only"} << false << Progress{false, "", "", true, false, ""}
        << kNotReadBack << 1 << n << n << 1;
    QTest::newRow("no serial number")
        << QStringList{"--ecrid-ff"} << false << answeredProgress("", true, "") << kNotReadBack << 1
        << n << o << 1;
    // Every answer is split in two with 1.2 s between the halves, past each try's time-out:
    // the handshake still gets through on its second try, nothing else does.
    QTest::newRow("every answer split past the time-out")
        << QStringList{"--split", "all:1200"} << false << Progress() << kNotReadBack << 1 << n << o
        << 1;
    // The Hecr answers are all lost to their header sums; the device information (a Pecr
    // answer) comes through.
    QTest::newRow("every header sum damaged")
        << QStringList{"--bad-sum", "all"} << false << Progress{true, "VE515", "", false, true, ""}
        << kNotReadBack << 1 << n << o << 3;
    // The module stores the number and dies with the answer held back: nothing confirms and
    // nothing reads back, and the board file keeps the number it had.
    Progress killed = answeredProgress(o, false, "");
    killed.secondInit = false;
    QTest::newRow("module killed during the write") << QStringList{"--delay", "0x5020:3000"} << true
                                                    << killed << kNotReadBack << 1 << n << o << -1;
    // The module keeps another number than it was sent and reads that one back. The console
    // shows it in upper case, as the driver gives it; the verdict names the module's own
    // number, and the board's copy follows the module.
    const struct
    {
        const char *name;
        QStringList faults;
        QByteArray kept;
    } keptOther[] = {
        {"kept in lower case", {"--store-other-case"}, "abcde12345678"},
        {"kept with its first character changed", {"--store-changed", "1"}, "BBCDE12345678"},
        {"kept with a middle character changed", {"--store-changed", "7"}, "ABCDE13345678"},
        {"kept with its 13th character changed", {"--store-changed", "13"}, "ABCDE12345679"}};
    for (const auto &row : keptOther) {
        QTest::addRow("number %s", row.name)
            << row.faults << false << answeredProgress(o, true, row.kept.toUpper())
            << "Result: not provisioned, the module reads back \"" + row.kept + "\" instead of " +
                   n + "."
            << 1 << row.kept << row.kept << 1;
    }
    QTest::newRow("number kept changed, write answer damaged")
        << QStringList{"--store-changed", "13", "--bad-sum", "0x5020"} << false
        << answeredProgress(o, false, "ABCDE12345679")
        << QByteArray("Result: not provisioned, the module did not accept the serial number.") << 1
        << QByteArray("ABCDE12345679") << QByteArray("ABCDE12345679") << 3;
}

void tst_E2EFixer::faultMatrix()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, killAtWrite);
    QFETCH(Progress, progress);
    QFETCH(QByteArray, verdict);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, macno);
    QFETCH(int, writeRequests);

    SimHarness::SimRun sim;
    const QString stateFile = sim.root() + QStringLiteral("/module-state");
    const QString macnoFile = sim.root() + QStringLiteral("/etc/macno");
    QVERIFY(QDir(sim.root()).mkpath(QStringLiteral("etc")));
    QVERIFY(writeFile(macnoFile, kOldSerial + '\n'));
    QVERIFY2(sim.start(QStringList{"--serial", kOldSerial, "--state", stateFile} + faults),
             qPrintable(sim.error()));

    QStringList command = launchCommand(kFixerProgramVariable, QStringLiteral(Q6SNFIXER_PATH),
                                        QStringList{kNewSerial});
    QProcess fixer;
    fixer.setProcessEnvironment(fixerEnvironment(sim.root()));
    const QString program = command.takeFirst();
    fixer.start(program, command);
    QVERIFY(fixer.waitForStarted());
    if (killAtWrite) {
        QVERIFY(waitForStoredWrite(sim, stateFile));
        sim.stop(SIGKILL);
    }
    const Run run = finishRun(fixer);
    QVERIFY2(run.finished, "the run did not end within 30 s");

    const QList<QByteArray> console = consoleLines(run);
    const QList<QByteArray> expected =
        QList<QByteArray>{"Start...", "Serial number:  \"" + kNewSerial + '"',
                          "Start write serial number."} +
        progress.lines() + QList<QByteArray>{"intBeep: Fail buzzer open.", verdict, ""};
    QCOMPARE(console, expected);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(moduleSerial(stateFile), module);
    QCOMPARE(readFile(macnoFile), macno + '\n');
    if (writeRequests >= 0)
        QCOMPARE(receivedCommand(sim, kSetMacId).size(), writeRequests);
}

void tst_E2EFixer::lateSerialAnswer_data()
{
    QTest::addColumn<int>("delayMs");
    // Past every try of the open's query and of the driver's, so that answers owed to the
    // first connection reach the second one; each delay meets the second connection's
    // requests at another point.
    QTest::newRow("1.6 s") << 1600;
    QTest::newRow("1.7 s") << 1700;
    QTest::newRow("1.9 s") << 1900;
}

// Serial-number answers that come so late that they reach the read-back's connection carry
// the number the module held before the write: they are never its read-back, and never
// the board's copy.
void tst_E2EFixer::lateSerialAnswer()
{
    QFETCH(int, delayMs);

    SimHarness::SimRun sim;
    const QString stateFile = sim.root() + QStringLiteral("/module-state");
    const QString macnoFile = sim.root() + QStringLiteral("/etc/macno");
    QVERIFY(writeFile(macnoFile, kOldSerial + '\n'));
    QVERIFY2(sim.start({"--serial", kOldSerial, "--state", stateFile, "--delay",
                        QStringLiteral("0x5021:%1").arg(delayMs)}),
             qPrintable(sim.error()));
    const Run run = runFixer({QString::fromLatin1(kNewSerial)}, sim.root());
    QVERIFY(run.finished);

    QList<QByteArray> console = consoleLines(run);
    QVERIFY2(console.size() >= 2, run.err.constData());
    const QByteArray verdict = console.at(console.size() - 2);
    QVERIFY2(verdict == kWritten || verdict == kNotReadBack, verdict.constData());
    QCOMPARE(run.exitCode, verdict == kWritten ? 0 : 1);
    const QString readBack = consoleText(console, "New serial number:");
    QVERIFY2(readBack == QString::fromLatin1(kNewSerial) || readBack.isEmpty(),
             qPrintable(readBack));
    QCOMPARE(moduleSerial(stateFile), kNewSerial);
    const QByteArray macno = readFile(macnoFile);
    QVERIFY2(macno == kNewSerial + '\n' || macno == kOldSerial + '\n', macno.constData());
}
