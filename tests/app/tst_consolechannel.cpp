// The program's hold on its console channel: no logging rule can silence the default
// category, and every message reaches standard error as its text alone.
#include "ConsoleChannel.h"
#include "StandardStreams.h"

#include <QLoggingCategory>
#include <QtTest>

namespace {

// What the flow and the platform layer print, the way they print it.
void printRunLines()
{
    qDebug() << "Start...";
    qDebug() << "Serial number: " << QStringLiteral("ABCDE12345678");
    qDebug() << "Init scale driver" << true;
    qDebug() << "intBeep: Fail buzzer open.";
    qDebug().noquote() << "Result: serial number ABCDE12345678 written and read back.";
}

const QByteArray kRunLines = "Start...\n"
                             "Serial number:  \"ABCDE12345678\"\n"
                             "Init scale driver true\n"
                             "intBeep: Fail buzzer open.\n"
                             "Result: serial number ABCDE12345678 written and read back.\n";

Q_LOGGING_CATEGORY(lcOther, "q6.other")

} // namespace

class tst_ConsoleChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void rulesCannotSilenceTheRun_data();
    void rulesCannotSilenceTheRun();
    void everyKindOfMessageComesThrough_data();
    void everyKindOfMessageComesThrough();
    void otherCategoriesKeepTheirRules();
    void lineBytes_data();
    void lineBytes();
};

void tst_ConsoleChannel::initTestCase()
{
    MConsoleChannel::take();
}

void tst_ConsoleChannel::cleanup()
{
    QLoggingCategory::setFilterRules(QString());
}

void tst_ConsoleChannel::rulesCannotSilenceTheRun_data()
{
    QTest::addColumn<QString>("rules");
    QTest::newRow("no rules") << QString();
    QTest::newRow("all debug off") << QStringLiteral("*.debug=false");
    QTest::newRow("default debug off") << QStringLiteral("default.debug=false");
    QTest::newRow("everything off") << QStringLiteral("*=false");
}

// Rules that arrive after the program took the channel (a configuration file read when the
// application object starts, a library that sets its own) go through the filter as well.
void tst_ConsoleChannel::rulesCannotSilenceTheRun()
{
    QFETCH(QString, rules);
    QLoggingCategory::setFilterRules(rules);
    QCOMPARE(captureStandardError(printRunLines), kRunLines);
}

void tst_ConsoleChannel::everyKindOfMessageComesThrough_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("debug") << int(QtDebugMsg);
    QTest::newRow("info") << int(QtInfoMsg);
    QTest::newRow("warning") << int(QtWarningMsg);
    QTest::newRow("critical") << int(QtCriticalMsg);
}

void tst_ConsoleChannel::everyKindOfMessageComesThrough()
{
    QFETCH(int, type);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    const QByteArray printed = captureStandardError([type] {
        switch (QtMsgType(type)) {
        case QtDebugMsg:
            qDebug("line");
            break;
        case QtInfoMsg:
            qInfo("line");
            break;
        case QtWarningMsg:
            qWarning("line");
            break;
        default:
            qCritical("line");
            break;
        }
    });
    // The text alone: no kind, time or other decoration in front.
    QCOMPARE(printed, QByteArray("line\n"));
}

// The program speaks for its own lines only: a category of Qt or of a library stays as the
// rules set it, and shows its name in front as Qt's own console does.
void tst_ConsoleChannel::otherCategoriesKeepTheirRules()
{
    QLoggingCategory::setFilterRules(QStringLiteral("q6.other.debug=false"));
    const QByteArray printed = captureStandardError([] {
        qCDebug(lcOther) << "hidden";
        qCWarning(lcOther) << "shown";
    });
    QCOMPARE(printed, QByteArray("q6.other: shown\n"));
}

void tst_ConsoleChannel::lineBytes_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("default category")
        << QByteArray("default") << QStringLiteral("Start...") << QByteArray("Start...\n");
    QTest::newRow("no category") << QByteArray() << QStringLiteral("Start...")
                                 << QByteArray("Start...\n");
    QTest::newRow("named category")
        << QByteArray("qt.core") << QStringLiteral("text") << QByteArray("qt.core: text\n");
    QTest::newRow("empty message") << QByteArray("default") << QString() << QByteArray("\n");
    QTest::newRow("percent signs kept")
        << QByteArray("default") << QStringLiteral("%{time} %s") << QByteArray("%{time} %s\n");
}

void tst_ConsoleChannel::lineBytes()
{
    QFETCH(QByteArray, category);
    QFETCH(QString, message);
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     category.isNull() ? nullptr : category.constData());
    QTEST(MConsoleChannel::line(context, message), "bytes");
}

QTEST_GUILESS_MAIN(tst_ConsoleChannel)
#include "tst_consolechannel.moc"
