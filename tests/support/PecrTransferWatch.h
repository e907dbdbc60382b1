#ifndef PECRTRANSFERWATCH_H
#define PECRTRANSFERWATCH_H

// Follows the module simulator's transcript on a thread of its own while a firmware transfer
// runs, and checks each Pecr request the module gets as it comes: every frame readable, none
// sent twice (a try repeated: the module's answer to the one before was lost or refused),
// the blocks numbered on from 32 after the start, and the end's sum that of the blocks the
// module took. At the first wrong one it notes why and ends the simulator (the test started
// it), so that the transfer fails at its next write instead of waiting out the tries of
// every block and the end at the transfer's own long time-out; the test then fails on the
// noted reason. The time-out of ctest stays a guard against a hang, not the way a broken
// frame is found.
//
// For transfers in which every request must go through; rows that make the module refuse
// on purpose check their transcript afterwards instead.

#include "SimHarness.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/types.h>

class PecrTransferWatch
{
public:
    // Watches the lines the transcript gets after the first `from`; with lastBlock, only up
    // to the block of that number (counted from 1), for a row whose module is to fail after it.
    PecrTransferWatch(const QString &transcriptPath, qint64 simulatorPid, int from,
                      int lastBlock = -1)
        : fPath(transcriptPath), fPid(simulatorPid), fFrom(from), fLastBlock(lastBlock)
    {
        fThread = std::thread([this] { run(); });
    }
    ~PecrTransferWatch() { stop(); }
    PecrTransferWatch(const PecrTransferWatch &) = delete;
    PecrTransferWatch &operator=(const PecrTransferWatch &) = delete;

    // Looks at what came last and ends the watch; the fault found, empty when none.
    QString finish()
    {
        stop();
        return fault();
    }

    QString fault() const
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fFault;
    }

private:
    static constexpr int kFirstBlock = 32;

    void stop()
    {
        fStop = true;
        if (fThread.joinable())
            fThread.join();
    }

    void run()
    {
        int next = fFrom;
        for (;;) {
            // Read once more after being told to stop: what came last is checked too.
            const bool last = fStop.load();
            const QStringList lines = transcript();
            for (; next < lines.size(); ++next) {
                if (fLastBlock > 0 && fNextBlock > kFirstBlock + fLastBlock - 1)
                    return;
                const QString found = check(lines[next]);
                if (!found.isEmpty()) {
                    noteFault(found);
                    return;
                }
            }
            if (last)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QStringList transcript() const
    {
        QFile file(fPath);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        const QByteArray text = file.readAll();
        // Only whole lines: the simulator writes each in one go, but a read may still end
        // inside the last.
        const int end = int(text.lastIndexOf('\n'));
        return end < 0 ? QStringList()
                       : QString::fromLatin1(text.left(end))
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Why the line is wrong, empty when it is right.
    QString check(const QString &line)
    {
        const QString tag = line.section(QLatin1Char(' '), 0, 0);
        if (tag.startsWith(QLatin1String("tx"))) {
            fAnswered = true;
            return QString();
        }
        if (tag.startsWith(QLatin1String("rx-bad")))
            return QStringLiteral("the module could not read a frame: %1").arg(line.left(60));
        if (!tag.startsWith(QLatin1String("rx")) || tag.startsWith(QLatin1String("rx-raw")))
            return QString();
        const QByteArray frame = QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1());
        const QByteArray payload = SimHarness::unpackPecr(frame);
        if (payload.isEmpty())
            return QString(); // a Hecr request: the lock, the unlock, the reports' frequency
        if (payload == fLastRequest) {
            return fAnswered ? QStringLiteral("a Pecr request went out again although the "
                                              "module answered it (command %1, parameter %2)")
                                   .arg(quint8(payload[0]))
                                   .arg(parameterOf(payload))
                             : QStringLiteral("the module did not answer a Pecr request "
                                              "(command %1, parameter %2)")
                                   .arg(quint8(payload[0]))
                                   .arg(parameterOf(payload));
        }
        fLastRequest = payload;
        fAnswered = false;
        return checkFirmwareRequest(payload);
    }

    QString checkFirmwareRequest(const QByteArray &payload)
    {
        constexpr int kFirmware = 0x0F;
        constexpr int kStart = 0;
        constexpr int kEnd = 1;
        if (quint8(payload[0]) != kFirmware)
            return QString();
        const int parameter = parameterOf(payload);
        const QByteArray data = payload.mid(3, 256);
        if (parameter == kStart) {
            fNextBlock = kFirstBlock;
            fSum = 0;
            return QString();
        }
        if (parameter == kEnd) {
            const int announced = quint8(data[0]) | (quint8(data[1]) << 8);
            return announced == fSum ? QString()
                                     : QStringLiteral("the end announces the sum %1, the blocks "
                                                      "the module took add up to %2")
                                           .arg(announced)
                                           .arg(fSum);
        }
        if (parameter != fNextBlock)
            return QStringLiteral("block %1 came where block %2 was due")
                .arg(parameter)
                .arg(fNextBlock);
        ++fNextBlock;
        for (char byte : data)
            fSum = quint16(fSum + quint8(byte));
        return QString();
    }

    static int parameterOf(const QByteArray &payload)
    {
        return quint8(payload[1]) | (quint8(payload[2]) << 8);
    }

    void noteFault(const QString &fault)
    {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fFault = fault;
        }
        // A silent module makes the waiting try end at its time-out and every later write
        // fail at once.
        if (fPid > 0)
            ::kill(pid_t(fPid), SIGTERM);
    }

    const QString fPath;
    const qint64 fPid;
    const int fFrom;
    const int fLastBlock;
    std::atomic<bool> fStop{false};
    mutable std::mutex fLock;
    QString fFault;
    std::thread fThread;
    // Touched by the watching thread alone.
    QByteArray fLastRequest;
    bool fAnswered = false;
    int fNextBlock = -1;
    quint16 fSum = 0;
};

#endif // PECRTRANSFERWATCH_H
