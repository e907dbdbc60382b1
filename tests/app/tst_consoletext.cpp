/*
 * Data-driven checks of the console text helpers. escaped must turn control and format characters,
 * quotes and backslashes into visible escapes while keeping letters of any script. quoted must
 * match what qDebug prints for a QString. echoed must cap an escaped text at 64 characters. Each
 * _data slot builds rows that QtTest feeds one at a time to the slot of the same name, which
 * fetches the columns and compares.
 */
#include "ConsoleText.h"

#include <QtTest>

class tst_ConsoleText : public QObject
{
    Q_OBJECT

private slots:
    void escaped_data();
    void escaped();
    void quotedReadsAsQDebugQuotes_data();
    void quotedReadsAsQDebugQuotes();
    void echoed_data();
    void echoed();
};

void tst_ConsoleText::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("serial number") << "ABCDE12345678"
                                   << "ABCDE12345678";
    // ESC is shown as a backslash, an x and two upper-case hex digits; the printable characters
    // around it are kept as they are.
    QTest::newRow("terminal escape") << "OL\x1b[2J0000001"
                                     << "OL\\x1B[2J0000001";
    QTest::newRow("line break, tab, DEL") << "A\nB\tC\x7f"
                                          << "A\\x0AB\\x09C\\x7F";
    // NUL and a C1 character are escaped too, so escaping reaches beyond the ASCII controls.
    QTest::newRow("zero") << QString(QChar(0)) << "\\x00";
    QTest::newRow("C1 control") << QString(QChar(0x9b)) << "\\x9B";
    QTest::newRow("quote and backslash") << "VE\"5\\15"
                                         << "VE\\\"5\\\\15";
    QTest::newRow("Cyrillic stays")
        << QString::fromUtf8("Весы VE515") << QString::fromUtf8("Весы VE515");
    QTest::newRow("text direction override") << QString::fromUtf8("\u202eRLO") << "\\u202ERLO";
    // A valid surrogate pair counts as one printable character and is kept, unlike the lone
    // surrogate below.
    QTest::newRow("character beyond 16 bits")
        << QString::fromUtf8("\U0001F600") << QString::fromUtf8("\U0001F600");
    // Half a character cannot be shown; it reads as the replacement character.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << QString(QChar(0xfffd));
}

void tst_ConsoleText::escaped()
{
    QFETCH(QString, text);
    QTEST(MConsoleText::escaped(text), "shown");
}

void tst_ConsoleText::quotedReadsAsQDebugQuotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("serial number") << "ABCDE12345678";
    // An empty text must still come out as a pair of quotes.
    QTest::newRow("empty") << "";
    QTest::newRow("quote and backslash") << "VE\"5\\15";
    QTest::newRow("Cyrillic") << QString::fromUtf8("Весы VE515");
}

// The console's lines keep the bytes they had while qDebug quoted them: only control
// characters read differently now.
void tst_ConsoleText::quotedReadsAsQDebugQuotes()
{
    QFETCH(QString, text);
    QString byQDebug;
    QDebug(&byQDebug) << text;
    // QDebug inserts a space after each streamed item by default, so the expected text is the
    // quoted text plus one space.
    QCOMPARE(MConsoleText::quoted(text) + QLatin1Char(' '), byQDebug);
}

void tst_ConsoleText::echoed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString x64(64, QLatin1Char('x'));
    QTest::newRow("short") << "AB\nCD"
                           << "AB\\x0ACD";
    QTest::newRow("64 exactly") << x64 << x64;
    // 65 characters are cut to 61 plus "...", which is 64 in all, so the ellipsis fits inside the
    // limit.
    QTest::newRow("65 cut") << x64 + QLatin1Char('y') << x64.left(61) + QStringLiteral("...");
    // Cut before an escape that would not fit whole.
    QTest::newRow("escape at the cut")
        << x64.left(59) + QStringLiteral("\x1b[2J") << x64.left(59) + QStringLiteral("...");
    // 40 ESC characters would escape to 160 characters. 15 escapes take 60, and a 16th would pass
    // 61, so 15 whole escapes plus "..." give 63.
    QTest::newRow("escapes fill it")
        << QString(40, QChar(0x1b)) << QStringLiteral("\\x1B").repeated(15) + QStringLiteral("...");
}

void tst_ConsoleText::echoed()
{
    QFETCH(QString, text);
    const QString shown = MConsoleText::echoed(text);
    QTEST(shown, "shown");
    // Every row, cut or not, must stay within 64 characters.
    QVERIFY(shown.size() <= 64);
}

QTEST_APPLESS_MAIN(tst_ConsoleText)
#include "tst_consoletext.moc"
