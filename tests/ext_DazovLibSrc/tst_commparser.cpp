// The command parser against a scripted module: the test holds the pty's master end, reads
// the requests the parser writes and answers them burst by burst with its own timing. The
// parser reaches the pty through a board tree (Q6_SYSROOT/dev/ttyS1), whose sysfs shows the
// line as a USB adapter at its default latency, the line with the longest quiet gap, unless
// a test makes it look like another kind.

#include "AbstractCommParser.h"
#include "CommSenders.h"
#include "DazovCommands.h"
#include "HecrProtocol.h"
#include "LibGlobals.h"
#include "PecrProtocol.h"
#include "SerialPort.h"
#include "SimHarness.h"
#include "SysfsTree.h"

#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <mutex>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace DAZOV_TSXLIB;

namespace {

// What the event callbacks saw, from the reader thread.
struct CallbackLog
{
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<stDazovOpBoxData> weights;
    std::vector<stDazovVEZStatus> statuses;

    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex);
        errors.clear();
        weights.clear();
        statuses.clear();
    }
    int weightCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return int(weights.size());
    }
    int statusCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return int(statuses.size());
    }
};

CallbackLog gLog;

void onError(int errorNo, const char *text)
{
    std::lock_guard<std::mutex> guard(gLog.mutex);
    gLog.errors.emplace_back(errorNo, text);
}

void onWeight(stDazovOpBoxData data)
{
    std::lock_guard<std::mutex> guard(gLog.mutex);
    gLog.weights.push_back(data);
}

void onStatus(stDazovVEZStatus status)
{
    std::lock_guard<std::mutex> guard(gLog.mutex);
    gLog.statuses.push_back(status);
}

QByteArray hecrFrame(int command, const QByteArray &data = QByteArray(),
                     ProtocolOption option = poMainBoard, int parameter = 0)
{
    HecrProtocol protocol(option);
    protocol.setCommand(command);
    protocol.setParameter(parameter);
    QByteArray frame(HecrProtocol::frameLength(int(data.size())), '\0');
    protocol.packData(reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()),
                      reinterpret_cast<unsigned char *>(frame.data()));
    return frame;
}

QByteArray pecrFrame(int command, const QByteArray &data)
{
    unsigned char payload[PecrProtocol::kPayloadLength] = {};
    payload[0] = static_cast<unsigned char>(command);
    memcpy(payload + PecrProtocol::kDataOffset, data.constData(), size_t(data.size()));
    PecrProtocol::setPayloadChecksum(payload);
    QByteArray frame(PecrProtocol::kFrameLength, '\0');
    PecrProtocol protocol;
    protocol.packData(payload, sizeof payload, reinterpret_cast<unsigned char *>(frame.data()));
    frame[0] = char(PecrProtocol::kAnswerStart);
    return frame;
}

QByteArray errorResponse(int errorNo)
{
    QByteArray data("\x00"
                    "E",
                    2);
    data.append(char(errorNo >> 8)).append(char(errorNo & 0xFF));
    return hecrFrame(0x800D, data);
}

// A weight report of the weighing unit; status bit 1 is the overload.
QByteArray weightReport(unsigned char status)
{
    QByteArray data = QByteArray::fromHex("0001000300003039");
    data[0] = char(status);
    return hecrFrame(0x8300, data, poOpBox);
}

const QByteArray kAnswerData("serial-13chr", 12);

// One part of a scripted answer: bytes sent after a pause.
struct Burst
{
    int pauseMs;
    QByteArray bytes;
};
using Script = QVector<Burst>;

// The module's end of the line.
class PtyPeer
{
public:
    PtyPeer()
    {
        fMaster = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fMaster >= 0 && grantpt(fMaster) == 0 && unlockpt(fMaster) == 0)
            fSlaveName = ptsname(fMaster);
    }
    ~PtyPeer()
    {
        if (fMaster >= 0)
            ::close(fMaster);
    }
    bool isValid() const { return fMaster >= 0 && !fSlaveName.isEmpty(); }
    QByteArray slaveName() const { return fSlaveName; }

    // Bytes that arrive within ms, or until count bytes are there.
    QByteArray receive(int ms, int count = INT_MAX)
    {
        QByteArray all;
        QElapsedTimer timer;
        timer.start();
        while (all.size() < count && timer.elapsed() < ms) {
            pollfd watch = {fMaster, POLLIN, 0};
            if (poll(&watch, 1, 10) <= 0)
                continue;
            char chunk[512];
            const ssize_t got = read(fMaster, chunk, sizeof chunk);
            if (got > 0)
                all.append(chunk, int(got));
        }
        return all;
    }
    bool send(const QByteArray &bytes)
    {
        return write(fMaster, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Plays the bursts; returns the longest time that passed between two of them.
    qint64 play(const Script &script)
    {
        qint64 longest = 0;
        QElapsedTimer sincePrevious;
        for (const Burst &burst : script) {
            QThread::msleep(static_cast<unsigned long>(burst.pauseMs));
            if (sincePrevious.isValid())
                longest = std::max(longest, sincePrevious.elapsed());
            send(burst.bytes);
            sincePrevious.start();
        }
        return longest;
    }

private:
    int fMaster = -1;
    QByteArray fSlaveName;
};

qint64 elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

QStringList threadIds()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
}

int threadCount()
{
    return threadIds().size();
}

// The run state letter of one of our threads (R, S, ...), from its stat line.
char threadState(const QString &tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    const int afterName = line.lastIndexOf(')');
    return afterName >= 0 && afterName + 2 < line.size() ? line.at(afterName + 2) : '?';
}

// Where one of our threads sleeps, as the kernel shows it: "poll N forever" (or "poll N
// <time-out>") while it waits in poll or ppoll on N descriptors, "other" in any other call or
// while it runs. Empty where this machine's system call numbers are not known here.
QString pollWaitOf(const QString &tid)
{
#if defined(__x86_64__)
    const long pollCall = 7, ppollCall = 271;
#elif defined(__aarch64__)
    const long pollCall = -1, ppollCall = 73;
#else
    Q_UNUSED(tid)
    return QString();
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // "number arg1 arg2 ... stack pc"; "running" while the thread runs.
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    bool known = false;
    const long number = fields.value(0).toLong(&known);
    if (!known || fields.size() < 4 || (number != pollCall && number != ppollCall))
        return QStringLiteral("other");
    const qulonglong watched = fields.at(2).toULongLong(nullptr, 0);
    const qulonglong timeout = fields.at(3).toULongLong(nullptr, 0);
    // poll's time-out is an int, -1 for none; ppoll's is a pointer, null for none.
    const bool endless = number == pollCall ? int(timeout) == -1 : timeout == 0;
    return QStringLiteral("poll %1 %2")
        .arg(watched)
        .arg(endless ? QStringLiteral("forever") : QString::number(int(timeout)));
#endif
}

struct Answer
{
    int result = 0;
    QByteArray data;
};

// What the board tree's sysfs shows the line as.
enum class Line
{
    AdapterAt16Ms,
    AdapterAt1Ms,
    NativeUart,
    UnknownBus,
    // No entry: the pty is known as what it is.
    PseudoTerminal
};

} // namespace

Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Line)

class tst_CommParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hecrAnswers_data();
    void hecrAnswers();
    void pecrAnswers_data();
    void pecrAnswers();
    void answerStaysUntilTaken();
    void secondRequestWhileOneWaitsIsRefused();
    void timeOutPair_data();
    void timeOutPair();
    void errorResponseTexts();
    void statusReports_data();
    void statusReports();
    void overloadIsReportedOnce();
    void closedLineFails();
    void restartKeepsOneReaderThread();
    void quietReaderEndsAtOnce_data();
    void quietReaderEndsAtOnce();
    void quietLineLeavesReaderAsleep_data();
    void quietLineLeavesReaderAsleep();
    void lateAnswerOfEndedRequestIsDropped_data();
    void lateAnswerOfEndedRequestIsDropped();
    void firstTryAnswerCompletesDuringSecondTry_data();
    void firstTryAnswerCompletesDuringSecondTry();
    void pecrAnswerEndsNoHecrRequest();
    void damagedAnswerLeavesNothingOwed();
    void lonePecrStartByte_data();
    void lonePecrStartByte();
    void answerSplitWithinTheGap_data();
    void answerSplitWithinTheGap();
    void gapFollowsTheLine_data();
    void gapFollowsTheLine();
    void startBytesInsideAReport_data();
    void startBytesInsideAReport();
    void firmwareBlockTries_data();
    void firmwareBlockTries();

private:
    std::future<Answer> hecrRequest(int command, ProtocolOption option = poMainBoard);
    // Closes the line and opens it again, as the device's Close() and Open() do; the
    // parser stays the same object.
    bool reopenLine();
    // The device-information query, which a whole frame answers, or the handshake, which
    // the module answers with a lone acknowledgement only.
    std::future<Answer> pecrRequest(bool handshake = false);
    // A firmware block, which the module answers with a lone acknowledgement, though a
    // whole frame could answer it too.
    std::future<Answer> firmwareBlockRequest();
    // Opens the line again with sysfs showing it as line, under a parser without a reader.
    bool reopenAs(Line line);
    // A parser on the open line whose reader thread never starts: the test hands it what
    // the reader would read, at times of its own.
    void useReaderlessParser();
    bool waitBusy();
    // Starts the reader afresh; its thread's id, empty when no new thread came.
    QString restartedReader();

    QScopedPointer<QTemporaryDir> fTree;
    std::unique_ptr<PtyPeer> fPeer;
    std::unique_ptr<SerialPort> fPort;
    std::unique_ptr<CommParser> fParser;
};

void tst_CommParser::initTestCase()
{
    // Installed once, before any reader thread runs.
    gOnError = onError;
    gOnOpboxEvent = onWeight;
    gOnReceiptInfo = onStatus;
}

void tst_CommParser::init()
{
    fTree.reset(new QTemporaryDir);
    fPeer.reset(new PtyPeer);
    QVERIFY(fTree->isValid());
    QVERIFY(fPeer->isValid());
    QVERIFY(QDir(fTree->path()).mkpath(QStringLiteral("dev")));
    QVERIFY(QFile::link(QString::fromLocal8Bit(fPeer->slaveName()),
                        fTree->filePath(QStringLiteral("dev/ttyS1"))));
    qputenv("Q6_SYSROOT", QFile::encodeName(fTree->path()));
    QVERIFY(SysfsTree::add(fTree->path(), QStringLiteral("ttyS1"),
                           SysfsTree::usbSerialAdapter(QStringLiteral("ttyS1"), 16)));

    fPort.reset(new SerialPort);
    fPort->setDevName("/dev/ttyS1");
    QCOMPARE(fPort->openDev(), 0);
    useReaderlessParser();
    QCOMPARE(fParser->start(), 0);
    QTRY_VERIFY(fParser->isRunning());
    gLog.clear();
    gLastErrorNo = 0;
}

void tst_CommParser::cleanup()
{
    fParser.reset();
    fPort.reset();
    fPeer.reset();
    fTree.reset();
    qunsetenv("Q6_SYSROOT");
}

std::future<Answer> tst_CommParser::hecrRequest(int command, ProtocolOption option)
{
    CommParser *parser = fParser.get();
    return std::async(std::launch::async, [parser, command, option] {
        Answer answer;
        unsigned char buffer[256] = {};
        HecrCommParser sender(parser, "0");
        answer.result = sender.sendCmdData(option, static_cast<unsigned short>(command), 0, nullptr,
                                           0, buffer, 0, sizeof buffer);
        if (answer.result > 0)
            answer.data = QByteArray(reinterpret_cast<const char *>(buffer), answer.result);
        return answer;
    });
}

std::future<Answer> tst_CommParser::pecrRequest(bool handshake)
{
    CommParser *parser = fParser.get();
    return std::async(std::launch::async, [parser, handshake] {
        Answer answer;
        unsigned char buffer[PecrProtocol::kPayloadLength] = {};
        const unsigned char query[3] = {0xFF, 0x0F, 0x00};
        unsigned char greeting[PecrCommParser::kHandShakeLength] = {};
        PecrCommParser sender(parser);
        if (handshake) {
            sender.handshakeData(8461, greeting);
            answer.result =
                sender.sendCmdData(ccmHandShake, 0x0E, 1, greeting, sizeof greeting, nullptr, 0);
        } else {
            answer.result =
                sender.sendCmdData(ccmDeviceInfo, 0x0E, 3, query, 3, buffer, sizeof buffer);
        }
        if (answer.result > 0)
            answer.data = QByteArray(reinterpret_cast<const char *>(buffer), answer.result);
        return answer;
    });
}

std::future<Answer> tst_CommParser::firmwareBlockRequest()
{
    CommParser *parser = fParser.get();
    return std::async(std::launch::async, [parser] {
        Answer answer;
        unsigned char block[256] = {};
        PecrCommParser sender(parser);
        answer.result =
            sender.sendCmdData(ccmFirmware, kCmdFirmware, 2, block, sizeof block, nullptr, 0);
        return answer;
    });
}

bool tst_CommParser::reopenAs(Line line)
{
    fParser.reset();
    fPort->closeDev();
    const QString tty = QStringLiteral("ttyS1");
    if (!SysfsTree::removeEntry(fTree->path(), tty))
        return false;
    bool built = true;
    switch (line) {
    case Line::AdapterAt16Ms:
        built = SysfsTree::add(fTree->path(), tty, SysfsTree::usbSerialAdapter(tty, 16));
        break;
    case Line::AdapterAt1Ms:
        built = SysfsTree::add(fTree->path(), tty, SysfsTree::usbSerialAdapter(tty, 1));
        break;
    case Line::NativeUart:
        built = SysfsTree::add(fTree->path(), tty, SysfsTree::platformUart());
        break;
    case Line::UnknownBus:
        built = SysfsTree::add(fTree->path(), tty, SysfsTree::virtualDevice());
        break;
    case Line::PseudoTerminal:
        break;
    }
    if (!built || fPort->openDev() != 0)
        return false;
    useReaderlessParser();
    return true;
}

void tst_CommParser::useReaderlessParser()
{
    fParser.reset();
    fParser.reset(new CommParser(fPort.get()));
    fParser->addProtocol(new HecrProtocol(poMainBoard));
    fParser->addProtocol(new HecrProtocol(poOpBox));
    fParser->addProtocol(new PecrProtocol);
    fParser->setRetryCount(1);
    fParser->setTimeout(3000);
}

bool tst_CommParser::reopenLine()
{
    fParser->close();
    fPort->closeDev();
    if (fPort->openDev() != 0 || fParser->start() != 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!fParser->isRunning() && timer.elapsed() < 5000)
        QThread::msleep(1);
    return fParser->isRunning();
}

bool tst_CommParser::waitBusy()
{
    QElapsedTimer timer;
    timer.start();
    while (!fParser->isBusy() && timer.elapsed() < 5000)
        QThread::msleep(1);
    return fParser->isBusy();
}

QString tst_CommParser::restartedReader()
{
    fParser->close();
    const QStringList before = threadIds();
    if (fParser->start() != 0)
        return QString();
    QStringList started = threadIds();
    for (const QString &tid : before)
        started.removeAll(tid);
    return started.size() == 1 ? started.front() : QString();
}

void tst_CommParser::hecrAnswers_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("lastError");
    QTest::addColumn<int>("weightReports");

    const QByteArray answer = hecrFrame(0x5021, kAnswerData);
    const int n = int(kAnswerData.size());
    QTest::newRow("one burst") << Script{{0, answer}} << n << 0 << 0;
    // Bursts 150 ms apart: far more than the quiet gap after which the reader takes a burst
    // as it is.
    QTest::newRow("split in the header")
        << Script{{0, answer.left(5)}, {150, answer.mid(5)}} << n << 0 << 0;
    QTest::newRow("split after the header")
        << Script{{0, answer.left(13)}, {150, answer.mid(13)}} << n << 0 << 0;
    QTest::newRow("split in the data")
        << Script{{0, answer.left(20)}, {150, answer.mid(20)}} << n << 0 << 0;
    QTest::newRow("split before the last CRC byte")
        << Script{{0, answer.left(answer.size() - 1)}, {150, answer.right(1)}} << n << 0 << 0;
    QTest::newRow("garbage, then a split frame")
        << Script{{0, QByteArray("\x11\x22\x33", 3) + answer.left(9)}, {150, answer.mid(9)}} << n
        << 0 << 0;
    QTest::newRow("kept start not continued: the burst stands alone")
        << Script{{0, QByteArray("\xAB\x01\x02", 3)}, {150, answer}} << n << 0 << 0;
    QTest::newRow("weight report before the answer")
        << Script{{0, weightReport(0x01)}, {150, answer}} << n << 0 << 1;
    // The weighing unit's frames are looked for after the main controller's, so a report
    // before the answer is found only when parsing goes on past the answer.
    QTest::newRow("weight report just before the answer, one burst")
        << Script{{0, weightReport(0x01) + answer}} << n << 0 << 1;
    QTest::newRow("weight report just after the answer, one burst")
        << Script{{0, answer + weightReport(0x01)}} << n << 0 << 1;
    QTest::newRow("reports on both sides of the answer, one burst")
        << Script{{0, weightReport(0x01) + answer + weightReport(0x00)}} << n << 0 << 2;
    QTest::newRow("error response") << Script{{0, errorResponse(3)}} << -1 << -3 << 0;
    QTest::newRow("answer with a damaged CRC, then none")
        << Script{{0, answer.left(answer.size() - 1) + char(answer.back() ^ 0x01)}} << -1 << -7
        << 0;
}

void tst_CommParser::hecrAnswers()
{
    QFETCH(Script, script);
    QFETCH(int, result);
    QFETCH(int, lastError);
    QFETCH(int, weightReports);

    fParser->setTimeout(lastError == -7 ? 1000 : 5000);
    std::future<Answer> answer = hecrRequest(0x5021);
    const QByteArray request = fPeer->receive(5000, HecrProtocol::kHeaderLength);
    QCOMPARE(request, hecrFrame(0x5021));
    fPeer->play(script);
    const Answer got = answer.get();
    QCOMPARE(got.result, result);
    // An error response ends the wait: a wait that ran on to the time-out would end with -7.
    QCOMPARE(gLastErrorNo.load(), lastError);
    if (result > 0)
        QCOMPARE(got.data, kAnswerData);
    // A report after the answer reaches its callback just after the caller woke.
    QTRY_COMPARE(gLog.weightCount(), weightReports);
}

void tst_CommParser::pecrAnswers_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("lastError");

    const QByteArray answer = pecrFrame(0x0E, QByteArray("VE515", 5));
    const QByteArray ack(1, '\x02');
    const QByteArray status = hecrFrame(0x5008, QByteArray::fromHex("1003000000000000"));
    QTest::newRow("acknowledgement") << Script{{0, ack}} << 0 << 0;
    QTest::newRow("answer") << Script{{0, answer}} << PecrProtocol::kPayloadLength << 0;
    QTest::newRow("answer in two bursts") << Script{{0, answer.left(150)}, {150, answer.mid(150)}}
                                          << PecrProtocol::kPayloadLength << 0;
    // A kept Hecr start does not swallow a lone acknowledgement.
    QTest::newRow("acknowledgement after a kept Hecr start")
        << Script{{0, QByteArray("\xAA\x00\x00", 3)}, {150, QByteArray(1, '\x03')}} << 0 << 0;
    QTest::newRow("acknowledgement after a kept Pecr start")
        << Script{{0, answer.left(40)}, {150, ack}} << 0 << 0;
    // An answer starts with the acknowledgement's byte: a short pause after it is no end.
    QTest::newRow("answer start byte, the rest 3 ms later")
        << Script{{0, answer.left(1)}, {3, answer.mid(1)}} << PecrProtocol::kPayloadLength << 0;
    // Reports the module sends on its own may share a burst with the acknowledgement, on
    // either side of it.
    QTest::newRow("status report and acknowledgement in one burst")
        << Script{{0, status + ack}} << 0 << 0;
    QTest::newRow("acknowledgement and status report in one burst")
        << Script{{0, ack + status}} << 0 << 0;
    QTest::newRow("two reports and an acknowledgement in one burst")
        << Script{{0, status + weightReport(0x01) + QByteArray(1, '\x03')}} << 0 << 0;
    // Junk is no frame: an acknowledgement after it is not taken.
    QTest::newRow("junk before the acknowledgement")
        << Script{{0, QByteArray("\x11\x22", 2) + ack}} << -1 << -7;
    QTest::newRow("junk between a report and the acknowledgement")
        << Script{{0, status + QByteArray("\x11", 1) + ack}} << -1 << -7;
}

void tst_CommParser::pecrAnswers()
{
    QFETCH(Script, script);
    QFETCH(int, result);
    QFETCH(int, lastError);

    fParser->setTimeout(lastError == -7 ? 1000 : 5000);
    std::future<Answer> answer = pecrRequest();
    const QByteArray request = fPeer->receive(5000, PecrProtocol::kFrameLength);
    QCOMPARE(request.size(), PecrProtocol::kFrameLength);
    const qint64 longestPauseMs = fPeer->play(script);
    const Answer got = answer.get();
    // A pause the machine stretched past the reader's gap turns the row into another case.
    if (script.size() > 1 && script.back().pauseMs < CommParser::burstGapMs(115200) &&
        longestPauseMs >= CommParser::burstGapMs(115200))
        QSKIP(qPrintable(QStringLiteral("the %1 ms pause took %2 ms on this machine")
                             .arg(script.back().pauseMs)
                             .arg(longestPauseMs)));
    QCOMPARE(got.result, result);
    QCOMPARE(gLastErrorNo.load(), lastError);
    if (result > 0) {
        QCOMPARE(quint8(got.data.at(0)), quint8(0x0E));
        QCOMPARE(got.data.mid(PecrProtocol::kDataOffset, 5), QByteArray("VE515"));
    }
}

void tst_CommParser::answerStaysUntilTaken()
{
    // The request ends before its caller copies the answer: a report read in between must
    // leave the answer alone.
    CommParser *parser = fParser.get();
    const QByteArray request = hecrFrame(0x5021);
    std::future<int> pending = std::async(std::launch::async, [parser, request] {
        return parser->request(reinterpret_cast<const unsigned char *>(request.constData()),
                               int(request.size()), 0x5021);
    });
    QCOMPARE(fPeer->receive(5000, int(request.size())), request);
    QVERIFY(fPeer->send(hecrFrame(0x5021, kAnswerData)));
    QCOMPARE(pending.get(), int(kAnswerData.size()));
    QVERIFY(fPeer->send(weightReport(0x01)));
    QTRY_COMPARE_WITH_TIMEOUT(gLog.weightCount(), 1, 5000);
    unsigned char buffer[256] = {};
    QCOMPARE(parser->getResultData(buffer, sizeof buffer), int(kAnswerData.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), kAnswerData.size()), kAnswerData);
}

void tst_CommParser::secondRequestWhileOneWaitsIsRefused()
{
    std::future<Answer> first = hecrRequest(0x5021);
    QVERIFY(waitBusy());
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(0x5021));

    unsigned char buffer[256];
    HecrCommParser sender(fParser.get(), "0");
    QCOMPARE(sender.sendCmdData(poMainBoard, 0x500C, 0, nullptr, 0, buffer, 0, sizeof buffer), -1);
    QCOMPARE(gLastErrorNo.load(), kErrorBusy);

    fPeer->send(hecrFrame(0x5021, kAnswerData));
    QCOMPARE(first.get().result, int(kAnswerData.size()));
    // The refused request sent nothing: the next bytes on the line are a later request's.
    std::future<Answer> later = hecrRequest(0x5007);
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(0x5007));
    fPeer->send(hecrFrame(0x5007, QByteArray::fromHex("1003000000000000")));
    QCOMPARE(later.get().result, 8);
}

void tst_CommParser::timeOutPair_data()
{
    QTest::addColumn<int>("answerAfterMs");
    QTest::addColumn<int>("result");

    QTest::newRow("silent module") << -1 << -1;
    // Well inside the second.
    QTest::newRow("answer inside the time-out") << 600 << int(kAnswerData.size());
}

void tst_CommParser::timeOutPair()
{
    QFETCH(int, answerAfterMs);
    QFETCH(int, result);

    fParser->setRetryCount(1);
    fParser->setTimeout(1000);
    const auto started = std::chrono::steady_clock::now();
    std::future<Answer> answer = hecrRequest(0x5021);
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(0x5021));
    if (answerAfterMs >= 0) {
        while (elapsedMs(started) < answerAfterMs)
            QThread::msleep(5);
        fPeer->send(hecrFrame(0x5021, kAnswerData));
    }
    const Answer got = answer.get();
    const qint64 elapsed = elapsedMs(started);
    qInfo("request ended after %lld ms", elapsed);
    // The answer inside the time-out is taken; with none, the wait lasts the whole time-out.
    QCOMPARE(got.result, result);
    if (result < 0) {
        QCOMPARE(gLastErrorNo.load(), kErrorTimeout);
        QVERIFY2(elapsed >= 1000, qPrintable(QString::number(elapsed)));
    } else {
        QCOMPARE(gLastErrorNo.load(), 0);
    }
}

void tst_CommParser::errorResponseTexts()
{
    std::future<Answer> answer = hecrRequest(0x5020);
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(0x5020));
    fPeer->send(errorResponse(3));
    QCOMPARE(answer.get().result, -1);
    QCOMPARE(gLastErrorNo.load(), -3);

    std::lock_guard<std::mutex> guard(gLog.mutex);
    const std::vector<std::pair<int, std::string>> expected = {
        {3, "Error response: 3. Command:5020"},
        {3, "Get error response: 3. While process command: 0x5020."},
        {-3, "Error response: -3. Command: 5020"},
    };
    QCOMPARE(gLog.errors.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(gLog.errors[i].first, expected[i].first);
        QCOMPARE(QString::fromStdString(gLog.errors[i].second),
                 QString::fromStdString(expected[i].second));
    }
}

void tst_CommParser::statusReports_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("reports");

    QTest::newRow("asked-for status answer") << true << 0x5007 << 0;
    QTest::newRow("unasked status answer") << false << 0x5007 << 1;
    QTest::newRow("status report") << false << 0x5008 << 1;
}

void tst_CommParser::statusReports()
{
    QFETCH(bool, asked);
    QFETCH(int, command);
    QFETCH(int, reports);

    const QByteArray status = hecrFrame(command, QByteArray::fromHex("1003000000000000"));
    if (asked) {
        std::future<Answer> answer = hecrRequest(command);
        QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(command));
        fPeer->send(status);
        QCOMPARE(answer.get().result, 8);
    } else {
        fPeer->send(status);
    }
    // A weight report after it: once that has reached its callback, so has any status report
    // the parser was to deliver for the frame before.
    fPeer->send(weightReport(0x00));
    QTRY_COMPARE(gLog.weightCount(), 1);
    QCOMPARE(gLog.statusCount(), reports);
    if (reports) {
        std::lock_guard<std::mutex> guard(gLog.mutex);
        QVERIFY(gLog.statuses.front().isAllOk);
        QCOMPARE(gLog.statuses.front().labelType, 3);
    }
}

void tst_CommParser::overloadIsReportedOnce()
{
    fPeer->send(weightReport(0x02));
    QTRY_COMPARE(gLog.weightCount(), 1);
    QTRY_COMPARE(gLog.statusCount(), 1);
    fPeer->send(weightReport(0x02));
    // A report without overload after it: once that has reached its callback, so has any
    // status the second overload was to bring.
    fPeer->send(weightReport(0x00));
    QTRY_COMPARE(gLog.weightCount(), 3);

    std::lock_guard<std::mutex> guard(gLog.mutex);
    QCOMPARE(int(gLog.statuses.size()), 1);
    QVERIFY(gLog.statuses.front().isOverweight);
    QVERIFY(!gLog.statuses.front().isAllOk);
    QVERIFY(gLog.weights.front().isOverFlow);
    QVERIFY(fParser->lastStatus().isOverweight);
}

void tst_CommParser::closedLineFails()
{
    // Closed as the device's abort does it, between two reads of the running reader.
    fParser->lock();
    fPort->closeDev();
    fParser->unlock();
    fParser->wakeReader();
    unsigned char buffer[256];
    HecrCommParser sender(fParser.get(), "0");
    QCOMPARE(sender.sendCmdData(poMainBoard, 0x5021, 0, nullptr, 0, buffer, 0, sizeof buffer), -1);
    QCOMPARE(gLastErrorNo.load(), kErrorLineClosed);
}

void tst_CommParser::restartKeepsOneReaderThread()
{
    const int withReader = threadCount();
    QCOMPARE(fParser->start(), 0);
    QTRY_VERIFY(fParser->isRunning());
    QCOMPARE(threadCount(), withReader);
    fParser->close();
    QVERIFY(!fParser->isRunning());
    QVERIFY(!fParser->isThreadActive());
    QCOMPARE(threadCount(), withReader - 1);
}

void tst_CommParser::quietReaderEndsAtOnce_data()
{
    QTest::addColumn<bool>("abort");

    QTest::newRow("close") << false;
    QTest::newRow("line closed under the reader, as an abort does") << true;
}

void tst_CommParser::quietReaderEndsAtOnce()
{
    QFETCH(bool, abort);

    // The reader sleeps with no time-out on a quiet line: only the wake-up ends its wait.
    // The bound below is for a reader that never wakes, not a speed check.
    const QString reader = restartedReader();
    QVERIFY(!reader.isEmpty());
    QTRY_VERIFY(fParser->isRunning());
    if (!pollWaitOf(reader).isEmpty())
        QTRY_COMPARE(pollWaitOf(reader), QStringLiteral("poll 2 forever"));
    QVERIFY(fParser->isRunning());
    CommParser *parser = fParser.get();
    SerialPort *port = fPort.get();
    std::future<void> ending = std::async(std::launch::async, [parser, port, abort] {
        if (abort) {
            parser->lock();
            port->closeDev();
            parser->unlock();
            parser->wakeReader();
        } else {
            parser->close();
        }
    });
    QCOMPARE(int(ending.wait_for(std::chrono::seconds(10))), int(std::future_status::ready));
    QTRY_VERIFY(!fParser->isRunning());
    QTRY_VERIFY(!fParser->isThreadActive());
}

void tst_CommParser::quietLineLeavesReaderAsleep_data()
{
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<QString>("wait"); // where the reader sleeps on the quiet line

    // Asleep in poll on its wake-up pipe and the line, with no time-out.
    QTest::newRow("open line") << false << "poll 2 forever";
    // The module's end went away: the line reports a hang-up that would wake the reader
    // over and over if it kept watching it, so it sleeps on its wake-up pipe alone.
    QTest::newRow("hung-up line") << true << "poll 1 forever";
}

void tst_CommParser::quietLineLeavesReaderAsleep()
{
    QFETCH(bool, hangUp);
    QFETCH(QString, wait);

    const QString reader = restartedReader();
    QVERIFY(!reader.isEmpty());
    QTRY_VERIFY(fParser->isRunning());
    if (hangUp)
        fPeer.reset();
    QTRY_COMPARE(threadState(reader), 'S');
    if (pollWaitOf(reader).isEmpty())
        QSKIP("the system call a thread waits in is not known on this machine");
    // A reader that woke on a time-out or a hung-up line would never be seen sleeping so.
    QTRY_COMPARE(pollWaitOf(reader), wait);
    QVERIFY(fParser->isRunning());
}

void tst_CommParser::lateAnswerOfEndedRequestIsDropped_data()
{
    QTest::addColumn<QByteArray>("late"); // what the module owes the request that gave up
    QTest::addColumn<int>("nextCommand"); // the command of the request that waits now
    QTest::addColumn<bool>("reopen");     // the line closed and opened in between
    QTest::addColumn<int>("pauseMs");     // between the late frame and the answer; -1: one burst

    const QByteArray lateSerial = hecrFrame(0x5021, QByteArray("OLDSN00000001", 13));
    const QByteArray lateRefusal = errorResponse(63);
    const struct
    {
        const char *name;
        QByteArray late;
        int nextCommand;
    } kinds[] = {
        {"answer of the same command", lateSerial, 0x5021},
        {"error response, same command", lateRefusal, 0x5021},
        {"error response, another command", lateRefusal, 0x5020},
    };
    for (const auto &kind : kinds) {
        const QByteArray name(kind.name);
        QTest::newRow(name + ", same connection") << kind.late << kind.nextCommand << false << 100;
        QTest::newRow(name + ", same connection, one burst")
            << kind.late << kind.nextCommand << false << -1;
        QTest::newRow(name + ", after a close and an open")
            << kind.late << kind.nextCommand << true << 100;
        QTest::newRow(name + ", after a close and an open, one burst")
            << kind.late << kind.nextCommand << true << -1;
    }
}

// A module that answers late answers the request that has given up: that answer (or error
// response) never becomes the answer of the request that waits now, on the same connection
// or on the next one, and that request gets its own.
void tst_CommParser::lateAnswerOfEndedRequestIsDropped()
{
    QFETCH(QByteArray, late);
    QFETCH(int, nextCommand);
    QFETCH(bool, reopen);
    QFETCH(int, pauseMs);

    const QByteArray ownData("ABCDE12345678", 13);
    fParser->setRetryCount(1);
    fParser->setTimeout(300);
    std::future<Answer> first = hecrRequest(0x5021);
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(0x5021));
    QCOMPARE(first.get().result, -1);
    QCOMPARE(gLastErrorNo.load(), kErrorTimeout);
    if (reopen)
        QVERIFY(reopenLine());

    fParser->setTimeout(5000);
    std::future<Answer> next = hecrRequest(nextCommand);
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(nextCommand));
    const QByteArray own = hecrFrame(nextCommand, ownData);
    if (pauseMs < 0)
        fPeer->send(late + own);
    else
        fPeer->play({{0, late}, {pauseMs, own}});
    const Answer got = next.get();
    QCOMPARE(got.result, int(ownData.size()));
    QCOMPARE(got.data, ownData);
    // The late error response still reaches the error callback and the last-error number
    // as every error response does; it only fails no request of its own.
    QCOMPARE(fParser->deviceError(), 0);
}

void tst_CommParser::firstTryAnswerCompletesDuringSecondTry_data()
{
    QTest::addColumn<QByteArray>("answer"); // to each try, the first one's during the second
    QTest::addColumn<QByteArray>("data");   // what the request returns; none for a refusal
    QTest::addColumn<int>("lastError");

    const QByteArray data("answer-to-try-1", 15);
    QTest::newRow("answer") << hecrFrame(0x5021, data) << data << 0;
    QTest::newRow("error response") << errorResponse(63) << QByteArray() << -63;
}

// Within one request any try's answer completes it, also the first try's while the second
// waits; the answer the module then owes the second try is used up by that try and is no
// answer to the request after it.
void tst_CommParser::firstTryAnswerCompletesDuringSecondTry()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, data);
    QFETCH(int, lastError);

    const QByteArray nextData("next-request", 12);
    fParser->setRetryCount(2);
    // Long enough that the answer, sent once both tries are out, meets the second try's
    // wait on a loaded machine too; the first try has had no answer and gives up.
    fParser->setTimeout(1000);
    std::future<Answer> request = hecrRequest(0x5021);
    const int frame = HecrProtocol::kHeaderLength;
    QCOMPARE(fPeer->receive(5000, 2 * frame), hecrFrame(0x5021) + hecrFrame(0x5021));
    fPeer->send(answer);
    const Answer got = request.get();
    QCOMPARE(got.result, data.isEmpty() ? -1 : int(data.size()));
    QCOMPARE(got.data, data);
    QCOMPARE(gLastErrorNo.load(), lastError);

    fParser->setRetryCount(1);
    fParser->setTimeout(5000);
    std::future<Answer> next = hecrRequest(0x5021);
    QCOMPARE(fPeer->receive(5000, frame), hecrFrame(0x5021));
    fPeer->play({{0, answer}, {100, hecrFrame(0x5021, nextData)}});
    const Answer nextGot = next.get();
    QCOMPARE(nextGot.result, int(nextData.size()));
    QCOMPARE(nextGot.data, nextData);
    QCOMPARE(fParser->deviceError(), 0);
}

// A Pecr acknowledgement that comes late (its handshake has given up) ends no Hecr request
// with an empty answer.
void tst_CommParser::pecrAnswerEndsNoHecrRequest()
{
    std::future<Answer> answer = hecrRequest(0x9112);
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(0x9112));
    fPeer->play({{0, QByteArray(1, '\x02')}, {100, hecrFrame(0x9112, kAnswerData)}});
    const Answer got = answer.get();
    QCOMPARE(got.result, int(kAnswerData.size()));
    QCOMPARE(got.data, kAnswerData);
}

// An answer whose data CRC fails is still the answer its try was owed: the next request
// of the command takes the next answer.
void tst_CommParser::damagedAnswerLeavesNothingOwed()
{
    const QByteArray answer = hecrFrame(0x5021, kAnswerData);
    fParser->setRetryCount(1);
    fParser->setTimeout(300);
    std::future<Answer> first = hecrRequest(0x5021);
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(0x5021));
    fPeer->send(answer.left(answer.size() - 1) + char(answer.back() ^ 0x01));
    QCOMPARE(first.get().result, -1);

    fParser->setTimeout(5000);
    std::future<Answer> second = hecrRequest(0x5021);
    QCOMPARE(fPeer->receive(5000, HecrProtocol::kHeaderLength), hecrFrame(0x5021));
    fPeer->send(answer);
    const Answer got = second.get();
    QCOMPARE(got.result, int(kAnswerData.size()));
    QCOMPARE(got.data, kAnswerData);
}

void tst_CommParser::lonePecrStartByte_data()
{
    QTest::addColumn<bool>("handshake");
    QTest::addColumn<QByteArray>("read");
    // The request ends with the read itself, or only once the line was quiet for the gap,
    // or not at all (-1: it still waits after the gap).
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<int>("result");

    const QByteArray ack(1, '\x02');
    const QByteArray status = hecrFrame(0x5008, QByteArray::fromHex("1003000000000000"));
    QTest::newRow("handshake, 0x02") << true << ack << true << 0;
    QTest::newRow("handshake, 0x03") << true << QByteArray(1, '\x03') << true << 0;
    QTest::newRow("handshake, report and acknowledgement in one read")
        << true << status + ack << true << 0;
    QTest::newRow("handshake, acknowledgement and report in one read")
        << true << ack + status << true << 0;
    // Junk is no frame, and an acknowledgement behind it answers nothing, also after the gap.
    QTest::newRow("handshake, junk and acknowledgement")
        << true << QByteArray("\x11\x02", 2) << false << -1;
    // A whole answer frame starts with the same byte: only the gap tells them apart.
    QTest::newRow("information query, 0x02") << false << ack << false << 0;
}

// The handshake is answered by a lone acknowledgement and nothing else: the byte ends it as
// it is read, with nothing left for the reader to wait out. The time is the test's own.
void tst_CommParser::lonePecrStartByte()
{
    QFETCH(bool, handshake);
    QFETCH(QByteArray, read);
    QFETCH(bool, atOnce);
    QFETCH(int, result);

    useReaderlessParser();
    fParser->setTimeout(60000);
    std::future<Answer> answer = pecrRequest(handshake);
    QCOMPARE(fPeer->receive(5000, PecrProtocol::kFrameLength).size(), PecrProtocol::kFrameLength);
    const CommParser::TimePoint at = std::chrono::steady_clock::now();
    fParser->takeReadAt(reinterpret_cast<const unsigned char *>(read.constData()), int(read.size()),
                        at);
    CommParser::TimePoint deadline;
    QCOMPARE(fParser->isBusy(), !atOnce);
    QCOMPARE(fParser->gapDeadline(deadline), !atOnce);
    if (!atOnce) {
        QVERIFY(deadline == at + std::chrono::milliseconds(CommParser::burstGapMs(115200)));
        fParser->takeQuietAt(deadline - std::chrono::milliseconds(1));
        QVERIFY(fParser->isBusy());
        fParser->takeQuietAt(deadline);
        QVERIFY(!fParser->gapDeadline(deadline));
        QCOMPARE(fParser->isBusy(), result < 0);
        // What still waits is let go by the close, as failed.
        if (result < 0)
            fParser->close();
    }
    QCOMPARE(answer.get().result, result);
}

void tst_CommParser::answerSplitWithinTheGap_data()
{
    QTest::addColumn<bool>("pecr");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("splitAt");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("result");

    const int below = CommParser::kGapFloorMs - 1;
    const int whole = PecrProtocol::kPayloadLength;
    const int n = int(kAnswerData.size());
    // A USB adapter may hand on a frame's first byte alone, and the rest only when its
    // latency timer runs out.
    QTest::newRow("Pecr answer, start byte alone") << true << 115200 << 1 << below << whole;
    QTest::newRow("Pecr answer, split in the middle") << true << 115200 << 150 << below << whole;
    QTest::newRow("Hecr answer, start byte alone") << false << 115200 << 1 << below << n;
    QTest::newRow("Hecr answer, split in the header") << false << 115200 << 7 << below << n;
    // On a slow line a few bytes' time is longer than the floor.
    QTest::newRow("Pecr answer at 1200 baud, start byte alone, a pause beyond the floor")
        << true << 1200 << 1 << CommParser::burstGapMs(1200) - 1 << whole;
    // Once the gap is up a lone start byte is an acknowledgement: the gap, not the split,
    // decides.
    QTest::newRow("Pecr answer, start byte alone, the rest after the gap")
        << true << 115200 << 1 << CommParser::kGapFloorMs << 0;
}

// An answer that reaches the reader in two parts, the second within the gap of the first,
// is one frame. The reader is found waking with the line quiet just before the second part.
void tst_CommParser::answerSplitWithinTheGap()
{
    QFETCH(bool, pecr);
    QFETCH(int, baudRate);
    QFETCH(int, splitAt);
    QFETCH(int, pauseMs);
    QFETCH(int, result);

    useReaderlessParser();
    QCOMPARE(fPort->changeSpeed(baudRate), 0);
    fParser->setTimeout(60000);
    const QByteArray frame =
        pecr ? pecrFrame(0x0E, QByteArray("VE515", 5)) : hecrFrame(0x5021, kAnswerData);
    std::future<Answer> answer = pecr ? pecrRequest() : hecrRequest(0x5021);
    const int requestLength = pecr ? PecrProtocol::kFrameLength : HecrProtocol::kHeaderLength;
    QCOMPARE(fPeer->receive(5000, requestLength).size(), requestLength);

    const CommParser::TimePoint first = std::chrono::steady_clock::now();
    const CommParser::TimePoint second = first + std::chrono::milliseconds(pauseMs);
    const QByteArray head = frame.left(splitAt);
    const QByteArray rest = frame.mid(splitAt);
    fParser->takeReadAt(reinterpret_cast<const unsigned char *>(head.constData()), int(head.size()),
                        first);
    QVERIFY(fParser->isBusy());
    fParser->takeQuietAt(second);
    fParser->takeReadAt(reinterpret_cast<const unsigned char *>(rest.constData()), int(rest.size()),
                        second);
    const Answer got = answer.get();
    QCOMPARE(got.result, result);
    if (result == int(kAnswerData.size()))
        QCOMPARE(got.data, kAnswerData);
    if (result == PecrProtocol::kPayloadLength)
        QCOMPARE(got.data.mid(PecrProtocol::kDataOffset, 5), QByteArray("VE515"));
}

void tst_CommParser::gapFollowsTheLine_data()
{
    QTest::addColumn<Line>("line");
    QTest::addColumn<bool>("firmwareBlock");
    QTest::addColumn<int>("gapMs");
    // When the rest of the frame comes after its lone first byte; -1: it never does, and
    // the byte is an acknowledgement once the gap is up.
    QTest::addColumn<int>("restAfterMs");
    QTest::addColumn<int>("result");

    const int whole = PecrProtocol::kPayloadLength;
    // An adapter hands on a frame's first byte alone and the rest when its latency timer
    // has run out again.
    QTest::newRow("adapter at 16 ms, the rest 15 ms after the first byte")
        << Line::AdapterAt16Ms << false << 24 << 15 << whole;
    QTest::newRow("adapter at 16 ms, a firmware block's acknowledgement")
        << Line::AdapterAt16Ms << true << 24 << -1 << 0;
    QTest::newRow("adapter at 1 ms, a firmware block's acknowledgement")
        << Line::AdapterAt1Ms << true << 9 << -1 << 0;
    QTest::newRow("native UART, a firmware block's acknowledgement")
        << Line::NativeUart << true << 1 << -1 << 0;
    QTest::newRow("pseudo-terminal, a firmware block's acknowledgement")
        << Line::PseudoTerminal << true << 1 << -1 << 0;
    QTest::newRow("device on an unknown bus, a firmware block's acknowledgement")
        << Line::UnknownBus << true << 24 << -1 << 0;
}

// A lone 0x02 after a request that a whole frame could answer waits the gap of the line it
// came on: the time is the test's own.
void tst_CommParser::gapFollowsTheLine()
{
    QFETCH(Line, line);
    QFETCH(bool, firmwareBlock);
    QFETCH(int, gapMs);
    QFETCH(int, restAfterMs);
    QFETCH(int, result);

    QVERIFY(reopenAs(line));
    QCOMPARE(fParser->lineGapMs(), gapMs);
    fParser->setTimeout(60000);
    std::future<Answer> answer = firmwareBlock ? firmwareBlockRequest() : pecrRequest();
    QCOMPARE(fPeer->receive(5000, PecrProtocol::kFrameLength).size(), PecrProtocol::kFrameLength);

    const QByteArray frame = pecrFrame(0x0E, QByteArray("VE515", 5));
    const CommParser::TimePoint first = std::chrono::steady_clock::now();
    fParser->takeReadAt(reinterpret_cast<const unsigned char *>(frame.constData()), 1, first);
    CommParser::TimePoint deadline;
    QVERIFY(fParser->gapDeadline(deadline));
    QVERIFY(deadline == first + std::chrono::milliseconds(gapMs));
    fParser->takeQuietAt(deadline - std::chrono::milliseconds(1));
    QVERIFY(fParser->isBusy());
    if (restAfterMs >= 0) {
        const CommParser::TimePoint rest = first + std::chrono::milliseconds(restAfterMs);
        fParser->takeQuietAt(rest);
        fParser->takeReadAt(reinterpret_cast<const unsigned char *>(frame.constData()) + 1,
                            int(frame.size()) - 1, rest);
    } else {
        fParser->takeQuietAt(deadline);
    }
    const Answer got = answer.get();
    QCOMPARE(got.result, result);
    if (result == PecrProtocol::kPayloadLength)
        QCOMPARE(got.data.mid(PecrProtocol::kDataOffset, 5), QByteArray("VE515"));
}

void tst_CommParser::startBytesInsideAReport_data()
{
    QTest::addColumn<QByteArray>("reports");
    QTest::addColumn<int>("statuses");
    QTest::addColumn<int>("weights");

    // Both start bytes in the data, where a search for a frame start would stop first.
    const QByteArray status = hecrFrame(0x5008, QByteArray::fromHex("1003020300000203"));
    const QByteArray weight = hecrFrame(0x8300, QByteArray::fromHex("0002030300023003"), poOpBox);
    QTest::newRow("status report") << status << 1 << 0;
    QTest::newRow("weight report") << weight << 0 << 1;
    QTest::newRow("weight and status report") << weight + status << 1 << 1;
}

// A report whose data holds 0x02 and 0x03 and a whole Pecr answer behind it, in one burst:
// both are taken, the answer whole.
void tst_CommParser::startBytesInsideAReport()
{
    QFETCH(QByteArray, reports);
    QFETCH(int, statuses);
    QFETCH(int, weights);

    useReaderlessParser();
    fParser->setTimeout(60000);
    std::future<Answer> answer = pecrRequest();
    QCOMPARE(fPeer->receive(5000, PecrProtocol::kFrameLength).size(), PecrProtocol::kFrameLength);
    const QByteArray burst = reports + pecrFrame(0x0E, QByteArray("VE515", 5));
    fParser->takeBurst(reinterpret_cast<const unsigned char *>(burst.constData()),
                       int(burst.size()));
    QVERIFY(!fParser->isBusy());
    const Answer got = answer.get();
    QCOMPARE(got.result, PecrProtocol::kPayloadLength);
    QCOMPARE(got.data.mid(PecrProtocol::kDataOffset, 5), QByteArray("VE515"));
    QCOMPARE(gLog.statusCount(), statuses);
    QCOMPARE(gLog.weightCount(), weights);
}

void tst_CommParser::firmwareBlockTries_data()
{
    QTest::addColumn<int>("refusals"); // of the second block, addressed 33
    QTest::addColumn<bool>("done");

    QTest::newRow("taken at once") << 0 << true;
    QTest::newRow("taken at its last try") << 3 << true;
    QTest::newRow("refused on every try") << 4 << false;
}

// The firmware transfer against a module that leaves one block unanswered a number of times:
// a block taken at its last try goes through and the transfer goes on; one refused once
// more ends the transfer there, with no later block and no end, so that the module is not
// told an image with a gap is whole. The simulator refuses no single block, so the test
// plays the module; each try is bounded by the parser's time-out.
void tst_CommParser::firmwareBlockTries()
{
    QFETCH(int, refusals);
    QFETCH(bool, done);
    constexpr int kFirmware = 0x0F;
    constexpr int kRefusedBlock = 33;
    fParser->setTimeout(500);
    fParser->setRetryCount(1);
    const QString path = fTree->filePath(QStringLiteral("firmware.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(8192 + 512, 'F')) == 8192 + 512);
    file.close();

    std::mutex lock;
    QList<QPair<int, int>> requests; // command and parameter, as the module got them
    std::atomic<bool> stop{false};
    std::thread module([&] {
        QByteArray pending;
        int refused = 0;
        while (!stop) {
            pending += fPeer->receive(20);
            for (;;) {
                const int start = int(pending.indexOf(char(PecrProtocol::kRequestStart)));
                if (start < 0 || pending.size() - start < PecrProtocol::kFrameLength) {
                    pending = start < 0 ? QByteArray() : pending.mid(start);
                    break;
                }
                const QByteArray payload =
                    SimHarness::unpackPecr(pending.mid(start, PecrProtocol::kFrameLength));
                pending = pending.mid(start + PecrProtocol::kFrameLength);
                if (payload.isEmpty())
                    continue;
                const int command = quint8(payload[0]);
                const int parameter = quint8(payload[1]) | (quint8(payload[2]) << 8);
                {
                    std::lock_guard<std::mutex> guard(lock);
                    requests << qMakePair(command, parameter);
                }
                if (command == kFirmware && parameter == kRefusedBlock && refused < refusals) {
                    ++refused;
                    continue;
                }
                fPeer->send(QByteArray(1, char(PecrProtocol::kAnswerStart)));
            }
        }
    });
    PecrCommParser sender(fParser.get());
    const int result = sender.downloadFile(QFile::encodeName(path).constData(), false);
    stop = true;
    module.join();

    QCOMPARE(result, done ? 1 : 0);
    // Blocks are counted over the whole file: 34 of them, addressed 32 to 65.
    QList<int> expected{32};
    const int tries = done ? refusals + 1 : refusals;
    for (int i = 0; i < tries; ++i)
        expected << kRefusedBlock;
    if (done) {
        for (int block = kRefusedBlock + 1; block <= 65; ++block)
            expected << block;
        expected << 1; // the end
    }
    QList<int> sent;
    for (const auto &request : requests) {
        if (request.first == kFirmware && request.second != 0)
            sent << request.second;
    }
    QCOMPARE(sent, expected);
}

QTEST_GUILESS_MAIN(tst_CommParser)
#include "tst_commparser.moc"
