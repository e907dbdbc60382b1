#ifndef QTCOMPAT_H
#define QTCOMPAT_H

// The few places where Qt 5.15 and Qt 6 differ, kept in one header so that no other
// file needs a version test.

#include <QProcess>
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

// A process that runs a setup function in the child between fork and exec. The function
// must be async-signal-safe: it runs in a copy of a possibly multi-threaded parent.
class MChildSetupProcess : public QProcess
{
public:
    explicit MChildSetupProcess(void (*setup)(), QObject *parent = nullptr)
        : QProcess(parent), fSetup(setup)
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        setChildProcessModifier(fSetup);
#endif
    }

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
protected:
    void setupChildProcess() override
    {
        fSetup();
    }
#endif

private:
    void (*fSetup)();
};

#endif // QTCOMPAT_H
