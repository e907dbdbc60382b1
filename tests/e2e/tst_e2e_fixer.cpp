// q6snfixer as an operator runs it, with the system log caught by a private syslog daemon.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray err;
    QByteArray syslog;
};

// Runs q6snfixer under with-syslog, in a board tree of its own.
Run runWithSyslog(const QStringList &arguments, const QString &boardRoot)
{
    QTemporaryDir logDir;
    const QString logFile = logDir.filePath(QStringLiteral("syslog.txt"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    environment.insert(QStringLiteral("Q6_SYSROOT"), boardRoot);
    // The program leaves its second driver alive at exit on purpose.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WITH_SYSLOG_PATH),
                  QStringList{logFile, QStringLiteral(Q6SNFIXER_PATH)} + arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.err = process.readAllStandardError();
    QFile log(logFile);
    if (log.open(QIODevice::ReadOnly))
        run.syslog = log.readAll();
    return run;
}

QList<QByteArray> programEntries(const QByteArray &syslog)
{
    QList<QByteArray> entries;
    for (const QByteArray &line : syslog.split('\n')) {
        if (line.contains(" q6snfixer: "))
            entries << line;
    }
    return entries;
}

} // namespace

class TestE2EFixer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionSwitchWritesNoSystemLog_data();
    void versionSwitchWritesNoSystemLog();
    void refusedSerialNumberLogsStartAndEnd();

private:
    QTemporaryDir fBoard;
};

void TestE2EFixer::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("the private syslog needs a mount namespace, which needs root");
    QVERIFY(fBoard.isValid());
}

void TestE2EFixer::versionSwitchWritesNoSystemLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("first") << QStringList{"--version", "ABCDE12345678"};
    QTest::newRow("last") << QStringList{"ABCDE12345678", "-v"};
}

void TestE2EFixer::versionSwitchWritesNoSystemLog()
{
    QFETCH(QStringList, arguments);
    const Run run = runWithSyslog(arguments, fBoard.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.syslog.contains("syslogd started"), run.syslog.constData()); // the daemon ran
    QVERIFY2(programEntries(run.syslog).isEmpty(), run.syslog.constData());
}

void TestE2EFixer::refusedSerialNumberLogsStartAndEnd()
{
    const Run run = runWithSyslog({QStringLiteral("ABCDE1234567X")}, fBoard.path());
    QCOMPARE(run.exitCode, 2);
    const QList<QByteArray> entries = programEntries(run.syslog);
    QCOMPARE(entries.size(), 2);
    QVERIFY2(entries.at(0).endsWith(
                 "user.notice q6snfixer: Q6 serial number fixer (version 2). starting."),
             entries.at(0).constData());
    QVERIFY2(entries.at(1).endsWith(
                 "user.notice q6snfixer: Q6 serial number fixer (version 2). end work.."),
             entries.at(1).constData());
}

QTEST_GUILESS_MAIN(TestE2EFixer)
#include "tst_e2e_fixer.moc"
