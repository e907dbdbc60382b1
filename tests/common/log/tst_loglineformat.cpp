/*
 * Tests the pure formatting functions of MLogLineFormat against a fixed time, so every expected
 * line is exact text. A log line is built from a format string of field letters, the on/off
 * switches in Fields and the values in a Stamp. The message itself is made safe before it is
 * placed, control messages are recognised by their text, and the run header has its own block
 * layout. The stamp and fields helpers keep the rows short, and both structs are declared as
 * metatypes so they can serve as test data columns.
 */
#include "LogLineFormat.h"

#include <QtTest>

class tst_LogLineFormat : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void messageText_data();
    void messageText();
    void special_data();
    void special();
    void headerBlock();
};

namespace {

// The 51 milliseconds check that the time field pads milliseconds to three digits, giving ".051".
const QDateTime kTime(QDate(2026, 12, 5), QTime(14, 3, 22, 51));

// With clockMode true the stamp carries wall time and date. With false, the time field shows
// uptimeMs instead, as the uptime rows show.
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

// Declaring both structs as metatypes lets QTest store them in data columns.
Q_DECLARE_METATYPE(MLogLineFormat::Fields)
Q_DECLARE_METATYPE(MLogLineFormat::Stamp)

void tst_LogLineFormat::line_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<MLogLineFormat::Fields>("fields");
    QTest::addColumn<MLogLineFormat::Stamp>("stamp");
    QTest::addColumn<QString>("expected");

    // Each field letter places one field, and each field brings its own trailing separator: #
    // writes the six-digit number and ": ", e the level in braces, t the time in brackets, d the
    // date, and l the message. Every line ends in a line feed. Fields switches number, time and
    // date off whatever the format says. The counter and uptime widen past six digits instead of
    // being cut, and uptime mode drops the date. Any other character adds nothing, the space
    // included, so e after l gives "text{3} ".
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

// The message is fixed at "text" here; messageText varies the message and keeps the format fixed.
void tst_LogLineFormat::line()
{
    QFETCH(QString, format);
    QFETCH(MLogLineFormat::Fields, fields);
    QFETCH(MLogLineFormat::Stamp, stamp);
    QFETCH(QString, expected);
    QCOMPARE(MLogLineFormat::line(format, fields, stamp, QStringLiteral("text")), expected);
}

// Every line break form, whether CRLF, a lone CR or a lone LF, becomes a line feed plus four
// spaces of indent. A message therefore cannot start a line that looks like its own entry, as the
// forged-entry row shows, and a final break leaves an indented empty line. Tabs and non-Latin text
// pass through. Other control characters below 0x20, DEL, and 8-bit controls such as 0x85 are
// written as \x with two lowercase hex digits.
void tst_LogLineFormat::messageText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    const QString start = QStringLiteral("000007: {1} [14:03:22.051] [05.12.2026] ");
    QTest::newRow("plain text") << "text" << start + "text\n";
    QTest::newRow("tab kept") << "a\tb" << start + "a\tb\n";
    QTest::newRow("non-Latin text kept") << QStringLiteral("\u041f\u0440\u0438 \u20ac")
                                         << start + QStringLiteral("\u041f\u0440\u0438 \u20ac\n");
    QTest::newRow("line break") << "first\nsecond" << start + "first\n    second\n";
    QTest::newRow("forged entry after a line break")
        << "before\n000099: {5} [00:00:00.000] [01.01.2000] FORGED entry"
        << start + "before\n    000099: {5} [00:00:00.000] [01.01.2000] FORGED entry\n";
    QTest::newRow("carriage return and line feed") << "a\r\nb" << start + "a\n    b\n";
    QTest::newRow("carriage return alone") << "a\rb" << start + "a\n    b\n";
    QTest::newRow("empty lines and a final line break") << "a\n\nb\n"
                                                        << start + "a\n    \n    b\n    \n";
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << start + "a\\x00b\n";
    QTest::newRow("escape sequence") << "\x1b[2Jcleared" << start + "\\x1b[2Jcleared\n";
    QTest::newRow("other control characters")
        << QStringLiteral("\x01\x08\x0b\x0c\x1f\x7f") << start + "\\x01\\x08\\x0b\\x0c\\x1f\\x7f\n";
    QTest::newRow("8-bit control characters")
        << QString(QChar(0x85)) + QChar(0x9b) << start + "\\x85\\x9b\n";
}

void tst_LogLineFormat::messageText()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(MLogLineFormat::line(QStringLiteral("#etdl"), fields(true, true, true), stamp(7, 1),
                                  message),
             expected);
}

// A control message must match the whole text, with letter case ignored. A leading blank or any
// trailing character makes it an ordinary message.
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

// The header is framed by 90 asterisks, with a blank line before the frame and a blank line then
// "Events:" after it. Labels are padded to one column, and the version line joins version,
// revision and the "(Release)" build kind.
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
