/*
 * Turns the program's argument list into an MFixerOptions record and checks serial numbers against
 * the module's rule. parse walks the arguments once, recording flags, option values and the single
 * SERIAL. Once a usage error is set, it takes nothing but --json and -- into account; after the
 * loop it rejects combinations of options that exclude each other. chooseJournalFromEnvironment
 * works on parse's result and fills in the journal from the environment only when no --journal was
 * given. serialNumberFault checks length and printable ASCII itself and leaves the digit rule to
 * the library's MacIdFaultPosition, and usage builds the help around the library's line speeds.
 */
#include "CommandLine.h"

#include "CharacterNames.h"
#include "ConsoleText.h"
#include "DazovLimits.h"
#include "libDazovVEZ.h"

#include <QVector>

#include <algorithm>
#include <cstring>

namespace MFixerCommandLine {

namespace {

// An option given as "--name value" or "--name=value". Returns true when argument i is
// that option; value receives its value, and i moves past a separate value argument.
bool takeOption(const QStringList &arguments, int &i, const QString &name, QString &value,
                QString &error)
{
    const QString &argument = arguments.at(i);
    // The '=' form: the value is whatever follows, possibly empty, as "--port=" gives an empty
    // value.
    if (argument.startsWith(name + QLatin1Char('='))) {
        value = argument.mid(name.size() + 1);
        return true;
    }
    // A longer name with the same prefix, such as --journal-init against --journal, fails both
    // tests and is not taken.
    if (argument != name)
        return false;
    // Reported as taken all the same, so the caller tries no other meaning for the argument; error
    // tells it the value is missing.
    if (i + 1 >= arguments.size()) {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return true;
    }
    // Pre-increment: i now points at the value, and the caller's loop increment moves past it.
    value = arguments.at(++i);
    return true;
}

// The line speeds, as many to a line as fit the help's option column.
QString speedList()
{
    // Eighteen spaces line the speeds up under the option text. A word moves to a new line when
    // indent, line, one space and the word would pass 79 columns: a 54-character line plus
    // "115200" gives 18+54+1+6 = 79 and still fits.
    const QString indent(18, QLatin1Char(' '));
    QString list, line;
    for (const int rate : DAZOV_TSXLIB::SupportedBaudRates()) {
        const QString word = QString::number(rate);
        // The non-empty test keeps a word that alone is too wide from producing an empty line.
        if (!line.isEmpty() && indent.size() + line.size() + 1 + word.size() > 79) {
            list += indent + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is appended here; with no rates at all this is an indent and a bare newline.
    return list + indent + line + QLatin1Char('\n');
}

bool isLineSpeed(int rate)
{
    // Checked against the same library list the help prints, so --baud accepts exactly the speeds
    // shown there.
    const std::vector<int> rates = DAZOV_TSXLIB::SupportedBaudRates();
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

bool isDecimalNumber(const QString &text)
{
    // An empty value is no number, and the loop below rejects signs and spaces before toInt sees
    // the text.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // A QChar comparison against '0' and '9', so digits of other scripts are refused as well.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The URL is never echoed: it may hold a password.
void chooseJournal(MFixerOptions &options, const QString &url, bool passwordAllowed,
                   const QString &source)
{
    // passwordAllowed is false for the command line and true for the environment variable. source
    // names which of the two was rejected, and the URL itself is left out of the message.
    QString error;
    if (MJournalLocations::parse(url, passwordAllowed, options.journal, error))
        options.journalChosen = true;
    else
        options.usageError = QStringLiteral("%1: %2").arg(source, error);
}

} // namespace

bool isVersionSwitch(const char *argument)
{
    // Compared byte for byte, so "--version=1" or "-V" is not a version switch.
    static const char *const switches[] = {"-v", "-version", "--v", "--version"};
    for (const char *s : switches) {
        if (std::strcmp(argument, s) == 0)
            return true;
    }
    return false;
}

bool hasVersionSwitch(int argc, char **argv)
{
    // Starts at element 0, so the program path counts too; null entries are skipped.
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && isVersionSwitch(argv[i]))
            return true;
    }
    return false;
}

MFixerOptions parse(const QStringList &arguments)
{
    MFixerOptions options;
    // After "--", every argument is taken as SERIAL, even one that starts with '-'.
    bool optionsEnded = false;
    // Kept apart from serialNumber because an empty argument "" is a SERIAL that leaves
    // serialNumber empty; a later argument is still a second SERIAL.
    bool serialGiven = false;
    // Element 0 is the program path.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A lone "-" counts as an option and ends in the unknown-option branch.
        const bool isOption = !optionsEnded && argument.startsWith(QLatin1Char('-'));
        if (!options.usageError.isEmpty()) {
            // Past a malformed option only --json still counts: a station's script gets
            // the usage error in the form it asked for.
            if (isOption && argument == QLatin1String("--json"))
                options.jsonRequested = true;
            else if (isOption && argument == QLatin1String("--"))
                optionsEnded = true;
            continue;
        }
        if (!isOption) {
            // A second number is a slip of the operator's (a pasted list, a missing
            // option name): neither is written rather than guessing which one was meant.
            if (serialGiven)
                options.usageError = QStringLiteral("one SERIAL only, not also \"%1\"")
                                         .arg(MConsoleText::echoed(argument));
            else
                options.serialNumber = argument;
            serialGiven = true;
            continue;
        }
        QString value;
        if (argument == QLatin1String("--")) {
            // Only switches modes: a second "--" after this one is taken as SERIAL.
            optionsEnded = true;
        } else if (isVersionSwitch(argument.toLocal8Bit().constData())) {
            // Known, and nothing to do here: main ends at a version switch before parsing.
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.helpRequested = true;
        } else if (argument == QLatin1String("--read")) {
            options.readRequested = true;
        } else if (argument == QLatin1String("--json")) {
            options.jsonRequested = true;
        } else if (argument == QLatin1String("--history")) {
            options.historyRequested = true;
        } else if (argument == QLatin1String("--journal-init")) {
            options.journalInit = true;
        } else if (argument == QLatin1String("--reassign")) {
            options.reassign = true;
        } else if (takeOption(arguments, i, QStringLiteral("--journal"), value,
                              options.usageError)) {
            // takeOption may already have stored a missing-value error in usageError, so the URL
            // is parsed only when it did not.
            if (options.usageError.isEmpty())
                chooseJournal(options, value, false, QStringLiteral("option --journal"));
        } else if (takeOption(arguments, i, QStringLiteral("--port"), value, options.usageError)) {
            if (options.usageError.isEmpty() && value.isEmpty())
                options.usageError = QStringLiteral("option --port needs a device name");
            else
                options.port = value;
        } else if (takeOption(arguments, i, QStringLiteral("--baud"), value, options.usageError)) {
            // The missing value is already reported; continue moves on, and from the next argument
            // the error branch at the top of the loop applies.
            if (!options.usageError.isEmpty())
                continue;
            // "--baud=0x1C200" fails here, before its value is compared with any line speed.
            if (!isDecimalNumber(value))
                options.usageError =
                    QStringLiteral("option --baud takes a decimal number, not \"%1\"")
                        .arg(MConsoleText::echoed(value));
            else if (!isLineSpeed(value.toInt()))
                options.usageError =
                    QStringLiteral("option --baud: the serial line has no speed %1").arg(value);
            else
                options.baudRate = value;
        } else {
            // A mistyped option ignored would send the number with a setting the operator
            // did not ask for ("--buad 9600" at 115200).
            options.usageError =
                QStringLiteral("unknown option \"%1\"").arg(MConsoleText::echoed(argument));
        }
    }
    // These checks run only when the loop found nothing, so the first fault found is the one
    // reported, and each concerns a combination rather than a single argument.
    if (options.usageError.isEmpty() && options.readRequested && !options.serialNumber.isEmpty())
        options.usageError =
            QStringLiteral("option --read writes nothing and takes no SERIAL, not \"%1\"")
                .arg(MConsoleText::echoed(options.serialNumber));
    if (options.usageError.isEmpty() && options.readRequested && options.historyRequested)
        options.usageError = QStringLiteral("options --read and --history exclude each other");
    // Uses serialGiven, so even an empty SERIAL "" conflicts with --journal-init.
    if (options.usageError.isEmpty() && options.journalInit &&
        (options.readRequested || options.historyRequested || serialGiven))
        options.usageError =
            QStringLiteral("option --journal-init writes nothing to a module and takes no SERIAL, "
                           "--read or --history");
    return options;
}

void chooseJournalFromEnvironment(MFixerOptions &options, const QString &environmentValue)
{
    // An earlier usage error stands alone, and the environment value is not even parsed.
    if (!options.usageError.isEmpty())
        return;
    // isNull, not isEmpty: a variable set to an empty string still goes to the journal parser and
    // is judged there, while an unset one is skipped.
    if (!options.journalChosen && !environmentValue.isNull())
        chooseJournal(options, environmentValue, true, QStringLiteral("Q6SNFIXER_JOURNAL"));
    // Runs after the environment had its chance, so Q6SNFIXER_JOURNAL alone satisfies
    // --journal-init; a journal of kind none does not.
    if (options.usageError.isEmpty() && options.journalInit &&
        (!options.journalChosen || options.journal.kind == MJournalLocation::jkNone))
        options.usageError = QStringLiteral(
            "option --journal-init needs a journal: --journal URL or Q6SNFIXER_JOURNAL");
}

// The library's rule for what SetMacId sends, and printable ASCII on top: a control
// character or DEL would end up in /etc/macno. Upper-casing leaves ASCII digits as they
// are, so the check holds for the number as written.
bool isValidSerialNumber(const QString &serialNumber)
{
    // Defined through serialNumberFault, so the two never disagree about a number.
    return serialNumberFault(serialNumber).isEmpty();
}

QString serialNumberFault(const QString &serialNumber)
{
    // toUcs4 counts code points, so a character outside the BMP counts once, as typed, where
    // QString::size would count two.
    const QVector<uint> characters = serialNumber.toUcs4();
    // A 12-character number gives "it has 12 characters, not " followed by the library's length.
    if (characters.size() != DAZOV_TSXLIB::kMacIdLength)
        return QStringLiteral("it has %1 characters, not %2")
            .arg(characters.size())
            .arg(DAZOV_TSXLIB::kMacIdLength);
    // A control character or anything beyond ASCII has no place anywhere in the number:
    // named by its code point, since a look-alike of a Latin letter shows as that letter.
    for (int i = 0; i < characters.size(); ++i) {
        const uint code = characters.at(i);
        // Cyrillic А at position 1 gives "character 1 is U+0410 CYRILLIC CAPITAL LETTER A, not a
        // printable ASCII character"; positions count from 1.
        if (code < 0x20 || code >= 0x7f)
            return QStringLiteral("character %1 is %2, not a printable ASCII character")
                .arg(i + 1)
                .arg(MCharacterNames::described(code));
    }
    // Printable ASCII throughout: the library's own rule decides the rest.
    const QByteArray ascii = serialNumber.toLatin1();
    // Read as 0 when the library finds no fault and otherwise as a 1-based position, which is why
    // the byte is taken at position - 1.
    const int position = DAZOV_TSXLIB::MacIdFaultPosition(ascii.constData(), int(ascii.size()));
    if (position == 0)
        return QString();
    return QStringLiteral("character %1 is %2, not a decimal digit")
        .arg(position)
        .arg(MConsoleText::quoted(QString(QLatin1Char(ascii.at(position - 1)))));
}

QString serialNumberRule()
{
    // The counts are written into the text and do not follow kMacIdLength.
    return QStringLiteral("a serial number is 13 ASCII characters whose characters 6 to 13 are "
                          "decimal digits and whose first 5 are printable (no control "
                          "characters), for example ABCDE12345678");
}

QString usage(const QString &programName)
{
    // Both placeholders are filled in one arg call, so a '%' in the program name is not read as a
    // placeholder. speedList ends in a newline, so "%2" sits right before the --read line.
    return QStringLiteral(
               "Usage: %1 [--port DEVICE] [--baud RATE] [--json] SERIAL\n"
               "       %1 [--port DEVICE] [--baud RATE] [--json] --read\n"
               "       %1 [--json] --history [SERIAL]\n"
               "       %1 --journal URL --journal-init\n"
               "       %1 -v | -version | --v | --version\n"
               "       %1 -h | --help\n"
               "Writes SERIAL into the scale module and reads it back through a new "
               "connection.\n"
               "With --read, only shows the module's model, serial number and firmware.\n"
               "\n"
               "  SERIAL          13 ASCII characters, characters 6 to 13 decimal digits,\n"
               "                  the first 5 printable; written in upper case\n"
               "  --port DEVICE, --port=DEVICE\n"
               "                  serial line of the module (default /dev/ttyS1); a name\n"
               "                  without \"/\" such as ttyS4 means /dev/ttyS4, a path is\n"
               "                  used as given (a relative one from the working directory)\n"
               "  --baud RATE, --baud=RATE\n"
               "                  line speed (default 115200), one of:\n"
               "%2"
               "  --read          identify the module only: no SERIAL, nothing is written\n"
               "  --json          after the run, one JSON object with its outcome on standard\n"
               "                  output; the console lines stay on standard error\n"
               "  --history [SERIAL]\n"
               "                  show the runs in the board's journal, newest first, all of\n"
               "                  them or those whose number before, asked for or read back\n"
               "                  is SERIAL; with --json as one JSON array\n"
               "  --journal URL, --journal=URL\n"
               "                  the journal to record in and guard the write with:\n"
               "                  sqlite:PATH, postgresql://[user@][host][:port]/dbname\n"
               "                  [?host=FOLDER&connect_timeout=N&sslmode=M&sslrootcert=FILE]\n"
               "                  or none (default: Q6SNFIXER_JOURNAL, else the board's);\n"
               "                  no password here: Q6SNFIXER_JOURNAL, PGPASSFILE, ~/.pgpass\n"
               "  --journal-init  create the chosen journal's tables, print a board role's\n"
               "                  rights, and exit\n"
               "  --reassign      write a number the chosen journal would refuse\n"
               "  -v, -version, --v, --version\n"
               "                  print the version banner and exit\n"
               "  -h, --help      print this help and exit\n"
               "  --              end of the options: what follows is SERIAL\n"
               "Any other argument that starts with \"-\", or a second SERIAL, is a usage\n"
               "error.\n"
               "\n"
               "Exit codes: 0 the number was written and read back, 1 not provisioned or not\n"
               "confirmed (the last line names the cause; \"could not be read back\" leaves\n"
               "open whether the module holds the number), 2 a usage error (nothing was sent\n"
               "to the module), 3 refused by the chosen journal (nothing was sent), 130 or 143\n"
               "the run was interrupted by SIGINT or SIGTERM.\n"
               "With --read: 0 the module answered and reported a serial number, 1 it did not.\n"
               "With --history: 0, also when the journal holds no run; 1 it cannot be read.\n"
               "\n"
               "Every run that writes is recorded in /var/lib/q6snfixer/journal.sqlite before\n"
               "the number is sent and completed at its end. A run that finds an earlier one\n"
               "unfinished, or the number confirmed on another module, says so in a warning.\n")
        .arg(programName, speedList());
}

} // namespace MFixerCommandLine
