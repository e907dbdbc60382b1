/*
 * Tests the kernel-object event listener, a singleton thread that receives events on its own port.
 * It turns add, remove and change actions into signals and a text message, and it passes the lines
 * of each reported event on as debug data. Each test function connects to the singleton in init
 * and disconnects in cleanup, recording reports as "signal name" strings. Events are sent with the
 * process id as port, each followed by a marker event whose report shows that the earlier ones
 * have been handled. Device names carry the process id and a row tag, so reports about the host's
 * own devices are filtered out by name.
 */
#include "KernelEvents.h"
#include "MessageCatcher.h"
#include "usbsignal.h"

#include <QtTest>

#include <memory>

#include <unistd.h>

#include <utility>

namespace {

// Generous: the machine may be loaded; the waits end as soon as the result is there.
const int kWaitMs = 30000;

// One report of the listener, as "signal name" text.
QString report(const char *signal, const QString &name)
{
    return QLatin1String(signal) + QLatin1Char(' ') + name;
}

} // namespace

// Events go to the listener's own port; the host's events may arrive too, so only
// reports naming the test's own devices are looked at.
class tst_USBSignal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initTestCase();
    void cleanupTestCase();
    void deviceEvents_data();
    void deviceEvents();
    void longEvents_data();
    void longEvents();
    void restartAfterExit();

private:
    void startListener();
    // Sends the event, then an add event for the marker name, and waits for the marker:
    // every report of the event has arrived by then.
    void sendAndSettle(const QList<QByteArray> &lines);
    QStringList reportsOf(const QString &name) const;
    // The lines of every event reported whose header is the given one.
    QList<QStringList> debugDataOf(const QByteArray &header) const;

    // Every report seen since init, host devices included, as the signal name and its text.
    QStringList fReports;
    // The line lists from sendDebugData, in arrival order.
    QList<QStringList> fDebugData;
    // Unique per test function through the process id and the time, so a marker left from an
    // earlier function cannot end the wait.
    QString fMarker;
    // Kept so cleanup can disconnect: the singleton outlives each test function, and connections
    // left behind would record every report again in later functions.
    QList<QMetaObject::Connection> fConnections;
    std::unique_ptr<MessageCatcher> fDebugOutput;
};

void tst_USBSignal::initTestCase()
{
    // Debug output of the listener's thread, kept for the checks and passed on.
    fDebugOutput = std::make_unique<MessageCatcher>(true);
}

void tst_USBSignal::cleanupTestCase()
{
    fDebugOutput.reset();
}

void tst_USBSignal::init()
{
    const QString skipReason = TestSupport::kernelEventSkipReason();
    // Skips before any connection is made when this system cannot carry kernel events.
    if (!skipReason.isEmpty())
        QSKIP(qPrintable(skipReason));
    fReports.clear();
    fDebugData.clear();
    fMarker = QStringLiteral("q6test-marker-%1-%2")
                  .arg(::getpid())
                  .arg(QDateTime::currentMSecsSinceEpoch());

    MUSBSignal *listener = MUSBSignal::instance();
    fConnections << connect(listener, &MUSBSignal::deviceAdd, this, [this](const QString &name) {
        fReports << report("add", name);
    }) << connect(listener, &MUSBSignal::deviceRemove, this, [this](const QString &name) {
        fReports << report("remove", name);
    }) << connect(listener, &MUSBSignal::deviceChange, this, [this](const QString &name) {
        fReports << report("change", name);
    }) << connect(listener, &MUSBSignal::sendMessage, this, [this](const QString &text) {
        fReports << report("message", text);
    }) << connect(listener, &MUSBSignal::sendDebugData, this, [this](const QStringList &lines) {
        fDebugData << lines;
    });
    startListener();
}

void tst_USBSignal::cleanup()
{
    for (const QMetaObject::Connection &connection : std::as_const(fConnections))
        disconnect(connection);
    fConnections.clear();
}

void tst_USBSignal::startListener()
{
    MUSBSignal *listener = MUSBSignal::instance();
    if (listener->isRunning())
        return;
    // A socket is created only when none exists; restartAfterExit needs this after the thread has
    // ended.
    QVERIFY(MUSBSignal::isInited() || MUSBSignal::init());
    listener->start();
}

void tst_USBSignal::sendAndSettle(const QList<QByteArray> &lines)
{
    // The process id serves as the port, which the class comment calls the listener's own port.
    const quint32 port = quint32(::getpid());
    int error = TestSupport::sendKernelEvent(port, lines);
    // Without the capability the function is skipped rather than failed.
    if (error == EPERM)
        QSKIP("this root may not send kernel-object events (no CAP_NET_ADMIN)");
    QCOMPARE(error, 0);
    error = TestSupport::sendKernelEvent(port, {"add@/devices/virtual/" + fMarker.toLatin1()});
    QCOMPARE(error, 0);
    QTRY_VERIFY_WITH_TIMEOUT(fReports.contains(report("add", fMarker)), kWaitMs);
}

QStringList tst_USBSignal::reportsOf(const QString &name) const
{
    QStringList found;
    // Substring match on the device name keeps only this test's reports, both the signal and the
    // message that names the device.
    for (const QString &line : fReports)
        if (line.contains(name))
            found << line;
    return found;
}

QList<QStringList> tst_USBSignal::debugDataOf(const QByteArray &header) const
{
    QList<QStringList> found;
    // The first line must match exactly, so the header as sent must equal the one reported.
    for (const QStringList &lines : fDebugData)
        if (lines.first() == QString::fromLatin1(header))
            found << lines;
    return found;
}

void tst_USBSignal::deviceEvents_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QStringList>("reports");

    // %1 is the test's device name.
    QTest::newRow("add in capitals")
        << QByteArray("ADD@/devices/platform/ehci/usb1/%1")
        << QStringList{"add %1", "message MUSBSignal: Add USB device (%1)."};
    // A trailing slash still leaves the device name as the last part of the path.
    QTest::newRow("add, path ending in a slash")
        << QByteArray("add@/devices/platform/ehci/usb1/%1/")
        << QStringList{"add %1", "message MUSBSignal: Add USB device (%1)."};
    QTest::newRow("remove") << QByteArray("remove@/devices/platform/ehci/usb1/%1")
                            << QStringList{"remove %1",
                                           "message MUSBSignal: Remove USB device (%1)."};
    // Actions match regardless of case, as the capitals row also shows.
    QTest::newRow("change in mixed case")
        << QByteArray("Change@/devices/platform/ehci/usb1/%1")
        << QStringList{"change %1", "message MUSBSignal: Change USB device state (%1)."};
    // Bind and move actions, and a header with no action, give neither signals nor debug data.
    QTest::newRow("bind") << QByteArray("bind@/devices/platform/ehci/usb1/%1") << QStringList{};
    QTest::newRow("move") << QByteArray("move@/devices/platform/ehci/usb1/%1") << QStringList{};
    QTest::newRow("no action") << QByteArray("/devices/platform/ehci/usb1/%1") << QStringList{};
}

void tst_USBSignal::deviceEvents()
{
    QFETCH(QByteArray, header);
    QFETCH(QStringList, reports);

    // Names differ per row, so reportsOf cannot pick up another row's events.
    const QString name = QStringLiteral("q6test-%1-%2")
                             .arg(::getpid())
                             .arg(QTest::currentDataTag())
                             .replace(QLatin1Char(' '), QLatin1Char('_'));
    // Puts the device name into the header's %1.
    const QByteArray headerLine = QString::fromLatin1(header).arg(name).toLatin1();
    // The extra lines are unevenly padded so the debug data shows how lines are cleaned.
    sendAndSettle({headerLine, "ACTION=x", "  DEVTYPE=usb_device ", "SEQNUM=  7"});

    QStringList expected;
    for (const QString &line : reports)
        expected << line.arg(name);
    QCOMPARE(reportsOf(name), expected);

    const QList<QStringList> debugData = debugDataOf(headerLine);
    // Events that are not reported give no debug data either; reported ones give their lines
    // trimmed, with inner runs of spaces cut to one, so "SEQNUM=  7" becomes "SEQNUM= 7".
    if (expected.isEmpty())
        QVERIFY(debugData.isEmpty());
    else
        QCOMPARE(debugData,
                 (QList<QStringList>{{QString::fromLatin1(headerLine), QStringLiteral("ACTION=x"),
                                      QStringLiteral("DEVTYPE=usb_device"),
                                      QStringLiteral("SEQNUM= 7")}}));
}

void tst_USBSignal::longEvents_data()
{
    QTest::addColumn<int>("fillerSize");
    QTest::addColumn<bool>("cut");

    // The kernel's environment alone may take 2048 bytes.
    QTest::newRow("600 bytes of data") << 600 << false;
    QTest::newRow("the kernel's largest environment") << 2048 << false;
    // The filler alone exceeds the listener's buffer, so this row must be cut.
    QTest::newRow("longer than any kernel event") << MUSBSignal::kEventBufferSize + 100 << true;
}

void tst_USBSignal::longEvents()
{
    QFETCH(int, fillerSize);
    QFETCH(bool, cut);

    const QString name = QStringLiteral("q6test-long-%1-%2").arg(::getpid()).arg(fillerSize);
    const QByteArray header = "add@/devices/virtual/" + name.toLatin1();
    const QByteArray filler = "DATA=" + QByteArray(fillerSize, 'x');
    const QByteArray last = "SEQNUM=42";
    sendAndSettle({header, filler, last});

    // Even a cut event is reported, since its header line is kept whole.
    QCOMPARE(reportsOf(name),
             (QStringList{report("add", name),
                          QStringLiteral("message MUSBSignal: Add USB device (%1).").arg(name)}));
    // The message as sent: each line ends with a zero byte.
    const int whole = header.size() + 1 + filler.size() + 1 + last.size() + 1;
    // Picks from the captured output only the cut message for this event's full size.
    const QStringList cutReports =
        MessageCatcher::linesContaining(QStringLiteral(" of %1 bytes).").arg(whole));
    if (cut) {
        // The buffer holds the header, its zero byte and as much of the filler as fits; the last
        // line is lost.
        const int kept = MUSBSignal::kEventBufferSize - header.size() - 1;
        QCOMPARE(debugDataOf(header),
                 (QList<QStringList>{
                     {QString::fromLatin1(header), QString::fromLatin1(filler.left(kept))}}));
        // The message gives the buffer size as the kept length and the whole size as sent.
        QCOMPARE(cutReports, QStringList{QStringLiteral("MUSBSignal: Event cut (%1 of %2 bytes).")
                                             .arg(MUSBSignal::kEventBufferSize)
                                             .arg(whole)});
    } else {
        QCOMPARE(debugDataOf(header),
                 (QList<QStringList>{{QString::fromLatin1(header), QString::fromLatin1(filler),
                                      QString::fromLatin1(last)}}));
        // Events that fit give no cut message for their size.
        QCOMPARE(cutReports, QStringList());
    }
}

void tst_USBSignal::restartAfterExit()
{
    MUSBSignal *listener = MUSBSignal::instance();
    listener->exitThread();
    QTRY_VERIFY_WITH_TIMEOUT(listener->isFinished(), kWaitMs);
    // The socket went with the loop: a new start needs a new one.
    QVERIFY(!MUSBSignal::isInited());

    // startListener finds the thread stopped and the socket gone, so it creates a socket and
    // starts the thread again, and the event sent afterwards shows that the new loop reports.
    startListener();
    const QString name = QStringLiteral("q6test-restart-%1").arg(::getpid());
    sendAndSettle({"add@/devices/virtual/" + name.toLatin1()});
    QCOMPARE(reportsOf(name),
             (QStringList{report("add", name),
                          QStringLiteral("message MUSBSignal: Add USB device (%1).").arg(name)}));
}

QTEST_GUILESS_MAIN(tst_USBSignal)
#include "tst_usbsignal.moc"
