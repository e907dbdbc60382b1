// Each program's manual page names every option its --help prints, so an option added to
// a program without its manual page entry fails here.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Option names as words: "-v", "--port", "--info-ack-only"; not the hyphen inside a word
// ("weighing-unit") nor a negative number.
QSet<QString> optionNames(const QString &text)
{
    static const QRegularExpression option(
        QStringLiteral("(?:^|[\\s\\[(|,])(--?[A-Za-z][A-Za-z0-9-]*)"));
    QSet<QString> names;
    QRegularExpressionMatchIterator it = option.globalMatch(text);
    while (it.hasNext())
        names.insert(it.next().captured(1));
    return names;
}

// The page's text with the roff markup that can sit inside an option name taken out:
// escaped minus signs, font changes, line joins and the quotes of macro arguments.
QString roffText(const QByteArray &source)
{
    QString text = QString::fromUtf8(source);
    text.replace(QLatin1String("\\-"), QLatin1String("-"));
    text.remove(QRegularExpression(QStringLiteral("\\\\f(?:[BIRP]|\\[[A-Z]*\\])")));
    text.remove(QLatin1String("\\c"));
    text.replace(QLatin1Char('"'), QLatin1Char(' '));
    return text;
}

} // namespace

class tst_ManPages : public QObject
{
    Q_OBJECT

private slots:
    void pageNamesEveryHelpOption_data();
    void pageNamesEveryHelpOption();
};

void tst_ManPages::pageNamesEveryHelpOption_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::newRow("q6snfixer") << QStringLiteral(Q6SNFIXER_PATH)
                               << QStringLiteral(Q6_SOURCE_DIR "/app/q6snfixer.1");
    QTest::newRow("tsxsim") << QStringLiteral(TSXSIM_PATH)
                            << QStringLiteral(Q6_SOURCE_DIR "/tools/tsxsim/tsxsim.1");
}

void tst_ManPages::pageNamesEveryHelpOption()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    QProcess process;
    process.start(program, {QStringLiteral("--help")});
    QVERIFY2(process.waitForFinished(60000), qPrintable(program));
    QCOMPARE(process.exitCode(), 0);
    // q6snfixer prints its usage on standard error, tsxsim on standard output.
    const QString help =
        QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    const QSet<QString> helpOptions = optionNames(help);
    QVERIFY2(helpOptions.contains(QStringLiteral("--help")), qPrintable(help));

    QFile file(page);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
    const QSet<QString> pageOptions = optionNames(roffText(file.readAll()));
    QStringList missing = (helpOptions - pageOptions).values();
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(page + QStringLiteral(" does not name: ") +
                                           missing.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(tst_ManPages)
#include "tst_manpages.moc"
