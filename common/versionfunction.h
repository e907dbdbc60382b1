#ifndef VERSIONFUNCTION_H
#define VERSIONFUNCTION_H

#include <QObject>
#include <QStringList>

class MVersionFunction : public QObject
{
    Q_OBJECT
public:
    // "Linux Embedded", the kernel version and the kernel release.
    static QStringList getOSName();
};

#endif // VERSIONFUNCTION_H
