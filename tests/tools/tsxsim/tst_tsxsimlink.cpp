// The simulator's line: its link, a host that connects twice, clean exits and no leaks.

#include "HostFraming.h"
#include "SimHarness.h"

#include <QtTest>

#include <csignal>

using namespace SimHarness;

class tst_TsxSimLink : public QObject
{
    Q_OBJECT

private slots:
    void linkRemovedOnSignal_data();
    void linkRemovedOnSignal();
    void secondConnectionWorksWithoutLeaks();
    void answerForGoneHostIsDropped();
    void existingPathRefused();
    void danglingLinkReplaced();
    void badOptionsRefused_data();
    void badOptionsRefused();
    void optionLimits_data();
    void optionLimits();
};

static const int kAnswerTimeoutMs = 2000;

namespace {

// tsxsim started with these options on a link path of its own, which it is to refuse.
struct RefusedStart
{
    bool finished = false;
    int exitCode = -1;
    bool linkMade = false;
    QByteArray error;
};

// Runs the binary directly on a link path inside a fresh temporary directory, so nothing exists
// there beforehand, then collects exit, link and error output.
RefusedStart startRefused(const QStringList &arguments)
{
    QTemporaryDir dir;
    QProcess sim;
    sim.start(QStringLiteral(Q6_BINARY_DIR "/tools/tsxsim/tsxsim"),
              QStringList{"--link", dir.filePath("ttyS1")} + arguments);
    RefusedStart run;
    run.finished = sim.waitForFinished(5000);
    run.exitCode = sim.exitCode();
    // Checked before returning, since dir removes the directory and its contents on leaving scope.
    run.linkMade = QFileInfo(dir.filePath("ttyS1")).isSymLink();
    run.error = sim.readAllStandardError();
    return run;
}

} // namespace

// The third row stops the simulator while a host still holds the line, which must not keep the
// link from being removed.
void tst_TsxSimLink::linkRemovedOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("hostOpen");

    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGTERM with the host still connected") << int(SIGTERM) << true;
}

void tst_TsxSimLink::linkRemovedOnSignal()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, hostOpen);

    SimRun sim;
    QVERIFY2(sim.start({"--frequency", "20"}), qPrintable(sim.error()));
    const QFileInfo link(sim.linkPath());
    QVERIFY(link.isSymLink());
    // The link must lead to a pseudo-terminal under /dev/pts, the device a host opens through it.
    QVERIFY(link.symLinkTarget().startsWith("/dev/pts/"));
    HostLine line;
    if (hostOpen)
        QVERIFY(line.open(sim.linkPath()));
    QVERIFY(sim.stop(signalNumber));
    // exists() is false for a dangling link, so only the isSymLink check below catches a link left
    // pointing at a closed pseudo-terminal.
    QVERIFY(!QFileInfo(sim.linkPath()).exists());
    QVERIFY(!QFileInfo(sim.linkPath()).isSymLink());
}

void tst_TsxSimLink::secondConnectionWorksWithoutLeaks()
{
    SimRun sim;
    QVERIFY2(sim.start({"--serial", "ABCDE12345678"}), qPrintable(sim.error()));
    // Baseline taken before any host connects; each of the three cycles below must come back to
    // it.
    const int descriptorsBefore = sim.openDescriptors();
    QVERIFY(descriptorsBefore > 0);
    QList<int> descriptorsAfter;
    for (int connection = 0; connection < 3; ++connection) {
        HostLine line;
        QVERIFY(line.open(sim.linkPath()));
        // As the library opens: reports off first, then the handshake.
        QVERIFY(line.send(hecrRequest(1, 0x8001, 0)));
        // Only asks that at least one frame be found in what arrived by the time a 0x8001 frame
        // showed up or the timeout passed.
        QVERIFY(!scanHecr(line.readUntil(hasFrame(0x8001), kAnswerTimeoutMs)).isEmpty());
        QVERIFY(line.send(handshakeRequest()));
        // readUntil stops as soon as anything has arrived, so the handshake answer must be the
        // single byte 0x02 and nothing else in that read.
        QCOMPARE(line.readUntil([](const QByteArray &b) { return !b.isEmpty(); }, kAnswerTimeoutMs),
                 QByteArray("\x02", 1));
        // Reports on while the host leaves: they stop with it and do not pile up.
        QVERIFY(line.send(hecrRequest(1, 0x8001, 20 << 8)));
        QVERIFY(line.send(hecrRequest(0, 0x5021)));
        const QList<HecrFrame> frames =
            scanHecr(line.readUntil(hasFrame(0x5021), kAnswerTimeoutMs));
        QVERIFY(!frames.isEmpty());
        // The last frame is taken since other frames may arrive first; the serial comes back as
        // its 13 characters plus a trailing zero byte, 14 in all.
        QCOMPARE(frames.last().data, QByteArray("ABCDE12345678\0", 14));
        line.close();
        // Once the simulator has seen the host go it holds what it held before.
        QTRY_COMPARE(sim.openDescriptors(), descriptorsBefore);
        descriptorsAfter.append(sim.openDescriptors());
    }
    QCOMPARE(descriptorsAfter,
             (QList<int>{descriptorsBefore, descriptorsBefore, descriptorsBefore}));
    QVERIFY(sim.stop(SIGTERM));
}

void tst_TsxSimLink::answerForGoneHostIsDropped()
{
    SimRun sim;
    // The new host's request is answered after the old host's would have been: had the
    // simulator kept that answer, it would come first.
    QVERIFY2(sim.start({"--delay", "0x5021:600", "--delay", "0x5007:700"}),
             qPrintable(sim.error()));
    HostLine line;
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5021)));
    // Makes sure the simulator has taken the 0x5021 request, so an answer for it is pending when
    // the host closes.
    QVERIFY(sim.waitForReceived(1));
    line.close();
    // A new host, at once, starts on a quiet line: the answer meant for the old one never
    // comes.
    QVERIFY(line.open(sim.linkPath()));
    QVERIFY(line.send(hecrRequest(0, 0x5007)));
    const QList<HecrFrame> frames = scanHecr(line.readUntil(hasFrame(0x5007), kAnswerTimeoutMs));
    // Exactly one frame, with no bytes skipped ahead of it: a late answer to the old request would
    // have shown up here.
    QCOMPARE(frames.size(), 1);
    QVERIFY(frames.first().skippedBefore.isEmpty());
    // The transcript must hold no transmitted line starting with these bytes, so the pending
    // answer was never written to the line at all.
    QVERIFY(sim.transcript().filter(QRegularExpression("^tx AA 00 00 00 01 50 21")).isEmpty());
}

// A regular file at the path must give exit code 1 and be left unchanged.
void tst_TsxSimLink::existingPathRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ttyS1");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    QProcess sim;
    sim.start(QStringLiteral(Q6_BINARY_DIR "/tools/tsxsim/tsxsim"), {"--link", path});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY(sim.readAllStandardError().contains("already exists"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void tst_TsxSimLink::danglingLinkReplaced()
{
    SimRun sim;
    const QString stale = sim.root() + "/dev/ttyS1";
    QVERIFY(QDir().mkpath(sim.root() + "/dev"));
    // A dangling link to a path that does not exist, placed where the simulator puts its own;
    // unlike a regular file it is to be replaced.
    QVERIFY(QFile::link(sim.root() + "/gone", stale));
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(QFileInfo(stale).symLinkTarget().startsWith("/dev/pts/"));
    QVERIFY(sim.stop(SIGTERM));
    QVERIFY(!QFileInfo(stale).isSymLink());
}

void tst_TsxSimLink::badOptionsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("serial of 12") << QStringList{"--serial", "ABCDE1234567"};
    QTest::newRow("firmware text") << QStringList{"--firmware", "5.15"};
    QTest::newRow("status too long") << QStringList{"--status", QString(44, '1')};
    QTest::newRow("selector not hex") << QStringList{"--delay", "zz:10"};
    QTest::newRow("report kind") << QStringList{"--report-before", "weigth"};
    QTest::newRow("tare finer than weight") << QStringList{"--weight", "1.5", "--tare", "0.25"};
    QTest::newRow("stray argument") << QStringList{"extra"};
}

void tst_TsxSimLink::badOptionsRefused()
{
    QFETCH(QStringList, arguments);

    const RefusedStart run = startRefused(arguments);
    QVERIFY(run.finished);
    // Exit code 2 marks an option error, apart from the 1 used when the link path is taken.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.linkMade);
}

// Each limit the manual page names, from both sides: the value at the limit runs, the
// next one is refused.
void tst_TsxSimLink::optionLimits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");

    const struct
    {
        const char *option;
        const char *limit;
        const char *beyond;
    } limits[] = {
        {"--frequency", "100", "101"},
        {"--baud", "50", "49"},
        {"--id", "4294967295", "4294967296"},
        {"--info-byte", "0xFF", "256"},
        {"--settings", "255,0,0,0,0,0,0,0", "256,0,0,0,0,0,0,0"},
        {"--sensors", "65535,0,0,0", "65536,0,0,0"},
        {"--label-wait", "600000", "600001"},
        {"--ignore-first", "1000000", "1000001"},
        {"--error", "0x5020:65535", "0x5020:65536"},
        {"--delay", "0xFFFF:600000", "0x10000:10"},
        {"--garbage", "4096", "4097"},
        {"--split", "pecr:600000", "pecr:600001"},
        {"--read-rate", "4000000", "4000001"},
        {"--weight", "2147483.647", "2147483.648"},
        {"--weight", "0.00001", "0.000001"},
        {"--store-changed", "13", "14"},
        {"--store-changed", "1", "0"},
        {"--ignore-first", "pecr:1000000", "pecr:1000001"},
    };
    for (const auto &l : limits) {
        // Rows are named by option and value, e.g. "--baud 50" and "--baud 49"; repeated options
        // carry other values, so every row name stays distinct.
        const QByteArray name = QByteArray(l.option) + ' ';
        QTest::newRow(name + l.limit) << QStringList{l.option, l.limit} << true;
        QTest::newRow(name + l.beyond) << QStringList{l.option, l.beyond} << false;
    }
}

void tst_TsxSimLink::optionLimits()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);

    // An accepted value needs a full start and a clean stop on SIGTERM; a refused one is run on a
    // path of its own.
    if (accepted) {
        SimRun sim;
        QVERIFY2(sim.start(arguments), qPrintable(sim.error()));
        QVERIFY(sim.stop(SIGTERM));
        return;
    }
    const RefusedStart run = startRefused(arguments);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    // The first argument is the option itself, so the error text must name which option was
    // refused.
    QVERIFY(run.error.contains(arguments.first().toLatin1()));
}

QTEST_GUILESS_MAIN(tst_TsxSimLink)
#include "tst_tsxsimlink.moc"
