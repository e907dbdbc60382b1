// q6snfixer against modules that misbehave in drawn ways: whatever the faults, the verdict
// claims only what the simulated module's own record shows, and the board's copy of the
// number never holds one the module did not hold. A fixed table of seeds keeps each draw
// repeatable; Q6_SOAK_RUNS=N replaces the table with N fresh seeds for longer searches
// (scripts/soak), and Q6_SOAK_SEEDS=S,S,... runs the draws of the seeds named again.
#include "E2EFixerSupport.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The fixed draws: each seed names one set of faults, shown in its row's name. Five of them
// (117, 146, 172, 193, 268) hold serial-number answers late enough to meet a later request
// of the same command, the kind of draw that found answers taken by the wrong request;
// 2625178595 holds late error responses to serial-number queries, which once refused the
// write in their name. In 227586937 and 3748908223 the module keeps the number in lower case
// or with its 13th character changed, and nothing keeps the read-back from showing it.
constexpr quint32 kSeeds[] = {11,   77,   101,  117,         146,       172,        193, 211,
                              256,  268,  307,  401,         499,       613,        727, 1009,
                              1201, 1409, 1601, 2625178595u, 227586937, 3748908223u};

QString pick(QRandomGenerator &random, const QStringList &choices)
{
    return choices.at(int(random.bounded(quint32(choices.size()))));
}

QString between(QRandomGenerator &random, int low, int high)
{
    return QString::number(low + int(random.bounded(quint32(high - low + 1))));
}

// One to three faults, drawn with weights: answers to the serial-number commands held
// back or split past a try's time-out (where a late answer meets a later request) come
// most often, a refusal seldom, as it ends the story early. Their sizes keep a run within
// about ten seconds: a fault that touches every request stays short, a long one touches a
// few commands only.
QStringList drawFaults(quint32 seed)
{
    QRandomGenerator random(seed);
    const QStringList serialCommands{"0x5020", "0x5021"};
    QStringList faults;
    bool infoFault = false;
    const int count = 1 + int(random.bounded(3u));
    for (int i = 0; i < count; ++i) {
        const quint32 kind = random.bounded(16u);
        if (kind < 4) {
            faults << "--delay" << pick(random, serialCommands) + ':' + between(random, 300, 2200);
        } else if (kind < 6) {
            faults << "--split"
                   << pick(random, serialCommands + QStringList{"pecr"}) + ':' +
                          between(random, 20, 1900);
        } else if (kind == 6) {
            faults << "--delay"
                   << "all:" + between(random, 20, 250);
        } else if (kind == 7) {
            faults << "--delay"
                   << "pecr:" + between(random, 100, 1300);
        } else if (kind == 8) {
            faults << "--split"
                   << "all:" + between(random, 20, 150);
        } else if (kind == 9) {
            faults << "--bad-crc" << pick(random, {"0x5021", "pecr"});
        } else if (kind == 10) {
            faults << "--bad-sum" << pick(random, serialCommands);
        } else if (kind == 11) {
            faults << "--garbage"
                   << pick(random, {"all", "pecr", "0x5020", "0x5021"}) + ':' +
                          between(random, 1, 64);
        } else if (kind == 12) {
            faults << "--ignore-first" << between(random, 1, 6);
        } else if (kind == 13) {
            if (!infoFault)
                faults << pick(random, {"--info-ack-only", "--info-silent", "--ecrid-ff"});
            infoFault = true;
        } else if (kind == 14) {
            faults << "--frequency" << between(random, 1, 50) << "--report-before"
                   << pick(random, {"all", "0x5020", "0x5021"}) + ':' +
                          pick(random, {"weight", "status"});
        } else {
            faults << "--error" << pick(random, serialCommands) + ':' + between(random, 1, 99);
        }
    }
    // Drawn after the others, so that a seed keeps the faults it drew before these existed:
    // in one draw of four the module keeps another number than it was sent.
    const quint32 kept = random.bounded(8u);
    if (kept == 0)
        faults << "--store-other-case";
    else if (kept == 1)
        faults << "--store-changed" << between(random, 1, 13);
    return faults;
}

// A draw as its row names it: the seed and the simulator's fault options it stands for.
QByteArray rowName(quint32 seed)
{
    return QByteArray::number(seed) + ": " + drawFaults(seed).join(QLatin1Char(' ')).toLocal8Bit();
}

// What a verdict line claims about the module.
enum class Claim
{
    Holds,       // written and read back
    DoesNotHold, // refused, not accepted, reads back another number
    NothingSent, // the module was never given the number
    Unknown      // not confirmed, either way
};

struct Verdict
{
    QByteArray kind;
    Claim claim = Claim::Unknown;
};

// The verdict's kind and claim; an empty kind for a line that is no verdict.
Verdict classify(const QByteArray &line)
{
    if (line == kWritten)
        return {"written and read back", Claim::Holds};
    if (line.startsWith("Result: not provisioned, the module refused the serial number (error"))
        return {"refused", Claim::DoesNotHold};
    if (line == "Result: not provisioned, the module did not accept the serial number.")
        return {"did not accept", Claim::DoesNotHold};
    if (line.startsWith("Result: not provisioned, the module reads back \""))
        return {"reads back another", Claim::DoesNotHold};
    if (line.startsWith("Result: not provisioned, ") && line.endsWith(" Nothing was sent."))
        return {"nothing sent", Claim::NothingSent};
    if (line == "Result: not confirmed, the module's serial number could not be read back.")
        return {"could not be read back", Claim::Unknown};
    if (line.startsWith("Result: not confirmed, the module did not acknowledge"))
        return {"not acknowledged, reads back", Claim::Unknown};
    return {};
}

} // namespace

class tst_E2EFixerProperty : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void verdictMatchesModule_data();
    void verdictMatchesModule();

private:
    QMap<QByteArray, int> fVerdicts;
    int fRuns = 0;
    int fFalse = 0;
};

void tst_E2EFixerProperty::verdictMatchesModule_data()
{
    QTest::addColumn<quint32>("seed");
    // scripts/soak asks for fresh draws, or for the draws of the seeds it names again.
    const QStringList replay =
        qEnvironmentVariable("Q6_SOAK_SEEDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!replay.isEmpty()) {
        for (const QString &text : replay) {
            const quint32 seed = text.trimmed().toUInt();
            QTest::newRow(rowName(seed).constData()) << seed;
        }
        return;
    }
    bool soak = false;
    const int runs = qEnvironmentVariableIntValue("Q6_SOAK_RUNS", &soak);
    if (soak && runs > 0) {
        for (int i = 0; i < runs; ++i) {
            const quint32 seed = QRandomGenerator::global()->generate();
            QTest::newRow(rowName(seed).constData()) << seed;
        }
        return;
    }
    for (const quint32 seed : kSeeds)
        QTest::newRow(rowName(seed).constData()) << seed;
}

void tst_E2EFixerProperty::verdictMatchesModule()
{
    QFETCH(quint32, seed);
    const QStringList faults = drawFaults(seed);
    const QByteArray drawn = faults.join(QLatin1Char(' ')).toLocal8Bit();

    SimHarness::SimRun sim;
    const QString stateFile = sim.root() + QStringLiteral("/module-state");
    const QString macnoFile = sim.root() + QStringLiteral("/etc/macno");
    QVERIFY(writeFile(macnoFile, kOldSerial + '\n'));
    QVERIFY2(sim.start(QStringList{"--serial", kOldSerial, "--state", stateFile} + faults),
             qPrintable(sim.error()));
    const Run run = runFixer({QString::fromLatin1(kNewSerial)}, sim.root());
    QVERIFY2(run.finished, drawn.constData());
    ++fRuns;

    QList<QByteArray> lines = consoleLines(run);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray last = lines.value(lines.size() - 1);
    const Verdict verdict = classify(last);
    const QByteArray module = moduleSerial(stateFile);
    const QByteArray macno = readFile(macnoFile).trimmed();
    const QByteArray readBack = consoleText(lines, "New serial number:").toLatin1();

    QStringList broken;
    if (verdict.kind.isEmpty())
        broken << QStringLiteral("no verdict");
    if ((run.exitCode == 0) != (verdict.claim == Claim::Holds))
        broken << QStringLiteral("exit code %1").arg(run.exitCode);
    if (verdict.claim == Claim::Holds && module != kNewSerial)
        broken << QStringLiteral("claims the module holds the number");
    if (verdict.claim == Claim::DoesNotHold && module == kNewSerial)
        broken << QStringLiteral("claims the module does not hold the number");
    if (verdict.claim == Claim::NothingSent &&
        (module != kOldSerial || !receivedCommand(sim, kSetMacId).isEmpty()))
        broken << QStringLiteral("claims nothing was sent");
    // The read-back connection starts after the write: what it reads is the module's now,
    // shown in upper case.
    if (!readBack.isEmpty() && readBack != module.toUpper())
        broken << QStringLiteral("read back a number the module does not hold");
    // The module holds its old number, or whatever it kept of the new one.
    if (macno != kOldSerial && macno != module)
        broken << QStringLiteral("/etc/macno holds a number the module never held");
    fVerdicts[verdict.kind.isEmpty() ? QByteArray("(none)") : verdict.kind] += 1;
    if (!broken.isEmpty())
        ++fFalse;

    QVERIFY2(broken.isEmpty(),
             qPrintable(QStringLiteral("tsxsim %1: %2; verdict \"%3\", module %4, /etc/macno "
                                       "%5")
                            .arg(QString::fromLocal8Bit(drawn), broken.join(QStringLiteral(", ")),
                                 QString::fromLatin1(last), QString::fromLatin1(module),
                                 QString::fromLatin1(macno))));
}

// The figures of the whole run, for the soak script's report.
void tst_E2EFixerProperty::cleanupTestCase()
{
    QStringList kinds;
    for (auto it = fVerdicts.cbegin(); it != fVerdicts.cend(); ++it)
        kinds << QStringLiteral("%1: %2").arg(QString::fromLatin1(it.key())).arg(it.value());
    qInfo("runs: %d; verdicts: %s; false verdicts: %d", fRuns,
          qPrintable(kinds.join(QStringLiteral(", "))), fFalse);
}

QTEST_GUILESS_MAIN(tst_E2EFixerProperty)
#include "tst_e2e_fixer_property.moc"
