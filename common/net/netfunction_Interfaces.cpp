// MNetwork's interfaces file: reading a stanza, and editing the file line by line.
//
// The file is edited, not regenerated: what the program does not manage (comments, source
// lines, other address families, options it does not model, methods it does not know,
// mappings and the logical interfaces they choose from) stays where it was, because the
// same file is edited by hand and by the image's own tools, and ifupdown refuses the whole
// file, loopback included, over one bad line. The file is read as ifupdown reads it: lines
// continued with a backslash are one line.

#include "netfunction.h"

#include "ConfigFiles.h"
#include "netfunction_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QRegularExpression>
#include <QVector>

using MNetworkPrivate::shown;

namespace {

const char kHeaderCreatedBy[] = "# Created by Morvanta software (";
const int kMaxMetric = 999999;

bool isIPv4(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

// The prefix length of an IPv4 netmask whose one bits are contiguous, 1 to 32; -1 for any
// other address.
int netmaskPrefix(const QHostAddress &netmask)
{
    if (!isIPv4(netmask))
        return -1;
    const quint32 bits = netmask.toIPv4Address();
    const quint32 inverted = ~bits;
    if (bits == 0 || (inverted & (inverted + 1)) != 0)
        return -1;
    int prefix = 0;
    for (quint32 b = bits; b != 0; b <<= 1)
        ++prefix;
    return prefix;
}

QHostAddress netmaskOfPrefix(int prefix)
{
    if (prefix < 1 || prefix > 32)
        return QHostAddress();
    return QHostAddress(quint32(0xffffffffu << (32 - prefix)));
}

// The words of a line as ifupdown splits them.
QStringList fieldsOf(const QString &line)
{
    return line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool isSameWord(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool isCommentOrBlank(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'));
}

// The interfaces file as ifupdown reads it: a line that ends in a backslash goes on in the
// next one (the backslash dropped, the next line joined as it is), but a comment line never
// goes on. Each logical line keeps the physical lines it came from, so that a line the edit
// leaves alone is written back byte for byte.
struct LogicalLines
{
    QStringList texts;       // continuations joined: what is read and matched
    QStringList raw;         // the physical lines of each, joined with line ends
    QVector<int> firstLines; // the index of each one's first physical line
};

LogicalLines joinContinuations(const QStringList &physical)
{
    LogicalLines logical;
    for (int i = 0; i < physical.size(); ++i) {
        const int first = i;
        QString text = physical.at(i);
        QStringList raw{text};
        if (!text.trimmed().startsWith(QLatin1Char('#'))) {
            while (text.endsWith(QLatin1Char('\\'))) {
                text.chop(1);
                if (i + 1 >= physical.size())
                    break;
                ++i;
                text += physical.at(i);
                raw << physical.at(i);
            }
        }
        logical.texts << text;
        logical.raw << raw.join(QLatin1Char('\n'));
        logical.firstLines << first;
    }
    return logical;
}

// The words that make ifupdown start a new stanza; an option block ends at the first of
// them.
bool startsStanza(const QString &line)
{
    if (isCommentOrBlank(line))
        return false;
    const QString word = fieldsOf(line).value(0).toLower();
    return word == QLatin1String("iface") || word == QLatin1String("auto") ||
           word == QLatin1String("mapping") || word == QLatin1String("source") ||
           word == QLatin1String("source-directory") || word == QLatin1String("rename") ||
           word == QLatin1String("no-auto-down") || word == QLatin1String("no-scripts") ||
           word.startsWith(QLatin1String("allow-"));
}

// An "auto", "allow-auto" or "allow-hotplug" line: the lines that make an interface
// enabled. ifupdown reads "allow-auto" as "auto"; other classes ("allow-ppp") enable
// nothing here and their lines are left as they are.
bool isEnablingLine(const QStringList &fields)
{
    return fields.size() > 1 &&
           (isSameWord(fields.first(), "auto") || isSameWord(fields.first(), "allow-auto") ||
            isSameWord(fields.first(), "allow-hotplug"));
}

bool namesInterface(const QStringList &fields, const QString &name)
{
    for (int i = 1; i < fields.size(); ++i) {
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// One "iface NAME inet METHOD" stanza of the file.
struct InetStanza
{
    QString name;
    QString method;      // as written
    int ifaceLine = -1;  // index of the iface line
    int optionsEnd = -1; // one past its last option line
    int blockEnd = -1;   // the next stanza's first line, or the end of the file
};

bool isInetIfaceLine(const QStringList &fields)
{
    return fields.size() >= 3 && isSameWord(fields.at(0), "iface") &&
           isSameWord(fields.at(2), "inet");
}

QList<InetStanza> inetStanzas(const QStringList &lines)
{
    QList<InetStanza> stanzas;
    for (int i = 0; i < lines.size(); ++i) {
        if (isCommentOrBlank(lines.at(i)))
            continue;
        const QStringList fields = fieldsOf(lines.at(i));
        if (!isInetIfaceLine(fields))
            continue;
        InetStanza stanza;
        stanza.name = fields.at(1);
        stanza.method = fields.value(3);
        stanza.ifaceLine = i;
        stanza.optionsEnd = i + 1;
        int j = i + 1;
        for (; j < lines.size() && !startsStanza(lines.at(j)); ++j) {
            if (!isCommentOrBlank(lines.at(j)))
                stanza.optionsEnd = j + 1;
        }
        stanza.blockEnd = j;
        stanzas << stanza;
    }
    return stanzas;
}

// The logical interfaces that mapping blocks name on their "map" lines. The mapping's
// script picks one of them when the physical interface comes up, so their stanzas are the
// mapping author's: never dropped, never edited.
QStringList mappedNames(const QStringList &lines)
{
    QStringList names;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = fieldsOf(lines.at(i));
        if (isCommentOrBlank(lines.at(i)) || !isSameWord(fields.value(0), "mapping"))
            continue;
        const QStringList physical = fields.mid(1);
        for (int j = i + 1; j < lines.size() && !startsStanza(lines.at(j)); ++j) {
            const QStringList option = fieldsOf(lines.at(j));
            if (isCommentOrBlank(lines.at(j)) || !isSameWord(option.value(0), "map"))
                continue;
            for (const QString &word : option.mid(1)) {
                if (!physical.contains(word, Qt::CaseInsensitive))
                    names << word;
            }
        }
    }
    return names;
}

// The first inet stanza of the name; ifupdown reads no second one for the same family.
const InetStanza *findStanza(const QList<InetStanza> &stanzas, const QString &name)
{
    for (const InetStanza &stanza : stanzas) {
        if (stanza.name.compare(name, Qt::CaseInsensitive) == 0)
            return &stanza;
    }
    return nullptr;
}

int methodOfWord(const QString &method)
{
    if (isSameWord(method, "dhcp"))
        return MInterfaceSettings::imDHCP;
    if (isSameWord(method, "static"))
        return MInterfaceSettings::imStatic;
    if (isSameWord(method, "loopback"))
        return MInterfaceSettings::imLoopback;
    return MInterfaceSettings::imUnknown;
}

QHostAddress ipv4Of(const QString &text)
{
    const QHostAddress address(text);
    return isIPv4(address) ? address : QHostAddress();
}

// A netmask as ifupdown takes it: dotted or as a prefix length.
QHostAddress netmaskOf(const QString &text)
{
    bool isNumber = false;
    const int prefix = text.toInt(&isNumber);
    return isNumber ? netmaskOfPrefix(prefix) : ipv4Of(text);
}

// What an option line of a stanza says; options are known by their first word, as
// ifupdown knows them, so that an "up" or "post-up" command holding the word "gateway"
// is never read or rewritten as the gateway.
struct StanzaOptions
{
    QHostAddress cidrNetmask; // from an address written with a prefix
    bool addressHasPrefix = false;
    bool hasNetmaskLine = false;
};

void readStanzaOption(const QString &line, MInterfaceSettings *settings, StanzaOptions *options)
{
    static const QRegularExpression macAddress(
        QStringLiteral("^([0-9a-fA-F]{2}:){5}[0-9a-fA-F]{2}$"));
    if (isCommentOrBlank(line))
        return;
    const QStringList fields = fieldsOf(line);
    if (fields.size() < 2)
        return;
    const QString key = fields.first().toLower();
    const QString rest = line.trimmed().mid(fields.first().size()).trimmed();
    if (key == QLatin1String("address")) {
        const int slash = fields.at(1).indexOf(QLatin1Char('/'));
        settings->fAddress = ipv4Of(fields.at(1).left(slash));
        options->addressHasPrefix = slash >= 0;
        options->cidrNetmask =
            slash >= 0 ? netmaskOfPrefix(fields.at(1).mid(slash + 1).toInt()) : QHostAddress();
    } else if (key == QLatin1String("netmask")) {
        settings->fNetmask = netmaskOf(fields.at(1));
        options->hasNetmaskLine = true;
    } else if (key == QLatin1String("gateway")) {
        settings->fGateway = ipv4Of(fields.at(1));
    } else if (key == QLatin1String("metric")) {
        settings->fMetric = qBound(0, fields.at(1).toInt(), kMaxMetric);
    } else if (key == QLatin1String("hwaddress")) {
        for (int i = 1; i < fields.size(); ++i) {
            if (macAddress.match(fields.at(i)).hasMatch()) {
                settings->fHwAddress = fields.at(i);
                break;
            }
        }
    } else if (key == QLatin1String("wpa-conf")) {
        settings->fWpaConf = rest;
    } else if (key == QLatin1String("dns-domain")) {
        settings->fDnsDomain = rest;
    } else if (key == QLatin1String("dns-nameservers")) {
        for (int i = 1; i < fields.size(); ++i) {
            const QHostAddress server(fields.at(i));
            if (!server.isNull())
                settings->fDnsServers << server;
        }
    }
}

MInterfaceSettings readSettings(const QStringList &lines, const QString &name,
                                StanzaOptions *options = nullptr)
{
    MInterfaceSettings settings;
    settings.fName = name;
    for (const QString &line : lines) {
        const QStringList fields = fieldsOf(line);
        if (isEnablingLine(fields) && namesInterface(fields, name))
            settings.fEnabled = true;
    }
    const QList<InetStanza> stanzas = inetStanzas(lines);
    const InetStanza *stanza = findStanza(stanzas, name);
    if (!stanza)
        return settings;
    settings.fPresent = true;
    settings.fIndex = stanza->ifaceLine;
    settings.fMethod = methodOfWord(stanza->method);
    settings.fUnknownMethod = settings.fMethod == MInterfaceSettings::imUnknown;
    StanzaOptions local;
    StanzaOptions *read = options ? options : &local;
    for (int i = stanza->ifaceLine + 1; i < stanza->blockEnd; ++i)
        readStanzaOption(lines.at(i), &settings, read);
    if (!read->hasNetmaskLine && read->addressHasPrefix)
        settings.fNetmask = read->cidrNetmask;
    return settings;
}

QString commentForInterface(const QString &name)
{
    static const struct
    {
        const char *prefix;
        const char *comment;
    } comments[] = {
        {"eth0", "# The wired interface"},
        {"wlan10", "# The AP wireless interface"},
        {"wlan0", "# The wireless interface"},
        {"ppp0", "# The GRPS/3G/4G interface"},
    };
    for (const auto &entry : comments) {
        if (name.startsWith(QLatin1String(entry.prefix), Qt::CaseInsensitive))
            return QLatin1String(entry.comment);
    }
    return QString();
}

// Whether the list writes a stanza for the interface: the loopback always, others when
// present and enabled.
bool isWritten(const MInterfaceSettings &settings)
{
    return settings.fMethod == MInterfaceSettings::imLoopback ||
           (settings.fPresent && settings.fEnabled);
}

QString methodWord(int method)
{
    switch (method) {
    case MInterfaceSettings::imStatic:
        return QStringLiteral("static");
    case MInterfaceSettings::imLoopback:
        return QStringLiteral("loopback");
    default:
        return QStringLiteral("dhcp");
    }
}

QString serversText(const QList<QHostAddress> &servers)
{
    QStringList texts;
    for (const QHostAddress &server : servers)
        texts << server.toString();
    return texts.join(QLatin1Char(' '));
}

// The value of each option line the program owns, as it is to be written; empty: no line.
struct OwnedOptions
{
    QString address;
    QString netmask;
    QString gateway;
    QString metric;
    QString dnsDomain;
    QString dnsServers;
};

OwnedOptions ownedOptions(const MInterfaceSettings &settings, bool prefixForm)
{
    OwnedOptions options;
    if (settings.fMethod == MInterfaceSettings::imStatic) {
        const int prefix = netmaskPrefix(settings.fNetmask);
        options.address = settings.fAddress.toString();
        if (prefixForm && prefix > 0)
            options.address += QStringLiteral("/%1").arg(prefix);
        else if (!settings.fNetmask.isNull())
            options.netmask = settings.fNetmask.toString();
        if (!settings.fGateway.isNull())
            options.gateway = settings.fGateway.toString();
    }
    if (settings.fMethod == MInterfaceSettings::imLoopback)
        return options;
    if (settings.fMetric > 0)
        options.metric = QString::number(settings.fMetric);
    options.dnsDomain = settings.fDnsDomain;
    options.dnsServers = serversText(settings.fDnsServers);
    return options;
}

// A new stanza, laid out as the program always wrote it.
QStringList newStanzaLines(const MInterfaceSettings &settings, bool alreadyEnabled)
{
    QStringList lines;
    const QString name = settings.fName;
    if (settings.fMethod == MInterfaceSettings::imLoopback) {
        lines << QStringLiteral("# The loopback interface");
        if (!alreadyEnabled)
            lines << QStringLiteral("auto %1").arg(name);
        lines << QStringLiteral("iface %1 inet loopback").arg(name) << QString();
        return lines;
    }
    const QString comment = commentForInterface(name);
    if (!comment.isEmpty())
        lines << comment;
    if (!alreadyEnabled)
        lines << QStringLiteral("auto %1").arg(name);
    lines << QStringLiteral("iface %1 inet %2").arg(name, methodWord(settings.fMethod));
    const OwnedOptions options = ownedOptions(settings, false);
    const QList<QPair<const char *, QString>> values = {
        {"address", options.address},      {"netmask", options.netmask},
        {"gateway", options.gateway},      {"metric", options.metric},
        {"dns-domain", options.dnsDomain}, {"dns-nameservers", options.dnsServers}};
    for (const auto &value : values) {
        if (!value.second.isEmpty())
            lines << QStringLiteral(" %1 %2").arg(QLatin1String(value.first), value.second);
    }
    lines << QString();
    return lines;
}

// The checks of one interface of the list before anything is written. A field is checked
// when it is to be written: as a new stanza, or changed from what the file holds (a value
// the file already holds and the list leaves alone stays as it was). Empty when the
// interface may be saved, else the refusal's text.
QString refusedField(const MInterfaceSettings &settings, const MInterfaceSettings *inFile)
{
    const QString name = settings.fName;
    if (!MConfigFiles::isInterfaceName(name))
        return QStringLiteral("Refused interface name: \"%1\".").arg(shown(name));
    if (!isWritten(settings) || settings.fMethod == MInterfaceSettings::imLoopback)
        return QString();
    const auto changed = [inFile](auto field, const auto &value) {
        return !inFile || inFile->*field != value;
    };
    if (settings.fMethod == MInterfaceSettings::imStatic) {
        if (changed(&MInterfaceSettings::fAddress, settings.fAddress) && !isIPv4(settings.fAddress))
            return QStringLiteral("Refused address of %1: \"%2\" is no IPv4 address.")
                .arg(name, settings.fAddress.toString());
        if (changed(&MInterfaceSettings::fNetmask, settings.fNetmask) &&
            !settings.fNetmask.isNull() && netmaskPrefix(settings.fNetmask) < 0)
            return QStringLiteral("Refused netmask of %1: \"%2\" is no IPv4 netmask.")
                .arg(name, settings.fNetmask.toString());
        if (changed(&MInterfaceSettings::fGateway, settings.fGateway) &&
            !settings.fGateway.isNull() && !isIPv4(settings.fGateway))
            return QStringLiteral("Refused gateway of %1: \"%2\" is no IPv4 address.")
                .arg(name, settings.fGateway.toString());
    }
    if (settings.fMetric < 0 || settings.fMetric > kMaxMetric)
        return QStringLiteral("Refused metric of %1: %2.").arg(name).arg(settings.fMetric);
    if (changed(&MInterfaceSettings::fDnsDomain, settings.fDnsDomain) &&
        !settings.fDnsDomain.isEmpty() && !MConfigFiles::isHostName(settings.fDnsDomain))
        return QStringLiteral("Refused dns-domain of %1: \"%2\".")
            .arg(name, shown(settings.fDnsDomain));
    for (const QHostAddress &server : settings.fDnsServers) {
        if (server.isNull())
            return QStringLiteral("Refused dns-nameservers of %1: an empty address.").arg(name);
    }
    return QString();
}

// The edit of the interfaces file, line by line: each old line is kept, replaced or
// dropped, and new lines go before an old line or at the end.
class LineEdit
{
public:
    // The logical lines, each written back as its physical lines unless replaced.
    explicit LineEdit(const LogicalLines &lines)
        : fLines(lines.texts), fRaw(lines.raw), fReplaced(fLines.size()),
          fIsReplaced(fLines.size(), false), fDropped(fLines.size(), false), fBefore(fLines.size())
    {}

    const QStringList &lines() const { return fLines; }
    void replace(int index, const QString &line)
    {
        fReplaced[index] = line;
        fIsReplaced[index] = true;
    }
    void drop(int index) { fDropped[index] = true; }
    void insertBefore(int index, const QStringList &lines) { fBefore[index] << lines; }
    // New stanzas, after a blank line.
    void append(const QStringList &lines) { fAppended << lines; }
    // Option lines of the file's last stanza, right after its last line.
    void extendLast(const QStringList &lines) { fExtended << lines; }

    QStringList result() const
    {
        QStringList out;
        for (int i = 0; i < fLines.size(); ++i) {
            out << fBefore.at(i);
            if (!fDropped.at(i))
                out << (fIsReplaced.at(i) ? fReplaced.at(i) : fRaw.at(i));
        }
        // A last line ending in a backslash would take the next one into itself; a blank
        // line ends it as ifupdown reads it, and is no stanza's end.
        if ((!fExtended.isEmpty() || !fAppended.isEmpty()) && !out.isEmpty() &&
            out.last().endsWith(QLatin1Char('\\')))
            out << QString();
        out << fExtended;
        if (!fAppended.isEmpty() && !out.isEmpty() && !out.last().trimmed().isEmpty())
            out << QString();
        out << fAppended;
        return out;
    }

private:
    QStringList fLines;
    QStringList fRaw;
    QVector<QString> fReplaced;
    QVector<bool> fIsReplaced;
    QVector<bool> fDropped;
    QVector<QStringList> fBefore;
    QStringList fExtended;
    QStringList fAppended;
};

// The stanza's lines of an owned option key, in the option block.
QList<int> optionLines(const QStringList &lines, const InetStanza &stanza, const char *key)
{
    QList<int> found;
    for (int i = stanza.ifaceLine + 1; i < stanza.optionsEnd; ++i) {
        if (!isCommentOrBlank(lines.at(i)) && isSameWord(fieldsOf(lines.at(i)).value(0), key))
            found << i;
    }
    return found;
}

QString indentOf(const QString &line)
{
    int i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return line.left(i);
}

// Sets one owned option of an existing stanza: its first line is rewritten in place
// (indent kept), further lines of the same key go, and a missing one is added after the
// stanza's last option line.
void setOption(LineEdit *edit, const InetStanza &stanza, const char *key, const QString &value,
               const QString &indent)
{
    const QList<int> existing = optionLines(edit->lines(), stanza, key);
    const QString line = QStringLiteral("%1%2 %3").arg(indent, QLatin1String(key), value);
    for (int k = 0; k < existing.size(); ++k) {
        if (k == 0 && !value.isEmpty())
            edit->replace(existing.at(k), indentOf(edit->lines().at(existing.at(k))) +
                                              QLatin1String(key) + QLatin1Char(' ') + value);
        else
            edit->drop(existing.at(k));
    }
    if (existing.isEmpty() && !value.isEmpty()) {
        if (stanza.optionsEnd < edit->lines().size())
            edit->insertBefore(stanza.optionsEnd, {line});
        else
            edit->extendLast({line});
    }
}

// The owned option lines of a stanza brought to the list's values; a value equal to what
// the file says leaves its line alone, prefix form and all.
void editOptions(LineEdit *edit, const InetStanza &stanza, const MInterfaceSettings &wanted,
                 const MInterfaceSettings &inFile, const StanzaOptions &fileOptions)
{
    const QStringList &lines = edit->lines();
    QString indent = QStringLiteral(" ");
    for (int i = stanza.ifaceLine + 1; i < stanza.optionsEnd; ++i) {
        if (!isCommentOrBlank(lines.at(i))) {
            indent = indentOf(lines.at(i));
            break;
        }
    }
    const bool prefixForm = fileOptions.addressHasPrefix && !fileOptions.hasNetmaskLine;
    const OwnedOptions options = ownedOptions(wanted, prefixForm);
    const bool isStatic = wanted.fMethod == MInterfaceSettings::imStatic;
    const bool wasStatic = inFile.fMethod == MInterfaceSettings::imStatic;
    // Address lines belong to the static method: a DHCP stanza's are left as they are,
    // and a stanza leaving the static method loses them.
    if (isStatic || wasStatic) {
        const bool addressSame = isStatic && wasStatic && wanted.fAddress == inFile.fAddress &&
                                 wanted.fNetmask == inFile.fNetmask;
        if (!addressSame) {
            setOption(edit, stanza, "address", options.address, indent);
            setOption(edit, stanza, "netmask", options.netmask, indent);
        }
        if (!(isStatic && wasStatic && wanted.fGateway == inFile.fGateway))
            setOption(edit, stanza, "gateway", options.gateway, indent);
    }
    if (wanted.fMethod == MInterfaceSettings::imLoopback)
        return;
    if (wanted.fMetric != inFile.fMetric)
        setOption(edit, stanza, "metric", options.metric, indent);
    if (wanted.fDnsDomain != inFile.fDnsDomain)
        setOption(edit, stanza, "dns-domain", options.dnsDomain, indent);
    if (wanted.fDnsServers != inFile.fDnsServers)
        setOption(edit, stanza, "dns-nameservers", options.dnsServers, indent);
}

// Takes the names off the enabling lines; a line left without a name goes.
void dropEnablingMentions(LineEdit *edit, const QStringList &names)
{
    if (names.isEmpty())
        return;
    const QStringList &lines = edit->lines();
    for (int i = 0; i < lines.size(); ++i) {
        if (isCommentOrBlank(lines.at(i)))
            continue;
        const QStringList fields = fieldsOf(lines.at(i));
        if (!isEnablingLine(fields))
            continue;
        QStringList kept{fields.first()};
        for (int k = 1; k < fields.size(); ++k) {
            if (!names.contains(fields.at(k), Qt::CaseInsensitive))
                kept << fields.at(k);
        }
        if (kept.size() == fields.size())
            continue;
        if (kept.size() == 1)
            edit->drop(i);
        else
            edit->replace(i, indentOf(lines.at(i)) + kept.join(QLatin1Char(' ')));
    }
}

bool isEnabledInLines(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const QStringList fields = fieldsOf(line);
        if (!isCommentOrBlank(line) && isEnablingLine(fields) && namesInterface(fields, name))
            return true;
    }
    return false;
}

// Removes a stanza the list no longer writes: its lines, the blank lines after it and the
// comment line the program put before it.
void dropStanza(LineEdit *edit, const InetStanza &stanza)
{
    const QStringList &lines = edit->lines();
    for (int i = stanza.ifaceLine; i < stanza.blockEnd; ++i) {
        if (i < stanza.optionsEnd || lines.at(i).trimmed().isEmpty())
            edit->drop(i);
        else
            break;
    }
    const QString comment = commentForInterface(stanza.name);
    for (int i = stanza.ifaceLine - 1; i >= 0 && !comment.isEmpty(); --i) {
        const QStringList fields = fieldsOf(lines.at(i));
        if (isEnablingLine(fields) && fields.size() == 2 && namesInterface(fields, stanza.name))
            continue;
        if (lines.at(i).trimmed() == comment)
            edit->drop(i);
        break;
    }
}

bool isOwnHeader(const QStringList &lines)
{
    return lines.size() >= 4 && lines.at(0) == QLatin1String("#") &&
           lines.at(1) == QLatin1String("# Network configuration file.") &&
           lines.at(2).startsWith(QLatin1String(kHeaderCreatedBy)) &&
           lines.at(2).endsWith(QLatin1String(").")) && lines.at(3).isEmpty();
}

QStringList ownHeader()
{
    return {QStringLiteral("#"), QStringLiteral("# Network configuration file."),
            QStringLiteral("%1%2).").arg(QLatin1String(kHeaderCreatedBy),
                                         QCoreApplication::applicationName()),
            QString()};
}

// The new interfaces file from the old one and the list, or a refusal in *refused.
QStringList editLines(QStringList lines, const QList<MInterfaceSettings> &list, QString *refused)
{
    // The header is the program's own: it is written once, at the top.
    if (isOwnHeader(lines))
        lines = lines.mid(4);
    const LogicalLines logical = joinContinuations(lines);
    lines = logical.texts;
    const QList<InetStanza> stanzas = inetStanzas(lines);
    const QStringList mapped = mappedNames(lines);
    const auto isOwned = [&mapped](const QString &name) {
        return !mapped.contains(name, Qt::CaseInsensitive);
    };

    QStringList seen;
    for (const MInterfaceSettings &settings : list) {
        if (seen.contains(settings.fName, Qt::CaseInsensitive)) {
            *refused = QStringLiteral("Refused interface name: %1 is listed twice.")
                           .arg(shown(settings.fName));
            return {};
        }
        seen << settings.fName;
        if (!isOwned(settings.fName))
            continue;
        const InetStanza *stanza = findStanza(stanzas, settings.fName);
        const MInterfaceSettings inFile =
            stanza ? readSettings(lines, stanza->name) : MInterfaceSettings();
        *refused = refusedField(settings, stanza && isWritten(settings) ? &inFile : nullptr);
        if (!refused->isEmpty())
            return {};
    }

    LineEdit edit(logical);
    QStringList notEnabled;
    for (const InetStanza &stanza : stanzas) {
        // A method the program does not model (manual, ppp, ...) is not the program's: such
        // a stanza stays as written; the list only says whether it comes up at boot.
        const bool listed = seen.contains(stanza.name, Qt::CaseInsensitive);
        if (!listed && isOwned(stanza.name) &&
            methodOfWord(stanza.method) != MInterfaceSettings::imUnknown) {
            dropStanza(&edit, stanza);
            notEnabled << stanza.name;
        }
    }
    for (const MInterfaceSettings &settings : list) {
        if (!isOwned(settings.fName))
            continue;
        const InetStanza *stanza = findStanza(stanzas, settings.fName);
        const bool enabledInFile = isEnabledInLines(lines, settings.fName);
        if (!stanza) {
            if (isWritten(settings))
                edit.append(newStanzaLines(settings, enabledInFile));
            else
                notEnabled << settings.fName;
            continue;
        }
        const int fileMethod = methodOfWord(stanza->method);
        const bool kept = fileMethod == MInterfaceSettings::imUnknown &&
                          settings.fMethod == MInterfaceSettings::imUnknown;
        if (fileMethod == MInterfaceSettings::imLoopback &&
            settings.fMethod == MInterfaceSettings::imLoopback) {
            // The loopback stanza is written whole or not at all: nothing of it to edit.
            if (settings.fEnabled && !enabledInFile)
                edit.insertBefore(stanza->ifaceLine, {QStringLiteral("auto %1").arg(stanza->name)});
            continue;
        }
        if (!kept && !isWritten(settings)) {
            // Every inet stanza of the name goes: a second one left behind would become
            // the interface on the next reading.
            for (const InetStanza &other : stanzas) {
                if (other.name.compare(stanza->name, Qt::CaseInsensitive) == 0 &&
                    methodOfWord(other.method) != MInterfaceSettings::imUnknown)
                    dropStanza(&edit, other);
            }
            notEnabled << stanza->name;
            continue;
        }
        const bool wantEnabled = kept ? settings.fPresent && settings.fEnabled : true;
        if (wantEnabled && !enabledInFile)
            edit.insertBefore(stanza->ifaceLine, {QStringLiteral("auto %1").arg(stanza->name)});
        else if (!wantEnabled && enabledInFile)
            notEnabled << stanza->name;
        if (kept)
            continue;
        if (!isSameWord(stanza->method, methodWord(settings.fMethod).toLatin1().constData()))
            edit.replace(stanza->ifaceLine, QStringLiteral("%1iface %2 inet %3")
                                                .arg(indentOf(lines.at(stanza->ifaceLine)),
                                                     stanza->name, methodWord(settings.fMethod)));
        StanzaOptions fileOptions;
        const MInterfaceSettings inFile = readSettings(lines, stanza->name, &fileOptions);
        editOptions(&edit, *stanza, settings, inFile, fileOptions);
    }
    dropEnablingMentions(&edit, notEnabled);
    return ownHeader() + edit.result();
}

} // namespace

namespace MNetworkPrivate {

QStringList readLines(const QString &path, bool *exists)
{
    bool opened = false;
    QString text = QString::fromUtf8(MConfigFiles::readAll(path, &opened));
    if (exists)
        *exists = opened;
    if (text.isEmpty())
        return {};
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QByteArray joinLines(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    return text;
}

QString shown(const QString &value)
{
    return MConfigFiles::shown(value);
}

void refusal(const char *operation, const QString &text)
{
    qWarning().noquote() << operation << text;
}

QStringList inetStanzaNames(const QStringList &lines)
{
    QStringList names;
    for (const InetStanza &stanza : inetStanzas(joinContinuations(lines).texts))
        names << stanza.name;
    // An interface with two inet stanzas is still one interface: listing it twice would
    // write its stanza twice.
    names.removeDuplicates();
    return names;
}

MInterfaceSettings settingsFromLines(const QStringList &lines, const QString &name)
{
    const LogicalLines logical = joinContinuations(lines);
    MInterfaceSettings settings = readSettings(logical.texts, name);
    // The index a reader of the file counts: its physical lines.
    if (settings.fIndex >= 0)
        settings.fIndex = logical.firstLines.at(settings.fIndex);
    return settings;
}

QStringList editedInterfaces(const QStringList &lines, const QList<MInterfaceSettings> &list,
                             QString *refused)
{
    return editLines(lines, list, refused);
}

} // namespace MNetworkPrivate
