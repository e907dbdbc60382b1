#ifndef PATHWORKS_H
#define PATHWORKS_H

#include <QDir>
#include <QObject>
#include <QString>

// Helpers for the program's work directory.
class MPathWorks : public QObject
{
    Q_OBJECT
public:
    // name inside the program's directory.
    static QString getFileNameInWorkDir(const QString &name);
    // Deletes everything below dir, and dir itself when removeSelf is set. Links are
    // removed, never followed. False when something could not be deleted.
    static bool removeDir(const QDir &dir, bool removeSelf);
};

#endif // PATHWORKS_H
