#include "SysRoot.h"
#include "TestSupport.h"
#include "powerfunction.h"
#include "runfunction.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::SysRoot;

namespace {

// Generous: the machine may be loaded; the waits end as soon as the result is there.
const int kWaitMs = 30000;

// The three fields the rows set for an input event; kernelInputEvent widens them to the full
// kernel layout, and Q_DECLARE_METATYPE below lets rows carry lists of them.
struct KeyEvent
{
    quint16 type;
    quint16 code;
    qint32 value;
};

// An input event as the kernel hands it to this build (24 bytes on a 64-bit one), time
// fields filled so that they show if read as data.
QByteArray kernelInputEvent(const KeyEvent &event)
{
    input_event kernelEvent;
    std::memset(&kernelEvent, 0xA5, sizeof kernelEvent);
    kernelEvent.type = event.type;
    kernelEvent.code = event.code;
    kernelEvent.value = event.value;
    // The length is sizeof(input_event) of this build, so the thread reads exactly one event per
    // write in the layout this build uses.
    return QByteArray(reinterpret_cast<const char *>(&kernelEvent), int(sizeof kernelEvent));
}

// The exact text the thread sends for a power-key event, with the value passed through unchanged:
// 2 for the repeat row, -2 for the negative row, 99 for the marker.
QString keyMessage(int value)
{
    return QStringLiteral("MPowerThread: Power key pressed. Code: %1").arg(value);
}

// A FIFO in place of the power device; the test holds it open for both directions, so
// neither side waits for the other and written events stay until the thread reads them.
class PowerDevice
{
public:
    // The parent directories are made first because a fresh SysRoot tree has no /dev/input. If
    // mkfifo fails, for example because the path already exists, fFd stays -1 and the calling test
    // stops at its isOpen check.
    explicit PowerDevice(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            fFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    }
    // Only a descriptor that was opened is closed.
    ~PowerDevice()
    {
        if (fFd >= 0)
            ::close(fFd);
    }
    bool isOpen() const { return fFd >= 0; }
    // Stops at the first short or failed write and returns false; events written before it stay in
    // the FIFO.
    bool write(const QList<KeyEvent> &events) const
    {
        for (const KeyEvent &event : events) {
            const QByteArray bytes = kernelInputEvent(event);
            if (::write(fFd, bytes.constData(), size_t(bytes.size())) != bytes.size())
                return false;
        }
        return true;
    }

private:
    // -1 marks a device whose FIFO could not be made or opened.
    int fFd = -1;
};

// What the thread reported, collected on the main thread (queued from the thread).
struct ThreadReport
{
    // States in arrival order; the tests compare the whole list, so an extra or missing report
    // fails.
    QList<int> states;
    QStringList messages;
};

// Works for any emitter with powerKeyStateChanged(int) and sendMessage(QString); both MPowerThread
// and MPowerFunction are passed in. With the test object as context, a signal emitted in this
// thread reaches the lambda at once, while one from the running thread waits for the event loop.
template <class Emitter> void collect(Emitter *emitter, QObject *context, ThreadReport *report)
{
    QObject::connect(emitter, &Emitter::powerKeyStateChanged, context,
                     [report](int state) { report->states << state; });
    QObject::connect(emitter, &Emitter::sendMessage, context,
                     [report](const QString &message) { report->messages << message; });
}

} // namespace

Q_DECLARE_METATYPE(QList<KeyEvent>)

class tst_PowerFunction : public QObject
{
    Q_OBJECT

private slots:
    void trapTurnsSignalsIntoQtSignals_data();
    void trapTurnsSignalsIntoQtSignals();
    void decodesBothEventLayouts_data();
    void decodesBothEventLayouts();
    void powerKeyEvents_data();
    void powerKeyEvents();
    void powerThreadWithoutDevice();
    void initConnectsTrapAndPowerKey();
    void boardPrograms_data();
    void boardPrograms();
    void sleepState_data();
    void sleepState();
    // Last: the flood leaves bytes in the process-wide pair that a later trap would report.
    void signalFloodDoesNotBlock();
};

// Each signal sent must give exactly one Qt signal of its own kind. The two quick SIGINTs expect
// 2, and in the mixed row three interrupts and one termination are counted apart.
void tst_PowerFunction::trapTurnsSignalsIntoQtSignals_data()
{
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("interrupts");
    QTest::addColumn<int>("terminations");
    QTest::newRow("two quick SIGINT") << QList<int>{SIGINT, SIGINT} << 2 << 0;
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << 0 << 1;
    QTest::newRow("SIGTERM between SIGINTs")
        << QList<int>{SIGINT, SIGTERM, SIGINT, SIGINT} << 3 << 1;
}

void tst_PowerFunction::trapTurnsSignalsIntoQtSignals()
{
    QFETCH(QList<int>, sent);
    QFETCH(int, interrupts);
    QFETCH(int, terminations);

    MTrapProgTermDaemon trap;
    QSignalSpy interruptSpy(&trap, &MTrapProgTermDaemon::signalINT);
    QSignalSpy terminateSpy(&trap, &MTrapProgTermDaemon::signalTERM);
    // Without the handlers the signals below would end the test program.
    QCOMPARE(MTrapProgTermDaemon::setupUnixSignalHandlers(), 0);

    for (int signalNumber : sent)
        QCOMPARE(::kill(::getpid(), signalNumber), 0);

    // The wait is on the total, so it ends as soon as every signal has come in. The split is then
    // checked at once, so a wrong split fails without running into the time-out.
    QTRY_COMPARE_WITH_TIMEOUT(interruptSpy.count() + terminateSpy.count(),
                              interrupts + terminations, kWaitMs);
    QCOMPARE(interruptSpy.count(), interrupts);
    QCOMPARE(terminateSpy.count(), terminations);
}

// The decoded column is handleInputEvent's return value. The 32-bit rows are 16 bytes and the
// 64-bit rows are 24. The last two rows, 17 bytes and 8 bytes, match neither length and must be
// refused without reporting anything.
void tst_PowerFunction::decodesBothEventLayouts_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QStringList>("messages");

    // Little-endian, as on the boards and the machines the tests run on. In the 64-bit
    // rows the second half of the time stamp holds what the 32-bit layout would read as a
    // power-key press with the value 77.
    const QByteArray time32 = QByteArray::fromHex("e8030000 05000000");
    // If the decoder took a 24-byte event as 32-bit, it would report state 77 from these time
    // bytes, and the row's expected lists would fail.
    const QByteArray time64 = QByteArray::fromHex("e803000000000000 0100 7400 4d000000");
    QTest::newRow("32-bit layout, power key press")
        << time32 + QByteArray::fromHex("0100 7400 01000000") << true << QList<int>{1}
        << QStringList{keyMessage(1)};
    // A suspend-key release gives only a message and no state; the press row in
    // powerKeyEvents_data gives neither.
    QTest::newRow("32-bit layout, suspend key release")
        << time32 + QByteArray::fromHex("0100 cd00 00000000") << true << QList<int>{}
        << QStringList{QStringLiteral("MPowerThread: Suspend key pressed.")};
    QTest::newRow("64-bit layout, power key release")
        << time64 + QByteArray::fromHex("0100 7400 00000000") << true << QList<int>{0}
        << QStringList{keyMessage(0)};
    QTest::newRow("64-bit layout, negative value")
        << time64 + QByteArray::fromHex("0100 7400 feffffff") << true << QList<int>{-2}
        << QStringList{keyMessage(-2)};
    QTest::newRow("64-bit layout, synchronisation event")
        << time64 + QByteArray::fromHex("0000 0000 00000000") << true << QList<int>{}
        << QStringList{};
    QTest::newRow("size of neither layout") << time32 + QByteArray::fromHex("0100 7400 01000000 00")
                                            << false << QList<int>{} << QStringList{};
    QTest::newRow("time stamp alone") << time32 << false << QList<int>{} << QStringList{};
}

void tst_PowerFunction::decodesBothEventLayouts()
{
    QFETCH(QByteArray, event);
    QFETCH(bool, decoded);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, messages);

    // The byte vectors would decode to other values on a big-endian machine.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        QSKIP("the byte vectors are little-endian");
    // The thread is never started. handleInputEvent runs in this thread, so the signals reach the
    // report at once and no wait is needed before the comparisons.
    MPowerThread thread;
    ThreadReport report;
    collect(&thread, this, &report);
    // The decoder reads exactly the bytes it is given: a copy of exactly that size lets
    // the address sanitizer see a read past them.
    const std::unique_ptr<char[]> exact(new char[size_t(event.size())]);
    std::memcpy(exact.get(), event.constData(), size_t(event.size()));
    // The length passed is what chooses the layout; the same bytes with one extra byte are
    // refused.
    QCOMPARE(thread.handleInputEvent(exact.get(), event.size()), decoded);
    QCOMPARE(report.states, states);
    QCOMPARE(report.messages, messages);
}

void tst_PowerFunction::powerKeyEvents_data()
{
    // Chooses both the DUALCORE_CPU value and the device node the FIFO is made at; the test
    // expects event2 with "1" and event1 with "0".
    QTest::addColumn<bool>("cortexA9");
    QTest::addColumn<QList<KeyEvent>>("events");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("power key press and release")
        << false << QList<KeyEvent>{{1, 116, 1}, {1, 116, 0}} << QList<int>{1, 0}
        << QStringList{keyMessage(1), keyMessage(0)};
    QTest::newRow("power key repeat")
        << false << QList<KeyEvent>{{1, 116, 2}} << QList<int>{2} << QStringList{keyMessage(2)};
    QTest::newRow("suspend key release")
        << false << QList<KeyEvent>{{1, 205, 0}} << QList<int>{}
        << QStringList{QStringLiteral("MPowerThread: Suspend key pressed.")};
    QTest::newRow("suspend key press")
        << false << QList<KeyEvent>{{1, 205, 1}} << QList<int>{} << QStringList{};
    QTest::newRow("other key") << false << QList<KeyEvent>{{1, 30, 1}, {1, 30, 0}} << QList<int>{}
                               << QStringList{};
    // Code 116 or 205 with an event type other than 1 must be ignored.
    QTest::newRow("power code in other event types")
        << false << QList<KeyEvent>{{0, 116, 1}, {4, 116, 1}, {2, 205, 0}} << QList<int>{}
        << QStringList{};
    QTest::newRow("A9 board's device")
        << true << QList<KeyEvent>{{1, 116, 1}} << QList<int>{1} << QStringList{keyMessage(1)};
}

void tst_PowerFunction::powerKeyEvents()
{
    QFETCH(bool, cortexA9);
    QFETCH(QList<KeyEvent>, events);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, messages);

    SysRoot root;
    QVERIFY(root.isValid());
    TestSupport::ScopedEnv board("DUALCORE_CPU", cortexA9 ? "1" : "0");
    PowerDevice device(root.path(cortexA9 ? QStringLiteral("/dev/input/event2")
                                          : QStringLiteral("/dev/input/event1")));
    QVERIFY(device.isOpen());

    // Connected before start, so the "Power device opened." message, sent first, is not missed.
    MPowerThread thread;
    ThreadReport report;
    collect(&thread, this, &report);
    thread.start();

    // A last press the thread reports for sure: everything written before it has been
    // read by the time it arrives.
    const KeyEvent marker{1, 116, 99};
    // The marker goes last in the same FIFO and is read after the row's events. Once its message
    // arrives, every earlier report has arrived as well.
    QVERIFY(device.write(events + QList<KeyEvent>{marker}));
    QTRY_VERIFY_WITH_TIMEOUT(report.messages.contains(keyMessage(marker.value)), kWaitMs);

    QCOMPARE(report.states, states + QList<int>{marker.value});
    // The open message always comes first, ahead of the row's messages.
    QCOMPARE(report.messages, QStringList{QStringLiteral("MPowerThread: Power device opened.")} +
                                  messages + QStringList{keyMessage(marker.value)});

    // exitThread has returned only after the thread finished, as the next check shows. The closed
    // message is still queued, so it is waited for.
    thread.exitThread();
    QVERIFY(thread.isFinished());
    QTRY_COMPARE_WITH_TIMEOUT(report.messages.last(),
                              QStringLiteral("MPowerThread: Power device closed."), kWaitMs);
}

// No FIFO is made in the tree, so opening the device fails. The thread ends on its own, with one
// error message and no states.
void tst_PowerFunction::powerThreadWithoutDevice()
{
    SysRoot root;
    QVERIFY(root.isValid());
    TestSupport::ScopedEnv board("DUALCORE_CPU", "0");

    MPowerThread thread;
    ThreadReport report;
    collect(&thread, this, &report);
    thread.start();

    QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(report.messages,
                              QStringList{QStringLiteral("MPowerThread: Error open power device.")},
                              kWaitMs);
    QVERIFY(report.states.isEmpty());
}

void tst_PowerFunction::initConnectsTrapAndPowerKey()
{
    SysRoot root;
    QVERIFY(root.isValid());
    TestSupport::ScopedEnv board("DUALCORE_CPU", "0");
    PowerDevice device(root.path(QStringLiteral("/dev/input/event1")));
    QVERIFY(device.isOpen());

    MPowerFunction power;
    QSignalSpy interruptSpy(&power, &MPowerFunction::signalINT);
    QSignalSpy terminateSpy(&power, &MPowerFunction::signalTERM);
    ThreadReport report;
    collect(&power, this, &report);
    // init opens the device, which is why the FIFO was made first. The signals below are sent only
    // after init, because the test relies on it to have set up the handlers; without them SIGTERM
    // would end the process.
    power.init();

    QCOMPARE(::kill(::getpid(), SIGTERM), 0);
    QCOMPARE(::kill(::getpid(), SIGINT), 0);
    QVERIFY(device.write({{1, 116, 1}}));

    QTRY_COMPARE_WITH_TIMEOUT(report.states, QList<int>{1}, kWaitMs);
    // The key's message is queued apart from its state: waited for, not taken at once.
    QTRY_COMPARE_WITH_TIMEOUT(
        report.messages,
        (QStringList{QStringLiteral("MPowerThread: Power device opened."), keyMessage(1)}),
        kWaitMs);
    // MPowerFunction must pass on each trapped signal once, as its own signalINT and signalTERM.
    QTRY_COMPARE_WITH_TIMEOUT(interruptSpy.count(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(terminateSpy.count(), 1, kWaitMs);
}

// Every fake exits with 7, so a result of 7 shows the exit code is passed through. The emergency
// operation runs the script with no arguments when it is there, and otherwise falls back to
// /sbin/poweroff with the same arguments as a plain power-off.
void tst_PowerFunction::boardPrograms_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("withScript");
    QTest::addColumn<QString>("ran");
    QTest::addColumn<QByteArray>("arguments");

    // The fakes record the argument count, then the arguments.
    QTest::newRow("reboot") << "reboot" << true << "/sbin/reboot" << QByteArray("2\n-d\n1\n");
    QTest::newRow("power off") << "powerOff" << true << "/sbin/poweroff"
                               << QByteArray("2\n-d\n1\n");
    QTest::newRow("emergency through the script")
        << "emerPowerOff" << true << "/usr/bin/q6_poweroff.sh" << QByteArray("0\n");
    QTest::newRow("emergency without the script")
        << "emerPowerOff" << false << "/sbin/poweroff" << QByteArray("2\n-d\n1\n");
}

void tst_PowerFunction::boardPrograms()
{
    QFETCH(QString, operation);
    QFETCH(bool, withScript);
    QFETCH(QString, ran);
    QFETCH(QByteArray, arguments);

    SysRoot root;
    QVERIFY(root.isValid());
    // The programs below would reboot or switch off this machine if the tree were not ours.
    QCOMPARE(MSysRoot::root(), root.path(QString()));

    QStringList programs{QStringLiteral("/sbin/reboot"), QStringLiteral("/sbin/poweroff")};
    if (withScript)
        programs << QStringLiteral("/usr/bin/q6_poweroff.sh");
    for (const QString &program : programs) {
        // Quoted because the tree's path may hold blanks; the record lands next to the fake as
        // <program>.ran.
        const QString record =
            MRunFunction::shellQuote(root.path(program + QStringLiteral(".ran")));
        // The script writes $# and then each argument, one per line, so "2\n-d\n1\n" means two
        // arguments, -d and 1.
        QVERIFY(root.write(program,
                           QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > %1\nexit 7\n")
                               .arg(record)
                               .toLocal8Bit(),
                           true));
    }

    MPowerFunction power;
    int result = 0;
    // Looked up by name, so one body covers reboot, powerOff and emerPowerOff. The direct call
    // fills result before it returns, and the lookup fails if the name does not exist.
    QVERIFY(QMetaObject::invokeMethod(&power, operation.toLatin1().constData(),
                                      Qt::DirectConnection, Q_RETURN_ARG(int, result)));

    QCOMPARE(result, 7);
    // Only the expected program leaves a record; any other .ran file means a second program was
    // started.
    for (const QString &program : programs) {
        const QString record = program + QStringLiteral(".ran");
        QCOMPARE(root.exists(record), program == ran);
    }
    QCOMPARE(root.read(ran + QStringLiteral(".ran")), arguments);
}

// Enabled: sleepOn writes "mem" and sleepOff writes "on", both returning 0. Disabled: both return
// -1 and leave "freeze". Missing state file: the result is 1 and no file is created.
void tst_PowerFunction::sleepState_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("stateFileExists");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("stateAfter");

    QTest::newRow("sleep") << true << true << true << 0 << QByteArray("mem");
    QTest::newRow("wake") << true << false << true << 0 << QByteArray("on");
    QTest::newRow("sleep while disabled") << false << true << true << -1 << QByteArray("freeze");
    QTest::newRow("wake while disabled") << false << false << true << -1 << QByteArray("freeze");
    QTest::newRow("no power state file") << true << true << false << 1 << QByteArray();
}

void tst_PowerFunction::sleepState()
{
    QFETCH(bool, enabled);
    QFETCH(bool, on);
    QFETCH(bool, stateFileExists);
    QFETCH(int, result);
    QFETCH(QByteArray, stateAfter);

    SysRoot root;
    QVERIFY(root.isValid());
    QCOMPARE(MSysRoot::root(), root.path(QString()));
    const QString stateFile = QStringLiteral("/sys/power/state");
    if (stateFileExists)
        QVERIFY(root.write(stateFile, "freeze"));
    else
        QVERIFY(QDir().mkpath(root.path(QStringLiteral("/sys/power"))));

    MPowerFunction power;
    // Sleep starts disabled in a fresh object.
    QVERIFY(!power.isSleepEnabled());
    power.setSleepEnabled(enabled);
    QCOMPARE(on ? power.sleepOn() : power.sleepOff(), result);
    // The call must not create the state file when it is absent.
    QCOMPARE(root.exists(stateFile), stateFileExists);
    QCOMPARE(root.read(stateFile), stateAfter);
}

void tst_PowerFunction::signalFloodDoesNotBlock()
{
    MTrapProgTermDaemon trap;
    QSignalSpy interruptSpy(&trap, &MTrapProgTermDaemon::signalINT);
    QCOMPARE(MTrapProgTermDaemon::setupUnixSignalHandlers(), 0);

    // Far more single bytes than the pair holds, sent before the event loop reads any: a
    // handler writing to a blocking end would stop this thread inside itself for good.
    for (int i = 0; i < 20000; ++i) {
        if (::kill(::getpid(), SIGINT) != 0)
            QFAIL("kill failed");
    }
    // Standard signals of one number that are pending together merge into one, and bytes beyond
    // the pair's room are lost. So only the arrival of some interrupt is checked, which shows the
    // flood did not stop the thread.
    QTRY_VERIFY_WITH_TIMEOUT(interruptSpy.count() > 0, kWaitMs);
}

QTEST_GUILESS_MAIN(tst_PowerFunction)
#include "tst_powerfunction.moc"
