// What the technician is told beyond the progress lines: the verdict of --read, why a serial
// number is refused, the module's own words for a refusal, what the buzzer plays and what
// reaches the system log.
#include "E2EFixerSupport.h"
#include "QtJson.h"
#include "tst_e2e_fixer.h"

#include <QtTest>

namespace {

QVariantMap reportOf(const Run &run)
{
    bool ok = false;
    const QVariant parsed = QtJson::parse(QString::fromUtf8(run.out), ok);
    return ok ? parsed.toMap() : QVariantMap();
}

QByteArray lastLine(const Run &run)
{
    const QList<QByteArray> lines = consoleLines(run);
    return lines.value(lines.size() - 2);
}

const QByteArray
    kStartEntry("user.notice q6snfixer: Q6 serial number fixer (version 2). starting.");
const QByteArray kEndEntry("user.notice q6snfixer: Q6 serial number fixer (version 2). end work..");

} // namespace

void tst_E2EFixer::readVerdict_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QString>("device"); // given as --port; "held": the module's line, held
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("port missing")
        << QStringList() << "/dev/ttyS7"
        << QByteArray("Result: not identified, cannot open /dev/ttyS7: No such file or "
                      "directory.")
        << 1;
    QTest::newRow("line held by another process")
        << QStringList() << "held"
        << QByteArray("Result: not identified, /dev/ttyS1 is in use by another program.") << 1;
    QTest::newRow("silent module")
        << QStringList{"--silent"} << QString()
        << QByteArray("Result: not identified, no answer from the module on /dev/ttyS1.") << 1;
    // The line opened and the handshake was answered; the questions after it were not.
    QTest::newRow("device information not answered")
        << QStringList{"--info-silent"} << QString()
        << QByteArray("Result: not identified, no answer from the module on /dev/ttyS1.") << 1;
    QTest::newRow("module answers")
        << QStringList{"--model", " VE515  Super ", "--serial", "OLDSN00000001"} << QString()
        << QByteArray("Result: module VE515 Super, serial number OLDSN00000001.") << 0;
}

// The verdict closes the console and is the report's: a technician sent to --read after an
// unclear write learns why it could not tell.
void tst_E2EFixer::readVerdict()
{
    QFETCH(QStringList, simulator);
    QFETCH(QString, device);
    QFETCH(QByteArray, verdict);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simulator), qPrintable(sim.error()));
    QStringList arguments{QStringLiteral("--read"), QStringLiteral("--json")};
    int heldLine = -1;
    if (device == QLatin1String("held")) {
        heldLine = holdLine(sim);
        QVERIFY(heldLine >= 0);
    } else if (!device.isEmpty()) {
        arguments << QStringLiteral("--port") << device;
    }
    const auto release = qScopeGuard([heldLine] {
        if (heldLine >= 0)
            ::close(heldLine);
    });

    const Run run = runFixer(arguments, sim.root());
    QCOMPARE(lastLine(run), verdict);
    QTEST(run.exitCode, "exitCode");
    const QVariantMap report = reportOf(run);
    QVERIFY2(!report.isEmpty(), run.out.constData());
    QCOMPARE(report.value(QStringLiteral("verdict")).toString().toUtf8(), verdict);
    QVERIFY(receivedCommand(sim, kSetMacId).isEmpty());
}

void tst_E2EFixer::serialRefusalSaysWhy_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("fault");
    QTest::newRow("12 characters") << "ABCDE1234567"
                                   << "it has 12 characters, not 13";
    QTest::newRow("14 characters") << "ABCDE123456789"
                                   << "it has 14 characters, not 13";
    QTest::newRow("letter O among the digits") << "ABCDE12345O78"
                                               << "character 11 is \"O\", not a decimal digit";
    // Looks like ABCDE12345678 on every terminal.
    QTest::newRow("Cyrillic A") << QString::fromUtf8("\u0410BCDE12345678")
                                << "character 1 is U+0410 CYRILLIC CAPITAL LETTER A, not a "
                                   "printable ASCII character";
}

void tst_E2EFixer::serialRefusalSaysWhy()
{
    QFETCH(QString, serial);
    QFETCH(QString, fault);
    // The argument reaches the program through the locale's encoding; one that has no
    // Cyrillic would hand it a different text.
    if (QString::fromLocal8Bit(serial.toLocal8Bit()) != serial)
        QSKIP("the locale's encoding cannot carry this serial number");
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer({serial, QStringLiteral("--json")}, sim.root());
    QCOMPARE(run.exitCode, 2);
    const QString refusal =
        QStringLiteral("Invalid serial number \"%1\": %2; a serial number is 13 "
                       "ASCII characters")
            .arg(serial, fault);
    QVERIFY2(lastLine(run).startsWith(refusal.toLocal8Bit()), run.err.constData());
    QVERIFY2(lastLine(run).endsWith(". Nothing was sent to the module."), run.err.constData());
    QCOMPARE(reportOf(run).value(QStringLiteral("error")).toString(),
             QString::fromLocal8Bit(lastLine(run)));
    QVERIFY(sim.transcript().isEmpty());
}

void tst_E2EFixer::outcomeIsHeardAndLogged_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<int>("moduleError");
    QTest::addColumn<QByteArray>("buzzer");   // the bytes the buzzer was given
    QTest::addColumn<QByteArray>("priority"); // of the verdict's system-log entry
    QTest::newRow("provisioned") << QStringList() << kWritten << 0 << QByteArray("\x03")
                                 << QByteArray("user.notice");
    QTest::newRow("refused with error 22")
        << QStringList{"--error", "0x5020:22"}
        << QByteArray("Result: not provisioned, the module refused the serial number (error 22: "
                      "Fail to write data).")
        << 22 << QByteArray("\x03\x04") << QByteArray("user.warn");
    QTest::newRow("silent module") << QStringList{"--silent"} << kNoAnswer << 0
                                   << QByteArray("\x03\x04") << QByteArray("user.warn");
}

// The three beeps close every write run; a failure adds the error pattern, so the sound of
// a failure is not the sound of a success. The system log keeps the number asked for and
// the verdict between the start and the end.
void tst_E2EFixer::outcomeIsHeardAndLogged()
{
    QFETCH(QStringList, simulator);
    QFETCH(QByteArray, verdict);
    QFETCH(QByteArray, priority);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simulator), qPrintable(sim.error()));
    const QString buzzer = sim.root() + QStringLiteral("/dev/buzzer");
    QVERIFY(writeFile(buzzer, QByteArray()));

    const Run run =
        runFixer({QString::fromLatin1(kNewSerial), QStringLiteral("--json")}, sim.root());
    QCOMPARE(lastLine(run), verdict);
    QCOMPARE(run.exitCode, verdict == kWritten ? 0 : 1);
    const QVariantMap report = reportOf(run);
    QCOMPARE(report.value(QStringLiteral("verdict")).toString().toUtf8(), verdict);
    QCOMPARE(report.value(QStringLiteral("moduleError")).userType(), int(QMetaType::LongLong));
    QTEST(report.value(QStringLiteral("moduleError")).toInt(), "moduleError");
    QTEST(readFile(buzzer), "buzzer");
    QVERIFY2(!run.err.contains("intBeep"), run.err.constData());
    if (!canCatchSyslog())
        QSKIP("the private syslog needs a mount namespace, which needs root");
    const QByteArray verdictEntry = priority +
                                    " q6snfixer: Q6 serial number fixer (version 2). serial number "
                                    "\"" +
                                    kNewSerial + "\": " + verdict;
    QCOMPARE(programMessages(run.syslog),
             (QList<QByteArray>{kStartEntry, verdictEntry, kEndEntry}));
}
