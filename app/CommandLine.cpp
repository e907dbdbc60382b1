#include "CommandLine.h"

#include "SerialPort.h"

#include <cstring>

namespace MFixerCommandLine {

namespace {

// An option given as "--name value" or "--name=value". Returns true when argument i is
// that option; value receives its value, and i moves past a separate value argument.
bool takeOption(const QStringList &arguments, int &i, const QString &name, QString &value,
                QString &error)
{
    const QString &argument = arguments.at(i);
    if (argument.startsWith(name + QLatin1Char('='))) {
        value = argument.mid(name.size() + 1);
        return true;
    }
    if (argument != name)
        return false;
    if (i + 1 >= arguments.size()) {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return true;
    }
    value = arguments.at(++i);
    return true;
}

bool isDecimalNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

bool isVersionSwitch(const char *argument)
{
    static const char *const switches[] = {"-v", "-version", "--v", "--version"};
    for (const char *s : switches) {
        if (std::strcmp(argument, s) == 0)
            return true;
    }
    return false;
}

bool hasVersionSwitch(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && isVersionSwitch(argv[i]))
            return true;
    }
    return false;
}

MFixerOptions parse(const QStringList &arguments)
{
    MFixerOptions options;
    bool optionsEnded = false;
    // Element 0 is the program path.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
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
            if (options.serialNumber.isEmpty())
                options.serialNumber = argument;
            continue;
        }
        QString value;
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.helpRequested = true;
        } else if (argument == QLatin1String("--read")) {
            options.readRequested = true;
        } else if (argument == QLatin1String("--json")) {
            options.jsonRequested = true;
        } else if (takeOption(arguments, i, QStringLiteral("--port"), value, options.usageError)) {
            if (options.usageError.isEmpty() && value.isEmpty())
                options.usageError = QStringLiteral("option --port needs a device name");
            else
                options.port = value;
        } else if (takeOption(arguments, i, QStringLiteral("--baud"), value, options.usageError)) {
            if (!options.usageError.isEmpty())
                continue;
            if (!isDecimalNumber(value))
                options.usageError =
                    QStringLiteral("option --baud takes a decimal number, not \"%1\"").arg(value);
            else if (!DAZOV_TSXLIB::SerialPort::isSupportedBaudRate(value.toInt()))
                options.usageError =
                    QStringLiteral("option --baud: the serial line has no speed %1").arg(value);
            else
                options.baudRate = value;
        }
        // Any other option is ignored.
    }
    if (options.usageError.isEmpty() && options.readRequested && !options.serialNumber.isEmpty())
        options.usageError =
            QStringLiteral("option --read writes nothing and takes no SERIAL, not \"%1\"")
                .arg(options.serialNumber);
    return options;
}

bool isValidSerialNumber(const QString &serialNumber)
{
    if (serialNumber.size() != 13)
        return false;
    for (int i = 0; i < serialNumber.size(); ++i) {
        const ushort c = serialNumber.at(i).unicode();
        if (c > 0x7f)
            return false;
        // Upper-casing leaves ASCII digits as they are, so the digit test needs no copy.
        if (i >= 5 && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

QString serialNumberRule()
{
    return QStringLiteral("a serial number is 13 ASCII characters whose characters 6 to 13 are "
                          "decimal digits, for example ABCDE12345678");
}

QString usage(const QString &programName)
{
    return QStringLiteral(
               "Usage: %1 [--port DEVICE] [--baud RATE] SERIAL\n"
               "       %1 [--port DEVICE] [--baud RATE] --read\n"
               "Writes SERIAL into the scale module and reads it back through a new "
               "connection.\n"
               "With --read, only shows the module's model, serial number and firmware.\n"
               "\n"
               "  SERIAL          13 ASCII characters, characters 6 to 13 decimal digits;\n"
               "                  written in upper case\n"
               "  --port DEVICE   serial line of the module (default /dev/ttyS1; a bare name\n"
               "                  such as ttyS4 means /dev/ttyS4)\n"
               "  --baud RATE     line speed, one the serial line supports (default 115200)\n"
               "  --read          identify the module only: no SERIAL, nothing is written\n"
               "  --json          after the run, one JSON object with its outcome on standard\n"
               "                  output; the console lines stay on standard error\n"
               "  -v, -version, --v, --version\n"
               "                  print the version banner and exit\n"
               "  --help          print this help and exit\n"
               "\n"
               "Exit codes: 0 the number was written and read back, 1 the module was not\n"
               "provisioned, 2 a usage error (nothing was sent to the module). With --read:\n"
               "0 the module answered and reported a serial number, 1 it did not.\n")
        .arg(programName);
}

} // namespace MFixerCommandLine
