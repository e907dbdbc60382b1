// q6snfixer as an operator runs it: against the module simulator in a board tree of its
// own, with the system log caught by a private syslog daemon. This file: a plain
// provisioning run, the refusal of an invalid number, the version switch and the buzzer.
#include "tst_e2e_fixer.h"
#include "E2EFixerSupport.h"

#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

void tst_E2EFixer::provisionsModule()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({"--id", "7", "--model", " VE515  Super ", "--serial", "OLDSN00000001"}),
             qPrintable(sim.error()));
    const Run run = runFixer({QStringLiteral("ABCDE12345678")}, sim.root());
    QVERIFY2(run.err.startsWith(kFixerBanner), run.err.constData());
    // The simulator was given " VE515  Super " and the console shows "VE515 Super": the module's
    // text is trimmed and inner runs of spaces are collapsed. "intBeep: Fail buzzer open." appears
    // because this board tree has no /dev/buzzer, and the final empty entry is the text after the
    // last line break.
    const QList<QByteArray> expected = {"Start...",
                                        "Serial number:  \"ABCDE12345678\"",
                                        "Start write serial number.",
                                        "Init scale driver true",
                                        "Scale model: \"VE515 Super\"",
                                        "Scale SN: \"OLDSN00000001\"",
                                        "Fix serial number: true",
                                        "Read serial from scale.",
                                        "Init scale driver true",
                                        "New serial number: \"ABCDE12345678\"",
                                        "intBeep: Fail buzzer open.",
                                        "Result: serial number ABCDE12345678 written and read "
                                        "back.",
                                        ""};
    QCOMPARE(consoleLines(run), expected);
    QCOMPARE(run.exitCode, 0);

    // One SetMacId frame, addressed to the module's identifier, with the number and its CRC.
    const QList<QByteArray> frames = receivedCommand(sim, kSetMacId);
    QCOMPARE(frames.size(), 1);
    // Bytes 1 to 4 carry the identifier 7 given to the simulator, and bytes 5 and 6 carry the
    // SetMacId command that receivedCommand matches on.
    QCOMPARE(frames.at(0).left(13).toHex(' ').toUpper(),
             QByteArray("AA 00 00 00 07 50 20 00 00 00 00 0D 2E"));
    QCOMPARE(frames.at(0).mid(13, 13), QByteArray("ABCDE12345678"));
    // 28 bytes in all: the 13-byte head, the 13 characters of the number and 2 bytes after them.
    QCOMPARE(frames.at(0).size(), 13 + 13 + 2);

    // The system log is caught only when running as root; otherwise run.syslog stays empty and
    // this part is not checked.
    if (canCatchSyslog()) {
        QCOMPARE(programMessages(run.syslog),
                 (QList<QByteArray>{
                     "user.notice q6snfixer: Q6 serial number fixer (version 2). starting.",
                     "user.notice q6snfixer: Q6 serial number fixer (version 2). serial number "
                     "\"ABCDE12345678\": Result: serial number ABCDE12345678 written and read "
                     "back.",
                     "user.notice q6snfixer: Q6 serial number fixer (version 2). end work.."}));
    }
}

void tst_E2EFixer::lowerCaseSerialIsWrittenInUpperCase()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer(
        {QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("abcde00000099")},
        sim.root());
    QCOMPARE(run.exitCode, 0);
    // The console echoes the argument as it was typed.
    QVERIFY(consoleLines(run).contains("Serial number:  \"abcde00000099\""));
    QVERIFY(consoleLines(run).contains("New serial number: \"ABCDE00000099\""));
    const QList<QByteArray> frames = receivedCommand(sim, kSetMacId);
    QCOMPARE(frames.size(), 1);
    // The frame already carries upper case, so the number is converted before it is sent, not only
    // when it is shown.
    QCOMPARE(frames.at(0).mid(13, 13), QByteArray("ABCDE00000099"));
}

void tst_E2EFixer::invalidSerialNumberTouchesNothing()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer({QStringLiteral("ABCDE1234567X")}, sim.root());
    // The last character must be a digit, so "X" at position 13 is refused with exit code 2.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("13 ASCII characters whose characters 6 to 13 are decimal digits"));
    // An empty transcript means no frame of any kind reached the module, not even the
    // identification before a write.
    QVERIFY(sim.transcript().isEmpty());
    // Start, the refusal and end, all written.
    if (canCatchSyslog()) {
        const QList<QByteArray> entries = programMessages(run.syslog);
        // One entry for the start, one for the refusal and one for the end.
        QCOMPARE(entries.size(), 3);
        QVERIFY2(entries.at(1).startsWith("user.warn q6snfixer: Q6 serial number fixer (version "
                                          "2). serial number \"ABCDE1234567X\": Invalid serial "
                                          "number \"ABCDE1234567X\": character 13 is \"X\""),
                 entries.at(1).constData());
    }
}

void tst_E2EFixer::versionSwitchWritesNoSystemLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The switch is tested both before and after the number; in both cases the number is ignored.
    QTest::newRow("first") << QStringList{"--version", "ABCDE12345678"};
    QTest::newRow("last") << QStringList{"ABCDE12345678", "-v"};
}

void tst_E2EFixer::versionSwitchWritesNoSystemLog()
{
    // The test checks only the system log, so without a private syslog there is nothing to check.
    if (!canCatchSyslog())
        QSKIP("the private syslog needs a mount namespace, which needs root");
    QFETCH(QStringList, arguments);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer(arguments, sim.root());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, kFixerBanner);
    // This proves the daemon was catching entries, so an empty program list below means the
    // program logged nothing, not that the log was lost.
    QVERIFY2(run.syslog.contains("syslogd started"), run.syslog.constData()); // the daemon ran
    QVERIFY2(programEntries(run.syslog).isEmpty(), run.syslog.constData());
    QVERIFY(sim.transcript().isEmpty());
}

void tst_E2EFixer::buzzerSoundsThreeBeeps()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // Opening the file write-only creates it empty, or truncates it, so afterwards it holds only
    // what the run wrote.
    QFile buzzer(sim.root() + QStringLiteral("/dev/buzzer"));
    QVERIFY(buzzer.open(QIODevice::WriteOnly));
    buzzer.close();
    const Run run = runFixer({QStringLiteral("ABCDE12345678")}, sim.root());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!run.err.contains("intBeep"));
    QVERIFY(buzzer.open(QIODevice::ReadOnly));
    // A single byte with the value 3 is all the run wrote to the node.
    QCOMPARE(buzzer.readAll(), QByteArray("\x03"));
}

// A buzzer node that takes no byte (here a pipe whose reader never reads) cannot hold up
// the run: the number is already written when it sounds.
void tst_E2EFixer::buzzerThatTakesNothing()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const QByteArray buzzer = QFile::encodeName(sim.root() + QStringLiteral("/dev/buzzer"));
    QCOMPARE(::mkfifo(buzzer.constData(), 0600), 0);
    // Opening a FIFO read-write succeeds without a separate reader, and O_NONBLOCK lets the writes
    // below fail instead of blocking.
    const int pipe = ::open(buzzer.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(pipe >= 0);
    const QByteArray block(4096, 'x');
    // Whole 4096-byte blocks fill most of the pipe, then single bytes fill the rest, until not
    // even one byte fits.
    while (::write(pipe, block.constData(), size_t(block.size())) > 0) {
    }
    while (::write(pipe, "x", 1) > 0) {
    }
    // errno is saved now, before runFixer can change it.
    const int fullError = errno;
    const Run run = runFixer({QString::fromLatin1(kNewSerial)}, sim.root());
    ::close(pipe);
    // EAGAIN shows the pipe was full and did not fail for some other reason.
    QCOMPARE(fullError, EAGAIN);
    // If finished were false, the run would have been stopped at the time limit instead of ending
    // by itself.
    QVERIFY2(run.finished, "the run waited for the buzzer");
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = consoleLines(run);
    // The last three entries are the buzzer failure, the written verdict and the empty text after
    // the final line break.
    QCOMPARE(lines.mid(lines.size() - 3),
             (QList<QByteArray>{"intBeep: Fail buzzer write.", kWritten, ""}));
}

QTEST_GUILESS_MAIN(tst_E2EFixer)
#include "moc_tst_e2e_fixer.cpp"
