#ifndef VEZSTATUS_H
#define VEZSTATUS_H

// The driver's error table: the module's and the library's error numbers with the texts the
// driver logs and shows, in the driver's translation context. The unit keeps the maker's
// name, VEzStatus, with its helper object MTSxStatus.

#include <QList>
#include <QObject>
#include <QString>

class VEzDriver;

// Helper object of the TS driver; it carries no operations of its own.
class MTSxStatus : public QObject
{
    Q_OBJECT

public:
    MTSxStatus(VEzDriver *driver, QObject *parent);

    VEzDriver *driver() const { return fDriver; }

private:
    VEzDriver *fDriver;
};

// One entry of the driver's error table: a library or module error number and its text.
struct MTSxErrors
{
    int code;
    QString text;
};

// The driver's error table, texts translated in the driver's context. The entry -1
// ("Error code not found.") stays last: lookups fall back to the last entry.
QList<MTSxErrors> vezErrorTable();

#endif // VEZSTATUS_H
