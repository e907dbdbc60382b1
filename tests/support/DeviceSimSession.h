#ifndef DEVICESIMSESSION_H
#define DEVICESIMSESSION_H

// What the label and download tests share: the library's one device opened on a module
// simulator in a board tree of its own, the frames the module received read back from its
// transcript, and the library's error and progress callbacks recorded.

#include "SimHarness.h"
#include "libDazovVEZ.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPair>
#include <QScopedPointer>
#include <QThread>
#include <QtTest>

#include <functional>
#include <mutex>

namespace LibraryEvents {

struct Recorded
{
    std::mutex lock;
    QList<QPair<int, QByteArray>> errors;
    QList<QPair<int, int>> progress;
};

inline Recorded &recorded()
{
    static Recorded events;
    return events;
}

inline void onError(int number, const char *text)
{
    std::lock_guard<std::mutex> guard(recorded().lock);
    recorded().errors.append(qMakePair(number, QByteArray(text)));
}

// Called on each progress report after it was recorded (the caller's thread, between two
// blocks of a download), for tests that act at a given block.
inline std::function<void(int, int)> &progressHook()
{
    static std::function<void(int, int)> hook;
    return hook;
}

inline void onProgress(int total, int done)
{
    {
        std::lock_guard<std::mutex> guard(recorded().lock);
        recorded().progress.append(qMakePair(total, done));
    }
    if (progressHook())
        progressHook()(total, done);
}

inline void install()
{
    DAZOV_TSXLIB::InitOnErrorCallBack(onError);
    DAZOV_TSXLIB::InitOnProgressCallBack(onProgress);
}

inline void clear()
{
    std::lock_guard<std::mutex> guard(recorded().lock);
    recorded().errors.clear();
    recorded().progress.clear();
}

// The texts the error callback got with that number, in order.
inline QList<QByteArray> errorTexts(int number)
{
    std::lock_guard<std::mutex> guard(recorded().lock);
    QList<QByteArray> texts;
    for (const auto &error : recorded().errors) {
        if (error.first == number)
            texts << error.second;
    }
    return texts;
}

inline QList<QPair<int, int>> progress()
{
    std::lock_guard<std::mutex> guard(recorded().lock);
    return recorded().progress;
}

} // namespace LibraryEvents

class DeviceSimSession
{
public:
    ~DeviceSimSession() { close(); }

    // Starts the simulator with the arguments and opens the library's device on it.
    bool open(const QStringList &arguments = QStringList())
    {
        close();
        fSim.reset(new SimHarness::SimRun);
        if (!fSim->start(arguments)) {
            qWarning("%s", qPrintable(fSim->error()));
            return false;
        }
        qputenv("Q6_SYSROOT", QFile::encodeName(fSim->root()));
        QDir(fSim->root()).mkpath(QStringLiteral("etc"));
        DAZOV_TSXLIB::SetCommName("/dev/ttyS1");
        return DAZOV_TSXLIB::Open() && DAZOV_TSXLIB::Active();
    }

    void close()
    {
        LibraryEvents::progressHook() = nullptr;
        DAZOV_TSXLIB::Close();
        fSim.reset();
        qunsetenv("Q6_SYSROOT");
    }

    QString root() const { return fSim->root(); }
    qint64 simulatorPid() const { return fSim->pid(); }
    QStringList transcript() const { return fSim->transcript(); }
    QString transcriptPath() const { return fSim->transcriptPath(); }
    // A file in the board tree with that content; its path in the local 8-bit encoding.
    QByteArray writeFile(const QString &name, const QByteArray &content) const
    {
        QFile file(fSim->root() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QByteArray();
        return QFile::encodeName(file.fileName());
    }

    QStringList receivedLines() const
    {
        QStringList lines;
        for (const QString &line : fSim->transcript()) {
            if (line.startsWith(QLatin1String("rx")))
                lines << line;
        }
        return lines;
    }
    int receivedCount() const { return int(receivedLines().size()); }

    // The received frames after the first `from`, once the module has taken a Formfeed
    // sent as a marker: everything the call under test sent is in front of it.
    QStringList linesBeforeMarker(int from) const
    {
        if (!DAZOV_TSXLIB::Formfeed())
            return QStringList{QStringLiteral("marker not answered")};
        QStringList lines = receivedLines().mid(from);
        const QList<SimHarness::HecrFrame> last =
            SimHarness::receivedHecr(lines.isEmpty() ? QStringList() : QStringList{lines.last()});
        if (last.size() != 1 || last.first().command != 0x500C)
            return QStringList{QStringLiteral("marker not last")};
        lines.removeLast();
        return lines;
    }
    QList<SimHarness::HecrFrame> hecrBeforeMarker(int from) const
    {
        return SimHarness::receivedHecr(linesBeforeMarker(from));
    }

private:
    QScopedPointer<SimHarness::SimRun> fSim;
};

// The commands of Hecr frames, in order.
inline QList<int> commandsOf(const QList<SimHarness::HecrFrame> &frames)
{
    QList<int> commands;
    for (const SimHarness::HecrFrame &frame : frames)
        commands << frame.command;
    return commands;
}

// count copies of value (Qt 5's QList has no such constructor).
inline QList<int> repeatedValue(int count, int value)
{
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values << value;
    return values;
}

#endif // DEVICESIMSESSION_H
