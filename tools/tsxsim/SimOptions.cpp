/*
 * Turns the command line into SimOptions. parseSimOptions walks argv with getopt_long over the
 * kOptions table and hands each option id and value to an OptionReader. The reader checks the
 * value and writes it into the module state or the fault rules. Fault options that take [SEL:] are
 * split into a CommandSelector and a value, and CommandSelector::matches later decides which
 * requests each rule touches. Weight and tare are kept as text until finish, which parses them
 * together and checks the rules that span options, so the order of options on the line does not
 * matter.
 */
#include "SimOptions.h"

#include "Hex.h"

#include <getopt.h>
#include <sstream>

namespace tsxsim {

// Pecr scope matches any Pecr request, whatever its command. Hecr scope needs a Hecr request with
// exactly the selected command.
bool CommandSelector::matches(const Request &request) const
{
    switch (scope) {
    case Scope::All:
        return true;
    case Scope::Pecr:
        return request.pecr;
    case Scope::Hecr:
        return !request.pecr && request.command == command;
    }
    // Reached only for a scope value outside the three named ones.
    return false;
}

const char *usageText()
{
    // A single string literal, so the returned pointer stays valid for the life of the program.
    return "Usage: tsxsim [options]\n"
           "Plays a TS-series scale module on a pseudo-terminal until SIGINT or SIGTERM.\n"
           "\n"
           "Line:\n"
           "  --link PATH            symbolic link to the terminal, removed on exit\n"
           "  --log FILE             transcript: one line per frame received (rx) and sent (tx)\n"
           "  --state FILE           keep the serial number in FILE across runs\n"
           "  --baud N               the module's line speed (default 115200)\n"
           "  --pace                 send and take requests at the real rate of that speed\n"
           "Module:\n"
           "  --id N                 device identifier (default 1)\n"
           "  --model TEXT           model name, up to 15 characters (default VE515)\n"
           "  --firmware D.DDD       firmware version (default 5.150)\n"
           "  --info-byte N          info byte of the device information\n"
           "  --ip A.B.C.D           IP address (default 192.168.1.100)\n"
           "  --settings N,..,N      the eight settings bytes (default 2,2,3,2,0,0,0,0)\n"
           "  --text XY              two-character firmware text (default none)\n"
           "  --opbox-version HHHH   weighing-unit version (default 0102)\n"
           "  --serial TEXT          13-character serial number (default SIM0000000001)\n"
           "  --status HEX           printer status record, up to 21 bytes (default 10)\n"
           "  --status-at MS:HEX     take on this status MS ms after the first request and\n"
           "                         report it (repeatable)\n"
           "  --label-wait MS        a printed label waits MS ms to be taken (default 0: none)\n"
           "  --upgrade-ms MS        restart report this long after an update (default 300)\n"
           "  --weight DEC           gross weight, its decimals set the scale (default 0.000)\n"
           "  --tare DEC             active tare\n"
           "  --weight-status N      raw weighing status byte (default: stable, zero flag)\n"
           "  --frequency N          weight reports per second before the host sets one\n"
           "                         (0 to 100)\n"
           "  --opbox-status HEX     weighing-unit status answer, at least 9 bytes\n"
           "  --sensors N,N,N,N      printer sensor readings\n"
           "Faults (SEL is a Hecr command such as 0x5021, 'pecr' or 'all'; 'SEL:' may be left\n"
           "out for 'all'):\n"
           "  --silent               answer nothing\n"
           "  --ignore-first [SEL:]N leave the first N requests (of SEL) unanswered\n"
           "  --error [SEL:]N        answer with error response N (Hecr requests)\n"
           "  --delay [SEL:]MS       hold the answer back MS milliseconds\n"
           "  --report-before [SEL:]weight|status\n"
           "                         send a report as soon as the request arrives\n"
           "  --bad-crc SEL          damage the data CRC (Pecr: the checksum) of the answer\n"
           "  --bad-sum SEL          damage the header sum of the answer\n"
           "  --garbage [SEL:]N      N garbage bytes before the answer\n"
           "  --split [SEL:]MS       send the answer in two bursts MS milliseconds apart\n"
           "  --ecrid-ff             EcrId answers fourteen bytes 0xFF\n"
           "  --info-ack-only        device information answered with a bare acknowledgement\n"
           "  --info-silent          device information not answered\n"
           "  --read-rate N          take the host's bytes at N bytes a second (0: never)\n"
           "  --report-after [SEL:]weight|status\n"
           "                         a report in the same write right after the answer\n"
           "  --report-before-ack [SEL:]weight|status\n"
           "                         a report in the same write right before a bare\n"
           "                         acknowledgement\n"
           "  --store-changed N      keep the serial number sent with its Nth character\n"
           "                         (1 to 13) changed, and read that number back\n"
           "  --store-other-case     keep the serial number sent with its letters in the\n"
           "                         other case, and read that number back\n"
           "  --refuse-other-speed   leave a handshake unanswered whose speed code is not\n"
           "                         that of --baud (the transcript's handshake lines show\n"
           "                         each code)\n"
           "  --help                 this text\n";
}

namespace {

enum OptionId
{
    // Starting at 256, above every single-byte value, keeps these ids apart from the '?' that
    // getopt_long returns on an error.
    optLink = 256,
    optLog,
    optState,
    optBaud,
    optPace,
    optId,
    optModel,
    optFirmware,
    optInfoByte,
    optIp,
    optSettings,
    optText,
    optOpboxVersion,
    optSerial,
    optStatus,
    optStatusAt,
    optLabelWait,
    optUpgradeMs,
    optWeight,
    optTare,
    optWeightStatus,
    optFrequency,
    optOpboxStatus,
    optSensors,
    optSilent,
    optIgnoreFirst,
    optError,
    optDelay,
    optReportBefore,
    optBadCrc,
    optBadSum,
    optGarbage,
    optSplit,
    optEcridFF,
    optInfoAckOnly,
    optInfoSilent,
    optReadRate,
    optReportAfter,
    optReportBeforeAck,
    optStoreChanged,
    optStoreOtherCase,
    optRefuseOtherSpeed,
    optHelp
};

// With a null flag pointer, getopt_long returns the last field of the matching row, one of the ids
// above. The all-null row ends the table.
const option kOptions[] = {{"link", required_argument, nullptr, optLink},
                           {"log", required_argument, nullptr, optLog},
                           {"state", required_argument, nullptr, optState},
                           {"baud", required_argument, nullptr, optBaud},
                           {"pace", no_argument, nullptr, optPace},
                           {"id", required_argument, nullptr, optId},
                           {"model", required_argument, nullptr, optModel},
                           {"firmware", required_argument, nullptr, optFirmware},
                           {"info-byte", required_argument, nullptr, optInfoByte},
                           {"ip", required_argument, nullptr, optIp},
                           {"settings", required_argument, nullptr, optSettings},
                           {"text", required_argument, nullptr, optText},
                           {"opbox-version", required_argument, nullptr, optOpboxVersion},
                           {"serial", required_argument, nullptr, optSerial},
                           {"status", required_argument, nullptr, optStatus},
                           {"status-at", required_argument, nullptr, optStatusAt},
                           {"label-wait", required_argument, nullptr, optLabelWait},
                           {"upgrade-ms", required_argument, nullptr, optUpgradeMs},
                           {"weight", required_argument, nullptr, optWeight},
                           {"tare", required_argument, nullptr, optTare},
                           {"weight-status", required_argument, nullptr, optWeightStatus},
                           {"frequency", required_argument, nullptr, optFrequency},
                           {"opbox-status", required_argument, nullptr, optOpboxStatus},
                           {"sensors", required_argument, nullptr, optSensors},
                           {"silent", no_argument, nullptr, optSilent},
                           {"ignore-first", required_argument, nullptr, optIgnoreFirst},
                           {"error", required_argument, nullptr, optError},
                           {"delay", required_argument, nullptr, optDelay},
                           {"report-before", required_argument, nullptr, optReportBefore},
                           {"bad-crc", required_argument, nullptr, optBadCrc},
                           {"bad-sum", required_argument, nullptr, optBadSum},
                           {"garbage", required_argument, nullptr, optGarbage},
                           {"split", required_argument, nullptr, optSplit},
                           {"ecrid-ff", no_argument, nullptr, optEcridFF},
                           {"info-ack-only", no_argument, nullptr, optInfoAckOnly},
                           {"info-silent", no_argument, nullptr, optInfoSilent},
                           {"read-rate", required_argument, nullptr, optReadRate},
                           {"report-after", required_argument, nullptr, optReportAfter},
                           {"report-before-ack", required_argument, nullptr, optReportBeforeAck},
                           {"store-changed", required_argument, nullptr, optStoreChanged},
                           {"store-other-case", no_argument, nullptr, optStoreOtherCase},
                           {"refuse-other-speed", no_argument, nullptr, optRefuseOtherSpeed},
                           {"help", no_argument, nullptr, optHelp},
                           {nullptr, 0, nullptr, 0}};

// Upper bound for every millisecond value; 600000 ms is ten minutes.
constexpr unsigned long kMaxMs = 600000;

bool parseSelector(const std::string &text, CommandSelector &selector)
{
    // The words are compared exactly, so 'ALL' or 'Pecr' fall through to the number parse.
    if (text == "all") {
        selector.scope = CommandSelector::Scope::All;
        return true;
    }
    if (text == "pecr") {
        selector.scope = CommandSelector::Scope::Pecr;
        return true;
    }
    unsigned long code = 0;
    // Command codes are written in hexadecimal with or without the 0x.
    const std::string digits = text.compare(0, 2, "0x") == 0 ? text : "0x" + text;
    if (!parseNumber(digits, 0xFFFF, code))
        return false;
    selector.scope = CommandSelector::Scope::Hecr;
    selector.command = static_cast<std::uint16_t>(code);
    return true;
}

// "[SEL:]VALUE": the selector part is optional and means "all" when left out.
bool splitSelector(const std::string &text, CommandSelector &selector, std::string &value)
{
    // Only the first colon splits, so in 'pecr:200' the selector is 'pecr' and the value is '200'.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        // Without a colon, the selector is the default one and the whole text is the value.
        selector = CommandSelector();
        value = text;
        return true;
    }
    value = text.substr(colon + 1);
    // value is set even when the selector then fails to parse; every caller here discards both on
    // false.
    return parseSelector(text.substr(0, colon), selector);
}

bool parseList(const std::string &text, std::size_t count, unsigned long max,
               std::vector<unsigned long> &values)
{
    std::istringstream in(text);
    std::string item;
    values.clear();
    // Each comma-separated item must pass parseNumber with the given maximum, and the first bad
    // item stops the parse.
    while (std::getline(in, item, ',')) {
        unsigned long value = 0;
        if (!parseNumber(item, max, value))
            return false;
        values.push_back(value);
    }
    // The item count must be exact, so '1,2,3' is refused for a list of eight.
    return values.size() == count;
}

// "5.150" -> 0x5150: the module sends the version's four digits packed as nibbles.
bool parseFirmware(const std::string &text, std::uint16_t &out)
{
    // Accepts exactly one digit, a point and three digits.
    if (text.size() != 5 || text[1] != '.')
        return false;
    const std::string digits = text.substr(0, 1) + text.substr(2);
    unsigned long packed = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        // Each decimal digit fills one nibble, so '1.002' packs to 0x1002. Letters are refused, so
        // no nibble exceeds 9.
        packed = packed * 16 + static_cast<unsigned long>(c - '0');
    }
    out = static_cast<std::uint16_t>(packed);
    return true;
}

// "-12.345" -> counts -12345 with 3 decimals. The weight record carries a count of at most
// 31 bits, so a larger one is refused rather than sent as another number.
bool parseDecimal(const std::string &text, std::int64_t &counts, int &decimals)
{
    std::size_t i = 0;
    // Only a leading minus is taken; a '+' sign fails the digit test below.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    std::int64_t value = 0;
    int fraction = -1;
    bool anyDigit = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Only the first point marks the fraction; a second point fails the digit test.
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Checked after every digit, so the count is refused before it can grow past 31 bits.
        if (value > 0x7FFFFFFF)
            return false;
        anyDigit = true;
        // Counts the digits after the point, trailing zeros included, so '2.50' gives 250 counts
        // with 2 decimals.
        if (fraction >= 0)
            ++fraction;
    }
    // A lone '-' or '.' has no digit and is refused. '5.' has a fraction of zero digits and
    // therefore 0 decimals.
    if (!anyDigit || fraction > 5)
        return false;
    counts = negative ? -value : value;
    decimals = fraction < 0 ? 0 : fraction;
    return true;
}

bool parseIp(const std::string &text, std::array<std::uint8_t, 4> &out)
{
    std::istringstream in(text);
    std::string item;
    std::array<std::uint8_t, 4> parts{};
    std::size_t count = 0;
    while (std::getline(in, item, '.')) {
        unsigned long value = 0;
        // A fifth part is refused before it is parsed, and each part must be a number up to 255.
        if (count >= parts.size() || !parseNumber(item, 255, value))
            return false;
        parts[count++] = static_cast<std::uint8_t>(value);
    }
    // Fewer than four parts, as in '10.0.5', is refused too, and out is written only on success.
    if (count != parts.size())
        return false;
    out = parts;
    return true;
}

// Applies one option; false with a message when its value is not acceptable.
class OptionReader
{
public:
    explicit OptionReader(SimOptions &options) : fOptions(options) {}

    bool apply(int id, const std::string &value);
    bool finish(std::string &error);
    const std::string &error() const { return fError; }

private:
    // Always returns false, so a check can end in 'test || fail(...)' and return that value
    // directly.
    bool fail(const std::string &message)
    {
        fError = message;
        return false;
    }
    // The message names only the option; parseNumber gives no reason of its own to pass on.
    bool number(const std::string &value, unsigned long max, unsigned long &out, const char *what)
    {
        return parseNumber(value, max, out) || fail(std::string("bad value for ") + what);
    }
    // Each occurrence of the option appends one rule, so a fault can be given for several
    // selectors.
    template <typename Value>
    bool selectedNumber(const std::string &text, unsigned long max,
                        std::vector<FaultRule<Value>> &rules, const char *what)
    {
        FaultRule<Value> rule;
        std::string value;
        unsigned long n = 0;
        if (!splitSelector(text, rule.selector, value) || !parseNumber(value, max, n))
            return fail(std::string("bad value for ") + what);
        rule.value = static_cast<Value>(n);
        rules.push_back(rule);
        return true;
    }
    // The value part must be exactly 'weight' or 'status'.
    bool selectedReport(const std::string &text, std::vector<FaultRule<ReportKind>> &rules,
                        const char *what)
    {
        FaultRule<ReportKind> rule;
        std::string kind;
        if (!splitSelector(text, rule.selector, kind) || (kind != "weight" && kind != "status"))
            return fail(std::string(what) + " takes [SEL:]weight or [SEL:]status");
        rule.value = kind == "weight" ? ReportKind::Weight : ReportKind::Status;
        rules.push_back(rule);
        return true;
    }
    // The whole text is parsed as the selector, with no default and no value part; the rule's
    // value is simply true.
    bool selectorOnly(const std::string &text, std::vector<FaultRule<bool>> &rules,
                      const char *what)
    {
        FaultRule<bool> rule;
        rule.value = true;
        if (!parseSelector(text, rule.selector))
            return fail(std::string("bad value for ") + what);
        rules.push_back(rule);
        return true;
    }

    SimOptions &fOptions;
    std::string fError;
    // Weight and tare are kept as text for finish, which needs both at once to scale the tare.
    std::string fWeightText;
    std::string fTareText;
};

bool OptionReader::apply(int id, const std::string &value)
{
    ModuleState &state = fOptions.state;
    FaultOptions &faults = fOptions.faults;
    unsigned long n = 0;
    std::vector<unsigned long> list;
    switch (id) {
    case optLink:
        fOptions.linkPath = value;
        return true;
    case optLog:
        fOptions.transcriptPath = value;
        return true;
    case optState:
        fOptions.stateFilePath = value;
        return true;
    case optBaud:
        // Any rate from 50 to 4000000 is accepted here, including one such as 100000 that has no
        // entry in the termios table.
        if (!number(value, 4000000, n, "--baud") || n < 50)
            return fail("bad value for --baud");
        fOptions.baudRate = static_cast<int>(n);
        return true;
    case optPace:
        fOptions.pace = true;
        return true;
    case optReadRate:
        if (!number(value, 4000000, n, "--read-rate"))
            return false;
        fOptions.readRate = static_cast<long>(n);
        return true;
    case optId:
        // Any 32-bit value is accepted.
        if (!number(value, 0xFFFFFFFFul, n, "--id"))
            return false;
        state.identifier = static_cast<std::uint32_t>(n);
        return true;
    case optModel:
        // Accepts at most 15 characters, with no NUL byte inside.
        if (value.size() > 15 || value.find('\0') != std::string::npos)
            return fail("--model takes up to 15 characters");
        state.model = value;
        return true;
    case optFirmware:
        return parseFirmware(value, state.firmware) ||
               fail("--firmware takes a version such as 5.150");
    case optInfoByte:
        if (!number(value, 255, n, "--info-byte"))
            return false;
        state.infoByte = static_cast<std::uint8_t>(n);
        return true;
    case optIp:
        return parseIp(value, state.ipAddress) || fail("--ip takes an address such as 10.0.0.5");
    case optSettings:
        if (!parseList(value, 8, 255, list))
            return fail("--settings takes eight numbers 0..255");
        // parseList has already ensured there are exactly eight values.
        for (std::size_t i = 0; i < list.size(); ++i)
            state.settings[i] = static_cast<std::uint8_t>(list[i]);
        return true;
    case optText:
        if (value.size() != 2)
            return fail("--text takes two characters");
        state.twoCharacters = value;
        return true;
    case optOpboxVersion:
        // Takes exactly four hex digits written without a prefix; '0102' is read as 0x0102.
        if (value.size() != 4 || !parseNumber("0x" + value, 0xFFFF, n))
            return fail("--opbox-version takes four hexadecimal digits");
        state.weighingUnitVersion = static_cast<std::uint16_t>(n);
        return true;
    case optSerial:
        // Only the length is checked, not which characters are used.
        if (value.size() != ModuleState::kSerialLength)
            return fail("--serial takes 13 characters");
        state.serialNumber = value;
        return true;
    case optStatus:
        // The bytes are parsed straight into the state before their count is checked against the
        // record length.
        if (!parseHexBytes(value, state.printerStatus) || state.printerStatus.empty() ||
            state.printerStatus.size() > ModuleState::kStatusRecordLength)
            return fail("--status takes 1 to 21 bytes in hexadecimal");
        return true;
    case optStatusAt: {
        StatusChange change;
        const std::size_t colon = value.find(':');
        // For '1500:11', the status becomes the single byte 0x11, 1500 ms after the first request.
        // The delay is capped at kMaxMs.
        if (colon == std::string::npos || !parseNumber(value.substr(0, colon), kMaxMs, n) ||
            !parseHexBytes(value.substr(colon + 1), change.record) || change.record.empty() ||
            change.record.size() > ModuleState::kStatusRecordLength)
            return fail("--status-at takes MS:HEX");
        change.afterMs = static_cast<int>(n);
        // The option is repeatable: each occurrence adds one change, and
        // ScaleModule::armStatusChanges schedules all of them.
        fOptions.statusChanges.push_back(change);
        return true;
    }
    case optLabelWait:
        if (!number(value, kMaxMs, n, "--label-wait"))
            return false;
        fOptions.labelWaitMs = static_cast<int>(n);
        return true;
    case optUpgradeMs:
        if (!number(value, kMaxMs, n, "--upgrade-ms"))
            return false;
        fOptions.upgradeRestartMs = static_cast<int>(n);
        return true;
    case optWeight:
        // Only stored here; finish parses weight and tare together.
        fWeightText = value;
        return true;
    case optTare:
        fTareText = value;
        return true;
    case optWeightStatus:
        if (!number(value, 255, n, "--weight-status"))
            return false;
        state.weighing.statusOverride = static_cast<int>(n);
        return true;
    case optFrequency:
        // At most 100 reports a second, which gives a period of at least 10 ms in
        // ScaleModule::setFrequency.
        if (!number(value, 100, n, "--frequency"))
            return false;
        state.reportFrequency = static_cast<int>(n);
        return true;
    case optOpboxStatus:
        // Requires at least nine bytes, with no upper limit.
        if (!parseHexBytes(value, state.weighingUnitStatus) || state.weighingUnitStatus.size() < 9)
            return fail("--opbox-status takes at least 9 bytes in hexadecimal");
        return true;
    case optSensors:
        if (!parseList(value, 4, 0xFFFF, list))
            return fail("--sensors takes four numbers 0..65535");
        for (std::size_t i = 0; i < list.size(); ++i)
            state.sensorValues[i] = static_cast<std::uint16_t>(list[i]);
        return true;
    case optSilent:
        faults.silent = true;
        return true;
    case optIgnoreFirst:
        // The caps differ by option: ignored counts up to a million, error numbers 16-bit, delays
        // and split gaps kMaxMs, and garbage 4096 bytes.
        return selectedNumber(value, 1000000, faults.ignoreFirst, "--ignore-first");
    case optError:
        return selectedNumber(value, 0xFFFF, faults.errors, "--error");
    case optDelay:
        return selectedNumber(value, kMaxMs, faults.delaysMs, "--delay");
    case optReportBefore:
        return selectedReport(value, faults.reportsBefore, "--report-before");
    case optReportAfter:
        return selectedReport(value, faults.reportsAfter, "--report-after");
    case optReportBeforeAck:
        return selectedReport(value, faults.reportsBeforeAck, "--report-before-ack");
    case optBadCrc:
        return selectorOnly(value, faults.badCrc, "--bad-crc");
    case optBadSum:
        return selectorOnly(value, faults.badHeaderSum, "--bad-sum");
    case optGarbage:
        return selectedNumber(value, 4096, faults.garbage, "--garbage");
    case optSplit:
        return selectedNumber(value, kMaxMs, faults.splitGapMs, "--split");
    case optEcridFF:
        faults.serialAllFF = true;
        return true;
    case optInfoAckOnly:
        faults.infoAckOnly = true;
        return true;
    case optInfoSilent:
        faults.infoSilent = true;
        return true;
    case optStoreChanged:
        // Positions count from 1, so 0 is refused here.
        if (!number(value, ModuleState::kSerialLength, n, "--store-changed") || n < 1)
            return fail("--store-changed takes a position 1 to 13");
        faults.storeChangedAt = static_cast<int>(n);
        return true;
    case optStoreOtherCase:
        faults.storeOtherCase = true;
        return true;
    case optRefuseOtherSpeed:
        faults.refuseOtherSpeed = true;
        return true;
    default:
        // Reached only for an id in kOptions that has no case above.
        return fail("unknown option");
    }
}

bool OptionReader::finish(std::string &error)
{
    WeighingState &weighing = fOptions.state.weighing;
    // The weight is parsed first because the tare's decimals are checked against it. An empty
    // text, meaning the option was absent or given empty, leaves the state's weight untouched.
    if (!fWeightText.empty() &&
        !parseDecimal(fWeightText, weighing.grossCounts, weighing.decimals)) {
        error = "--weight takes a number with up to 5 decimals, at most 2147483647 without "
                "its point";
        return false;
    }
    if (!fTareText.empty()) {
        std::int64_t tare = 0;
        int decimals = 0;
        // The tare must not be negative and may not carry more decimals than the weight.
        if (!parseDecimal(fTareText, tare, decimals) || tare < 0 || decimals > weighing.decimals) {
            error = "--tare takes a positive number with no more decimals than --weight";
            return false;
        }
        // Scales the tare up to the weight's decimals. With --weight 1.500 and --tare 0.5, the
        // tare of 5 at 1 decimal is multiplied by 10 twice to give 500 counts. The tare is below
        // 2^31 and has at most 5 decimals, so the int64 cannot overflow.
        for (; decimals < weighing.decimals; ++decimals)
            tare *= 10;
        weighing.tareCounts = tare;
        // Giving --tare turns the tare on even when its value is 0.
        weighing.tareActive = true;
    }
    // Checked here rather than in apply because the two flags may come in either order.
    if (fOptions.faults.infoAckOnly && fOptions.faults.infoSilent) {
        error = "--info-ack-only and --info-silent exclude each other";
        return false;
    }
    return true;
}

} // namespace

ParseResult parseSimOptions(int argc, char **argv, SimOptions &options, std::string &error)
{
    OptionReader reader(options);
    // Resetting optind makes getopt_long start from argv[1] on every call. Setting opterr to 0
    // stops it printing its own messages, since errors are returned through error instead.
    optind = 1;
    opterr = 0;
    int id = 0;
    // The short-option string is empty, so only the long options in kOptions are recognised.
    while ((id = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
        if (id == optHelp)
            return ParseResult::ShowHelp;
        if (id == '?' || id == ':') {
            // The message quotes the argv element that getopt_long has just consumed.
            error = std::string("unknown option or missing value: ") + argv[optind - 1];
            return ParseResult::Error;
        }
        // Options without a value receive an empty string, because optarg is null for them.
        if (!reader.apply(id, optarg ? optarg : "")) {
            error = reader.error();
            return ParseResult::Error;
        }
    }
    // Any argument left over once the options end is refused, so a stray positional word is an
    // error.
    if (optind < argc) {
        error = std::string("unexpected argument: ") + argv[optind];
        return ParseResult::Error;
    }
    // The rules that span options are applied only after every option has been read.
    return reader.finish(error) ? ParseResult::Run : ParseResult::Error;
}

} // namespace tsxsim
