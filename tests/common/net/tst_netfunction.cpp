#include <QtTest>
class TestNetFunction : public QObject
{
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestNetFunction)
#include "tst_netfunction.moc"
