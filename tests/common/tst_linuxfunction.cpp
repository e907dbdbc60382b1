/*
 * Unit tests for the system helpers in MLinuxFunction, plus one MVersionFunction query and one
 * MSystemFunction call, each fed by a Qt Test data table. A test builds a SysRoot, writes into it
 * the files the helper should find, and uses FakePrograms to put recording scripts in place of
 * external commands. It then compares three things: the return value, the files left behind, and
 * what the fakes recorded (arguments one per line, standard input, whether they ran). Expected log
 * lines are registered with QTest::ignoreMessage before the call under test, so a missing or extra
 * message fails the row.
 */
#include "TestSupport.h"
#include "linuxfunction.h"
#include "systemfunction.h"
#include "versionfunction.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Single-processor cpuinfo sample: the data table expects the model from its Hardware line and the
// serial from its Serial line.
const QByteArray kCpuInfoA8 = "processor\t: 0\n"
                              "model name\t: ARMv7 Processor rev 2 (v7l)\n"
                              "BogoMIPS\t: 996.14\n"
                              "Features\t: swp half thumb fastmult vfp edsp thumbee neon vfpv3\n"
                              "CPU implementer\t: 0x41\n"
                              "CPU part\t: 0xc08\n"
                              "\n"
                              "Hardware\t: Generic AM33XX (Flattened Device Tree)\n"
                              "Revision\t: 0000\n"
                              "Serial\t\t: 0000000000000000\n";

// Two processor blocks separated by blank lines come before the Hardware and Serial lines, so the
// parser must read past repeated per-processor keys to reach them.
const QByteArray kCpuInfoA9 = "processor\t: 0\n"
                              "model name\t: ARMv7 Processor rev 10 (v7l)\n"
                              "BogoMIPS\t: 7.54\n"
                              "\n"
                              "processor\t: 1\n"
                              "model name\t: ARMv7 Processor rev 10 (v7l)\n"
                              "BogoMIPS\t: 7.54\n"
                              "\n"
                              "Hardware\t: Freescale i.MX6 Quad/DualLite (Device Tree)\n"
                              "Revision\t: 0000\n"
                              "Serial\t\t: 1a2b3c4d5e6f7081\n";

// The /boot options end in ro here. The file also has a comment, a blank line and a final newline,
// which fstabWithBoot lacks. "already ro" expects it back byte for byte, so an unchanged file is
// not rewritten.
const QByteArray kFstab = "# /etc/fstab: static file system information\n"
                          "proc  /proc  proc  defaults  0  0\n"
                          "\n"
                          "/dev/mmcblk0p1\t/boot\tvfat\tdefaults,ro\t0\t0\n"
                          "/dev/mmcblk0p2  /  ext4  defaults,rw  0  1\n";

// The shape expected after enBootRW rewrites the file: no blank line and no trailing newline, with
// the /boot options becoming "defaults," plus bootOptions.
QByteArray fstabWithBoot(const char *bootOptions)
{
    return "# /etc/fstab: static file system information\n"
           "proc  /proc  proc  defaults  0  0\n"
           "/dev/mmcblk0p1\t/boot\tvfat\tdefaults," +
           QByteArray(bootOptions) +
           "\t0\t0\n"
           "/dev/mmcblk0p2  /  ext4  defaults,rw  0  1";
}

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name without that suffix.
class tst_LinuxFunction : public QObject
{
    Q_OBJECT

private slots:
    void setDateTimeRunsDateThenHardwareClock_data();
    void setDateTimeRunsDateThenHardwareClock();
    void testHardwareRTC_data();
    void testHardwareRTC();
    void setDateTimeFromInternetRunsBoardScript();
    void setHostName_data();
    void setHostName();
    void queriesReturnSimplifiedOutput();
    void cpuModelAndSerial_data();
    void cpuModelAndSerial();
    void osRelease();
    void changeSystemPasswordFeedsPasswordOnInput();
    void changeSystemPasswordRefusesUnusableInput_data();
    void changeSystemPasswordRefusesUnusableInput();
    void startCalibratePassesAbsolutePath();
    void errnoToString_data();
    void errnoToString();
    void ba16ToBa10_data();
    void ba16ToBa10();
    void enBootRW_data();
    void enBootRW();
    void sysErrorMessage();
};

// The two codes are the exit statuses of the fake date and hwclock; the result is true only when
// both are 0.
void tst_LinuxFunction::setDateTimeRunsDateThenHardwareClock_data()
{
    QTest::addColumn<int>("dateCode");
    QTest::addColumn<int>("hwclockCode");
    QTest::addColumn<bool>("expected");
    QTest::newRow("both succeed") << 0 << 0 << true;
    QTest::newRow("date fails") << 1 << 0 << false;
    QTest::newRow("hwclock fails") << 0 << 2 << false;
}

void tst_LinuxFunction::setDateTimeRunsDateThenHardwareClock()
{
    QFETCH(int, dateCode);
    QFETCH(int, hwclockCode);
    QFETCH(bool, expected);
    SysRoot root;
    FakePrograms fakes;
    // date sits at the absolute /bin/date inside the root, matching the command in the expected
    // debug line, while hwclock is added through addRecorder.
    QVERIFY(root.write("/bin/date", "#!/bin/sh\n" + fakes.recorderBody("date", dateCode), true));
    QVERIFY(fakes.addRecorder("hwclock", hwclockCode));

    // Exactly one of the two date messages is expected, and the failure text carries date's exit
    // code in parentheses.
    if (dateCode != 0)
        QTest::ignoreMessage(QtDebugMsg, "MLinuxFunction: Error set date/time. Command: /bin/date "
                                         "--set 2024-02-29 13:05:09 (1).");
    else
        QTest::ignoreMessage(QtDebugMsg, "MLinuxFunction: Set date/time success. Command: "
                                         "/bin/date --set 2024-02-29 13:05:09");
    // The hwclock error, with its code 2, is only logged when date succeeded, because hwclock
    // never runs otherwise.
    if (dateCode == 0 && hwclockCode != 0)
        QTest::ignoreMessage(QtDebugMsg, "MLinuxFunction: Error HW sync date/time (2).");

    QCOMPARE(MLinuxFunction::setDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9))), expected);
    // The date-time arrives as a single argument after --set, space included, so it is not split
    // into words.
    QCOMPARE(fakes.args("date"), QByteArray("--set\n2024-02-29 13:05:09\n"));
    // A failing date stops the sequence; hwclock -w, which copies the system time to the hardware
    // clock, runs only after date succeeds.
    QCOMPARE(fakes.wasRun("hwclock"), dateCode == 0);
    if (dateCode == 0)
        QCOMPARE(fakes.args("hwclock"), QByteArray("-w\n"));
}

void tst_LinuxFunction::testHardwareRTC_data()
{
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<bool>("expected");
    QTest::newRow("no clock") << QStringList{} << false;
    QTest::newRow("rtc0 only") << QStringList{"/dev/rtc0"} << true;
    QTest::newRow("rtc1 only") << QStringList{"/dev/rtc1"} << true;
}

void tst_LinuxFunction::testHardwareRTC()
{
    QFETCH(QStringList, nodes);
    QFETCH(bool, expected);
    SysRoot root;
    // /dev exists in every row, so only the presence of an rtc node decides the result; a plain
    // file is enough for true.
    QVERIFY(QDir().mkpath(root.path("/dev")));
    for (const QString &node : nodes)
        QVERIFY(root.write(node, "rtc"));
    QCOMPARE(MLinuxFunction::testHardwareRTC(), expected);
}

void tst_LinuxFunction::setDateTimeFromInternetRunsBoardScript()
{
    SysRoot root;
    // Without the script the call fails. Rewriting the same path with exit 0 and then exit 4 shows
    // the result follows the script's exit status.
    QVERIFY(!MLinuxFunction::setDateTimeFromInternet());
    QVERIFY(root.write("/usr/bin/q6_settime.sh", "#!/bin/sh\nexit 0\n", true));
    QVERIFY(MLinuxFunction::setDateTimeFromInternet());
    QVERIFY(root.write("/usr/bin/q6_settime.sh", "#!/bin/sh\nexit 4\n", true));
    QVERIFY(!MLinuxFunction::setDateTimeFromInternet());
}

void tst_LinuxFunction::setHostName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("hostsBefore"); // empty: no file
    QTest::addColumn<QByteArray>("oldName");     // /etc/hostname
    QTest::addColumn<int>("hostnamectlCode");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QByteArray>("hostsAfter");
    QTest::addColumn<bool>("hostnamectlRun");

    // The name sits on a non-loopback address with a trailing comment.
    const QByteArray named = "127.0.0.1\tlocalhost\n10.0.0.5 scale-7 # set by the maker\n";
    const QByteArray board = "127.0.0.1\tlocalhost\n127.0.0.1\tscale-7\n"
                             "127.0.1.10 printer-gw\n::1\tlocalhost ip6-localhost\n";
    // When the name is already present as a whole word on any address, hosts is left untouched,
    // but hostnamectl still runs.
    QTest::newRow("name already in hosts")
        << "scale-7" << named << QByteArray() << 0 << true << named << true;
    // Matching ignores letter case, so "Scale-7" counts as present.
    QTest::newRow("name in another letter case")
        << "Scale-7" << named << QByteArray() << 0 << true << named << true;
    // The old name read from /etc/hostname, trailing newline included, picks the line to edit.
    // Only the name on that line changes; every other line keeps its bytes.
    QTest::newRow("old name's line replaced, the rest kept")
        << "scale-8" << board << QByteArray("scale-7\n") << 0 << true
        << QByteArray(board).replace("\tscale-7", "\tscale-8") << true;
    QTest::newRow("old name unknown: after the first loopback line")
        << "scale-8" << board << QByteArray() << 0 << true
        << QByteArray(board).replace("localhost\n127", "localhost\n127.0.0.1\tscale-8\n127")
        << true;
    // When the old name is localhost, its line is not replaced; the new line is inserted after it
    // instead.
    QTest::newRow("old name shared with others: its line kept")
        << "scale-8" << named << QByteArray("localhost") << 0 << true
        << QByteArray("127.0.0.1\tlocalhost\n127.0.0.1\tscale-8\n10.0.0.5 scale-7 # set by the "
                      "maker\n")
        << true;
    // Matching is by whole name, so "local" inside "localhost" is not found and a line is added.
    QTest::newRow("part of localhost is no match")
        << "local" << QByteArray("127.0.0.1\tlocalhost\n") << QByteArray() << 0 << true
        << QByteArray("127.0.0.1\tlocalhost\n127.0.0.1\tlocal\n") << true;
    // The inserted line uses a tab even though the loopback line before it uses a space.
    QTest::newRow("part of a longer name is no match")
        << "scale-0" << QByteArray("127.0.0.1 localhost\n10.0.0.6 scale-01\n") << QByteArray() << 0
        << true << QByteArray("127.0.0.1 localhost\n127.0.0.1\tscale-0\n10.0.0.6 scale-01\n")
        << true;
    // Text in a comment line is not a match, and insertion follows the first loopback line even
    // when that line is the last one.
    QTest::newRow("name in a comment is no match")
        << "scale-9" << QByteArray("# scale-9 lives here\n127.0.0.1 localhost\n") << QByteArray()
        << 0 << true
        << QByteArray("# scale-9 lives here\n127.0.0.1 localhost\n127.0.0.1\tscale-9\n") << true;
    // A missing hosts file is created, holding a localhost line and the name line.
    QTest::newRow("no hosts file")
        << "scale-9" << QByteArray() << QByteArray() << 0 << true
        << QByteArray("127.0.0.1\tlocalhost\n127.0.0.1\tscale-9\n") << true;
    // When hostnamectl fails, the result is false and hosts stays as it was.
    QTest::newRow("hostnamectl refuses: hosts as before")
        << "scale-8" << board << QByteArray("scale-7") << 1 << false << board << true;
    // A failing hostnamectl must not leave a newly created hosts file behind.
    QTest::newRow("hostnamectl refuses, no hosts file")
        << "scale-8" << QByteArray() << QByteArray() << 1 << false << QByteArray() << true;
    // Refused before anything runs or changes.
    for (const QString &bad :
         {QStringLiteral("evil\n10.0.0.1 bank"), QStringLiteral("--static"),
          QStringLiteral("my box"), QString(), QString(65, QLatin1Char('a')),
          QStringLiteral("scale_7"), QStringLiteral("scale."), QStringLiteral("scale-7\\"),
          QStringLiteral("scale") + QChar(0) + QStringLiteral("7")}) {
        // The row titles escape newlines and NUL so they print. The refused names cover a newline,
        // a leading dash, a space, an empty name, 65 characters, an underscore, a trailing dot, a
        // backslash and an embedded NUL. None of them may run hostnamectl or touch hosts.
        QTest::newRow(
            qPrintable("refused: " + QString(bad).replace('\n', "\\n").replace(QChar(0), "\\0")))
            << bad << board << QByteArray("scale-7") << 0 << false << board << false;
    }
}

void tst_LinuxFunction::setHostName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, hostsBefore);
    QFETCH(QByteArray, oldName);
    QFETCH(int, hostnamectlCode);
    QFETCH(bool, expected);
    QFETCH(QByteArray, hostsAfter);
    QFETCH(bool, hostnamectlRun);
    SysRoot root;
    FakePrograms fakes;
    // /etc exists in every row, so the helper can create hosts when it is missing.
    QVERIFY(QDir().mkpath(root.path("/etc")));
    if (!hostsBefore.isEmpty())
        QVERIFY(root.write("/etc/hosts", hostsBefore));
    if (!oldName.isEmpty())
        QVERIFY(root.write("/etc/hostname", oldName));
    QVERIFY(root.write("/usr/bin/hostnamectl",
                       "#!/bin/sh\n" + fakes.recorderBody("hostnamectl", hostnamectlCode), true));

    // A refused name is reported as a warning containing "Refused host name".
    if (!hostnamectlRun)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused host name"));
    QCOMPARE(MLinuxFunction::setHostName(name), expected);
    QCOMPARE(root.read("/etc/hosts"), hostsAfter);
    QCOMPARE(root.exists("/etc/hosts"), !hostsAfter.isEmpty());
    // filter matches any file name containing "hosts", hidden ones included, so a leftover
    // temporary or backup copy fails the row.
    QCOMPARE(QDir(root.path("/etc")).entryList(QDir::Files | QDir::Hidden).filter("hosts"),
             hostsAfter.isEmpty() ? QStringList() : QStringList{"hosts"});
    QCOMPARE(fakes.wasRun("hostnamectl"), hostnamectlRun);
    if (hostnamectlRun)
        QCOMPARE(fakes.args("hostnamectl"), "set-hostname\n" + name.toLocal8Bit() + "\n");
}

void tst_LinuxFunction::queriesReturnSimplifiedOutput()
{
    SysRoot root;
    FakePrograms fakes;
    // Fakes that would answer differently from the C library, and record whether they ran.
    QVERIFY(fakes.addScript("hostname",
                            "printf '  fake-host \\n\\n'\n" + fakes.recorderBody("hostname", 0)));
    QVERIFY(fakes.addScript("id", "echo fake-user\n" + fakes.recorderBody("id", 0)));
    // Padded -r output and a double space inside -v check that the answers are trimmed and have
    // inner runs of spaces collapsed.
    QVERIFY(fakes.addScript("uname", "case \"$1\" in\n"
                                     "-r) echo ' 4.1.15-dazov ';;\n"
                                     "-v) echo '#1 SMP  PREEMPT Tue Mar 3 2020';;\n"
                                     "esac\n"));
    // The double space in the command line must come back as a single space.
    QVERIFY(root.write("/proc/cmdline", "console=ttymxc0,115200  root=/dev/mmcblk0p2 rw\n"));

    // Zeroed buffer and a size one short of it, so the name stays NUL-terminated even when
    // gethostname truncates it.
    char hostName[256] = {};
    QCOMPARE(::gethostname(hostName, sizeof hostName - 1), 0);
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user);
    // Host and user name must match the C library's gethostname and getpwuid(geteuid()), not the
    // fakes, which print other values and record that they ran.
    QCOMPARE(MLinuxFunction::getHostName(), QString::fromLocal8Bit(hostName));
    QCOMPARE(MLinuxFunction::getUserName(), QString::fromLocal8Bit(user->pw_name));
    QVERIFY(!fakes.wasRun("hostname"));
    QVERIFY(!fakes.wasRun("id"));
    QCOMPARE(MLinuxFunction::getLinuxKernelRelease(), QStringLiteral("4.1.15-dazov"));
    QCOMPARE(MLinuxFunction::getLinuxKernelVersion(),
             QStringLiteral("#1 SMP PREEMPT Tue Mar 3 2020"));
    QCOMPARE(MLinuxFunction::getCommadLineLinuxKernel(),
             QStringLiteral("console=ttymxc0,115200 root=/dev/mmcblk0p2 rw"));
    // The OS name list is the fixed "Linux Embedded", then the kernel version, then the release,
    // each already simplified.
    QCOMPARE(MVersionFunction::getOSName(),
             (QStringList{"Linux Embedded", "#1 SMP PREEMPT Tue Mar 3 2020", "4.1.15-dazov"}));
}

void tst_LinuxFunction::cpuModelAndSerial_data()
{
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::newRow("A8 board") << kCpuInfoA8 << "Generic AM33XX (Flattened Device Tree)"
                              << "0000000000000000";
    QTest::newRow("A9 board") << kCpuInfoA9 << "Freescale i.MX6 Quad/DualLite (Device Tree)"
                              << "1a2b3c4d5e6f7081";
    // A Model line before Hardware wins, and its trailing spaces are trimmed. With no Serial line,
    // the serial is empty.
    QTest::newRow("model line before hardware")
        << QByteArray("processor\t: 0\nModel\t\t: Dazov Q6 A9 board  \nHardware\t: i.MX6\n")
        << "Dazov Q6 A9 board"
        << "";
    // The first of Hardware or Model in the file wins.
    QTest::newRow("first matching line wins")
        << QByteArray("Hardware\t: i.MX6\nModel\t\t: Dazov Q6 A9 board\n") << "i.MX6"
        << "";
    // The key must be "Model" exactly; "model name" gives no model.
    QTest::newRow("lower-case model name is no model")
        << QByteArray("model name\t: ARMv7 Processor rev 10 (v7l)\n") << ""
        << "";
}

void tst_LinuxFunction::cpuModelAndSerial()
{
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QString, model);
    QFETCH(QString, serial);
    SysRoot root;
    QVERIFY(root.write("/proc/cpuinfo", cpuinfo));
    QCOMPARE(MLinuxFunction::getCPUModel(), model);
    QCOMPARE(MLinuxFunction::getCPUSerial(), serial);
}

void tst_LinuxFunction::osRelease()
{
    SysRoot root;
    // An empty root has neither /etc/os-release nor /proc/cpuinfo; both queries give empty
    // results, and the serial query logs that the file is missing.
    QVERIFY(MLinuxFunction::getOSReleaseFullInfo().isEmpty());
    QTest::ignoreMessage(QtDebugMsg, "getCPUSerial no file");
    QVERIFY(MLinuxFunction::getCPUSerial().isEmpty());

    QVERIFY(root.write("/etc/os-release", "NAME=\"Dazov Linux\"\n\nVERSION=2.1\n"
                                          "BUILD DATE/TIME:  2021-06-01 12:30 \n"));
    // Blank lines are dropped, while the other lines are kept raw, trailing spaces included.
    QCOMPARE(MLinuxFunction::getOSReleaseFullInfo(),
             (QStringList{"NAME=\"Dazov Linux\"", "VERSION=2.1",
                          "BUILD DATE/TIME:  2021-06-01 12:30 "}));
    // The build date is the text after "BUILD DATE/TIME:", trimmed.
    QCOMPARE(MLinuxFunction::getOSReleaseDateBuild(), QStringLiteral("2021-06-01 12:30"));

    // The key must begin the line; a leading space or comment marker hides it.
    QVERIFY(root.write("/etc/os-release", "NAME=x\n # BUILD DATE/TIME: not at the start\n"));
    QVERIFY(MLinuxFunction::getOSReleaseDateBuild().isEmpty());
}

void tst_LinuxFunction::changeSystemPasswordFeedsPasswordOnInput()
{
    FakePrograms fakes;
    QVERIFY(fakes.addRecorder("passwd", 0, true));
    // Spaces, quotes, $(...), a backslash, %1 and a non-ASCII letter must all reach passwd
    // unchanged. Nothing may be expanded, and no file "pwned" may be created.
    const QString password = QStringLiteral("pa ss'\"$(touch pwned)\\t;%1ü");
    QCOMPARE(MLinuxFunction::changeSystemPassword("operator", password), 0);
    // The user name is the only argument; the password goes in on standard input, written as three
    // identical lines.
    QCOMPARE(fakes.args("passwd"), QByteArray("operator\n"));
    const QByteArray line = password.toLocal8Bit() + '\n';
    QCOMPARE(fakes.input("passwd"), line + line + line);

    QVERIFY(fakes.addRecorder("passwd", 3, true));
    // A non-zero exit of passwd (3) is returned as is.
    QCOMPARE(MLinuxFunction::changeSystemPassword("operator", "x"), 3);
}

void tst_LinuxFunction::changeSystemPasswordRefusesUnusableInput_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // A line end or carriage return in the password would split the input lines, and a user
    // starting with "-" would be read as an option. Each of these rows, like an empty user,
    // returns -1 before passwd runs.
    QTest::newRow("line end in password") << "root"
                                          << "first\nsecond";
    QTest::newRow("carriage return in password") << "root"
                                                 << "first\rsecond";
    QTest::newRow("option as user") << "-d"
                                    << "x";
    QTest::newRow("no user") << ""
                             << "x";
}

void tst_LinuxFunction::changeSystemPasswordRefusesUnusableInput()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    FakePrograms fakes;
    QVERIFY(fakes.addRecorder("passwd", 0, true));
    QCOMPARE(MLinuxFunction::changeSystemPassword(user, password), -1);
    QVERIFY(!fakes.wasRun("passwd"));
}

void tst_LinuxFunction::startCalibratePassesAbsolutePath()
{
    QTemporaryDir tools;
    // ETIMDIR points at a temporary folder that holds launchcalibrate. The script writes to
    // args.tmp and then renames it, so the poll never reads a half-written file.
    ScopedEnv etimdir("ETIMDIR", QFile::encodeName(tools.path()));
    QVERIFY(FakePrograms::writeScript(tools.filePath("launchcalibrate"),
                                      "printf '%s\\n' \"$@\" > args.tmp && mv args.tmp args\n"));
    QVERIFY(MLinuxFunction::startCalibrate("touch.cal"));
    // The poll waits up to 5 s because the script may still be running after startCalibrate
    // returns. The relative "touch.cal" must arrive as a single absolute path based on the current
    // folder.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(tools.filePath("args")),
                              (QDir::current().absoluteFilePath("touch.cal") + '\n').toLocal8Bit(),
                              5000);
}

void tst_LinuxFunction::errnoToString_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    // Only codes 1 to 34 have texts; 0, 35 and negative numbers give the fallback message.
    QTest::newRow("0") << 0 << "No error code found!";
    QTest::newRow("1") << 1 << "Operation not permitted";
    QTest::newRow("9") << 9 << "Bad file number";
    QTest::newRow("11") << 11 << "Try again";
    QTest::newRow("34") << 34 << "Math result not representable";
    QTest::newRow("35") << 35 << "No error code found!";
    QTest::newRow("-2") << -2 << "No error code found!";
}

void tst_LinuxFunction::errnoToString()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(MLinuxFunction::errnoToString(number), text);
}

void tst_LinuxFunction::ba16ToBa10_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("arrayAfter");
    // Each row also gives the input as it looks after the call. Odd lengths are padded in place
    // ("7" becomes "07", "00123" becomes "0123"), and even-length input is left alone. "ABCDEF"
    // matches 0xAB = 171 followed by 0xCDEF = 52719, giving "17152719"; "FFFF" gives 65535.
    QTest::newRow("card number") << QByteArray("0A1B2C3D") << QByteArray("0102711325")
                                 << QByteArray("0A1B2C3D");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("zeros only") << QByteArray("000") << QByteArray("000") << QByteArray("000");
    QTest::newRow("four digits") << QByteArray("FFFF") << QByteArray("65535") << QByteArray("FFFF");
    QTest::newRow("one digit") << QByteArray("7") << QByteArray("0007") << QByteArray("07");
    QTest::newRow("pair above 99")
        << QByteArray("ABCDEF") << QByteArray("17152719") << QByteArray("ABCDEF");
    QTest::newRow("two leading zeros, odd rest")
        << QByteArray("00123") << QByteArray("000291") << QByteArray("0123");
}

void tst_LinuxFunction::ba16ToBa10()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, arrayAfter);
    QCOMPARE(MLinuxFunction::Ba16ToBa10(input), result);
    // The input is compared after the call because Ba16ToBa10 may rewrite its argument.
    QCOMPARE(input, arrayAfter);
}

void tst_LinuxFunction::enBootRW_data()
{
    QTest::addColumn<QByteArray>("fstabBefore");
    QTest::addColumn<bool>("readWrite");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QByteArray>("fstabAfter");
    QTest::newRow("ro to rw") << kFstab << true << true << fstabWithBoot("rw");
    // When /boot already has the requested mode, the result is false and the file is not
    // rewritten.
    QTest::newRow("already rw") << fstabWithBoot("rw") << true << false << fstabWithBoot("rw");
    QTest::newRow("rw to ro") << fstabWithBoot("rw") << false << true << fstabWithBoot("ro");
    QTest::newRow("already ro") << kFstab << false << false << kFstab;
    const QByteArray noBoot = "/dev/mmcblk0p2 / ext4 defaults,ro 0 1\n";
    // Without a /boot line there is nothing to change: the result is false and the file stays as
    // it was.
    QTest::newRow("no boot line") << noBoot << true << false << noBoot;
}

void tst_LinuxFunction::enBootRW()
{
    QFETCH(QByteArray, fstabBefore);
    QFETCH(bool, readWrite);
    QFETCH(bool, expected);
    QFETCH(QByteArray, fstabAfter);
    SysRoot root;
    FakePrograms fakes;
    // sync must run only when the file was rewritten, which is also the only time the debug line
    // appears.
    QVERIFY(fakes.addRecorder("sync"));
    QVERIFY(root.write("/etc/fstab", fstabBefore));
    if (expected)
        QTest::ignoreMessage(QtDebugMsg, readWrite ? "enBootRW Set RW BOOT mount."
                                                   : "enBootRW Set RO BOOT mount.");
    QCOMPARE(MLinuxFunction::enBootRW(readWrite), expected);
    QCOMPARE(root.read("/etc/fstab"), fstabAfter);
    QCOMPARE(fakes.wasRun("sync"), expected);
}

void tst_LinuxFunction::sysErrorMessage()
{
    // The message must equal strerror's text in the local 8-bit encoding. It must not be empty,
    // and different codes must give different texts.
    QCOMPARE(MSystemFunction::SysErrorMessage(ENOENT), QString::fromLocal8Bit(strerror(ENOENT)));
    QVERIFY(!MSystemFunction::SysErrorMessage(ENOENT).isEmpty());
    QVERIFY(MSystemFunction::SysErrorMessage(EACCES) != MSystemFunction::SysErrorMessage(ENOENT));
}

// QTEST_GUILESS_MAIN supplies a main with a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_LinuxFunction)
#include "tst_linuxfunction.moc"
