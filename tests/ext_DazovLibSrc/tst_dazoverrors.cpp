// The library's error numbers: each one it gives is listed once and has words of its own,
// so that a table keyed by the list (the driver's texts) cannot miss one.

#include "DazovErrors.h"

#include <QtTest>

#include <set>
#include <string>

using namespace DAZOV_TSXLIB;

class tst_DazovErrors : public QObject
{
    Q_OBJECT

private slots:
    void listedOnce();
    void ownWords_data();
    void ownWords();
    void otherNumbersAreTheModules_data();
    void otherNumbersAreTheModules();
};

void tst_DazovErrors::listedOnce()
{
    std::set<int> seen;
    for (const int number : kAllLibraryErrors)
        QVERIFY2(seen.insert(number).second, qPrintable(QString::number(number)));
    // The open's refusal is OpenError()'s alone: in the last error -1 is the module's
    // error response 1, so the list that keys tables of the last error leaves it out.
    QCOMPARE(seen.count(kErrorOpenRefused), size_t(0));
}

void tst_DazovErrors::ownWords_data()
{
    QTest::addColumn<int>("number");
    for (const int number : kAllLibraryErrors)
        QTest::newRow(qPrintable(QString::number(number))) << number;
    QTest::newRow("open refused") << kErrorOpenRefused;
}

void tst_DazovErrors::ownWords()
{
    QFETCH(int, number);
    const std::string text = ErrorText(number);
    QVERIFY(!text.empty());
    QVERIFY2(text != ErrorText(-5), text.c_str());
    // No two numbers share their words.
    for (const int other : kAllLibraryErrors) {
        if (other != number)
            QVERIFY2(text != ErrorText(other), text.c_str());
    }
    if (number != kErrorOpenRefused)
        QVERIFY2(text != ErrorText(kErrorOpenRefused), text.c_str());
}

void tst_DazovErrors::otherNumbersAreTheModules_data()
{
    QTest::addColumn<int>("number");
    // -N once a request failed with the module's error response N, N while the reader
    // thread reports it; the gaps between the library's own numbers.
    QTest::newRow("-4") << -4;
    QTest::newRow("-5") << -5;
    QTest::newRow("-9") << -9;
    QTest::newRow("-24") << -24;
    QTest::newRow("24") << 24;
    QTest::newRow("147") << 147;
    QTest::newRow("4095") << 4095;
    QTest::newRow("4105") << 4105;
}

void tst_DazovErrors::otherNumbersAreTheModules()
{
    QFETCH(int, number);
    QCOMPARE(QString::fromLatin1(ErrorText(number)), QStringLiteral("the module's error response"));
}

QTEST_GUILESS_MAIN(tst_DazovErrors)
#include "tst_dazoverrors.moc"
