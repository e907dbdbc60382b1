/*
 * Checks the fixer program's command-line handling through MFixerCommandLine. It covers the
 * version switch test, option parsing into MFixerOptions, the serial number rules with their
 * operator messages, the escaping of refused arguments in usage errors, and the speed list in the
 * usage text. Each data function feeds a table of rows into one check. The parse checks prepend a
 * program name first, because parse reads the whole argument list and treats index 0 as the
 * program path.
 */
#include "CommandLine.h"

#include <QtTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void versionSwitch_data();
    void versionSwitch();
    void parse_data();
    void parse();
    void stationOptions_data();
    void stationOptions();
    void historyOption_data();
    void historyOption();
    void serialNumber_data();
    void serialNumber();
    void usageErrorEchoesArgument_data();
    void usageErrorEchoesArgument();
    void usageListsSpeeds();
};

// Only the four exact spellings count: the match is case-sensitive and takes no abbreviation,
// value or repeated letter.
void tst_CommandLine::versionSwitch_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<bool>("isSwitch");
    QTest::newRow("-v") << QByteArray("-v") << true;
    QTest::newRow("-version") << QByteArray("-version") << true;
    QTest::newRow("--v") << QByteArray("--v") << true;
    QTest::newRow("--version") << QByteArray("--version") << true;
    QTest::newRow("-V") << QByteArray("-V") << false;
    QTest::newRow("--Version") << QByteArray("--Version") << false;
    QTest::newRow("--versio") << QByteArray("--versio") << false;
    QTest::newRow("--version=1") << QByteArray("--version=1") << false;
    QTest::newRow("-vv") << QByteArray("-vv") << false;
    // A null QByteArray still yields an empty C string from constData(), so this row tests empty
    // text, not a null pointer.
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_CommandLine::versionSwitch()
{
    QFETCH(QByteArray, argument);
    QFETCH(bool, isSwitch);
    QCOMPARE(MFixerCommandLine::isVersionSwitch(argument.constData()), isSwitch);

    // Any position counts, the program path included.
    QByteArray program("q6snfixer"), serial("ABCDE12345678");
    // The switch sits first, where the program path would be, with argc 2, and last behind a
    // serial with argc 3; data() gives the mutable char* an argv array holds.
    char *first[] = {argument.data(), serial.data()};
    char *last[] = {program.data(), serial.data(), argument.data()};
    QCOMPARE(MFixerCommandLine::hasVersionSwitch(2, first), isSwitch);
    QCOMPARE(MFixerCommandLine::hasVersionSwitch(3, last), isSwitch);
}

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("usageError");

    // The values every row expects when no option changes them.
    const QString tty = QStringLiteral("/dev/ttyS1"), rate = QStringLiteral("115200");
    // parse takes the serial without checking its form here: a single letter such as "S" is
    // accepted.
    QTest::newRow("defaults") << QStringList{"ABCDE12345678"} << "ABCDE12345678" << tty << rate
                              << false << false;
    // Without a serial the parse still succeeds and leaves the serial empty.
    QTest::newRow("no serial") << QStringList{} << "" << tty << rate << false << false;
    // Options and the serial may come in any order, with the value as the next word or after =.
    QTest::newRow("options before") << QStringList{"--port", "/tmp/x", "--baud", "9600", "S"} << "S"
                                    << "/tmp/x"
                                    << "9600" << false << false;
    QTest::newRow("options with =") << QStringList{"S", "--port=ttyS4", "--baud=57600"} << "S"
                                    << "ttyS4"
                                    << "57600" << false << false;
    // A second free word is an error even after --, which only stops a leading dash from reading
    // as an option.
    QTest::newRow("second SERIAL")
        << QStringList{"FIRST", "SECOND"} << "" << tty << rate << false << true;
    QTest::newRow("second SERIAL after --")
        << QStringList{"FIRST", "--", "-SECOND"} << "" << tty << rate << false << true;
    QTest::newRow("unknown option")
        << QStringList{"--colour", "S"} << "" << tty << rate << false << true;
    // Option names match exactly: a misspelling, another letter case, or extra letters before =
    // are all refused.
    QTest::newRow("misspelt option")
        << QStringList{"--buad", "9600", "S"} << "" << tty << rate << false << true;
    QTest::newRow("option in another letter case")
        << QStringList{"--Port=x", "S"} << "" << tty << rate << false << true;
    QTest::newRow("option name run on")
        << QStringList{"--ports=ttyS4", "S"} << "" << tty << rate << false << true;
    QTest::newRow("unknown short option")
        << QStringList{"-x", "S"} << "" << tty << rate << false << true;
    // -V is neither an option nor a serial, and a lone - is not taken as a serial either.
    QTest::newRow("-V is no version switch")
        << QStringList{"-V", "S"} << "" << tty << rate << false << true;
    QTest::newRow("lone -") << QStringList{"-", "S"} << "" << tty << rate << false << true;
    // The version switch is accepted among other arguments without a usage error and leaves the
    // parsed fields unchanged.
    QTest::newRow("version switch is known")
        << QStringList{"S", "-version"} << "S" << tty << rate << false << false;
    // -h and --help set helpRequested; a serial given beside --help is still kept.
    QTest::newRow("-h") << QStringList{"-h"} << "" << tty << rate << true << false;
    // After -- a word starting with a dash becomes the serial.
    QTest::newRow("after --") << QStringList{"--", "-ABCD12345678"} << "-ABCD12345678" << tty
                              << rate << false << false;
    QTest::newRow("help") << QStringList{"S", "--help"} << "S" << tty << rate << true << false;
    // The speed must be a decimal number from the fixed list of line speeds: 12345 is a number but
    // no listed speed, 99999999999 is beyond a 32-bit int and is refused, and a negative value is
    // refused.
    QTest::newRow("baud not a number")
        << QStringList{"--baud", "fast", "S"} << "" << tty << rate << false << true;
    QTest::newRow("baud not a line speed")
        << QStringList{"--baud", "12345", "S"} << "" << tty << rate << false << true;
    QTest::newRow("baud too large for a number")
        << QStringList{"--baud=99999999999", "S"} << "" << tty << rate << false << true;
    QTest::newRow("baud negative")
        << QStringList{"--baud=-9600"} << "" << tty << rate << false << true;
    // An option at the end with nothing after it, or with an empty value after =, is an error.
    QTest::newRow("port without value")
        << QStringList{"S", "--port"} << "S" << tty << rate << false << true;
    QTest::newRow("port empty") << QStringList{"--port=", "S"} << "" << tty << rate << false
                                << true;
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    arguments.prepend(QStringLiteral("q6snfixer"));
    const MFixerOptions options = MFixerCommandLine::parse(arguments);
    QFETCH(bool, usageError);
    // On a usage error only the presence of a message is checked, and the return skips the
    // remaining columns.
    QCOMPARE(!options.usageError.isEmpty(), usageError);
    if (usageError)
        return;
    QTEST(options.serialNumber, "serial");
    QTEST(options.port, "port");
    QTEST(options.baudRate, "baud");
    QTEST(options.helpRequested, "help");
}

void tst_CommandLine::stationOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("usageError");

    // --read and --json are independent flags, but --read excludes any serial, even one after --.
    QTest::newRow("neither") << QStringList{"S"} << false << false << false;
    QTest::newRow("read") << QStringList{"--read"} << true << false << false;
    QTest::newRow("json") << QStringList{"S", "--json"} << false << true << false;
    QTest::newRow("both") << QStringList{"--json", "--port", "ttyS4", "--read"} << true << true
                          << false;
    QTest::newRow("read with a serial")
        << QStringList{"--read", "ABCDE12345678"} << true << false << true;
    QTest::newRow("read with a serial after --")
        << QStringList{"--read", "--", "S"} << true << false << true;
    // jsonRequested is set even when the parse ends in a usage error, as this row expects true
    // beside the error; after -- the same word is a serial and the flag stays false.
    QTest::newRow("--json after a malformed option")
        << QStringList{"--baud", "fast", "--json"} << false << true << true;
    QTest::newRow("--json after -- is a serial")
        << QStringList{"--baud=fast", "--", "--json"} << false << false << true;
    // After --, the word "--read" is the serial itself, so there is no flag and no conflict to
    // report.
    QTest::newRow("--read after -- is a serial")
        << QStringList{"--", "--read"} << false << false << false;
}

void tst_CommandLine::stationOptions()
{
    QFETCH(QStringList, arguments);
    arguments.prepend(QStringLiteral("q6snfixer"));
    const MFixerOptions options = MFixerCommandLine::parse(arguments);
    // jsonRequested is compared before the error check, so it must hold on failed parses too;
    // readRequested is compared only after a clean parse.
    QTEST(options.jsonRequested, "json");
    QTEST(!options.usageError.isEmpty(), "usageError");
    if (options.usageError.isEmpty())
        QTEST(options.readRequested, "read");
}

void tst_CommandLine::historyOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("history");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("usageError");
    // --history works with or without a serial, lower-case letters included; with --read or a
    // second serial it is an error.
    QTest::newRow("all runs") << QStringList{"--history"} << true << "" << false;
    QTest::newRow("of a number") << QStringList{"--history", "ABCDE12345678"} << true
                                 << "ABCDE12345678" << false;
    QTest::newRow("number first, --json")
        << QStringList{"abcde12345678", "--json", "--history"} << true << "abcde12345678" << false;
    QTest::newRow("no history") << QStringList{"ABCDE12345678"} << false << "ABCDE12345678"
                                << false;
    QTest::newRow("with --read") << QStringList{"--history", "--read"} << true << "" << true;
    QTest::newRow("two numbers") << QStringList{"--history", "A", "B"} << true << "" << true;
    QTest::newRow("misspelt") << QStringList{"--histroy"} << false << "" << true;
}

void tst_CommandLine::historyOption()
{
    QFETCH(QStringList, arguments);
    arguments.prepend(QStringLiteral("q6snfixer"));
    const MFixerOptions options = MFixerCommandLine::parse(arguments);
    QTEST(!options.usageError.isEmpty(), "usageError");
    if (!options.usageError.isEmpty())
        return;
    QTEST(options.historyRequested, "history");
    QTEST(options.serialNumber, "serial");
}

void tst_CommandLine::serialNumber_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("valid");
    // What the refusal tells the operator; empty for a valid number.
    QTest::addColumn<QString>("fault");
    // Templates for the two kinds of refusal: %1 is the 1-based character position, %2 the
    // character in quotes or its code point.
    const QString notDigit = QStringLiteral("character %1 is \"%2\", not a decimal digit");
    const QString notAscii = QStringLiteral("character %1 is %2, not a printable ASCII character");
    // A serial is thirteen characters: the first five any printable ASCII, punctuation and blank
    // included, the last eight decimal digits only, so a letter at position 6 already fails.
    QTest::newRow("upper") << "ABCDE12345678" << true << "";
    QTest::newRow("lower") << "abcde12345678" << true << "";
    QTest::newRow("punctuation first five") << "-_./:00000000" << true << "";
    QTest::newRow("letter among last eight")
        << "ABCDE1234567X" << false << notDigit.arg(13).arg(QLatin1Char('X'));
    QTest::newRow("letter at position 6")
        << "ABCDEF2345678" << false << notDigit.arg(6).arg(QLatin1Char('F'));
    QTest::newRow("letter O for a zero")
        << "ABCDE1234O678" << false << notDigit.arg(10).arg(QLatin1Char('O'));
    // A quote inside the quoted character is escaped with a backslash in the message.
    QTest::newRow("quote among digits") << "ABCDE12\"45678" << false
                                        << QStringLiteral("character 8 is \"\\\"\", not a "
                                                          "decimal digit");
    // Length is checked before any character and reported as a count, so an empty serial gives 0.
    QTest::newRow("12 characters")
        << "ABCDE1234567" << false << QStringLiteral("it has 12 characters, not 13");
    QTest::newRow("14 characters")
        << "ABCDE123456789" << false << QStringLiteral("it has 14 characters, not 13");
    QTest::newRow("empty") << "" << false << QStringLiteral("it has 0 characters, not 13");
    // The length wins over a bad character: the first thing to fix.
    QTest::newRow("12 characters, one Cyrillic") << QString::fromUtf8("\u0410BCDE1234567") << false
                                                 << QStringLiteral("it has 12 characters, not 13");
    // Characters outside printable ASCII are reported by code point and, in these rows, by Unicode
    // name, so a lookalike such as Cyrillic A is told apart from Latin A.
    QTest::newRow("Cyrillic A first")
        << QString::fromUtf8("\u0410BCDE12345678") << false
        << notAscii.arg(1).arg(QStringLiteral("U+0410 CYRILLIC CAPITAL LETTER A"));
    QTest::newRow("Cyrillic ES among Latin")
        << QString::fromUtf8("AB\u0421DE12345678") << false
        << notAscii.arg(3).arg(QStringLiteral("U+0421 CYRILLIC CAPITAL LETTER ES"));
    QTest::newRow("Cyrillic O among digits")
        << QString::fromUtf8("ABCDE1234\u041E678") << false
        << notAscii.arg(10).arg(QStringLiteral("U+041E CYRILLIC CAPITAL LETTER O"));
    QTest::newRow("Greek capital")
        << QString::fromUtf8("ABCD\u039512345678") << false
        << notAscii.arg(5).arg(QStringLiteral("U+0395 GREEK CAPITAL LETTER EPSILON"));
    QTest::newRow("full-width digit")
        << QString::fromUtf8("ABCDE12\uFF1345678") << false
        << notAscii.arg(8).arg(QStringLiteral("U+FF13 FULLWIDTH DIGIT THREE"));
    QTest::newRow("full-width capital")
        << QString::fromUtf8("\uFF3ABCDE12345678") << false
        << notAscii.arg(1).arg(QStringLiteral("U+FF3A FULLWIDTH LATIN CAPITAL LETTER Z"));
    // Here the message carries the code point alone, without a name.
    QTest::newRow("non-ASCII") << QString::fromUtf8("ÄBCDE12345678") << false
                               << notAscii.arg(1).arg(QStringLiteral("U+00C4"));
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("ABCDE1234567٣") << false
                                     << notAscii.arg(13).arg(QStringLiteral("U+0663"));
    // Counted in characters as typed, not in UTF-16 units: the emoji is one character.
    QTest::newRow("beyond the BMP") << QString::fromUtf8("AB\U0001F600DE12345678") << false
                                    << notAscii.arg(3).arg(QStringLiteral("U+1F600"));
    // Only the plain blank counts as printable among the first five; a no-break space, line break,
    // tab, escape, DEL or NUL is refused by code point.
    QTest::newRow("no-break space") << QString::fromUtf8("AB\u00A0DE12345678") << false
                                    << notAscii.arg(3).arg(QStringLiteral("U+00A0 NO-BREAK SPACE"));
    QTest::newRow("blank among first five") << "AB DE12345678" << true << "";
    QTest::newRow("line break") << "AB\nDE12345678" << false
                                << notAscii.arg(3).arg(QStringLiteral("U+000A"));
    QTest::newRow("tab") << "AB\tDE12345678" << false
                         << notAscii.arg(3).arg(QStringLiteral("U+0009"));
    QTest::newRow("escape") << "\x1b[2J012345678" << false
                            << notAscii.arg(1).arg(QStringLiteral("U+001B"));
    // The literal is split so the DEL escape ends there; joined, the digits 1 and 2 after it would
    // be read as part of the hex escape.
    QTest::newRow("DEL") << "ABCD\x7f"
                            "12345678"
                         << false << notAscii.arg(5).arg(QStringLiteral("U+007F"));
    // The NUL is appended as a QChar because a C string literal would end at it.
    QTest::newRow("zero") << QStringLiteral("ABCD") + QChar(0) + QStringLiteral("12345678") << false
                          << notAscii.arg(5).arg(QStringLiteral("U+0000"));
}

void tst_CommandLine::serialNumber()
{
    QFETCH(QString, serial);
    // A valid serial must give an empty fault and every invalid one a message, so the two
    // functions have to agree row by row.
    QTEST(MFixerCommandLine::isValidSerialNumber(serial), "valid");
    QTEST(MFixerCommandLine::serialNumberFault(serial), "fault");
}

void tst_CommandLine::usageErrorEchoesArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // Refused arguments are echoed in double quotes, with control characters written as \xNN in
    // upper-case hex and quotes escaped, so the trailing line break here appears as \x0A and the
    // error stays one line.
    QTest::newRow("unknown option") << QStringList{"--buad", "9600"} << "unknown option \"--buad\"";
    QTest::newRow("second SERIAL") << QStringList{"ABCDE12345678", "ABCDE1234567\n"}
                                   << "one SERIAL only, not also \"ABCDE1234567\\x0A\"";
    QTest::newRow("escape in a speed") << QStringList{"--baud=96\x1b[2J"}
                                       << "option --baud takes a decimal number, not "
                                          "\"96\\x1B[2J\"";
    QTest::newRow("SERIAL with --read")
        << QStringList{"--read", "AB\"CD"}
        << "option --read writes nothing and takes no SERIAL, not \"AB\\\"CD\"";
    // An argument of 102 characters, -- followed by 100 x, is echoed as its first 61 characters
    // followed by three dots.
    QTest::newRow("long option cut")
        << QStringList{QStringLiteral("--") + QString(100, QLatin1Char('x'))}
        << QStringLiteral("unknown option \"--%1...\"").arg(QString(59, QLatin1Char('x')));
}

// A refused argument is echoed on one line, with nothing in it a terminal would act on.
void tst_CommandLine::usageErrorEchoesArgument()
{
    QFETCH(QStringList, arguments);
    arguments.prepend(QStringLiteral("q6snfixer"));
    QTEST(MFixerCommandLine::parse(arguments).usageError, "error");
}

void tst_CommandLine::usageListsSpeeds()
{
    const QString usage = MFixerCommandLine::usage(QStringLiteral("q6snfixer"));
    // The speeds are the words between the line ending in "one of:" and the --read option's line;
    // the offset 8 skips the length of "one of:\n".
    const int from = usage.indexOf(QLatin1String("one of:\n"));
    const int to = usage.indexOf(QLatin1String("  --read"));
    // from > 0 also fails when the marker is missing, since indexOf then returns -1.
    QVERIFY2(from > 0 && to > from, qPrintable(usage));
    const QStringList listed =
        usage.mid(from + 8, to - from - 8)
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Eighteen speeds in ascending order; the usage text must list exactly these, and each must be
    // accepted by --baud as its own word and kept as the same text in baudRate.
    const QStringList speeds{"1200",   "2400",    "4800",    "9600",    "19200",   "38400",
                             "57600",  "115200",  "230400",  "460800",  "500000",  "576000",
                             "921600", "1000000", "1152000", "1500000", "2000000", "2500000"};
    QCOMPARE(listed, speeds);
    for (const QString &speed : speeds) {
        const MFixerOptions options = MFixerCommandLine::parse(
            {QStringLiteral("q6snfixer"), QStringLiteral("--baud"), speed});
        QVERIFY2(options.usageError.isEmpty(), qPrintable(options.usageError));
        QCOMPARE(options.baudRate, speed);
    }
    // Every line of the usage text must fit in 80 columns.
    for (const QString &line : usage.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

// QTEST_APPLESS_MAIN creates no application object, so parsing, validation and the usage text are
// all checked without one.
QTEST_APPLESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
