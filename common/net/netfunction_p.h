#ifndef NETFUNCTION_P_H
#define NETFUNCTION_P_H

// Shared by the source files of MNetwork.

#include "SysRoot.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QString>
#include <QStringList>

class MInterfaceSettings;

namespace MNetworkPrivate {

// A file or script below the board's /etc.
inline QString etcPath(const QString &relative)
{
    return MSysRoot::path(QStringLiteral("/etc") + QLatin1Char('/') + relative);
}

// A debug line of the operation, written only while MNetwork::fEnDebug is set.
void debugLine(const char *operation, const QString &text);

// A refused value or a failed write: always logged, whatever MNetwork::fEnDebug says.
void refusal(const char *operation, const QString &text);

// A value as a log line may show it: control characters as \xNN, so that a refused value
// cannot split or forge a line of the log.
QString shown(const QString &value);

// The file as lines; a final line end gives no empty last line. Empty for a missing file.
QStringList readLines(const QString &path, bool *exists = nullptr);
// Every line followed by a line end.
QByteArray joinLines(const QStringList &lines);

// The interfaces file's inet stanza names, each once, in the file's order.
QStringList inetStanzaNames(const QStringList &lines);
// One interface as the interfaces file's lines describe it.
MInterfaceSettings settingsFromLines(const QStringList &lines, const QString &name);
// The interfaces file's new lines: the old ones edited to the list. Empty, with the
// refusal's text in *refused, when a value of the list may not be written.
QStringList editedInterfaces(const QStringList &lines, const QList<MInterfaceSettings> &list,
                             QString *refused);

} // namespace MNetworkPrivate

#endif // NETFUNCTION_P_H
