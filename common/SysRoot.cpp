#include "SysRoot.h"

#include <QDir>

namespace MSysRoot {

QString root()
{
    // Read every time: tests change the variable while the process runs.
    QString value = qEnvironmentVariable("Q6_SYSROOT");
    while (value.size() > 1 && value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value == QLatin1String("/") ? QString() : value;
}

QString path(const QString &boardPath)
{
    if (!boardPath.startsWith(QLatin1Char('/')))
        return boardPath;
    return root() + boardPath;
}

} // namespace MSysRoot
