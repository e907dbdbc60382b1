// The driver's firmware update and internal SD card operations against the module
// simulator: what reaches the module, what is logged, and what the operations return.

#include "PecrTransferWatch.h"
#include "Q6ScaleTSARMDriver.h"
#include "RefusedFiles.h"
#include "VEzDriverHarness.h"

#include "libDazovVEZ.h"

#include <QtTest>

#include <memory>

class tst_VEzDriverFirmware : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formatInternalSD_data();
    void formatInternalSD();
    void missingFirmwareFile_data();
    void missingFirmwareFile();
    void updateTrueWhenUpgradeRefused();
    void refusedFirmwareFiles_data();
    void refusedFirmwareFiles();
    void lockRefusedAfterTransfer();
    void refusalNamedByModuleNumber_data();
    void refusalNamedByModuleNumber();

private:
    // Rebuilt in init() and reset in cleanup(), so every test starts with a new simulator, a new
    // log and no connection.
    std::unique_ptr<DriverBench> fBench;
};

void tst_VEzDriverFirmware::init()
{
    fBench = std::make_unique<DriverBench>();
}

void tst_VEzDriverFirmware::cleanup()
{
    fBench.reset();
}

void tst_VEzDriverFirmware::formatInternalSD_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("closeFirst");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("formatted");
    QTest::addColumn<QList<int>>("sent");

    // The rows show that formatting is enabled from firmware 5.167 on. On 5.166 the format is
    // refused and nothing is sent. A closed driver still reports formatting as enabled, but
    // formats nothing.
    QTest::newRow("5.166") << "5.166" << false << false << false << QList<int>();
    QTest::newRow("5.167") << "5.167" << false << true << true << QList<int>{0x9702};
    QTest::newRow("5.200") << "5.200" << false << true << true << QList<int>{0x9702};
    QTest::newRow("5.167, closed") << "5.167" << true << true << false << QList<int>();
}

void tst_VEzDriverFirmware::formatInternalSD()
{
    QFETCH(QString, firmware);
    QFETCH(bool, closeFirst);
    QFETCH(bool, enabled);
    QFETCH(bool, formatted);
    QFETCH(QList<int>, sent);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {"--firmware", firmware}));
    if (closeFirst)
        QVERIFY(driver.close());
    QCOMPARE(driver.isEnableFormatInternalSD(), enabled);
    // The count of frames received so far marks where this call's commands begin.
    const int before = fBench->module.receivedCount();
    QCOMPARE(driver.formatInternalSD(), formatted);
    QCOMPARE(fBench->log.text().contains("VEzDriver: Format internal SD card."), formatted);
    if (!closeFirst) {
        QCOMPARE(fBench->module.commandsBeforeMarker(before), sent);
        return;
    }
    // Opened again for the marker only: the open sequence comes first, and no erase.
    QVERIFY(DAZOV_TSXLIB::Open());
    const QList<int> commands = fBench->module.commandsBeforeMarker(before);
    QCOMPARE(commands.value(0), 0x8001);
    QVERIFY(!commands.contains(0x9702));
}

void tst_VEzDriverFirmware::missingFirmwareFile_data()
{
    QTest::addColumn<bool>("bootLoader");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("update") << false << "VEzDriver: Firmware file <%1> not found!";
    QTest::newRow("boot loader") << true
                                 << "VEzDriver: Firmware file <%1> not found. Boot loader mode.";
}

void tst_VEzDriverFirmware::missingFirmwareFile()
{
    QFETCH(bool, bootLoader);
    QFETCH(QString, logLine);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, {}));
    const QString file = fBench->module.root() + QStringLiteral("/missing.bin");
    const int before = fBench->module.receivedCount();
    QVERIFY(
        !(bootLoader ? driver.updateFirmwareFromBootLoader(file) : driver.updateFirmware(file)));
    QVERIFY(fBench->log.text().contains(logLine.arg(file).toUtf8()));
    // A missing file is caught before any command goes out.
    QCOMPARE(fBench->module.commandsBeforeMarker(before), QList<int>());
}

namespace {

// A function-local static, so that recordProgress can reach it. recordProgress is passed to the
// library as a plain function pointer and captures nothing. The test clears the list before each
// use.
QList<QPair<int, int>> &progressSeen()
{
    static QList<QPair<int, int>> seen;
    return seen;
}

// Stores each report as a (total, done) pair, in the order the library calls it.
void recordProgress(int total, int done)
{
    progressSeen().append(qMakePair(total, done));
}

// Writes 8704 bytes (8192 + 512) of the repeating pattern i % 253 as firmware.bin under the given
// root. It returns an empty string if the file cannot be opened or the write comes up short, and
// callers check that with isEmpty().
QString writeFirmware(const QString &root)
{
    QByteArray content(8192 + 512, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i % 253);
    const QString file = root + QStringLiteral("/firmware.bin");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        return QString();
    return file;
}

} // namespace

void tst_VEzDriverFirmware::updateTrueWhenUpgradeRefused()
{
    // The module refuses the weighing unit's upgrade, so it will not restart: no wait for
    // its report, and the module is locked again right after the one request.
    VEzDriver driver;
    // The simulator answers the weighing unit's upgrade command 0x5010 with error 5, and
    // everything else normally.
    QVERIFY(fBench->connect(driver, {"--error", "0x5010:5"}));
    const QString file = writeFirmware(fBench->module.root());
    QVERIFY(!file.isEmpty());
    // In place of the driver's own, which ignores progress.
    DAZOV_TSXLIB::InitOnProgressCallBack(recordProgress);
    progressSeen().clear();
    const int before = fBench->module.receivedCount();

    // The watch starts at the transcript's current length. finish() returns a message, and an
    // empty message is the passing case.
    PecrTransferWatch watch(fBench->module.transcriptPath(), fBench->module.pid(),
                            fBench->module.transcriptLines());
    const bool updated = driver.updateFirmware(file);
    const QString fault = watch.finish();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(updated);
    const QByteArray log = fBench->log.text();
    QVERIFY(log.contains(
        QStringLiteral("VEzDriver: Update firmware from <%1> file.").arg(file).toUtf8()));
    QVERIFY(log.contains("VEzDriver: Check OPBox procedure upgrade: false"));
    // The module's refusal number 5 is left as library error -5, even though the update as a whole
    // returned true.
    QCOMPARE(DAZOV_TSXLIB::GetLastError(), -5);
    const QList<int> commands = fBench->module.commandsBeforeMarker(before);
    // The unit's upgrade must not be the first command after the marker point. That guarantees
    // mid(upgrade - 1) starts at the unlock, and the expected tail shows that nothing follows the
    // lock.
    const int upgrade = int(commands.indexOf(0x5010));
    QVERIFY(upgrade > 0);
    QCOMPARE(commands.mid(upgrade - 1), (QList<int>{0x9114, 0x5010, 0x9115}));
    // The firmware's restart was waited for; the unit's, never.
    QVERIFY(progressSeen().contains(qMakePair(10, 10)));
    for (const auto &progress : progressSeen())
        QVERIFY(progress.first != 65);
}

void tst_VEzDriverFirmware::refusedFirmwareFiles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");

    using namespace RefusedFiles;
    // The size column only matters for rfBytes and rfSparse. Library errors 4100, 4101 and 4102
    // stand for not a regular file, an empty file and a size that does not fit.
    QTest::newRow("FIFO") << int(rfFifo) << qint64(0) << 4100 << "The file is not a regular file!";
    QTest::newRow("folder") << int(rfFolder) << qint64(0) << 4100
                            << "The file is not a regular file!";
    QTest::newRow("/dev/zero") << int(rfDevZero) << qint64(0) << 4100
                               << "The file is not a regular file!";
    QTest::newRow("0 bytes") << int(rfEmpty) << qint64(0) << 4101 << "The file is empty!";
    // A size that does not fit the transfer is refused even when it is small, as 1 and 100 bytes
    // show.
    QTest::newRow("1 byte") << int(rfBytes) << qint64(1) << 4102
                            << "The file size does not fit the transfer!";
    QTest::newRow("100 bytes") << int(rfBytes) << qint64(100) << 4102
                               << "The file size does not fit the transfer!";
    // Blocks are addressed from 32 by 16 bits; one block more than that addresses, no data.
    QTest::newRow("sparse, one block over")
        << int(rfSparse) << qint64(DAZOV_TSXLIB::kMaxFirmwareFileSize + 256) << 4102
        << "The file size does not fit the transfer!";
}

// Refused before anything goes out: no unlock, no handshake.
void tst_VEzDriverFirmware::refusedFirmwareFiles()
{
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(int, error);
    QFETCH(QString, reason);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver));
    const QString file =
        RefusedFiles::make(fBench->module.root() + QStringLiteral("/firmware.bin"), kind, size);
    QVERIFY(!file.isEmpty());
    const int before = fBench->module.receivedCount();
    QVERIFY(!driver.updateFirmware(file));
    QCOMPARE(DAZOV_TSXLIB::GetLastError(), error);
    const QByteArray line = QStringLiteral("VEzDriver: Update firmware from <%1> file failed: %2")
                                .arg(file, reason)
                                .toUtf8();
    // The failure line must be logged at level "{5}" as levelOf() reports it, with the row's
    // reason after the colon.
    QCOMPARE(fBench->log.levelOf(line), QByteArray("{5}"));
    QCOMPARE(fBench->module.commandsBeforeMarker(before), QList<int>());
    // The marker is all the module received: no Pecr frame either.
    QCOMPARE(fBench->module.receivedCount(), before + 1);
}

void tst_VEzDriverFirmware::lockRefusedAfterTransfer()
{
    // The module took the firmware but will not be locked again: it stays open to
    // calibration commands, and the update is not reported done.
    VEzDriver driver;
    // The module accepts everything except the lock command 0x9115, which it answers with error 5.
    QVERIFY(fBench->connect(driver, {"--error", "0x9115:5"}));
    const QString file = writeFirmware(fBench->module.root());
    QVERIFY(!file.isEmpty());
    const int before = fBench->module.receivedCount();
    PecrTransferWatch watch(fBench->module.transcriptPath(), fBench->module.pid(),
                            fBench->module.transcriptLines());
    const bool updated = driver.updateFirmware(file);
    const QString fault = watch.finish();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(!updated);
    // The update fails with the module's refusal number left as -5. The failure line is checked
    // only up to its colon, so the reason text is not fixed here.
    QCOMPARE(DAZOV_TSXLIB::GetLastError(), -5);
    QCOMPARE(
        fBench->log.levelOf(
            QStringLiteral("VEzDriver: Update firmware from <%1> file failed:").arg(file).toUtf8()),
        QByteArray("{5}"));
    // Without the upgrade-check line, the weighing unit's upgrade step was never reached.
    QVERIFY(!fBench->log.text().contains("Check OPBox procedure upgrade"));
    // Only the unlock and the refused lock appear among the counted commands. The unit's upgrade
    // 0x5010 never went out.
    QCOMPARE(fBench->module.commandsBeforeMarker(before), (QList<int>{0x9114, 0x9115}));
}

void tst_VEzDriverFirmware::refusalNamedByModuleNumber_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QString>("text");

    // The module's 5 and 7 share their numbers with library errors (-5 is no library
    // number, -7 is its time-out), 24 is a printer condition; a silent module is the
    // library's own time-out.
    const struct
    {
        int number;
        const char *text;
    } refusals[] = {
        {5, "Failed to download the program"},
        {7, "Downloading data lenght is over lenght(address overflow)"},
        {24, "No paper"},
    };
    // Each module number gets two rows: one where the unlock 0x9114 is refused and one where the
    // print command 0x5004 is.
    for (const auto &refusal : refusals) {
        QTest::newRow(qPrintable(QStringLiteral("unlock refused %1").arg(refusal.number)))
            << false << QStringList{"--error", QStringLiteral("0x9114:%1").arg(refusal.number)}
            << refusal.text;
        QTest::newRow(qPrintable(QStringLiteral("print refused %1").arg(refusal.number)))
            << true << QStringList{"--error", QStringLiteral("0x5004:%1").arg(refusal.number)}
            << refusal.text;
    }
    // A long delay on the command leaves it unanswered past the library's wait, so the expected
    // text is the library's time-out rather than a module number.
    QTest::newRow("unlock unanswered")
        << false << QStringList{"--delay", "0x9114:30000"} << "Answer command timeout!";
    QTest::newRow("print unanswered")
        << true << QStringList{"--delay", "0x5004:30000"} << "Answer command timeout!";
}

// The log names the module's own words for the number it refused with, not the text of a
// library number that happens to equal its negation.
void tst_VEzDriverFirmware::refusalNamedByModuleNumber()
{
    QFETCH(bool, print);
    QFETCH(QStringList, fault);
    QFETCH(QString, text);

    VEzDriver driver;
    QVERIFY(fBench->connect(driver, fault));
    // The print path fails inside printVersionLabel(), so its text is read from lastErrorString()
    // instead of a firmware log line.
    if (print) {
        QVERIFY(!driver.printVersionLabel({"v"}, {}, {}));
        QCOMPARE(driver.lastErrorString(), text);
        return;
    }
    const QString file = writeFirmware(fBench->module.root());
    QVERIFY(!file.isEmpty());
    QVERIFY(!driver.updateFirmware(file));
    const QByteArray line = QStringLiteral("VEzDriver: Update firmware from <%1> file failed: %2")
                                .arg(file, text)
                                .toUtf8();
    // The update's failure line carries the module's text for the number, logged at level "{5}".
    QCOMPARE(fBench->log.levelOf(line), QByteArray("{5}"));
}

QTEST_GUILESS_MAIN(tst_VEzDriverFirmware)
#include "tst_vezdriver_firmware.moc"
