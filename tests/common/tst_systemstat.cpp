/*
 * Tests the CPU-load meter and the uptime reader against /proc files written under a test root.
 * CPUStat samples the counters when it is constructed, so each CPU case writes a baseline file,
 * builds the meter, writes a second file and calls refresh to get the shares of that interval,
 * while average() is the busy share since boot. The uptime cases are table-driven: each row gives
 * the file text, whether refreshUpTimeData succeeds, and the value every getter must return, with
 * all of them zero on failure.
 */
#include "TestSupport.h"
#include "cpustat.h"
#include "uptime.h"

#include <QtTest>

using namespace TestSupport;

namespace {

// user nice system idle iowait irq softirq steal, then guest counters the meter ignores.
QByteArray statFile(const QList<quint64> &counters)
{
    // Each counter brings its own leading space, so the label is followed by two spaces, as in the
    // kernel's aggregate line.
    QByteArray line = "cpu ";
    for (quint64 counter : counters)
        line += ' ' + QByteArray::number(counter);
    // A per-core line and an interrupt line follow, so the aggregate line is not the only one the
    // reader meets.
    return line + " 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\n";
}

} // namespace

class tst_SystemStat : public QObject
{
    Q_OBJECT

private slots:
    void sharesOfTheLastInterval();
    void sameTotalGivesZeroShares();
    void countersBeyond32Bits();
    void counterGoingBackwardsHasNoShare();
    void timerTakesSamples();
    void upTime_data();
    void upTime();
};

void tst_SystemStat::sharesOfTheLastInterval()
{
    SysRoot root;
    QVERIFY(root.write("/proc/stat", statFile({100, 0, 100, 700, 100, 0, 0, 0})));
    CPUStat stat;
    // Interval: user +30, nice +10, system +20, idle +30, iowait +5, irq +5 = 100 ticks.
    QVERIFY(root.write("/proc/stat", statFile({130, 10, 120, 730, 105, 5, 0, 0})));
    stat.refresh();
    // The interval totals exactly 100 ticks, so each share in percent equals its tick delta.
    QCOMPARE(stat.user(), 30u);
    QCOMPARE(stat.nice(), 10u);
    QCOMPARE(stat.system(), 20u);
    QCOMPARE(stat.idle(), 30u);
    QCOMPARE(stat.iowait(), 5u);
    QCOMPARE(stat.irq(), 5u);
    QCOMPARE(stat.softirq(), 0u);
    // Busy leaves out idle and iowait: 100 - 30 - 5 = 65, the sum of user, nice, system and irq;
    // the same rule gives 130 + 10 + 120 + 5 = 265 since boot, and 26500 / 1100 = 24.09 ends as
    // 24.
    QCOMPARE(stat.busy(), 65u);
    // Since boot: busy 265 of 1100 ticks.
    QCOMPARE(stat.average(), 24u);
}

void tst_SystemStat::sameTotalGivesZeroShares()
{
    SysRoot root;
    QVERIFY(root.write("/proc/stat", statFile({100, 0, 100, 700, 100, 0, 0, 0})));
    CPUStat stat;
    // Refreshing against an unchanged file leaves a zero-tick interval, and the shares come out
    // zero rather than dividing by zero.
    stat.refresh();
    QCOMPARE(stat.busy(), 0u);
    QCOMPARE(stat.idle(), 0u);
    // Since boot, busy is 100 user + 100 system = 200 of 1000 ticks, with idle 700 and iowait 100
    // left out, which gives 20.
    QCOMPARE(stat.average(), 20u);
}

void tst_SystemStat::countersBeyond32Bits()
{
    // A board up for months: the counters no longer fit 32 bits, and 100 times the busy
    // sum overflows them long before that.
    SysRoot root;
    const quint64 big = Q_UINT64_C(5000000000);
    QVERIFY(root.write("/proc/stat", statFile({big, 0, 0, big, 0, 0, 0, 0})));
    CPUStat stat;
    QVERIFY(root.write("/proc/stat", statFile({big + 75, 0, 0, big + 25, 0, 0, 0, 0})));
    stat.refresh();
    // The interval is 75 user + 25 idle = 100 ticks, so the shares equal the deltas even though
    // the raw counters exceed 32 bits.
    QCOMPARE(stat.user(), 75u);
    QCOMPARE(stat.busy(), 75u);
    // Since boot, busy is big + 75 of 2 * big + 100 ticks, just over half, which ends as 50.
    QCOMPARE(stat.average(), 50u);
}

void tst_SystemStat::counterGoingBackwardsHasNoShare()
{
    SysRoot root;
    QVERIFY(root.write("/proc/stat", statFile({100, 0, 100, 700, 100, 0, 0, 0})));
    CPUStat stat;
    QVERIFY(root.write("/proc/stat", statFile({150, 0, 100, 760, 90, 0, 0, 0})));
    stat.refresh();
    // The sums go from 1000 to 1100, so the 50 user ticks are half of a 100-tick interval, while
    // iowait fell by 10 and gets no share instead of a negative one.
    QCOMPARE(stat.iowait(), 0u);
    QCOMPARE(stat.user(), 50u);
}

void tst_SystemStat::timerTakesSamples()
{
    SysRoot root;
    QVERIFY(root.write("/proc/stat", statFile({0, 0, 0, 100, 0, 0, 0, 0})));
    CPUStat stat;
    // Starts periodic sampling; the baseline taken at construction is 0 busy of 100 ticks, so the
    // average starts at 0.
    stat.setRefreshTime(20);
    QCOMPARE(stat.average(), 0u);
    // Second sample: 50 busy of 200 ticks since boot gives 25, which shows up only after a timer
    // tick has refreshed the meter.
    QVERIFY(root.write("/proc/stat", statFile({50, 0, 0, 150, 0, 0, 0, 0})));
    // The interval shares last only until the next tick; the share since boot stays.
    QTRY_COMPARE_WITH_TIMEOUT(stat.average(), 25u, 2000);
}

void tst_SystemStat::upTime_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<double>("idle");
    QTest::addColumn<quint64>("days");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("secondsLeft");
    // 350735 seconds are 4 days (345600), 1 hour (3600), 25 minutes (1500) and 35 seconds; the
    // fraction is dropped.
    QTest::newRow("kernel text") << QByteArray("350735.47 234388.90\n") << true << quint64(350735)
                                 << 234388.90 << quint64(4) << 1 << 25 << 35;
    // 59.99 gives 59, so the row checks truncation rather than rounding.
    QTest::newRow("just booted") << QByteArray("59.99 10.00\n") << true << quint64(59) << 10.0
                                 << quint64(0) << 0 << 0 << 59;
    // Only exactly two numeric fields are accepted; one part, three parts and text that is not a
    // number all fail.
    QTest::newRow("one part") << QByteArray("350735.47\n") << false << quint64(0) << 0.0
                              << quint64(0) << 0 << 0 << 0;
    QTest::newRow("three parts") << QByteArray("1.00 2.00 3\n") << false << quint64(0) << 0.0
                                 << quint64(0) << 0 << 0 << 0;
    QTest::newRow("not numbers") << QByteArray("abc.de fgh\n") << false << quint64(0) << 0.0
                                 << quint64(0) << 0 << 0 << 0;
    QTest::newRow("no file") << QByteArray() << false << quint64(0) << 0.0 << quint64(0) << 0 << 0
                             << 0;
}

void tst_SystemStat::upTime()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(quint64, seconds);
    QFETCH(double, idle);
    QFETCH(quint64, days);
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, secondsLeft);
    SysRoot root;
    // The no-file row skips this, so /proc/uptime is absent under the root.
    if (!content.isEmpty())
        QVERIFY(root.write("/proc/uptime", content));
    MUpTime upTime;
    QCOMPARE(upTime.refreshUpTimeData(), ok);
    QCOMPARE(upTime.getUpTimeSeconds(), seconds);
    QCOMPARE(upTime.getIdleSeconds(), idle);
    QCOMPARE(upTime.getDays(), days);
    QCOMPARE(upTime.getHours(), hours);
    QCOMPARE(upTime.getMinutes(), minutes);
    QCOMPARE(upTime.getSeconds(), secondsLeft);
}

QTEST_GUILESS_MAIN(tst_SystemStat)
#include "tst_systemstat.moc"
