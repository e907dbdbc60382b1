#include "LogLineFormat.h"

#include <QtTest>

class tst_LogLineFormat : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void special_data();
    void special();
    void headerBlock();
};

namespace {

const QDateTime kTime(QDate(2026, 12, 5), QTime(14, 3, 22, 51));

MLogLineFormat::Stamp stamp(quint64 number, int level, bool clockMode = true, qint64 uptime = 0)
{
    MLogLineFormat::Stamp s;
    s.lineNumber = number;
    s.level = level;
    s.time = kTime;
    s.clockMode = clockMode;
    s.uptimeMs = uptime;
    return s;
}

MLogLineFormat::Fields fields(bool number, bool time, bool date)
{
    MLogLineFormat::Fields f;
    f.lineNumber = number;
    f.time = time;
    f.date = date;
    return f;
}

} // namespace

Q_DECLARE_METATYPE(MLogLineFormat::Fields)
Q_DECLARE_METATYPE(MLogLineFormat::Stamp)

void tst_LogLineFormat::line_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<MLogLineFormat::Fields>("fields");
    QTest::addColumn<MLogLineFormat::Stamp>("stamp");
    QTest::addColumn<QString>("expected");

    const auto all = fields(true, true, true);
    QTest::newRow("defaults") << "#etdl" << all << stamp(7, 1)
                              << "000007: {1} [14:03:22.051] [05.12.2026] text\n";
    QTest::newRow("warning level")
        << "#etdl" << all << stamp(42, 4) << "000042: {4} [14:03:22.051] [05.12.2026] text\n";
    QTest::newRow("counter wider than six digits")
        << "#l" << all << stamp(1234567, 0) << "1234567: text\n";
    QTest::newRow("uptime, no date")
        << "#etdl" << all << stamp(12, 2, false, 150) << "000012: {2} [000150] text\n";
    QTest::newRow("uptime wider than six digits")
        << "tl" << all << stamp(1, 2, false, 12345678) << "[12345678] text\n";
    QTest::newRow("no number, time or date")
        << "#etdl" << fields(false, false, false) << stamp(3, 5) << "{5} text\n";
    QTest::newRow("date only") << "#etdl" << fields(false, false, true) << stamp(3, 5)
                               << "{5} [05.12.2026] text\n";
    QTest::newRow("unknown and wide characters skipped")
        << QStringLiteral("x#-\u0142l e") << all << stamp(1, 3) << "000001: text{3} \n";
    QTest::newRow("empty format") << "" << all << stamp(1, 3) << "\n";
}

void tst_LogLineFormat::line()
{
    QFETCH(QString, format);
    QFETCH(MLogLineFormat::Fields, fields);
    QFETCH(MLogLineFormat::Stamp, stamp);
    QFETCH(QString, expected);
    QCOMPARE(MLogLineFormat::line(format, fields, stamp, QStringLiteral("text")), expected);
}

void tst_LogLineFormat::special_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("expected");

    const int none = int(MLogLineFormat::Special::None);
    QTest::newRow("#header") << "#header" << int(MLogLineFormat::Special::Header);
    QTest::newRow("#HeAdEr") << "#HeAdEr" << int(MLogLineFormat::Special::Header);
    QTest::newRow("#LINE") << "#LINE" << int(MLogLineFormat::Special::Line);
    QTest::newRow("#Line") << "#Line" << int(MLogLineFormat::Special::Line);
    QTest::newRow("#CR") << "#CR" << int(MLogLineFormat::Special::CarriageReturn);
    QTest::newRow("no hash") << "line" << none;
    QTest::newRow("trailing text") << "#line " << none;
    QTest::newRow("leading blank") << " #cr" << none;
}

void tst_LogLineFormat::special()
{
    QFETCH(QString, message);
    QFETCH(int, expected);
    QCOMPARE(int(MLogLineFormat::special(message)), expected);
}

void tst_LogLineFormat::headerBlock()
{
    MLogLineFormat::Header header;
    header.timeRun = kTime;
    header.application = QStringLiteral("q6snfixer");
    header.version = QStringLiteral("0.0.0.2");
    header.revision = 3702;
    header.compileDate = QStringLiteral("26.04.2021");
    header.compileTime = QStringLiteral("12:51");
    header.qtVersion = QStringLiteral("6.4.2");
    header.buildFor = QStringLiteral("ARM linux");
    header.filePath = QStringLiteral("/home/scale/q6snfixer");
    header.computer = QStringLiteral("scale");
    header.user = QStringLiteral("root");

    const QString stars(90, QLatin1Char('*'));
    const QString expected = QLatin1String("\n") + stars + QLatin1String("\n") +
                             QLatin1String("Time run:           05.12.2026 14:03:22.051\n"
                                           "Application:        q6snfixer\n"
                                           "Version:            0.0.0.2 build 3702 (Release)\n"
                                           "Compile date/time:  26.04.2021 12:51\n"
                                           "QT version:         6.4.2\n"
                                           "Build for:          ARM linux\n"
                                           "Path/File name:     /home/scale/q6snfixer\n"
                                           "Computer:           scale\n"
                                           "User:               root\n") +
                             stars + QLatin1String("\n\nEvents:\n");
    QCOMPARE(MLogLineFormat::headerBlock(header), expected);
}

QTEST_APPLESS_MAIN(tst_LogLineFormat)
#include "tst_loglineformat.moc"
