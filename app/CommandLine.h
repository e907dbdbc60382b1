#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include "JournalLocation.h"

#include <QString>
#include <QStringList>

// What the operator asked for on the command line:
//   q6snfixer [--port DEVICE] [--baud RATE] [--json] SERIAL
//   q6snfixer [--port DEVICE] [--baud RATE] [--json] --read
//   q6snfixer [--json] --history [SERIAL]
//   q6snfixer --journal URL --journal-init
// with --journal URL and --reassign beside the first two.
// An option the program does not know, or a second SERIAL, is a usage error.
struct MFixerOptions
{
    QString port = QStringLiteral("/dev/ttyS1");
    QString baudRate = QStringLiteral("115200");
    QString serialNumber; // empty when none was given
    bool helpRequested = false;
    bool readRequested = false;    // identify the module only, write nothing
    bool jsonRequested = false;    // one JSON object with the outcome on standard output
    bool historyRequested = false; // show the journal's runs (of SERIAL when one is given)
    MJournalLocation journal;      // the journal --journal or Q6SNFIXER_JOURNAL chose
    bool journalChosen = false;    // false: the board's own journal, which only warns
    bool journalInit = false;      // create the chosen journal's tables, write nothing
    bool reassign = false;         // write a number the chosen journal would refuse
    QString usageError;            // non-empty when the options themselves are malformed
};

namespace MFixerCommandLine {

// "-v", "-version", "--v", "--version", compared byte for byte.
bool isVersionSwitch(const char *argument);
// True when any element of argv, the program path included, is a version switch.
bool hasVersionSwitch(int argc, char **argv);

MFixerOptions parse(const QStringList &arguments);
// The journal of Q6SNFIXER_JOURNAL (environmentValue, null when unset) when the command
// line chose none; the variable may hold the password a command line may not. Sets
// usageError when the value is no journal URL, or when --journal-init has no journal.
void chooseJournalFromEnvironment(MFixerOptions &options, const QString &environmentValue);

// 13 ASCII characters whose characters 6 to 13 are decimal digits, once upper-cased:
// the rule the module applies to the serial number it stores. The first five must be
// printable too: the number becomes a line of /etc/macno and of the console.
bool isValidSerialNumber(const QString &serialNumber);
QString serialNumberRule();
// What breaks that rule, in words the operator can act on: the length when it is not 13,
// else the first character that is not allowed, with its position (1-based, in characters
// as typed) and, for anything outside printable ASCII, its code point. Empty for a valid
// number.
QString serialNumberFault(const QString &serialNumber);

QString usage(const QString &programName);

} // namespace MFixerCommandLine

#endif // COMMANDLINE_H
