// The run's watcher of SIGINT and SIGTERM. Signals to this process would meet QtTest's own
// handlers and threads, so each case runs in a child: this binary started again with
// Q6_INTERRUPT_CHILD set, which makes the watcher before any other thread exists, sends
// itself the signals and prints what the watcher saw.

#include "RunInterrupt.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// "<signal> <actions run> <exit code>", once the watcher took a signal (or after 10 s).
int interruptAsChild()
{
    if (qEnvironmentVariableIsSet("Q6_INTERRUPT_IGNORE_SIGINT"))
        std::signal(SIGINT, SIG_IGN);
    std::atomic<int> actions{0};
    const MRunInterrupt interrupt([&actions] { ++actions; });
    for (const QByteArray &name : qgetenv("Q6_INTERRUPT_CHILD").split(' '))
        kill(getpid(), name == "INT" ? SIGINT : SIGTERM);
    for (int waited = 0; !interrupt.interrupted() && waited < 10000; waited += 10)
        usleep(10000);
    std::printf("%d %d %d\n", interrupt.signalNumber(), actions.load(),
                MRunInterrupt::exitCodeFor(interrupt.signalNumber()));
    return 0;
}

} // namespace

class tst_RunInterrupt : public QObject
{
    Q_OBJECT

private slots:
    void firstSignalIsTaken_data();
    void firstSignalIsTaken();
};

void tst_RunInterrupt::firstSignalIsTaken_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("sigintIgnored"); // as a script's background job inherits it
    QTest::addColumn<QByteArray>("seen");
    QTest::newRow("SIGTERM") << "TERM" << false << QByteArray("15 1 143");
    QTest::newRow("SIGINT") << "INT" << false << QByteArray("2 1 130");
    QTest::newRow("SIGINT inherited as ignored, then SIGTERM")
        << "INT TERM" << true << QByteArray("15 1 143");
}

void tst_RunInterrupt::firstSignalIsTaken()
{
    QFETCH(QString, sent);
    QFETCH(bool, sigintIgnored);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("Q6_INTERRUPT_CHILD"), sent);
    if (sigintIgnored)
        environment.insert(QStringLiteral("Q6_INTERRUPT_IGNORE_SIGINT"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QTEST(child.readAllStandardOutput().trimmed(), "seen");
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("Q6_INTERRUPT_CHILD"))
        return interruptAsChild();
    QCoreApplication app(argc, argv);
    tst_RunInterrupt test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runinterrupt.moc"
