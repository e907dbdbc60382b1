// The record of tries that pairs Hecr answers with the requests that asked for them, on a
// clock the test sets: answers of one command in the order their tries went out, the
// lifetime of a try's expectation, a try that never went out, a table that runs full.

#include "AnswerExpectations.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;
using Clock = AnswerExpectations::Clock;

namespace {

// One step on the record: a try goes out ('e'), a try is withdrawn ('w'), an answer comes
// ('m', with the request it must be paired with, 0 for none), an error response comes
// ('r', which names no command).
struct Step
{
    char op;
    int command;
    quint32 request; // 'e', 'w': the try's request; 'm': the request expected back
    int atMs;        // 'e': when the try goes out; 'm': when the answer comes
    int waitMs = 0;  // 'e': the try's own wait
};
using Steps = QVector<Step>;

constexpr int kEcrId = 0x5021;
constexpr int kSetMacId = 0x5020;
const int kLifetimeMs = int(AnswerExpectations::kLifetime.count());

} // namespace

Q_DECLARE_METATYPE(Steps)

class tst_AnswerExpectations : public QObject
{
    Q_OBJECT

private slots:
    void pairing_data();
    void pairing();
    void fullTableGivesUpTheOldest();
};

void tst_AnswerExpectations::pairing_data()
{
    QTest::addColumn<Steps>("steps");

    QTest::newRow("answers in the order of the tries") << Steps{{'e', kEcrId, 1, 0, 500},
                                                                {'e', kEcrId, 2, 600, 500},
                                                                {'m', kEcrId, 1, 700},
                                                                {'m', kEcrId, 2, 800},
                                                                {'m', kEcrId, 0, 900}};
    QTest::newRow("two tries of one request, then the next request")
        << Steps{{'e', kEcrId, 1, 0, 500}, {'e', kEcrId, 1, 510, 500}, {'e', kEcrId, 2, 1100, 500},
                 {'m', kEcrId, 1, 1200},   {'m', kEcrId, 1, 1300},     {'m', kEcrId, 2, 1400}};
    QTest::newRow("each command on its own") << Steps{{'e', kEcrId, 1, 0, 500},
                                                      {'e', kSetMacId, 2, 600, 500},
                                                      {'m', kSetMacId, 2, 700},
                                                      {'m', kSetMacId, 0, 710},
                                                      {'m', kEcrId, 1, 720}};
    QTest::newRow("an answer nobody asked for") << Steps{{'m', kEcrId, 0, 0}};
    QTest::newRow("expected up to the lifetime")
        << Steps{{'e', kEcrId, 1, 0, 500}, {'m', kEcrId, 1, kLifetimeMs - 1}};
    QTest::newRow("no longer at the lifetime")
        << Steps{{'e', kEcrId, 1, 0, 500}, {'m', kEcrId, 0, kLifetimeMs}};
    // The lost answer's try has given up: the next request's answer is its own again.
    QTest::newRow("a lost answer stops shadowing the next request")
        << Steps{{'e', kEcrId, 1, 0, 500},
                 {'e', kEcrId, 2, kLifetimeMs - 100, 500},
                 {'m', kEcrId, 2, kLifetimeMs + 50}};
    QTest::newRow("a lost answer within the lifetime is taken for it")
        << Steps{{'e', kEcrId, 1, 0, 500},
                 {'e', kEcrId, 2, 1000, 500},
                 {'m', kEcrId, 1, 1100},
                 {'m', kEcrId, 2, 1200}};
    QTest::newRow("a longer wait than the lifetime keeps the try")
        << Steps{{'e', kEcrId, 1, 0, kLifetimeMs + 500}, {'m', kEcrId, 1, kLifetimeMs + 400}};
    QTest::newRow("an error response answers the oldest try of any command")
        << Steps{{'e', kEcrId, 1, 0, 500},
                 {'e', kSetMacId, 2, 600, 500},
                 {'r', 0, 1, 700},
                 {'r', 0, 2, 710},
                 {'r', 0, 0, 720}};
    QTest::newRow("an error response after the oldest try gave up")
        << Steps{{'e', kEcrId, 1, 0, 500},
                 {'e', kSetMacId, 2, 600, 500},
                 {'r', 0, 2, kLifetimeMs + 10},
                 {'m', kEcrId, 0, kLifetimeMs + 20}};
    QTest::newRow("a withdrawn try expects nothing") << Steps{{'e', kEcrId, 1, 0, 500},
                                                              {'e', kEcrId, 2, 600, 500},
                                                              {'w', kEcrId, 2, 600},
                                                              {'m', kEcrId, 1, 700},
                                                              {'m', kEcrId, 0, 710}};
    QTest::newRow("withdrawing takes the request's last try")
        << Steps{{'e', kEcrId, 1, 0, 500}, {'e', kEcrId, 2, 600, 500}, {'e', kEcrId, 2, 1200, 500},
                 {'w', kEcrId, 2, 1200},   {'m', kEcrId, 1, 1300},     {'m', kEcrId, 2, 1310},
                 {'m', kEcrId, 0, 1320}};
}

void tst_AnswerExpectations::pairing()
{
    QFETCH(Steps, steps);
    AnswerExpectations expectations;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        const Clock::time_point at = start + std::chrono::milliseconds(step.atMs);
        switch (step.op) {
        case 'e':
            expectations.expect(step.command, step.request, at,
                                std::chrono::milliseconds(step.waitMs));
            break;
        case 'w':
            expectations.withdraw(step.command, step.request);
            break;
        case 'r':
            QVERIFY2(expectations.matchOldest(at) == step.request,
                     qPrintable(QStringLiteral("step %1").arg(i)));
            break;
        default:
            QVERIFY2(expectations.match(step.command, at) == step.request,
                     qPrintable(QStringLiteral("step %1").arg(i)));
            break;
        }
    }
}

void tst_AnswerExpectations::fullTableGivesUpTheOldest()
{
    AnswerExpectations expectations;
    const Clock::time_point start = Clock::now();
    const int tries = AnswerExpectations::kCapacity + 1;
    for (int i = 0; i < tries; ++i)
        expectations.expect(kEcrId, quint32(i + 1), start + std::chrono::milliseconds(i),
                            std::chrono::milliseconds(500));
    const Clock::time_point later = start + std::chrono::milliseconds(tries);
    QCOMPARE(expectations.pending(later), AnswerExpectations::kCapacity);
    QCOMPARE(expectations.match(kEcrId, later), quint32(2));
}

QTEST_APPLESS_MAIN(tst_AnswerExpectations)
#include "tst_answerexpectations.moc"
