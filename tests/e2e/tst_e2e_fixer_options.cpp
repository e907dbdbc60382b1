// The e2e runs of the station's options: --read, --json, --baud over a paced line,
// --port, refused arguments, and the module's texts on the console.
#include "E2EFixerSupport.h"
#include "tst_e2e_fixer.h"

#include "QtJson.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

// Each row gives the simulator's arguments, the exact console lines expected from a --read run,
// its exit code, and what /etc/macno holds afterwards; the test writes PREVIOUS00001 into that
// file before each run.
void tst_E2EFixer::readIdentifiesOnly_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("macnoAfter");
    // When the module answers, the board's copy moves from PREVIOUS00001 to the module's
    // OLDSN00000001, although the run sends no SetMacId request.
    QTest::newRow("module answers")
        << QStringList{"--serial", "OLDSN00000001", "--firmware", "5.167"}
        << QByteArrayList{"Start...",
                          "Init scale driver true",
                          "Scale model: \"VE515\"",
                          "Scale SN: \"OLDSN00000001\"",
                          "Firmware version: \"5.167\"",
                          "Result: module VE515, serial number OLDSN00000001.",
                          ""}
        << 0 << QByteArray("OLDSN00000001\n");
    // The open sequence never reached the serial number: the file stays as it was.
    QTest::newRow("silent module")
        << QStringList{"--silent"}
        << QByteArrayList{"Start...",
                          "Init scale driver false",
                          "Scale model: \"\"",
                          "Scale SN: \"\"",
                          "Firmware version: \"\"",
                          "Result: not identified, no answer from the module on /dev/ttyS1.",
                          ""}
        << 1 << QByteArray("PREVIOUS00001\n");
}

// A --read run identifies the module and gives a verdict, but writes nothing to the module and
// does not beep.
void tst_E2EFixer::readIdentifiesOnly()
{
    QFETCH(QStringList, simulator);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simulator), qPrintable(sim.error()));
    const QString macno = sim.root() + QStringLiteral("/etc/macno");
    QVERIFY(writeFile(macno, "PREVIOUS00001\n"));
    // The buzzer device is created empty so that a beep would show as bytes written into it; the
    // check further down expects it still empty.
    QFile buzzer(sim.root() + QStringLiteral("/dev/buzzer"));
    QVERIFY(buzzer.open(QIODevice::WriteOnly));
    buzzer.close();

    const Run run = runFixer({QStringLiteral("--read")}, sim.root());
    // The banner leads stderr even in a read-only run.
    QVERIFY2(run.err.startsWith(kFixerBanner), run.err.constData());
    QTEST(consoleLines(run), "expected");
    QTEST(run.exitCode, "exitCode");
    QTEST(readFile(macno), "macnoAfter");
    // No SetMacId frame may reach the module in any --read row, whether or not it answered.
    QVERIFY(receivedCommand(sim, kSetMacId).isEmpty());
    QCOMPARE(readFile(buzzer.fileName()), QByteArray()); // no beep
    // Start, verdict and end, as for provisioning.
    if (canCatchSyslog()) {
        // The verdict is the second-to-last console entry, the one before the closing empty entry,
        // the same place the expected lists put it.
        const QList<QByteArray> lines = consoleLines(run);
        // An exit code of 0 is logged at notice level and any other at warn; for the silent module
        // this gives "user.warn q6snfixer: ... --read: Result: not identified, no answer from the
        // module on /dev/ttyS1.".
        const QByteArray verdict = QByteArray(run.exitCode == 0 ? "user.notice" : "user.warn") +
                                   " q6snfixer: Q6 serial number fixer (version 2). --read: " +
                                   lines.value(lines.size() - 2);
        // Exactly these three messages, in this order: start, verdict, end.
        QCOMPARE(
            programMessages(run.syslog),
            (QList<QByteArray>{
                "user.notice q6snfixer: Q6 serial number fixer (version 2). starting.", verdict,
                "user.notice q6snfixer: Q6 serial number fixer (version 2). end work.."}));
    }
}

// Combining --read with a SERIAL is refused as a usage error before any work: exit code 2, no
// "Start..." line, and an empty simulator transcript, so not one byte went over the line.
void tst_E2EFixer::readWithSerialSendsNothing()
{
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run =
        runFixer({QStringLiteral("--read"), QStringLiteral("ABCDE12345678")}, sim.root());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("option --read writes nothing and takes no SERIAL"),
             run.err.constData());
    QVERIFY(!run.err.contains("Start..."));
    QVERIFY(sim.transcript().isEmpty());
}

// Each row gives the simulator's arguments, the fixer's arguments (--json is added by the test),
// and the exit code, written and verified flags and firmware the report must carry; rows without
// --firmware expect "5.150" from the simulator.
void tst_E2EFixer::jsonReport_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("firmware");
    const QStringList serial{QStringLiteral("ABCDE12345678")};
    // The model has spaces around and inside it; the report's model must still equal what the
    // console shows after "Scale model:".
    QTest::newRow("provisioned") << QStringList{"--model", " VE515  Super ", "--serial",
                                                "OLDSN00000001"}
                                 << serial << 0 << true << true << "5.150";
    QTest::newRow("silent module")
        << QStringList{"--silent"} << serial << 1 << false << false << "";
    QTest::newRow("write refused")
        << QStringList{"--serial", "OLDSN00000001", "--error", "0x5020:22"} << serial << 1 << false
        << false << "5.150";
    // Acknowledged, but the module reports no serial number: not confirmed either way.
    QTest::newRow("nothing read back")
        << QStringList{"--ecrid-ff"} << serial << 1 << true << false << "5.150";
    // An invalid SERIAL ends with exit code 2, so only the short error report is checked for this
    // row.
    QTest::newRow("invalid serial")
        << QStringList{} << QStringList{"ABCDE1234567X"} << 2 << false << false << "";
    // A --read run writes nothing, so it is never written or verified, and its report has no write
    // keys.
    QTest::newRow("read") << QStringList{"--serial", "OLDSN00000001", "--firmware", "5.167"}
                          << QStringList{"--read"} << 0 << false << false << "5.167";
    // Acknowledged, but the module keeps another number: not verified.
    QTest::newRow("number kept in lower case")
        << QStringList{"--serial", "OLDSN00000001", "--store-other-case"} << serial << 1 << true
        << false << "5.150";
    QTest::newRow("number kept with its 13th character changed")
        << QStringList{"--serial", "OLDSN00000001", "--store-changed", "13"} << serial << 1 << true
        << false << "5.150";
}

// The same run twice, each against a fresh module: plain, then with --json. The report
// must say what the console says, and the console must not change.
void tst_E2EFixer::jsonReport()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    // Two simulators, so that the --json run meets a module the plain run has not already written.
    SimHarness::SimRun plainSim, jsonSim;
    QVERIFY2(plainSim.start(simulator), qPrintable(plainSim.error()));
    QVERIFY2(jsonSim.start(simulator), qPrintable(jsonSim.error()));
    const Run plain = runFixer(arguments, plainSim.root());
    const QString jsonMacno = jsonSim.root() + QStringLiteral("/etc/macno");
    // The board's copy is read before the --json run so that boardCopy can be judged by whether
    // the file changed during that run.
    const QByteArray macnoBefore = readFile(jsonMacno);
    const Run json = runFixer(arguments + QStringList{QStringLiteral("--json")}, jsonSim.root());
    QCOMPARE(plain.exitCode, exitCode);
    QCOMPARE(json.exitCode, exitCode);
    // --json must leave stderr byte for byte the same as the plain run's.
    QCOMPARE(json.err, plain.err);

    bool ok = false;
    // The whole of stdout must parse as one JSON object; any stray text printed to stdout would
    // make the parse fail.
    const QVariant parsed = QtJson::parse(QString::fromUtf8(json.out), ok);
    QVERIFY2(ok && parsed.userType() == QMetaType::QVariantMap, json.out.constData());
    const QVariantMap object = parsed.toMap();
    QCOMPARE(object.value(QStringLiteral("exitCode")).toInt(), exitCode);
    const QList<QByteArray> lines = consoleLines(plain);
    const QString lastLine = QString::fromUtf8(lines.at(lines.size() - 2));
    // For a usage error the report carries only the error text, which is the console's last line,
    // and the exit code.
    if (exitCode == 2) {
        QCOMPARE(object.keys(), (QStringList{"error", "exitCode"}));
        QCOMPARE(object.value(QStringLiteral("error")).toString(), lastLine);
        return;
    }

    const bool readOnly = arguments.contains(QStringLiteral("--read"));
    // These keys are present in every report that is not a usage error; runs that write add
    // serialRequested, journal and moduleError, and boardCopy is always added.
    QStringList keys{"exitCode",     "firmware", "model",    "port",   "readBack",
                     "serialBefore", "verdict",  "verified", "written"};
    if (!readOnly)
        keys << QStringLiteral("serialRequested") << QStringLiteral("journal")
             << QStringLiteral("moduleError");
    keys << QStringLiteral("boardCopy");
    // Sorted, since QVariantMap returns its keys in sorted order.
    keys.sort();
    QCOMPARE(object.keys(), keys);
    if (!readOnly)
        QCOMPARE(object.value("journal").toString(), QStringLiteral("recorded"));
    // Both flags must be JSON booleans, not strings or numbers.
    for (const char *flag : {"written", "verified"})
        QCOMPARE(object.value(QLatin1String(flag)).userType(), int(QMetaType::Bool));
    QCOMPARE(object.value("boardCopy").toString(), readFile(jsonMacno) != macnoBefore
                                                       ? QStringLiteral("updated")
                                                       : QStringLiteral("unchanged"));

    // With no --port the report names /dev/ttyS1, the port the console verdicts name too.
    QCOMPARE(object.value("port").toString(), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(object.value("model").toString(), consoleText(lines, "Scale model:"));
    QCOMPARE(object.value("serialBefore").toString(), consoleText(lines, "Scale SN:"));
    // Where the library has a number to print, it prints it without --json, and the report
    // stands alone all the same: the library was switched quiet.
    const QByteArray serialBefore = object.value("serialBefore").toString().toUtf8();
    // The plain run's stdout opens with the library's "SN:" line; the same run with --json must
    // keep that line off stdout, as the parse above already requires.
    if (!serialBefore.isEmpty())
        QVERIFY2(plain.out.startsWith("SN: " + serialBefore + '\n'), plain.out.constData());
    QTEST(object.value("firmware").toString(), "firmware");
    QTEST(object.value("written").toBool(), "written");
    QTEST(object.value("verified").toBool(), "verified");
    if (readOnly) {
        QCOMPARE(object.value("firmware").toString(), consoleText(lines, "Firmware version:"));
        QCOMPARE(object.value("readBack").toString(), QString());
        QCOMPARE(object.value("verdict").toString(), lastLine);
    } else {
        // The requested number in the report equals the console's echo of SERIAL in upper case.
        QCOMPARE(object.value("serialRequested").toString(),
                 consoleText(lines, "Serial number: ").toUpper());
        // written is true exactly when the console reports "Fix serial number: true", and one of
        // the two Fix lines is always printed.
        QCOMPARE(lines.contains("Fix serial number: true"), object.value("written").toBool());
        QVERIFY(lines.contains("Fix serial number: true") ||
                lines.contains("Fix serial number: false"));
        // The report gives the module's own number; the console shows it in upper case.
        const QString readBack = object.value("readBack").toString();
        // The console shows the read-back in upper case, so only the upper-cased report value can
        // be compared with it.
        QCOMPARE(readBack.toUpper(), consoleText(lines, "New serial number:"));
        // verified is an exact, case-sensitive match: for the lower-case row, readBack
        // "abcde12345678" differs from "ABCDE12345678", so verified is false even though the
        // console shows the same text.
        QCOMPARE(object.value("verified").toBool(),
                 readBack == object.value("serialRequested").toString());
        QCOMPARE(object.value("verdict").toString(), lastLine);
    }
}

// One row for each outcome class: success (0), failure (1) and usage error (2).
void tst_E2EFixer::lineSettingsComeBack_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("provisioned") << QStringList() << "ABCDE12345678" << 0;
    QTest::newRow("silent module") << QStringList{"--silent"} << "ABCDE12345678" << 1;
    QTest::newRow("number refused") << QStringList{"--error", "0x5020:22"} << "ABCDE12345678" << 1;
    QTest::newRow("invalid number") << QStringList() << "ABCDE1234567X" << 2;
}

// Whatever the outcome, the line's termios settings after the run must match those taken before
// it.
void tst_E2EFixer::lineSettingsComeBack()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QString, serialNumber);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(simArguments), qPrintable(sim.error()));
    // Zero-initialised so that fields lineSettings may not fill still compare equal.
    termios before = {};
    QVERIFY(lineSettings(sim, before));
    const Run run = runFixer({serialNumber}, sim.root());
    QTEST(run.exitCode, "exitCode");
    termios after = {};
    QVERIFY(lineSettings(sim, after));
    QVERIFY(sameSettings(before, after));
}

// Each rate is one both sides use: the simulator is started at it and the fixer is given it with
// --baud.
void tst_E2EFixer::provisionsOverSlowLine_data()
{
    QTest::addColumn<QString>("baudRate");
    QTest::newRow("4800") << "4800";
    QTest::newRow("9600") << "9600";
    QTest::newRow("19200") << "19200";
    QTest::newRow("38400") << "38400";
    QTest::newRow("57600") << "57600";
}

void tst_E2EFixer::provisionsOverSlowLine()
{
    QFETCH(QString, baudRate);
    SimHarness::SimRun sim;
    // The module answers only a handshake that names its own speed.
    QVERIFY2(sim.start({"--pace", "--baud", baudRate, "--refuse-other-speed", "--serial",
                        "OLDSN00000001"}),
             qPrintable(sim.error()));
    // Timed only for the log; no limit is asserted on the duration.
    QElapsedTimer timer;
    timer.start();
    const Run run =
        runFixer({QStringLiteral("--baud"), baudRate, QStringLiteral("ABCDE12345678")}, sim.root());
    qInfo("provisioning at %s baud took %lld ms", qPrintable(baudRate), timer.elapsed());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The read-back line proves the full write and verify cycle succeeded at this rate.
    QVERIFY(consoleLines(run).contains("New serial number: \"ABCDE12345678\""));
}

// In each refusal a control byte in SERIAL is shown as \x with two upper-case hex digits, for
// example a line break as \x0A, a tab as \x09 and DEL as \x7F.
void tst_E2EFixer::refusedArgumentsSendNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("refusal");
    const QString serial = QString::fromLatin1(kNewSerial);
    // A line break used to reach /etc/macno and split the console's lines.
    QTest::newRow("line break in SERIAL")
        << QStringList{"AB\nCD12345678"}
        << QByteArray("Invalid serial number \"AB\\x0ACD12345678\"");
    QTest::newRow("tab in SERIAL") << QStringList{"AB\tDE12345678"}
                                   << QByteArray("Invalid serial number \"AB\\x09DE12345678\"");
    QTest::newRow("DEL in SERIAL")
        << QStringList{QStringLiteral("ABCD\x7f") + QStringLiteral("12345678")}
        << QByteArray("Invalid serial number \"ABCD\\x7F12345678\"");
    // The input is 104 characters: ESC[2J followed by 100 zeros. The refusal shows only its first
    // 58 characters, the escape written as \x1B followed by 54 zeros, then "...".
    QTest::newRow("long SERIAL with a terminal escape")
        << QStringList{QStringLiteral("\x1b[2J") + QString(100, QLatin1Char('0'))}
        << "Invalid serial number \"\\x1B[2J" + QByteArray(54, '0') + "...\"";
    // Ignored, the number went out at 115200.
    QTest::newRow("--buad 9600") << QStringList{"--buad", "9600", serial}
                                 << QByteArray("unknown option \"--buad\"");
    // Option names are matched with their case: --Port=x is refused as an unknown option, like -V.
    QTest::newRow("--Port=x") << QStringList{"--Port=x", serial}
                              << QByteArray("unknown option \"--Port=x\"");
    QTest::newRow("-V") << QStringList{"-V", serial} << QByteArray("unknown option \"-V\"");
    // The second SERIAL is the one named in the refusal.
    QTest::newRow("two serials") << QStringList{serial, "ABCDE12345679"}
                                 << QByteArray("one SERIAL only, not also \"ABCDE12345679\"");
}

// Every refused argument list ends in exit code 2 with the banner first, and nothing is sent to
// the module.
void tst_E2EFixer::refusedArgumentsSendNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, refusal);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const Run run = runFixer(arguments, sim.root());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(kFixerBanner), run.err.constData());
    // The refusal stands on a line of its own, with no byte a terminal would act on.
    const QList<QByteArray> lines = consoleLines(run);
    // The refusal only has to be contained in a line, so text around it on that line is allowed.
    const auto refusalLine =
        std::find_if(lines.cbegin(), lines.cend(),
                     [&](const QByteArray &line) { return line.contains(refusal); });
    QVERIFY2(refusalLine != lines.cend(), run.err.constData());
    // Every stderr byte must be a line break or at least 0x20 and not DEL; bytes from 0x80 up pass
    // this check.
    for (const char byte : run.err)
        QVERIFY2(byte == '\n' || (uchar(byte) >= 0x20 && uchar(byte) != 0x7f), run.err.constData());
    // Neither the write step nor any frame on the line may follow a refusal.
    QVERIFY(!run.err.contains("Start write serial number."));
    QVERIFY(sim.transcript().isEmpty());
}

// model and serial are given to the simulator; shownModel and shownSerial are what the console
// must show, and libraryLine is what the library's output on stdout must begin with.
void tst_E2EFixer::moduleTextIsEscaped_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("model"); // as the module holds them
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("shownModel"); // as the console shows them
    QTest::addColumn<QByteArray>("shownSerial");
    QTest::addColumn<QByteArray>("libraryLine");
    // ESC followed by "[5m" in the model and "[2J" in the serial; each must come out as \x1B
    // followed by the rest as given.
    const QString model = QStringLiteral("VE515\x1b[5m");
    const QString serial = QStringLiteral("OL\x1b[2J0000001");
    QTest::newRow("terminal escapes, identify")
        << QStringList{"--read"} << model << serial << QByteArray("VE515\\x1B[5m")
        << QByteArray("OL\\x1B[2J0000001") << QByteArray("SN: OL\\x1B[2J0000001\n");
    QTest::newRow("terminal escapes, provision")
        << QStringList{QString::fromLatin1(kNewSerial)} << model << serial
        << QByteArray("VE515\\x1B[5m") << QByteArray("OL\\x1B[2J0000001")
        << QByteArray("SN: OL\\x1B[2J0000001\n");
    // Shown as the console always showed them.
    QTest::newRow("quote and backslash")
        << QStringList{"--read"} << "VE\"5\\15"
        << "OL\\0000000001" << QByteArray("VE\\\"5\\\\15") << QByteArray("OL\\\\0000000001")
        << QByteArray("SN: OL\\\\0000000001\n");
}

// A module whose texts hold a terminal escape: the console and the library's "SN:" line
// show it as \xNN, never as the byte itself.
void tst_E2EFixer::moduleTextIsEscaped()
{
    // Rows run with --read or with a SERIAL, so the escaping applies both when identifying and
    // when provisioning.
    QFETCH(QStringList, arguments);
    QFETCH(QString, model);
    QFETCH(QString, serial);
    QFETCH(QByteArray, shownModel);
    QFETCH(QByteArray, shownSerial);
    QFETCH(QByteArray, libraryLine);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start({QStringLiteral("--model"), model, QStringLiteral("--serial"), serial}),
             qPrintable(sim.error()));
    const Run run = runFixer(arguments, sim.root());
    const QList<QByteArray> lines = consoleLines(run);
    QVERIFY2(lines.contains("Scale model: \"" + shownModel + '"'), run.err.constData());
    QVERIFY2(lines.contains("Scale SN: \"" + shownSerial + '"'), run.err.constData());
    // The library's "SN:" line must carry the same escaped serial as the console.
    QVERIFY2(run.out.startsWith(libraryLine), run.out.constData());
    // Neither stream may hold a raw ESC byte anywhere, not only on the checked lines.
    QVERIFY(!run.err.contains('\x1b'));
    QVERIFY(!run.out.contains('\x1b'));
    // Nor does the board's copy take a control byte: other programs read it as a line.
    QVERIFY(!readFile(sim.root() + QStringLiteral("/etc/macno")).contains('\x1b'));
}

// port is what --port is given, link is where the simulator's line is linked inside the work
// folder (empty means no link is made), and libraryPort is what the report names.
void tst_E2EFixer::portRule_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("link"); // where the module's line is linked, from the work folder
    QTest::addColumn<QString>("libraryPort");
    // Became /dev/./module, which is no file.
    QTest::newRow("relative") << "./module"
                              << "module"
                              << "./module";
    // A path with a folder resolves against the working directory too, not against /dev.
    QTest::newRow("relative, in a folder") << "line/module"
                                           << "line/module"
                                           << "line/module";
    // A name with no "/" gets /dev/ in front, and the report shows it without the board root.
    QTest::newRow("bare name") << "ttyS1" << QString() << "/dev/ttyS1";
}

// --port with a "/" is the path as given, a relative one from the working directory; the
// board root is put in front of absolute paths only.
void tst_E2EFixer::portRule()
{
    QFETCH(QString, port);
    QFETCH(QString, link);
    SimHarness::SimRun sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // This temporary folder becomes the fixer's working directory, so relative ports resolve
    // inside it.
    QTemporaryDir work;
    if (!link.isEmpty()) {
        // For "module" the link's folder is "." and the call only confirms the work folder; for
        // "line/module" it creates "line" first.
        QVERIFY(QDir(work.path()).mkpath(QFileInfo(link).path()));
        // The link points at the simulator's line, so a run that succeeds proves the relative path
        // was opened as given.
        QVERIFY(QFile::link(sim.linkPath(), work.filePath(link)));
    }
    const Run run = runFixer(
        {QStringLiteral("--json"), QStringLiteral("--port"), port, QString::fromLatin1(kNewSerial)},
        sim.root(), work.path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(consoleLines(run).contains("New serial number: \"" + kNewSerial + '"'));
    // Exactly one SetMacId frame reaches the module through the linked path.
    QCOMPARE(receivedCommand(sim, kSetMacId).size(), 1);
    bool ok = false;
    const QVariantMap report = QtJson::parse(QString::fromUtf8(run.out), ok).toMap();
    QVERIFY2(ok, run.out.constData());
    // The report keeps a relative port exactly as given on the command line.
    QTEST(report.value(QStringLiteral("port")).toString(), "libraryPort");
}
