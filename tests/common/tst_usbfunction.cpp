/*
 * Tests the USB power switching used to restart WiFi, against bind and unbind driver files in a
 * per-test root. intSetUSBPower writes a port name to one of the two files. An instance arms its
 * single timer in reaction to its WiFi-state and user-activity slots, and the timer's timeout runs
 * the reset: a reset signal, the port written to unbind, a power-off signal, a pause of at least 3
 * s, the port written to bind, a power-on signal, then an error-log report. The lambdas record
 * both files at each signal, so the test checks the order of the signals and what had been written
 * by each one.
 */
#include "SysRoot.h"
#include "TestSupport.h"
#include "usbfunction.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using TestSupport::SysRoot;

namespace {

// Paths relative to the test root; init creates both files empty before each test function.
const char kBindFile[] = "/sys/bus/usb/drivers/usb/bind";
const char kUnbindFile[] = "/sys/bus/usb/drivers/usb/unbind";

} // namespace

class tst_USBFunction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setUSBPower_data();
    void setUSBPower();
    void timerExpiryWhileDisabled();
    void resetSequence_data();
    void resetSequence();
    void resetTimer_data();
    void resetTimer();

private:
    // The bind and unbind files as the reset left them at the moment of a step.
    QString filesNow() const;

    // Owned; created in init and deleted in cleanup, so every test function starts with a fresh
    // root.
    SysRoot *fRoot = nullptr;
};

void tst_USBFunction::init()
{
    fRoot = new SysRoot;
    QVERIFY(fRoot->isValid());
    // Unbinding a port of this machine would cut its USB devices off.
    QCOMPARE(MSysRoot::root(), fRoot->path(QString()));
    // Both files must exist and be empty for the rows that expect a bind or unbind to find them.
    QVERIFY(fRoot->write(QLatin1String(kBindFile), QByteArray()));
    QVERIFY(fRoot->write(QLatin1String(kUnbindFile), QByteArray()));
}

void tst_USBFunction::cleanup()
{
    delete fRoot;
    fRoot = nullptr;
}

QString tst_USBFunction::filesNow() const
{
    // The expected strings show that the files hold the bare port name with no trailing newline,
    // for example unbind=2-1.4.
    return QStringLiteral("unbind=%1 bind=%2")
        .arg(QString::fromLocal8Bit(fRoot->read(QLatin1String(kUnbindFile))),
             QString::fromLocal8Bit(fRoot->read(QLatin1String(kBindFile))));
}

void tst_USBFunction::setUSBPower_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("files");

    // Powering on writes the port to bind and powering off writes it to unbind; the other file
    // stays empty.
    QTest::newRow("bind") << true << true << true << "unbind= bind=2-1.4";
    QTest::newRow("unbind") << false << true << true << "unbind=2-1.4 bind=";
    // The bind file is removed before the call, so the write fails and the call returns false.
    QTest::newRow("no bind file") << true << false << false << "unbind= bind=";
}

void tst_USBFunction::setUSBPower()
{
    QFETCH(bool, on);
    QFETCH(bool, fileExists);
    QFETCH(bool, result);
    QFETCH(QString, files);

    // The file the call will write; the no-file row removes it first.
    const QString file = QLatin1String(on ? kBindFile : kUnbindFile);
    if (!fileExists)
        QVERIFY(QFile::remove(fRoot->path(file)));

    QCOMPARE(MUSBFunction::intSetUSBPower(on, QStringLiteral("2-1.4")), result);
    QCOMPARE(filesNow(), files);
    // A driver file that is not there is not made up.
    QCOMPARE(fRoot->exists(file), fileExists);
}

void tst_USBFunction::timerExpiryWhileDisabled()
{
    MUSBFunction usb;
    QSignalSpy reset(&usb, &MUSBFunction::onUSBPowerReset);
    QSignalSpy off(&usb, &MUSBFunction::onUSBPowerOff);
    QSignalSpy on(&usb, &MUSBFunction::onUSBPowerOn);
    QSignalSpy reported(&usb, &MUSBFunction::needWriteScaleError);

    // Without setEnResetWiFi(true) the timeout does nothing: no signal is sent and no file is
    // written.
    usb.onResetTimerTimeout();

    QCOMPARE(reset.count() + off.count() + on.count() + reported.count(), 0);
    QCOMPARE(filesNow(), QStringLiteral("unbind= bind="));
}

void tst_USBFunction::resetSequence_data()
{
    QTest::addColumn<bool>("periodic");
    QTest::addColumn<QString>("comment");

    QTest::newRow("lost connection") << false << "WiFi is restarted by lost connect.";
    QTest::newRow("periodic") << true << "WiFi is restarted by timer.";
}

void tst_USBFunction::resetSequence()
{
    QFETCH(bool, periodic);
    QFETCH(QString, comment);

    MUSBFunction usb;
    // Resetting must be enabled; the periodic flag decides which note ends the error report.
    usb.setEnResetWiFi(true);
    usb.setRestartByTimer(periodic, 600000);

    QStringList steps;
    QElapsedTimer powerOff;
    // Stays -1 if the power-on signal never comes, which fails the duration check.
    qint64 offMs = -1;
    connect(&usb, &MUSBFunction::onUSBPowerReset, this,
            [&] { steps << QStringLiteral("reset ") + filesNow(); });
    connect(&usb, &MUSBFunction::onUSBPowerOff, this, [&] {
        steps << QStringLiteral("off ") + filesNow();
        // Timed from the power-off signal, so the measured time is the pause between the two
        // writes.
        powerOff.start();
    });
    connect(&usb, &MUSBFunction::onUSBPowerOn, this, [&] {
        offMs = powerOff.elapsed();
        steps << QStringLiteral("on ") + filesNow();
    });
    connect(
        &usb, &MUSBFunction::needWriteScaleError, this,
        [&](int code, const QString &text, const QString &source, int level, const QString &note) {
            // Joins the five arguments with bars so that one string compare checks them all;
            // arg(text, source) fills %2 and %3 together.
            steps << QStringLiteral("error %1|%2|%3|%4|%5")
                         .arg(code)
                         .arg(text, source)
                         .arg(level)
                         .arg(note);
        });

    // The call returns only after the whole sequence, pause included, because the steps are
    // compared right after it with no wait.
    usb.onResetTimerTimeout();

    // The reset works on port 1-1, and nothing clears the unbind file, so after power-on both
    // files hold it.
    QCOMPARE(
        steps,
        (QStringList{QStringLiteral("reset unbind= bind="), QStringLiteral("off unbind=1-1 bind="),
                     QStringLiteral("on unbind=1-1 bind=1-1"),
                     QStringLiteral("error -1|WiFi restarted|MUSBFunction|5|") + comment}));
    QVERIFY2(offMs >= 3000, qPrintable(QStringLiteral("power was off %1 ms").arg(offMs)));
}

void tst_USBFunction::resetTimer_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("periodic");
    QTest::addColumn<QList<bool>>("wifiActive");
    QTest::addColumn<bool>("userActivity");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("interval");

    // The periodic interval is 45 s in these rows; lost connection waits 20 s.
    QTest::newRow("WiFi lost") << true << false << QList<bool>{false} << false << true << 20000;
    // Lost WiFi arms a 20 s wait, and WiFi coming back stops it.
    QTest::newRow("WiFi lost and back")
        << true << false << QList<bool>{false, true} << false << false << 0;
    QTest::newRow("WiFi lost while disabled")
        << false << false << QList<bool>{false} << false << false << 0;
    // In periodic mode a WiFi loss does not arm the timer, and setRestartByTimer alone does not
    // start it; user activity starts it with the 45 s period.
    QTest::newRow("WiFi lost in periodic mode")
        << true << true << QList<bool>{false} << false << false << 0;
    QTest::newRow("user activity in periodic mode")
        << true << true << QList<bool>{} << true << true << 45000;
    QTest::newRow("WiFi back in periodic mode keeps the period")
        << true << true << QList<bool>{true} << true << true << 45000;
    // User activity arms the timer only in periodic mode with resetting enabled.
    QTest::newRow("user activity without periodic mode")
        << true << false << QList<bool>{} << true << false << 0;
    QTest::newRow("user activity while disabled")
        << false << true << QList<bool>{} << true << false << 0;
}

void tst_USBFunction::resetTimer()
{
    QFETCH(bool, enabled);
    QFETCH(bool, periodic);
    QFETCH(QList<bool>, wifiActive);
    QFETCH(bool, userActivity);
    QFETCH(bool, running);
    QFETCH(int, interval);

    MUSBFunction usb;
    usb.setEnResetWiFi(enabled);
    if (periodic)
        usb.setRestartByTimer(true, 45000);
    // The instance owns exactly one timer, found as a child so that its state can be read.
    const QList<QTimer *> timers = usb.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QTimer *timer = timers.first();

    for (bool active : wifiActive)
        usb.onWifiActiveChanged(active);
    if (userActivity)
        usb.onUserActivity();

    QCOMPARE(timer->isActive(), running);
    // The interval is compared only when the timer runs; stopped rows carry 0, which is not
    // checked.
    if (running)
        QCOMPARE(timer->interval(), interval);
}

QTEST_GUILESS_MAIN(tst_USBFunction)
#include "tst_usbfunction.moc"
