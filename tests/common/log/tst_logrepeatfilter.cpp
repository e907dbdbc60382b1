/*
 * Drives the repeat filter on its own, with no file or writer thread: each row feeds messages with
 * a level and a time in ms, and lists what must reach the log, summaries and passed messages in
 * order. The expected summaries come from the filter's own text function, so counts, times and
 * order are tested, not wording.
 */
#include "LogRepeatFilter.h"

#include <QtTest>

// Each step logs one message at a time (ms); the result is what reaches the log, in
// order: summaries and the messages let through.
struct Step
{
    QString message;
    int level;
    qint64 atMs;
};
Q_DECLARE_METATYPE(QList<Step>)

class tst_LogRepeatFilter : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
};

namespace {

// The quiet time after which a run reports itself; rows sit one past it and exactly on it.
const qint64 kInterval = MLogRepeatFilter::kSummaryIntervalMs;

QString summary(quint64 count, qint64 ms)
{
    return MLogRepeatFilter::summaryText(count, ms);
}

} // namespace

void tst_LogRepeatFilter::check_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("written");

    // Hello at 10, 20 and 35, ended by world at 40: the count 3 takes in the first hello, and the
    // time 30 runs from it to the message that ends the run.
    QTest::newRow("three identical, then another")
        << QList<Step>{{"hello", 1, 10}, {"hello", 1, 20}, {"hello", 1, 35}, {"world", 1, 40}}
        << QStringList{"hello", summary(3, 30), "world"};
    QTest::newRow("two identical, then another")
        << QList<Step>{{"hello", 1, 0}, {"hello", 1, 5}, {"other", 2, 9}}
        << QStringList{"hello", summary(2, 9), "other"};
    QTest::newRow("four characters never folded")
        << QList<Step>{{"abcd", 1, 0}, {"abcd", 1, 1}, {"abcd", 1, 2}}
        << QStringList{"abcd", "abcd", "abcd"};
    QTest::newRow("five characters folded")
        << QList<Step>{{"abcde", 1, 0}, {"abcde", 1, 1}, {"abcd", 1, 2}}
        << QStringList{"abcde", summary(2, 2), "abcd"};
    QTest::newRow("same text at another level is another message")
        << QList<Step>{{"hello", 1, 0}, {"hello", 4, 1}, {"hello", 1, 2}}
        << QStringList{"hello", "hello", "hello"};
    QTest::newRow("no summary for a single message")
        << QList<Step>{{"hello", 1, 0}, {"world", 1, 1}} << QStringList{"hello", "world"};
    // At kInterval + 1 the summary takes the place of the message; the count then runs on to 4
    // while the time restarts from that summary, so world at kInterval + 11 reports 10 ms.
    QTest::newRow("a long run reports itself and keeps counting")
        << QList<Step>{{"hello", 1, 0},
                       {"hello", 1, 10},
                       {"hello", 1, kInterval + 1},
                       {"hello", 1, kInterval + 5},
                       {"world", 1, kInterval + 11}}
        << QStringList{"hello", summary(3, kInterval + 1), summary(4, 10), "world"};
    QTest::newRow("a message after a long quiet time gets a summary of one")
        << QList<Step>{{"hello", 1, 0}, {"world", 1, kInterval + 1}}
        << QStringList{"hello", summary(1, kInterval + 1), "world"};
    QTest::newRow("quiet for exactly the interval")
        << QList<Step>{{"hello", 1, 0}, {"world", 1, kInterval}} << QStringList{"hello", "world"};
}

void tst_LogRepeatFilter::check()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, written);

    MLogRepeatFilter filter;
    // Starts the filter at time 0, the time the rows count from.
    filter.reset(0);
    QStringList result;
    for (const Step &step : steps) {
        const MLogRepeatFilter::Verdict verdict = filter.check(step.message, step.level, step.atMs);
        // A verdict's summary goes before its message.
        if (!verdict.summary.isEmpty())
            result << verdict.summary;
        if (verdict.writeMessage)
            result << step.message;
    }
    QCOMPARE(result, written);
}

QTEST_APPLESS_MAIN(tst_LogRepeatFilter)
#include "tst_logrepeatfilter.moc"
