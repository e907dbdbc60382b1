#ifndef QTCOMPAT_H
#define QTCOMPAT_H

// The few places where Qt 5.15 and Qt 6 differ, kept in one header so that no other
// file needs a version test.

#include <QSettings>
#include <QTextCodec>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QRecursiveMutex>
using MRecursiveMutex = QRecursiveMutex;
#else
#include <QMutex>
class MRecursiveMutex : public QMutex
{
public:
    MRecursiveMutex() : QMutex(QMutex::Recursive) {}
};
#endif

// INI files of the platform are UTF-8; Qt 6 reads them so without being told.
inline void useUtf8IniCodec(QSettings &settings)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#else
    Q_UNUSED(settings)
#endif
}

#endif // QTCOMPAT_H
