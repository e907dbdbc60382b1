// The hand-off of an answer from the reader to the caller: who may begin, what a
// completion means before, during and after a request, and that the caller's wait ends
// when the reader completes and wakes it, with what the reader stored before seen. The
// ThreadSanitizer configuration runs this test too: the answer below is a plain int, so a
// hand-off without ordering shows there as a race.

#include "AnswerHandOff.h"

#include <QtTest>

#include <chrono>
#include <future>

using namespace DAZOV_TSXLIB;

namespace {

using Clock = AnswerHandOff::Clock;

// What happens to a pending request before the next one begins.
enum class Ending
{
    None,
    Completed,
    Released
};

} // namespace

Q_DECLARE_METATYPE(Ending)

class tst_AnswerHandOff : public QObject
{
    Q_OBJECT

private slots:
    void secondRequest_data();
    void secondRequest();
    void completion_data();
    void completion();
    void waitEndsAtTheDeadline();
    void callerWokenWithTheAnswer();
};

void tst_AnswerHandOff::secondRequest_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("begins");

    QTest::newRow("while the first waits") << Ending::None << false;
    QTest::newRow("after the first was completed") << Ending::Completed << true;
    QTest::newRow("after the first was released") << Ending::Released << true;
}

void tst_AnswerHandOff::secondRequest()
{
    QFETCH(Ending, ending);
    QFETCH(bool, begins);

    AnswerHandOff handOff;
    QVERIFY(!handOff.isPending());
    QVERIFY(handOff.begin());
    QVERIFY(handOff.isPending());
    if (ending == Ending::Completed)
        QVERIFY(handOff.complete());
    if (ending == Ending::Released)
        handOff.release();
    QCOMPARE(handOff.begin(), begins);
    QVERIFY(handOff.isPending());
}

void tst_AnswerHandOff::completion_data()
{
    // What comes before the completion, and whether the completion ends a request: then
    // whether a request begun afterwards still waits.
    QTest::addColumn<bool>("begun");
    QTest::addColumn<bool>("released");
    QTest::addColumn<bool>("completes");

    QTest::newRow("a pending request") << true << false << true;
    // A completion with nothing pending is no answer, not even to the next request.
    QTest::newRow("no request") << false << false << false;
    // An answer after the caller gave up is none either.
    QTest::newRow("a released request") << true << true << false;
}

void tst_AnswerHandOff::completion()
{
    QFETCH(bool, begun);
    QFETCH(bool, released);
    QFETCH(bool, completes);

    AnswerHandOff handOff;
    if (begun)
        QVERIFY(handOff.begin());
    if (released)
        handOff.release();
    QCOMPARE(handOff.complete(), completes);
    QVERIFY(!handOff.isPending());
    // Completed before the wait: the wait returns at once, whatever its deadline.
    if (completes)
        QVERIFY(handOff.waitUntil(Clock::now() + std::chrono::hours(1)));
    // The next request is not answered by what came before it.
    QVERIFY(handOff.begin());
    QVERIFY(!handOff.waitUntil(Clock::now()));
    QVERIFY(handOff.isPending());
}

void tst_AnswerHandOff::waitEndsAtTheDeadline()
{
    AnswerHandOff handOff;
    QVERIFY(handOff.begin());
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(20);
    QVERIFY(!handOff.waitUntil(deadline));
    QVERIFY(Clock::now() >= deadline);
    QVERIFY(handOff.isPending());
}

// The reader stores an answer, completes and wakes: the caller's wait ends before its
// deadline and it finds the answer.
void tst_AnswerHandOff::callerWokenWithTheAnswer()
{
    AnswerHandOff handOff;
    int answer = 0;
    for (int round = 1; round <= 200; ++round) {
        QVERIFY(handOff.begin());
        std::promise<void> callerWaits;
        std::future<void> waiting = callerWaits.get_future();
        std::future<void> reader = std::async(std::launch::async, [&] {
            waiting.wait();
            answer = round;
            handOff.complete();
            handOff.wakeCaller();
        });
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        callerWaits.set_value();
        const bool completed = handOff.waitUntil(deadline);
        const Clock::time_point returned = Clock::now();
        reader.get();
        QVERIFY(completed);
        QVERIFY2(returned < deadline, "the caller slept through the wake-up");
        QCOMPARE(answer, round);
    }
}

QTEST_GUILESS_MAIN(tst_AnswerHandOff)
#include "tst_answerhandoff.moc"
