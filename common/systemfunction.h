#ifndef SYSTEMFUNCTION_H
#define SYSTEMFUNCTION_H

#include <QObject>
#include <QString>

class MSystemFunction : public QObject
{
    Q_OBJECT
public:
    // The C library's text for an error number.
    static QString SysErrorMessage(int errorNumber);
};

#endif // SYSTEMFUNCTION_H
