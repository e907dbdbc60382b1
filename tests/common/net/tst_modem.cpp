/*
 * Tests MModem's dialling, how it runs the route and pppd programs, how it puts back the default
 * route, and how it tracks the PPP link. Each test works in a scratch SysRoot, where the modem
 * device file is created, with fake route and pppd scripts found first on PATH. init creates these
 * fixtures fresh for every test and cleanup frees them. addFakes installs scripts that write their
 * arguments and environment to log files, and the tests compare those logs with what they expect.
 * Dial results are checked as return codes together with pppStarted and pppFinished counts, and
 * link state through linkUp, linkDown and pppDevice.
 */
#include "KernelEvents.h"
#include "SysRoot.h"
#include "TestSupport.h"
#include "modemfunction.h"
#include "runfunction.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using TestSupport::FakePrograms;
using TestSupport::ScopedEnv;
using TestSupport::SysRoot;

namespace {

// Generous: the machine may be loaded; the waits end as soon as the result is there.
const int kWaitMs = 30000;
// Tests create this path as an empty file inside the SysRoot so dialling finds the device; pppd is
// expected to receive the root-prefixed form of it, not this bare path.
const char kModemDevice[] = "/dev/ttyUSB2";

// Chooses whether a scripted link step is sent to onDeviceAdd or to onDeviceRemove in
// linkFollowsPPPDevices.
enum LinkAction
{
    Add,
    Remove
};

// One step of a scripted link sequence: the action, and the interface name handed to MModem as it
// stands.
struct LinkEvent
{
    LinkAction action;
    QString name;
};

} // namespace

// Registers the event list with the meta-type system so QTest can hold it as a data column in
// linkFollowsPPPDevices_data.
Q_DECLARE_METATYPE(QList<LinkEvent>)

class tst_Modem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void dialRefused_data();
    void dialRefused();
    void dialRunsRouteAndDaemon();
    void daemonOutput_data();
    void daemonOutput();
    void daemonThatDoesNotStart();
    void defaultRouteComesBack_data();
    void defaultRouteComesBack();
    void linkFollowsPPPDevices_data();
    void linkFollowsPPPDevices();
    void linkFollowsTheHotPlugListener();

private:
    // route records its arguments and environment; pppd records its own, writes a line
    // to each output and then waits to be hung up.
    void addFakes();
    QByteArray recorded(const QString &name, const char *ext) const;

    SysRoot *fRoot = nullptr;
    FakePrograms *fFakes = nullptr;
};

// Runs before every test, so no test sees device files or recorded calls left by another; if
// either fixture fails to set up, QVERIFY ends init and cleanup still deletes whatever was made.
void tst_Modem::init()
{
    fRoot = new SysRoot;
    QVERIFY(fRoot->isValid());
    fFakes = new FakePrograms;
    QVERIFY(fFakes->isValid());
}

// Deletes the fakes before the root, and resets both pointers so nothing from a finished test can
// be reached from the next one.
void tst_Modem::cleanup()
{
    delete fFakes;
    fFakes = nullptr;
    delete fRoot;
    fRoot = nullptr;
}

void tst_Modem::addFakes()
{
    // The record template writes each argument on its own line to <log>/<name>.args, and the APN
    // and DIALNO environment variables to <name>.env, so a test can check what MModem handed over
    // both ways.
    const QString log = fFakes->binPath() + QStringLiteral("/log/");
    const QString record = QStringLiteral("printf '%s\\n' \"$@\" > %1.args\n"
                                          "printf 'APN=%s\\nDIALNO=%s\\n' \"$APN\" \"$DIALNO\""
                                          " > %1.env\n");
    // Paths are shell-quoted before they are put into %1, so a temporary directory whose name has
    // spaces or quotes still forms a single word in the script.
    const QString route = MRunFunction::shellQuote(log + QStringLiteral("route"));
    const QString pppd = MRunFunction::shellQuote(log + QStringLiteral("pppd"));
    QVERIFY(fFakes->addScript(QStringLiteral("route"), record.arg(route).toLocal8Bit()));
    // The stdout line has spaces around it: daemonOutput expects them trimmed in the signal but
    // kept in the log file. exec sleep keeps the process running like a live daemon until it is
    // hung up.
    QVERIFY(fFakes->addScript(QStringLiteral("pppd"),
                              (record.arg(pppd) + QStringLiteral("echo ' out line '\n"
                                                                 "echo 'err line' >&2\n"
                                                                 "exec sleep 600\n"))
                                  .toLocal8Bit()));
    // Dialling runs these by name: they must be the ones found first on PATH.
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("route")),
             fFakes->binPath() + QStringLiteral("/route"));
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("pppd")),
             fFakes->binPath() + QStringLiteral("/pppd"));
}

// The extension picks the log to read: "args", "env", or "calls" for the scripts that append one
// line per call.
QByteArray tst_Modem::recorded(const QString &name, const char *ext) const
{
    return TestSupport::readFile(fFakes->logPath(name, ext));
}

// A fresh MModem uses "internet" and "*99#", runs pppd and route by name, and has no device, so
// dialling is refused with -2, as in the first row of dialRefused.
void tst_Modem::defaults()
{
    MModem modem;
    QCOMPARE(modem.accessPointName(), QStringLiteral("internet"));
    QCOMPARE(modem.dialNumber(), QStringLiteral("*99#"));
    QCOMPARE(modem.modemDevice(), QString());
    QCOMPARE(modem.pppProgram(), QStringLiteral("pppd"));
    QCOMPARE(modem.routeProgram(), QStringLiteral("route"));
    QVERIFY(!modem.isLogToFiles());
    QVERIFY(!modem.isLinkUp());
    QCOMPARE(modem.modemDial(), -2);
}

// An empty device path or an empty dial number gives -2, the latter even when the device file
// exists; a path whose file is absent in the root gives -3.
void tst_Modem::dialRefused_data()
{
    QTest::addColumn<QString>("dialNumber");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("deviceExists");
    QTest::addColumn<int>("result");

    QTest::newRow("no device path") << "*99#"
                                    << "" << false << -2;
    QTest::newRow("no dial number") << "" << kModemDevice << true << -2;
    QTest::newRow("no device file") << "*99#" << kModemDevice << false << -3;
}

void tst_Modem::dialRefused()
{
    QFETCH(QString, dialNumber);
    QFETCH(QString, device);
    QFETCH(bool, deviceExists);
    QFETCH(int, result);

    addFakes();
    // The file is created empty: only its existence under the root matters.
    if (deviceExists)
        QVERIFY(fRoot->write(QLatin1String(kModemDevice), QByteArray()));

    MModem modem;
    QSignalSpy started(&modem, &MModem::pppStarted);
    modem.setDialNumber(dialNumber);
    modem.setModemDevice(device);
    QCOMPARE(modem.modemDial(), result);
    // A refused dial runs neither route nor pppd and emits no pppStarted, so the default route is
    // left alone.
    QVERIFY(!fFakes->wasRun(QStringLiteral("route")));
    QVERIFY(!fFakes->wasRun(QStringLiteral("pppd")));
    QCOMPARE(started.count(), 0);
}

void tst_Modem::dialRunsRouteAndDaemon()
{
    addFakes();
    QVERIFY(fRoot->write(QLatin1String(kModemDevice), QByteArray()));

    MModem modem;
    QSignalSpy started(&modem, &MModem::pppStarted);
    QSignalSpy finished(&modem, &MModem::pppFinished);
    modem.setModemDevice(QLatin1String(kModemDevice));
    // 0 means pppd was started; pppStarted has already been emitted by the time modemDial returns,
    // so the count is 1 at once.
    QCOMPARE(modem.modemDial(), 0);
    QCOMPARE(started.count(), 1);

    // Both programs see the defaults checked in defaults(): APN=internet and DIALNO=*99#.
    const QByteArray environment("APN=internet\nDIALNO=*99#\n");
    // route has finished before modemDial returns, so its logs are read at once, showing "del
    // default"; pppd's env log is polled because the script writes it only after it has started.
    QCOMPARE(recorded(QStringLiteral("route"), "args"), QByteArray("del\ndefault\n"));
    QCOMPARE(recorded(QStringLiteral("route"), "env"), environment);
    QTRY_COMPARE_WITH_TIMEOUT(recorded(QStringLiteral("pppd"), "env"), environment, kWaitMs);
    // pppd's one argument is the device path resolved inside the SysRoot, followed by a newline
    // from the record template.
    QCOMPARE(recorded(QStringLiteral("pppd"), "args"),
             QFile::encodeName(fRoot->path(QLatin1String(kModemDevice))) + '\n');
    QCOMPARE(finished.count(), 0);

    // A second dial ends the running daemon before it starts the next one.
    QCOMPARE(modem.modemDial(), 0);
    // The first daemon's pppFinished has already been emitted when the second modemDial returns,
    // so the counts are exactly 2 started and 1 finished.
    QCOMPARE(started.count(), 2);
    QCOMPARE(finished.count(), 1);

    // Hang-up returns 0 at once; the second daemon's pppFinished arrives later, so the count is
    // polled.
    QCOMPARE(modem.modemHangup(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kWaitMs);
}

void tst_Modem::daemonOutput_data()
{
    // Each row runs the same daemon; only where its output ends up changes.
    QTest::addColumn<bool>("logToFiles");
    QTest::newRow("signalled") << false;
    QTest::newRow("appended to the log files") << true;
}

void tst_Modem::daemonOutput()
{
    QFETCH(bool, logToFiles);

    addFakes();
    QVERIFY(fRoot->write(QLatin1String(kModemDevice), QByteArray()));
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    // Sets ETIMDIR to the temporary directory; the expected log files are built under its Log
    // subdirectory.
    ScopedEnv toolsPath("ETIMDIR", QFile::encodeName(tools.path()));
    const QString logFile = tools.path() + QStringLiteral("/Log/pppd.log");
    const QString errorLogFile = tools.path() + QStringLiteral("/Log/pppd.err.log");
    // A line written beforehand shows that the log is appended to, not replaced.
    if (logToFiles)
        QVERIFY(TestSupport::writeFile(logFile, "earlier\n"));

    MModem modem;
    QSignalSpy finished(&modem, &MModem::pppFinished);
    QList<QByteArray> output;
    QList<QByteArray> errors;
    // The lambdas fill the local lists by reference; this is the connection context.
    connect(&modem, &MModem::pppMessageOut, this, [&output](const QByteArray &m) { output << m; });
    connect(&modem, &MModem::pppMessageErr, this, [&errors](const QByteArray &m) { errors << m; });
    modem.setModemDevice(QLatin1String(kModemDevice));
    modem.setLogToFiles(logToFiles);
    QCOMPARE(modem.modemDial(), 0);

    // In file mode the stdout line follows "earlier" byte for byte, spaces and newline kept; in
    // signal mode each message arrives trimmed and without its newline.
    if (logToFiles) {
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(logFile),
                                  QByteArray("earlier\n out line \n"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(errorLogFile), QByteArray("err line\n"),
                                  kWaitMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(output, QList<QByteArray>{"out line"}, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(errors, QList<QByteArray>{"err line"}, kWaitMs);
    }
    modem.modemHangup();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    // Once the daemon has finished, neither mode has leaked into the other: file mode emitted no
    // messages, and signal mode created no log files.
    if (logToFiles) {
        QVERIFY(output.isEmpty());
        QVERIFY(errors.isEmpty());
    } else {
        QVERIFY(!QFileInfo::exists(logFile));
        QVERIFY(!QFileInfo::exists(errorLogFile));
    }
}

// A pppProgram path with no file behind it makes the start fail: modemDial returns -1 and
// pppStarted is never emitted.
void tst_Modem::daemonThatDoesNotStart()
{
    addFakes();
    QVERIFY(fRoot->write(QLatin1String(kModemDevice), QByteArray()));

    MModem modem;
    QSignalSpy started(&modem, &MModem::pppStarted);
    modem.setModemDevice(QLatin1String(kModemDevice));
    modem.setPPPProgram(fFakes->binPath() + QStringLiteral("/no-such-pppd"));
    QCOMPARE(modem.modemDial(), -1);
    QCOMPARE(started.count(), 0);
}

void tst_Modem::defaultRouteComesBack_data()
{
    // Columns: the /proc/net/route text, the exit code of "route del", how pppd behaves (missing,
    // exits, waits), whether ppp0 comes up before the hang-up, the dial result, the route calls in
    // order, and the expected debug line.
    QTest::addColumn<QByteArray>("routes");
    QTest::addColumn<int>("deleteExitCode");
    QTest::addColumn<QString>("pppd");
    QTest::addColumn<bool>("linkComesUp");
    QTest::addColumn<int>("dialResult");
    QTest::addColumn<QByteArray>("routeCalls");
    QTest::addColumn<QString>("finished");

    // The kernel's table as this machine's byte order prints it: 0101A8C0 is 192.168.1.1.
    const QByteArray heading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\t"
                               "Mask\t\tMTU\tWindow\tIRTT\n";
    // wired is the default route through eth0; the other rows are named by interface: a network
    // route on eth0, a second default on wlan0, and a default on eth1 with no gateway.
    const QByteArray wired = "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const QByteArray wiredNet = "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const QByteArray wireless = "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    const QByteArray deviceOnly = "eth1\t00000000\t00000000\t0001\t0\t0\t100\t00000000\t0\t0\t0\n";
    // The route fake joins each call's arguments with spaces, one line per call; a put-back
    // deletes the default and adds the saved one again with its gateway and device.
    const QByteArray putBack = "del default\nadd default gw 192.168.1.1 dev eth0\n";

    // Even when pppd cannot start, the saved default is put back; wired comes after wiredNet here,
    // so the default is found wherever it sits in the table.
    QTest::newRow("pppd missing") << heading + wiredNet + wired << 0 << "missing" << false << -1
                                  << putBack << QString();
    // A pppd that exits with 7 straight away still gives dial 0; the route is put back when the
    // finish is handled, and the finish is logged with its exit code.
    QTest::newRow("pppd exits at once")
        << heading + wired + wiredNet << 0 << "exits" << false << 0 << putBack
        << "MModem: pppd finished. Exit code: 7. Exit status: normal.";
    // Hang-up before ppp0 came up puts the old default back.
    QTest::newRow("hung up before the link came up")
        << heading + wired << 0 << "waits" << false << 0 << putBack
        << "MModem: pppd finished. Exit code: 5. Exit status: normal.";
    // Once ppp0 has come up, the hang-up leaves only the earlier delete: nothing is added again.
    QTest::newRow("hung up after the link came up")
        << heading + wired << 0 << "waits" << true << 0 << QByteArray("del default\n")
        << "MModem: pppd finished. Exit code: 5. Exit status: normal.";
    // Of two default routes, only the first (eth0) is added again; the wlan0 entry is ignored.
    QTest::newRow("the first of two default routes")
        << heading + wired + wireless << 0 << "missing" << false << -1 << putBack << QString();
    // A default with no gateway is added again by device, keeping the 100 from its Metric column.
    QTest::newRow("a device route with a metric")
        << heading + deviceOnly << 0 << "missing" << false << -1
        << QByteArray("del default\nadd default metric 100 dev eth1\n") << QString();
    // These three rows add nothing back, only the delete runs: no default route, a delete that
    // exits with 7, and no route table at all.
    QTest::newRow("no default route") << heading + wiredNet << 7 << "missing" << false << -1
                                      << QByteArray("del default\n") << QString();
    QTest::newRow("deleting failed") << heading + wired << 7 << "missing" << false << -1
                                     << QByteArray("del default\n") << QString();
    QTest::newRow("no route table") << QByteArray() << 0 << "missing" << false << -1
                                    << QByteArray("del default\n") << QString();
}

void tst_Modem::defaultRouteComesBack()
{
    QFETCH(QByteArray, routes);
    QFETCH(int, deleteExitCode);
    QFETCH(QString, pppd);
    QFETCH(bool, linkComesUp);
    QFETCH(int, dialResult);
    QFETCH(QByteArray, routeCalls);
    QFETCH(QString, finished);

    // The hex fields in the rows are written in little-endian order, so the test is skipped on
    // big-endian hosts rather than parsing them as other addresses.
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        QSKIP("the route table is written as a little-endian machine prints it");
    QVERIFY(fRoot->write(QLatin1String(kModemDevice), QByteArray()));
    // An empty routes column leaves /proc/net/route absent from the root, for the no-table row.
    if (!routes.isEmpty())
        QVERIFY(fRoot->write(QStringLiteral("/proc/net/route"), routes));
    const QString calls = fFakes->logPath(QStringLiteral("route"), "calls");
    // This route fake replaces addFakes' version: it appends every call, exits with deleteExitCode
    // for "del" calls only, and exits 0 for the rest.
    QVERIFY(
        fFakes->addScript(QStringLiteral("route"), QStringLiteral("printf '%s\\n' \"$*\" >> %1\n"
                                                                  "[ \"$1\" = del ] && exit %2\n"
                                                                  "exit 0\n")
                                                       .arg(MRunFunction::shellQuote(calls))
                                                       .arg(deleteExitCode)
                                                       .toLocal8Bit()));
    // The waiting fake creates this file only after its trap and helper are in place, so the test
    // hangs up only when the TERM will be handled.
    const QString ready = fFakes->logPath(QStringLiteral("pppd"), "ready");
    // Like pppd, the waiting fake ends a hang-up with 5, and takes its helper with it.
    QVERIFY(fFakes->addScript(QStringLiteral("pppd"),
                              pppd == QLatin1String("exits")
                                  ? QByteArray("exit 7\n")
                                  : QStringLiteral("trap 'kill $helper; exit 5' TERM\n"
                                                   "sleep 600 &\n"
                                                   "helper=$!\n"
                                                   ": > %1\n"
                                                   "wait $helper\n")
                                        .arg(MRunFunction::shellQuote(ready))
                                        .toLocal8Bit()));
    // ignoreMessage keeps the expected debug line out of the output, and the test fails if that
    // line is never printed.
    if (!finished.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(finished));

    MModem modem;
    QSignalSpy finishedSpy(&modem, &MModem::pppFinished);
    modem.setModemDevice(QLatin1String(kModemDevice));
    if (pppd == QLatin1String("missing"))
        modem.setPPPProgram(fFakes->binPath() + QStringLiteral("/no-such-pppd"));
    QCOMPARE(modem.modemDial(), dialResult);
    // Only a waiting daemon needs explicit steps: wait for its ready file, optionally report ppp0
    // through onDeviceAdd, then hang up.
    if (pppd == QLatin1String("waits")) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready), kWaitMs);
        if (linkComesUp)
            modem.onDeviceAdd(QStringLiteral("ppp0"));
        QCOMPARE(modem.modemHangup(), 0);
    }
    // pppFinished is awaited before the log is read, because the put-back depends on the finish
    // being handled.
    if (!finished.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(finishedSpy.count(), 1, kWaitMs);
    QCOMPARE(TestSupport::readFile(calls), routeCalls);
}

void tst_Modem::linkFollowsPPPDevices_data()
{
    // Each row gives a sequence of add and remove calls, the expected linkUp and linkDown counts,
    // and the device name left at the end (empty when the link is down).
    QTest::addColumn<QList<LinkEvent>>("events");
    QTest::addColumn<int>("ups");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("device");

    const QString ppp0 = QStringLiteral("ppp0");
    const QString wlan0 = QStringLiteral("wlan0");
    QTest::newRow("ppp0 comes") << QList<LinkEvent>{{Add, ppp0}} << 1 << 0 << ppp0;
    QTest::newRow("ppp0 comes and goes")
        << QList<LinkEvent>{{Add, ppp0}, {Remove, ppp0}} << 1 << 1 << QString();
    QTest::newRow("wlan0 comes") << QList<LinkEvent>{{Add, wlan0}} << 0 << 0 << QString();
    QTest::newRow("wlan0 goes while ppp0 is up")
        << QList<LinkEvent>{{Add, ppp0}, {Remove, wlan0}} << 1 << 0 << ppp0;
    // Names are matched by letter case: "PPP0" does not raise the link, while "ppp0" does.
    QTest::newRow("letter case counts")
        << QList<LinkEvent>{{Add, QStringLiteral("PPP0")}} << 0 << 0 << QString();
}

void tst_Modem::linkFollowsPPPDevices()
{
    QFETCH(QList<LinkEvent>, events);
    QFETCH(int, ups);
    QFETCH(int, downs);
    QFETCH(QString, device);

    MModem modem;
    QSignalSpy up(&modem, &MModem::linkUp);
    QSignalSpy down(&modem, &MModem::linkDown);
    for (const LinkEvent &event : events) {
        if (event.action == Add)
            modem.onDeviceAdd(event.name);
        else
            modem.onDeviceRemove(event.name);
    }
    QCOMPARE(up.count(), ups);
    QCOMPARE(down.count(), downs);
    QCOMPARE(modem.pppDevice(), device);
    // isLinkUp is expected to be true exactly when a PPP device name is held.
    QCOMPARE(modem.isLinkUp(), !device.isEmpty());
}

void tst_Modem::linkFollowsTheHotPlugListener()
{
    // The skip reason comes from TestSupport; the test is skipped where kernel events cannot be
    // sent.
    const QString skipReason = TestSupport::kernelEventSkipReason();
    if (!skipReason.isEmpty())
        QSKIP(qPrintable(skipReason));

    MModem modem;
    QSignalSpy up(&modem, &MModem::linkUp);
    QSignalSpy down(&modem, &MModem::linkDown);
    // The process id makes the device name unique to this run and is also passed as the port to
    // sendKernelEvent.
    const QByteArray name = "ppp-q6test-" + QByteArray::number(::getpid());
    const quint32 port = quint32(::getpid());

    // The add event goes to MModem's own hot-plug listener; no direct call is made, so pppDevice
    // is polled until the event has arrived.
    QCOMPARE(TestSupport::sendKernelEvent(port, {"add@/devices/virtual/net/" + name}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(modem.pppDevice(), QString::fromLatin1(name), kWaitMs);
    QCOMPARE(up.count(), 1);
    // Removing the same device must lower the link, emitting linkDown once.
    QCOMPARE(TestSupport::sendKernelEvent(port, {"remove@/devices/virtual/net/" + name}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, kWaitMs);
    QVERIFY(!modem.isLinkUp());
}

QTEST_GUILESS_MAIN(tst_Modem)
#include "tst_modem.moc"
