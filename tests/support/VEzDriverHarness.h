#ifndef VEZDRIVERHARNESS_H
#define VEZDRIVERHARNESS_H

// What the driver tests share: the driver's log lines, read back from a log file of the
// test's own; the simulated module with the requests it received; the driver's signals.

#include "LogSystem.h"
#include "Q6ScaleTSARMDriver.h"
#include "SimHarness.h"

#include "libDazovVEZ.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

class DriverLog
{
public:
    DriverLog()
    {
        MLogSystem::instance()->setLogFileName(fDir.filePath(QStringLiteral("driver.log")));
    }

    // Everything logged so far, once the log's worker has written it.
    QByteArray text() const
    {
        for (int i = 0; i < 400 && !MLogSystem::instance()->sync(); ++i)
            QThread::msleep(5);
        QFile file(fDir.filePath(QStringLiteral("driver.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The level of the first line holding text ("{5}" for an error), empty when none does.
    QByteArray levelOf(const QByteArray &text) const
    {
        for (const QByteArray &line : this->text().split('\n')) {
            if (!line.contains(text))
                continue;
            const int start = int(line.indexOf('{'));
            const int end = int(line.indexOf('}', start));
            return start >= 0 && end > start ? line.mid(start, end - start + 1) : QByteArray();
        }
        return QByteArray();
    }

private:
    QTemporaryDir fDir;
};

// The module of a driver test: the simulator in a board tree of its own, with Q6_SYSROOT
// pointing there while it runs. The library keeps one connection per process, so the
// module closes it when it goes, whatever driver opened it.
class SimModule
{
public:
    ~SimModule()
    {
        DAZOV_TSXLIB::Close();
        VEzDriver driver; // clears the drivers' class-wide open flag
        driver.close();
        qunsetenv("Q6_SYSROOT");
    }

    bool start(const QStringList &arguments = QStringList())
    {
        if (!fSim.start(arguments))
            return false;
        qputenv("Q6_SYSROOT", QFile::encodeName(fSim.root()));
        return true;
    }
    QString error() const { return fSim.error(); }

    // Opens the driver on the module's line, as the scale software configures it.
    static bool connect(VEzDriver &driver)
    {
        driver.setCOMPort(QStringLiteral("ttyS1"));
        driver.setCOMBaudRate(QStringLiteral("115200"));
        return driver.init();
    }

    // A Hecr request as the module received it.
    struct Request
    {
        int command = 0;
        int parameter = 0;
        QByteArray data;
    };

    // Every Hecr request the module received, in order (commandFilter -1: all of them).
    QList<Request> requests(int commandFilter = -1) const
    {
        QList<Request> found;
        for (const QString &line : fSim.transcript()) {
            if (!line.startsWith(QLatin1String("rx ")))
                continue;
            const QByteArray bytes = QByteArray::fromHex(line.mid(3).toLatin1());
            // Pecr frames (the open's handshakes) start differently and are left out.
            if (bytes.size() < 13 || (uchar(bytes[0]) != 0xAA && uchar(bytes[0]) != 0xAB))
                continue;
            Request request;
            request.command = bigEndian(bytes, 5);
            request.parameter = bigEndian(bytes, 7);
            request.data = bytes.mid(13, bigEndian(bytes, 10));
            if (commandFilter < 0 || request.command == commandFilter)
                found.append(request);
        }
        return found;
    }

    // The single data byte of each request with this command, in order.
    QList<int> sentBytes(int command) const
    {
        QList<int> values;
        for (const Request &request : requests(command))
            values.append(request.data.isEmpty() ? -1 : uchar(request.data.at(0)));
        return values;
    }

    int transcriptLines() const { return int(fSim.transcript().size()); }
    // The lines of the module's transcript so far.
    QStringList transcript() const { return fSim.transcript(); }
    QString root() const { return fSim.root(); }
    QString transcriptPath() const { return fSim.transcriptPath(); }
    qint64 pid() const { return fSim.pid(); }

    // Number of frames the module has received so far.
    int receivedCount() const { return int(SimHarness::receivedFrames(fSim.transcript()).size()); }

    // The Hecr frames received after the first `from`, once the module has taken a Formfeed
    // sent as a marker: everything the call under test sent is in front of it. A marker
    // that is not answered or not last gives a list holding one frame of command -1.
    QList<SimHarness::HecrFrame> hecrBeforeMarker(int from) const
    {
        const bool answered = DAZOV_TSXLIB::Formfeed();
        QList<SimHarness::HecrFrame> frames;
        for (const QByteArray &frame : SimHarness::receivedFrames(fSim.transcript()).mid(from))
            frames.append(SimHarness::scanHecr(frame));
        if (!answered || frames.isEmpty() || frames.takeLast().command != 0x500C) {
            SimHarness::HecrFrame failed;
            failed.command = -1;
            return {failed};
        }
        return frames;
    }

    // The commands of those frames, in order; {-1} where the marker failed.
    QList<int> commandsBeforeMarker(int from) const
    {
        QList<int> commands;
        for (const SimHarness::HecrFrame &frame : hecrBeforeMarker(from))
            commands.append(frame.command);
        return commands;
    }

private:
    static int bigEndian(const QByteArray &bytes, int at)
    {
        return (uchar(bytes.at(at)) << 8) | uchar(bytes.at(at + 1));
    }

    SimHarness::SimRun fSim;
};

// What each driver test starts from: a log of its own and a module to start. The module
// goes first, so what its clean-up logs still has a log to go to.
struct DriverBench
{
    DriverLog log;
    SimModule module;

    // Starts the module with these arguments; why it would not start goes to the test's output.
    bool startModule(const QStringList &arguments = QStringList())
    {
        if (module.start(arguments))
            return true;
        qWarning("%s", qPrintable(module.error()));
        return false;
    }

    // Starts the module with these arguments and opens the driver on it.
    bool connect(VEzDriver &driver, const QStringList &arguments = QStringList())
    {
        return startModule(arguments) && SimModule::connect(driver);
    }
};

// One recorder on all the driver's signals: their names in the order they came.
class DriverSignals : public QObject
{
public:
    explicit DriverSignals(VEzDriver &driver)
    {
        record(driver, &VEzDriver::weightInfoUpdated, "weightInfoUpdated");
        record(driver, &VEzDriver::statusUpdated, "statusUpdated");
        record(driver, &VEzDriver::noPaperError, "noPaperError");
        record(driver, &VEzDriver::scaleLabelTaked, "scaleLabelTaked");
        record(driver, &VEzDriver::scaleLabelOut, "scaleLabelOut");
        record(driver, &VEzDriver::needRecalibratePrinter, "needRecalibratePrinter");
        record(driver, &VEzDriver::onNeedSetPrinterParams, "onNeedSetPrinterParams");
        QObject::connect(
            &driver, &VEzDriver::progressUpdated, this, [this](int progress, int maximum) {
                fNames.append(QStringLiteral("progressUpdated(%1,%2)").arg(progress).arg(maximum));
            });
        QObject::connect(
            &driver, &VEzDriver::errorUpdated, this, [this](int code, const QString &text) {
                fNames.append(QStringLiteral("errorUpdated(%1,%2)").arg(code).arg(text));
            });
    }

    // The names since the last call, blank-separated.
    QString take()
    {
        const QString names = fNames.join(QLatin1Char(' '));
        fNames.clear();
        return names;
    }

private:
    void record(VEzDriver &driver, void (VEzDriver::*signal)(), const char *name)
    {
        QObject::connect(&driver, signal, this,
                         [this, name] { fNames.append(QLatin1String(name)); });
    }

    QStringList fNames;
};

#endif // VEZDRIVERHARNESS_H
