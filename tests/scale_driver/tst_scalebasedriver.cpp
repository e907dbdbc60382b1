#include "Q6ScaleBaseDriver.h"

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QtTest>

using Driver = MScaleBaseDriver;

class tst_ScaleBaseDriver : public QObject
{
    Q_OBJECT

private slots:
    void scaleNames_data();
    void scaleNames();
    void defaultsPerType_data();
    void defaultsPerType();
    void defaultScaleTypeFollowsBoard_data();
    void defaultScaleTypeFollowsBoard();
    void enumerationsRegistered();
    void newScaleType_data();
    void newScaleType();
    void delayMsServesEvents();
};

void tst_ScaleBaseDriver::scaleNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("DO215") << int(Driver::DO215) << "DO215";
    QTest::newRow("DO215M3") << int(Driver::DO215M3) << "DO215 (M3)";
    QTest::newRow("TSARMA9") << int(Driver::TSARMA9) << "VE515 (A9)";
    QTest::newRow("TSARM") << int(Driver::TSARM) << "VE515 (A8)";
    QTest::newRow("TSIntel") << int(Driver::TSIntel) << "VE515 (Intel)";
    QTest::newRow("Q6_LPx has no name") << int(Driver::Q6_LPx) << "Unknown";
    QTest::newRow("UnknownScale") << int(Driver::UnknownScale) << "Unknown";
}

void tst_ScaleBaseDriver::scaleNames()
{
    QFETCH(int, type);
    QTEST(Driver::getScaleName(static_cast<Driver::MScaleTypes>(type)), "name");
    QCOMPARE(Driver::getScaleNames().size(), 5);
}

void tst_ScaleBaseDriver::defaultsPerType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("ipPort");
    QTest::addColumn<int>("link");
    QTest::newRow("DO215") << int(Driver::DO215) << "ttyS1" << 5001 << int(Driver::linkEthernet);
    QTest::newRow("DO215M3") << int(Driver::DO215M3) << "ttyS1" << 0 << int(Driver::linkEthernet);
    QTest::newRow("TSARMA9") << int(Driver::TSARMA9) << "ttyS4" << 0 << int(Driver::linkCOM);
    QTest::newRow("TSARM") << int(Driver::TSARM) << "ttyS1" << 0 << int(Driver::linkCOM);
    QTest::newRow("UnknownScale") << int(Driver::UnknownScale) << "ttyS1" << 0
                                  << int(Driver::linkCOM);
}

void tst_ScaleBaseDriver::defaultsPerType()
{
    QFETCH(int, type);
    const auto scaleType = static_cast<Driver::MScaleTypes>(type);
    QTEST(Driver::defaultPortName(scaleType), "port");
    QTEST(Driver::defaultIPPort(scaleType), "ipPort");
    QTEST(int(Driver::defaultInterface(scaleType)), "link");
}

void tst_ScaleBaseDriver::defaultScaleTypeFollowsBoard_data()
{
    QTest::addColumn<QByteArray>("dualCore");
    QTest::addColumn<int>("type");
    QTest::newRow("unset") << QByteArray() << int(Driver::TSARM);
    QTest::newRow("1") << QByteArray("1") << int(Driver::TSARMA9);
    QTest::newRow("0") << QByteArray("0") << int(Driver::TSARM);
    QTest::newRow("2") << QByteArray("2") << int(Driver::TSARM);
    QTest::newRow("not a number") << QByteArray("yes") << int(Driver::TSARM);
}

void tst_ScaleBaseDriver::defaultScaleTypeFollowsBoard()
{
    QFETCH(QByteArray, dualCore);
    if (dualCore.isNull())
        qunsetenv("DUALCORE_CPU");
    else
        qputenv("DUALCORE_CPU", dualCore);
    QTEST(int(Driver::defaultScaleType()), "type");
    qunsetenv("DUALCORE_CPU");
}

void tst_ScaleBaseDriver::enumerationsRegistered()
{
    QCOMPARE(QMetaEnum::fromType<Driver::MScaleTypes>().valueToKey(Driver::Q6_LPx_IP), "Q6_LPx_IP");
    QCOMPARE(QMetaEnum::fromType<Driver::MScaleLinkModes>().keyToValue("linkEthernet"), 1);
    QCOMPARE(QMetaEnum::fromType<Driver::MDiscountTypes>().valueToKey(7), "OnlyByCard");
}

void tst_ScaleBaseDriver::newScaleType_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << 0 << "DO215";
    QTest::newRow("1") << 1 << 1 << "VE515";
    QTest::newRow("2") << 2 << 2 << "DO215M3";
    QTest::newRow("3 has no name") << 3 << 3 << "";
    QTest::newRow("7 falls back") << 7 << 0 << "DO215";
    QTest::newRow("-1 falls back") << -1 << 0 << "DO215";
}

void tst_ScaleBaseDriver::newScaleType()
{
    QFETCH(int, given);
    const MNewScaleType built(given);
    QTEST(built.type(), "type");
    QTEST(built.typeName(), "name");

    MNewScaleType set;
    set.setType(given);
    QTEST(set.type(), "type");
}

void tst_ScaleBaseDriver::delayMsServesEvents()
{
    bool served = false;
    QTimer::singleShot(10, this, [&served] { served = true; });
    QElapsedTimer clock;
    clock.start();
    Driver::delayMs(100);
    QVERIFY(served);
    QVERIFY(clock.elapsed() >= 95);
}

QTEST_GUILESS_MAIN(tst_ScaleBaseDriver)
#include "tst_scalebasedriver.moc"
