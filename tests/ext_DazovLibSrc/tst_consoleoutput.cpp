// The library's lines on standard output can be switched off, so that a program whose
// standard output carries data of its own (q6snfixer --json) gets nothing mixed into it.
#include "DateTime.h"
#include "ElapseTimer.h"
#include "StandardStreams.h"
#include "libDazovVEZ.h"

#include <QtTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace DAZOV_TSXLIB;

Q_DECLARE_METATYPE(std::function<void()>)

class tst_ConsoleOutput : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void lines_data();
    void lines();
};

void tst_ConsoleOutput::cleanup()
{
    SetConsoleOutput(true);
}

void tst_ConsoleOutput::lines_data()
{
    QTest::addColumn<std::function<void()>>("call");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("linePrefix"); // empty: nothing at all

    const std::function<void()> timer = [] { ElapseTimer().elapsed(); };
    const std::function<void()> dateTime = [] { DateTime::Now().elapsedms(); };
    QTest::newRow("timer, on") << timer << true << QByteArray("ElapseTimer:elapsed:");
    QTest::newRow("timer, off") << timer << false << QByteArray();
    QTest::newRow("date-time, on") << dateTime << true << QByteArray("DateTime: old:");
    QTest::newRow("date-time, off") << dateTime << false << QByteArray();
}

void tst_ConsoleOutput::lines()
{
    QFETCH(std::function<void()>, call);
    QFETCH(bool, enabled);
    QFETCH(QByteArray, linePrefix);
    QVERIFY(ConsoleOutput()); // on by default, and again after every row
    SetConsoleOutput(enabled);
    QCOMPARE(ConsoleOutput(), enabled);
    const QByteArray out = standardOutputOf(call);
    if (linePrefix.isEmpty()) {
        QCOMPARE(out, QByteArray());
    } else {
        QVERIFY2(out.startsWith(linePrefix) && out.endsWith('\n') && out.count('\n') == 1,
                 out.constData());
    }
}

QTEST_APPLESS_MAIN(tst_ConsoleOutput)
#include "tst_consoleoutput.moc"
