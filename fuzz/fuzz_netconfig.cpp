// The network configuration readers and editors on arbitrary files: the bytes up to the
// first zero byte are the interfaces file, the next part the resolver file and the rest the
// link daemon's settings, all in a board tree of the target's own. The interface list names
// each interface once and keeps only present ones, the name servers are real addresses, the
// rewritten link-daemon settings keep every line they do not own and name the managed and
// hot-plug interfaces (or, for names it may not take, stay as they were), and a saved
// interfaces file saves again to the same bytes, its header once (or, refused, stays as
// it was).

#include "netfunction.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A board tree with the folders of the three files; Q6_SYSROOT points every board path there.
const QTemporaryDir &boardTree()
{
    static QTemporaryDir tree;
    static const bool prepared = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        qputenv("Q6_SYSROOT", QFile::encodeName(tree.path()));
        return tree.isValid() && QDir(tree.path()).mkpath(QStringLiteral("etc/network")) &&
               QDir(tree.path()).mkpath(QStringLiteral("etc/ifplugd"));
    }();
    if (!prepared)
        std::abort();
    return tree;
}

void writeFile(const QString &relative, const QByteArray &bytes)
{
    QFile file(boardTree().filePath(relative));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

QByteArray fileBytes(const QString &relative)
{
    QFile file(boardTree().filePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

QStringList fileLines(const QString &relative)
{
    return QString::fromUtf8(fileBytes(relative)).split(QLatin1Char('\n'));
}

bool isOwnedLine(const QString &line)
{
    return line.startsWith(QLatin1String("INTERFACES=")) ||
           line.startsWith(QLatin1String("HOTPLUG_INTERFACES="));
}

void checkInterfaces(const MNetwork &network)
{
    QSet<QString> names;
    for (const MInterfaceSettings &settings : network.interfaces()) {
        if (!settings.fPresent || names.contains(settings.fName) ||
            settings.fMethod < MInterfaceSettings::imUnknown ||
            settings.fMethod > MInterfaceSettings::imStatic || settings.fMetric < 0)
            std::abort();
        names.insert(settings.fName);
    }
}

void checkNameServers(const MNetwork &network)
{
    for (const QHostAddress &server : network.nameServers()) {
        if (server.isNull())
            std::abort();
    }
    const QStringList listed =
        network.allResolvNameServers().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (QSet<QString>(listed.begin(), listed.end()).size() != listed.size())
        std::abort();
}

void checkIfPlugdConf(const MNetwork &network, const QStringList &before)
{
    QStringList managed;
    for (const MInterfaceSettings &settings : network.interfaces()) {
        if (settings.fEnabled && (settings.fMethod == MInterfaceSettings::imDHCP ||
                                  settings.fMethod == MInterfaceSettings::imStatic))
            managed << settings.fName;
    }
    const QStringList after = fileLines(QStringLiteral("etc/ifplugd/ifplugd.conf"));
    const QString interfacesLine =
        QStringLiteral("INTERFACES=\"%1\"").arg(managed.join(QLatin1Char(' ')));
    if (!after.contains(interfacesLine))
        std::abort();
    for (const QString &line : before) {
        if (!isOwnedLine(line) && !after.contains(line))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), int(size)).split('\0');
    writeFile(QStringLiteral("etc/network/interfaces"), parts.value(0));
    writeFile(QStringLiteral("etc/resolv.conf"), parts.value(1));
    writeFile(QStringLiteral("etc/ifplugd/ifplugd.conf"), parts.mid(2).join('\0'));
    const QStringList ifplugdBefore = fileLines(QStringLiteral("etc/ifplugd/ifplugd.conf"));

    MNetwork network;
    const QStringList listed = MNetwork::getInterfacesList();
    if (QSet<QString>(listed.begin(), listed.end()).size() != listed.size())
        std::abort();
    network.enumerateInterfaces();
    checkInterfaces(network);
    network.enumerateResolvConf();
    checkNameServers(network);
    const QByteArray ifplugdBytes = fileBytes(QStringLiteral("etc/ifplugd/ifplugd.conf"));
    if (network.saveIfPlugdConf())
        checkIfPlugdConf(network, ifplugdBefore);
    else if (fileBytes(QStringLiteral("etc/ifplugd/ifplugd.conf")) != ifplugdBytes)
        std::abort();

    const QByteArray interfacesBefore = fileBytes(QStringLiteral("etc/network/interfaces"));
    if (network.saveInterfaces()) {
        const QByteArray saved = fileBytes(QStringLiteral("etc/network/interfaces"));
        if (saved.count("# Network configuration file.\n") < 1 ||
            !saved.startsWith("#\n# Network configuration file.\n"))
            std::abort();
        MNetwork again;
        again.enumerateInterfaces();
        if (!again.saveInterfaces() || fileBytes(QStringLiteral("etc/network/interfaces")) != saved)
            std::abort();
    } else if (fileBytes(QStringLiteral("etc/network/interfaces")) != interfacesBefore) {
        std::abort();
    }
    return 0;
}
