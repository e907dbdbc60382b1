/*
 * Tests the board helpers in DazovFunction against a fake board tree built in a temporary
 * directory. init makes a new tree for each test and points Q6_SYSROOT at it, and cleanup unsets
 * the variable and removes the tree. Board paths such as /dev/buzzer are therefore written and
 * read inside that tree by writeBoardFile and readBoardFile. Most tests seed a few nodes, call one
 * helper, and compare what it returned or what it left in the node files. Rows also check the
 * fallbacks the helpers take when nodes are missing or hold bad values.
 */
#include "davizazovedov.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Each test builds a board tree of its own and points Q6_SYSROOT at it.
class tst_DazovFunction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void buzzerFrequency_data();
    void buzzerFrequency();
    void beepWritesPattern_data();
    void beepWritesPattern();
    void beepWithoutBuzzer();
    void deviceHandleErrors();
    void deviceHandleOpenFails_data();
    void deviceHandleOpenFails();
    void touchBeepNode_data();
    void touchBeepNode();
    void touchBeepWithoutNode();
    void backLightLimits_data();
    void backLightLimits();
    void backLightReadsBoardGeneration();
    void cashDrawer();
    void errnoTexts_data();
    void errnoTexts();

private:
    void writeBoardFile(const QString &boardPath, const QByteArray &content);
    QByteArray readBoardFile(const QString &boardPath) const;

    // Owned here: created in init, deleted in cleanup, and null between tests. The helpers below
    // need it, so they work only inside a test function.
    QTemporaryDir *fBoard = nullptr;
};

void tst_DazovFunction::init()
{
    // A new tree for each test, so no node written by one test is seen by the next.
    fBoard = new QTemporaryDir;
    QVERIFY(fBoard->isValid());
    qputenv("Q6_SYSROOT", QFile::encodeName(fBoard->path()));
}

void tst_DazovFunction::cleanup()
{
    // Unset before the directory is deleted, so nothing reads the variable while it names a
    // removed path.
    qunsetenv("Q6_SYSROOT");
    delete fBoard;
    fBoard = nullptr;
}

void tst_DazovFunction::writeBoardFile(const QString &boardPath, const QByteArray &content)
{
    // Board paths start with "/" and are appended directly: "/dev/buzzer" becomes
    // "<tmp>/dev/buzzer".
    const QString path = fBoard->path() + boardPath;
    // QVERIFY in this void helper returns from the helper only. The failure is recorded, but the
    // calling test goes on.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The QFile closes at scope end, so the content is flushed before the code under test reads
    // it.
    file.write(content);
}

QByteArray tst_DazovFunction::readBoardFile(const QString &boardPath) const
{
    QFile file(fBoard->path() + boardPath);
    // The "<missing>" marker lets a QTEST failure tell an absent node from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_DazovFunction::buzzerFrequency_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("played");
    // The rows bound the accepted range: 1, 2000 and 15999 pass through, while 0, a negative value
    // and 16000 all fall back to 4000.
    QTest::newRow("0") << 0 << 4000;
    QTest::newRow("negative") << -5 << 4000;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2000") << 2000 << 2000;
    QTest::newRow("15999") << 15999 << 15999;
    QTest::newRow("16000") << 16000 << 4000;
}

void tst_DazovFunction::buzzerFrequency()
{
    QFETCH(int, requested);
    QTEST(DazovFunction::buzzerFrequency(requested), "played");
}

void tst_DazovFunction::beepWritesPattern_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QByteArray>("pattern");
    // Each expected value is the whole buzzer file after one call. The node starts empty, so a
    // call that writes twice shows both bytes in order, as in the last row.
    QTest::newRow("beepOne") << 0 << QByteArray("\x01");
    QTest::newRow("beepThree") << 1 << QByteArray("\x03");
    QTest::newRow("beepError") << 2 << QByteArray("\x04");
    QTest::newRow("beep type 0") << 3 << QByteArray("\x03\x03\x03");
    QTest::newRow("beep type 5") << 4 << QByteArray("\x01\x02");
    QTest::newRow("beepConfirm") << 5 << QByteArray("\x04");
    QTest::newRow("beepThreeThenError") << 6 << QByteArray("\x03\x04");
}

void tst_DazovFunction::beepWritesPattern()
{
    QFETCH(int, call);
    writeBoardFile(QStringLiteral("/dev/buzzer"), QByteArray());
    // The case numbers must match the call column of the rows above.
    switch (call) {
    case 0:
        DazovFunction::beepOne(2000);
        break;
    case 1:
        DazovFunction::beepThree(2000);
        break;
    case 2:
        DazovFunction::beepError(0);
        break;
    case 3:
        DazovFunction::beep(DazovFunction::btTriple, 2000);
        break;
    case 4:
        DazovFunction::beep(DazovFunction::btOneTwo, 2000);
        break;
    case 5:
        DazovFunction::beepConfirm(2000);
        break;
    case 6:
        DazovFunction::beepThreeThenError(2000);
        break;
    }
    QTEST(readBoardFile(QStringLiteral("/dev/buzzer")), "pattern");
}

void tst_DazovFunction::beepWithoutBuzzer()
{
    // The fresh tree has no /dev/buzzer, so the open fails. ignoreMessage also makes the test fail
    // if this debug line is never printed.
    QTest::ignoreMessage(QtDebugMsg, "intBeep: Fail buzzer open.");
    DazovFunction::beepThree(2000);
}

void tst_DazovFunction::deviceHandleErrors()
{
    // Preset so both the failure and the success path must overwrite it: the success path must
    // leave it empty.
    QString error = QStringLiteral("stale");
    QCOMPARE(DazovFunction::getDeviceHandle(QStringLiteral("/dev/none"), error), -1);
    QCOMPARE(error, QStringLiteral("DazovFunction: Device file error."));

    writeBoardFile(QStringLiteral("/dev/node"), QByteArray());
    int fd = DazovFunction::getDeviceHandle(QStringLiteral("/dev/node"), error);
    QVERIFY(fd > 0);
    QVERIFY(error.isEmpty());
    QVERIFY(DazovFunction::closeDeviceHandle(fd));
    // fd is passed by reference, and a successful close resets the caller's variable to 0.
    QCOMPARE(fd, 0);
}

void tst_DazovFunction::deviceHandleOpenFails_data()
{
    QTest::addColumn<bool>("folder"); // else a file only its owner may read
    // A folder is never opened for writing, not even by root: the CI runs as root.
    QTest::newRow("a folder") << true;
    QTest::newRow("a file without write permission") << false;
}

// The node is there, but the open for reading and writing fails.
void tst_DazovFunction::deviceHandleOpenFails()
{
    QFETCH(bool, folder);
    // Absolute path inside the tree, needed for mkpath and setPermissions, which do not resolve
    // board paths.
    const QString node = fBoard->path() + QStringLiteral("/dev/locked");
    if (folder) {
        QVERIFY(QDir().mkpath(node));
    } else {
        if (::geteuid() == 0)
            QSKIP("root opens a file whatever its permissions; the folder row fails for root");
        writeBoardFile(QStringLiteral("/dev/locked"), QByteArray());
        // Owner-read only, so a read-write open fails for any non-root user.
        QVERIFY(QFile::setPermissions(node, QFileDevice::ReadOwner));
    }
    QString error = QStringLiteral("stale");
    QVERIFY(DazovFunction::getDeviceHandle(QStringLiteral("/dev/locked"), error) < 0);
    // The message names the board path, not the temporary path it resolves to.
    QCOMPARE(error, QStringLiteral("DazovFunction: Open device /dev/locked error!"));
}

void tst_DazovFunction::touchBeepNode_data()
{
    QTest::addColumn<bool>("beepNode");
    QTest::addColumn<bool>("quietNode");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("value");
    const QString beep = QStringLiteral("/sys/class/buzzer/buzzer/touch_beep");
    const QString quiet = QStringLiteral("/sys/class/buzzer/buzzer/touch_quiet");
    // Rows: on the beep node the value written equals on; on the quiet node it is inverted; when
    // both nodes exist only the beep node is written.
    QTest::newRow("beep node on") << true << false << true << beep << QByteArray("1");
    QTest::newRow("beep node off") << true << false << false << beep << QByteArray("0");
    QTest::newRow("quiet node on") << false << true << true << quiet << QByteArray("0");
    QTest::newRow("quiet node off") << false << true << false << quiet << QByteArray("1");
    QTest::newRow("both: beep node wins") << true << true << true << beep << QByteArray("1");
}

void tst_DazovFunction::touchBeepNode()
{
    QFETCH(bool, beepNode);
    QFETCH(bool, quietNode);
    QFETCH(bool, on);
    QFETCH(QString, written);
    // Seeded with "x" so the test can see that the value replaced the old content.
    if (beepNode)
        writeBoardFile(QStringLiteral("/sys/class/buzzer/buzzer/touch_beep"), "x");
    if (quietNode)
        writeBoardFile(QStringLiteral("/sys/class/buzzer/buzzer/touch_quiet"), "x");
    // Matches any debug line containing this text, whatever state follows it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Current touch sound: ")));
    QVERIFY(DazovFunction::touchBeep(on));
    QTEST(readBoardFile(written), "value");
}

void tst_DazovFunction::touchBeepWithoutNode()
{
    // Neither node exists in the fresh tree, so touchBeep reports failure and prints this message.
    QTest::ignoreMessage(QtDebugMsg, "intBeep: Touch buzzer path not found.");
    QVERIFY(!DazovFunction::touchBeep(true));
}

void tst_DazovFunction::backLightLimits_data()
{
    QTest::addColumn<QByteArray>("maximum");
    QTest::addColumn<uint>("requested");
    QTest::addColumn<QByteArray>("written");
    // The requested value is clamped to the range 5 to maximum. The maximum is trimmed (" 255 "
    // gives 255), an unreadable maximum counts as 100, and with maximum 3 a request of 1 still
    // gives 5, so the lower limit wins over the upper one.
    QTest::newRow("below 5 raised") << QByteArray("100\n") << 3u << QByteArray("5");
    QTest::newRow("5 kept") << QByteArray("100\n") << 5u << QByteArray("5");
    QTest::newRow("maximum kept") << QByteArray("100\n") << 100u << QByteArray("100");
    QTest::newRow("above maximum cut") << QByteArray("100\n") << 250u << QByteArray("100");
    QTest::newRow("other maximum") << QByteArray(" 255 ") << 250u << QByteArray("250");
    QTest::newRow("unreadable maximum is 100") << QByteArray("n/a") << 250u << QByteArray("100");
    QTest::newRow("maximum below 5 wins") << QByteArray("3") << 1u << QByteArray("5");
}

void tst_DazovFunction::backLightLimits()
{
    QFETCH(QByteArray, maximum);
    QFETCH(uint, requested);
    const QString node = QStringLiteral("/sys/class/backlight/pwm-backlight.0/");
    writeBoardFile(node + QStringLiteral("max_brightness"), maximum);
    // Preset to a long value, so a missing write shows as "999999" and a write that did not
    // truncate would leave trailing digits.
    writeBoardFile(node + QStringLiteral("brightness"), "999999");
    // With false the pwm-backlight.0 nodes seeded above are the ones written.
    DazovFunction::setBackLightValue(requested, false);
    QTEST(readBoardFile(node + QStringLiteral("brightness")), "written");
}

void tst_DazovFunction::backLightReadsBoardGeneration()
{
    // A8 board only: the A8 nodes answer.
    writeBoardFile(QStringLiteral("/sys/class/backlight/pwm-backlight.1/actual_brightness"),
                   "40\n");
    QCOMPARE(DazovFunction::getBackLightValue(true), 40);
    // The pwm-backlight.0 node has no value, so 0 comes back; the missing maximum gives 100 below.
    QCOMPARE(DazovFunction::getBackLightValue(false), 0); // unreadable
    QCOMPARE(DazovFunction::getMaxBackLightValue(false), 100);

    // Once the main A9 node has the attribute, both screens use the A9 nodes.
    writeBoardFile(QStringLiteral("/sys/class/backlight/dazov-backlight.0/actual_brightness"), "7");
    writeBoardFile(QStringLiteral("/sys/class/backlight/dazov-backlight.1/actual_brightness"), "9");
    QCOMPARE(DazovFunction::getBackLightValue(false), 7);
    QCOMPARE(DazovFunction::getBackLightValue(true), 9);
}

void tst_DazovFunction::cashDrawer()
{
    // No /dev/perdev0 in the tree gives -2.
    QCOMPARE(DazovFunction::openCashDrawer(), -2);
    // A plain file takes no device request.
    writeBoardFile(QStringLiteral("/dev/perdev0"), QByteArray());
    QCOMPARE(DazovFunction::openCashDrawer(), -1);
}

void tst_DazovFunction::errnoTexts_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    // Rows: 1, 11, 25 and 34 map to texts, while 0, 35 and -1 all get the fallback text.
    QTest::newRow("0") << 0 << "No error code found!";
    QTest::newRow("1") << 1 << "Operation not permitted";
    QTest::newRow("11") << 11 << "Try again";
    QTest::newRow("25") << 25 << "Not a typewriter";
    QTest::newRow("34") << 34 << "Math result not representable";
    QTest::newRow("35") << 35 << "No error code found!";
    QTest::newRow("-1") << -1 << "No error code found!";
}

void tst_DazovFunction::errnoTexts()
{
    QFETCH(int, number);
    QTEST(DazovFunction::errnoToString(number), "text");
}

QTEST_GUILESS_MAIN(tst_DazovFunction)
#include "tst_dazovfunction.moc"
