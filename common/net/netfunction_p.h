#ifndef NETFUNCTION_P_H
#define NETFUNCTION_P_H

// Shared by the source files of MNetwork.

#include "SysRoot.h"

#include <QDebug>
#include <QString>

namespace MNetworkPrivate {

// A file or script below the board's /etc.
inline QString etcPath(const QString &relative)
{
    return MSysRoot::path(QStringLiteral("/etc") + QLatin1Char('/') + relative);
}

// A debug line of the operation, written only while MNetwork::fEnDebug is set.
void debugLine(const char *operation, const QString &text);

} // namespace MNetworkPrivate

#endif // NETFUNCTION_P_H
