/*
 * Tests the Samba helpers in SambaFunctions: the on/off flag file, edits of smb.conf parameters,
 * the host name files that follow the netbios name, the smbpasswd call, and starting, stopping and
 * reloading the daemons. Each test writes its input files through a SysRoot and puts scripts for
 * outside programs through FakePrograms. It then calls one SambaFunctions entry point and checks
 * the return code, the files byte for byte, the arguments and input each script recorded, or the
 * state of processes the test started itself. Data functions feed rows to their tests through
 * QFETCH and QTEST. initTestCase raises the process list timeout before any test runs.
 */
#include "TestSupport.h"
#include "sambafunctions.h"

#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

// Every daemon, process list and process id here is a fake: ps, pidof, nmbd, smbd,
// smbpasswd and mount are scripts first on PATH, and pidof names only processes this
// test started itself.
namespace {

// Base file for the edit tests. Its traps must come through unchanged: an indented second server
// string, a name that only starts with workgroup, and a workgroup in [share]. Expected results are
// built by replacing lines of this text, so any other changed byte fails the comparison.
const QByteArray kSmbConf = "[global]\n"
                            "# the maker's settings\n"
                            "workgroup = WORKGROUP\n"
                            "server string = Scale %h\n"
                            "   server string = indented, left alone\n"
                            "netbios name = OLDNAME\n"
                            "interfaces = lo, eth0\n"
                            "\n"
                            "[share]\n"
                            "path = /opt/share\n"
                            "workgroupx = a prefix matches too\n"
                            "workgroup = another section's own\n";

// File for getSambaParam: comment signs, brackets and quotes inside values, a literal backslash
// pair, a continued line, a key in other case with a double blank, and a key set twice in [share].
const QByteArray kSmbConfToRead = "[global]\n"
                                  "; the maker's settings\n"
                                  "   workgroup = WORKGROUP\n"
                                  "   server string = Scale %h\n"
                                  "   NetBIOS  Name = OLDNAME\n"
                                  "   interfaces = lo, eth0\n"
                                  "   comment = Scale 7; shop #1 [main]\n"
                                  "   printcap name = \"/etc/my printcap\"\n"
                                  "   log file = a\\nb\n"
                                  "   security = \\\n"
                                  "     user\n"
                                  "[share]\n"
                                  "   path = /opt/share\n"
                                  "   path = /opt/share2\n";

const QByteArray kHosts = "127.0.0.1\tlocalhost\n"
                          "127.0.1.1 OLDNAME\n"
                          "::1 localhost ip6-localhost\n";

// A ps listing with a header row, nmbd given by full path and smbd by bare name, both with -D. The
// start and stop tests treat both as running.
const QByteArray kPsBoth = "  PID USER       VSZ STAT COMMAND\n"
                           "  201 root      2000 S    /usr/sbin/nmbd -D\n"
                           "  202 root      3000 S    smbd -D\n";

// A process of the test's own that only SIGKILL ends: it ignores HUP, TERM and INT.
const char kKillOnlyScript[] = "trap '' HUP TERM INT; echo ready; while :; do sleep 1; done";
// A process of the test's own that says "HUP" and ends normally on SIGHUP.
const char kHupScript[] = "trap 'echo HUP; exit 0' HUP; echo ready; while :; do sleep 1; done";

// Replaces every occurrence of from, not only the first. If from does not occur, the text comes
// back unchanged. The text is taken by value, so the caller's constant is not touched.
QByteArray withLine(QByteArray text, const QByteArray &from, const QByteArray &to)
{
    return text.replace(from, to);
}

// Samba's own reading of an smb.conf: testparm's dump, one "[section] name = value" per
// parameter. Empty when testparm did not run.
QStringList testparmView(const QString &file)
{
    // testparm -s prints the parameters without prompting. The 60 s limit and the exit code check
    // make a hang or a rejected file give an empty view.
    QProcess testparm;
    testparm.start(QStringLiteral("testparm"), {QStringLiteral("-s"), file});
    if (!testparm.waitForFinished(60000) || testparm.exitCode() != 0)
        return {};
    QStringList view;
    QString section;
    // Section headers start with '[' and parameters with a tab. mid(1) drops that tab, so each
    // entry reads "[section] name = value". Any other output line is skipped.
    for (const QString &line : QString::fromUtf8(testparm.readAllStandardOutput()).split('\n')) {
        if (line.startsWith('['))
            section = line;
        else if (line.startsWith('\t'))
            view << section + ' ' + line.mid(1);
    }
    return view;
}

// Each pass keeps the lines that do not start with "[global] <name> = ", using a negative
// lookahead. The names are used as regular expression text; the ones passed here are letters and
// blanks, so they match literally.
QStringList withoutGlobal(QStringList view, const QStringList &names)
{
    for (const QString &name : names)
        view = view.filter(QRegularExpression("^(?!\\[global\\] " + name + " = )"));
    return view;
}

} // namespace

// QtTest runs each private slot as a test. A slot named with _data supplies the rows for the slot
// of the same name.
class tst_Samba : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void isEnabledSamba_data();
    void isEnabledSamba();
    void setEnabledSambaCreatesFolder_data();
    void setEnabledSambaCreatesFolder();
    void settingsEdit_data();
    void settingsEdit();
    void settingsEditMatchesAsSambaDoes_data();
    void settingsEditMatchesAsSambaDoes();
    void testparmReadsEdits_data();
    void testparmReadsEdits();
    void settingsEditFollowsLinkAndKeepsMode();
    void settingsEditOfMissingFileFails();
    void setNetbiosName();
    void netbiosNameInHosts_data();
    void netbiosNameInHosts();
    void setNetbiosNameFailures_data();
    void setNetbiosNameFailures();
    void changeSambaPassword_data();
    void changeSambaPassword();
    void startServices_data();
    void startServices();
    void stopServices_data();
    void stopServices();
    void reloadParams_data();
    void reloadParams();
    void restartServicesStartsStoppedDaemons();
    void getSambaParam_data();
    void getSambaParam();
    void getSambaMountListLogsShares();

private:
    // A process of the test's own running script under sh.
    static bool startOwnProcess(QProcess &process, const char *script);
};

// QtTest calls this once before the first test, so the longer timeout holds for all the tests that
// follow.
void tst_Samba::initTestCase()
{
    // The fakes answer at once; a loaded machine may still take its time to start them.
    SambaFunctions::setProcessListTimeoutMs(60000);
}

// Returns true only when the shell started, wrote a full line within 60 s, and that line is
// exactly "ready\n". Callers then use processId() as the id of a live process that has its traps
// set.
bool tst_Samba::startOwnProcess(QProcess &process, const char *script)
{
    // A signal that arrives before the shell has set its traps would end it the default
    // way, so the process counts as started once it says its traps are in place.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QLatin1String(script)});
    if (!process.waitForStarted(60000))
        return false;
    // waitForReadyRead can return with part of a line, so the loop waits until canReadLine sees a
    // whole one.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000))
            return false;
    }
    return process.readLine() == "ready\n";
}

// The rows show the rule: only the first line counts, trimmed of blanks, tabs and the carriage
// return, and compared to ENABLED without regard to case. An extra character, an inner blank, an
// empty first line, an empty file or no file all read as off.
void tst_Samba::isEnabledSamba_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ENABLED") << true << QByteArray("ENABLED") << true;
    QTest::newRow("Enabled between blanks") << true << QByteArray(" Enabled \n") << true;
    QTest::newRow("tab and more lines") << true << QByteArray("\tenabled\r\nDISABLED\n") << true;
    QTest::newRow("ENABLED1") << true << QByteArray("ENABLED1") << false;
    QTest::newRow("blank inside") << true << QByteArray("EN ABLED") << false;
    QTest::newRow("DISABLED") << true << QByteArray("DISABLED") << false;
    QTest::newRow("on the second line") << true << QByteArray("\nENABLED") << false;
    QTest::newRow("empty") << true << QByteArray() << false;
    QTest::newRow("missing") << false << QByteArray() << false;
}

void tst_Samba::isEnabledSamba()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(bool, expected);
    // Only the file written here, if any, decides the result.
    SysRoot root;
    if (present)
        QVERIFY(root.write("/etc/q6.conf/ensamba.conf", content));
    QCOMPARE(SambaFunctions::isEnabledSamba(), expected);
}

void tst_Samba::setEnabledSambaCreatesFolder_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("on") << true << QByteArray("ENABLED");
    QTest::newRow("off") << false << QByteArray("DISABLED");
}

void tst_Samba::setEnabledSambaCreatesFolder()
{
    QFETCH(bool, enabled);
    QFETCH(QByteArray, content);
    SysRoot root;
    // The folder must not exist yet, so setEnabledSamba is expected to create /etc/q6.conf itself
    // before writing the flag.
    QVERIFY(!root.exists("/etc/q6.conf"));
    QVERIFY(SambaFunctions::setEnabledSamba(enabled));
    QCOMPARE(root.read("/etc/q6.conf/ensamba.conf"), content);
    QCOMPARE(SambaFunctions::isEnabledSamba(), enabled);
    // A longer old content is cut, not left behind the new word.
    QVERIFY(root.write("/etc/q6.conf/ensamba.conf", "DISABLED and a long remark\n"));
    QVERIFY(SambaFunctions::setEnabledSamba(enabled));
    QCOMPARE(root.read("/etc/q6.conf/ensamba.conf"), content);
}

// result is the code the setter must return: 0 for success, 1 for a refused text. For a refused
// text the expected file is kSmbConf itself, so nothing may be written.
void tst_Samba::settingsEdit_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("expected");

    // Quotes, a slash, an ampersand, a semicolon, $( ), a backslash before a digit and a hash.
    // These have meaning to shells, to replacement patterns or to smb.conf comments, and each must
    // reach the file as is.
    const QString tricky = QStringLiteral("Scale \"7\" at /shop & co; $(id) \\1 #2");
    // Samba reads the indented line as the same parameter, the later one winning: both
    // take the text.
    QTest::newRow("server string, written literally")
        << "server string" << tricky << 0
        << withLine(withLine(kSmbConf, "server string = Scale %h\n",
                             "server string = " + tricky.toUtf8() + "\n"),
                    "   server string = indented, left alone\n",
                    "   server string = " + tricky.toUtf8() + "\n");
    QTest::newRow("workgroup, only in [global]")
        << "workgroup"
        << "SHOP/1&2" << 0 << withLine(kSmbConf, "workgroup = WORKGROUP", "workgroup = SHOP/1&2");
    // An empty text is allowed. The lines keep "name = " with nothing after it.
    QTest::newRow("empty text") << "server string"
                                << "" << 0
                                << withLine(withLine(kSmbConf, "server string = Scale %h\n",
                                                     "server string = \n"),
                                            "   server string = indented, left alone\n",
                                            "   server string = \n");
    // Written as is, this text would add a second parameter, guest ok, on its own line.
    QTest::newRow("line end refused") << "server string"
                                      << "x\nguest ok = yes" << 1 << kSmbConf;
    QTest::newRow("carriage return refused") << "workgroup"
                                             << "x\rY" << 1 << kSmbConf;
    // A trailing backslash would make Samba join the next line of the file to this value, so it is
    // refused. The next row shows that trailing blanks after it do not hide it.
    QTest::newRow("trailing backslash refused") << "workgroup"
                                                << "SHOP\\" << 1 << kSmbConf;
    QTest::newRow("trailing backslash and blank refused") << "server string"
                                                          << "Scale \\ " << 1 << kSmbConf;
    QTest::newRow("NUL refused") << "workgroup" << QStringLiteral("SHOP") + QChar(0) + "X" << 1
                                 << kSmbConf;
    QTest::newRow("tab refused") << "server string"
                                 << "a\tb" << 1 << kSmbConf;
}

// Each row runs setWorkgroup("SHOP") on before and expects after. Section and key match regardless
// of case, blanks and indentation. A matching line keeps its indent and spelling, and its value
// part becomes " = SHOP". A missing key goes after the last parameter of [global], or right after
// the header when there is none, ahead of comment lines. With no [global], one is opened at the
// top.
void tst_Samba::settingsEditMatchesAsSambaDoes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("indented, other case, blanks inside the name")
        << QByteArray("[Global]\n\t  WorkGroup=OLD\n   server   string = x\n")
        << QByteArray("[Global]\n\t  WorkGroup = SHOP\n   server   string = x\n");
    QTest::newRow("absent: added to the end of [global]")
        << QByteArray("# top\n[global]\n   server string = x\n\n[share]\n   workgroup = no\n")
        << QByteArray("# top\n[global]\n   server string = x\n   workgroup = SHOP\n\n[share]\n"
                      "   workgroup = no\n");
    QTest::newRow("absent, no parameter yet")
        << QByteArray("[global]\n[share]\npath = /x\n")
        << QByteArray("[global]\nworkgroup = SHOP\n[share]\npath = /x\n");
    QTest::newRow("no [global]: one is opened")
        << QByteArray("[share]\npath = /x\n")
        << QByteArray("[global]\nworkgroup = SHOP\n[share]\npath = /x\n");
    QTest::newRow("before any section counts as global")
        << QByteArray("workgroup = OLD\n[share]\npath = /x\n")
        << QByteArray("workgroup = SHOP\n[share]\npath = /x\n");
    // Both physical lines of the continued value are replaced by one line.
    QTest::newRow("continued line replaced whole")
        << QByteArray("[global]\nworkgroup = OLD \\\n  STILL OLD\nsecurity = user\n")
        << QByteArray("[global]\nworkgroup = SHOP\nsecurity = user\n");
    QTest::newRow("commented key left alone")
        << QByteArray("[global]\n; workgroup = OLD\n# workgroup = OLD\n")
        << QByteArray("[global]\nworkgroup = SHOP\n; workgroup = OLD\n# workgroup = OLD\n");
}

void tst_Samba::settingsEditMatchesAsSambaDoes()
{
    QFETCH(QByteArray, before);
    SysRoot root;
    QVERIFY(root.write("/etc/samba/smb.conf", before));
    QCOMPARE(SambaFunctions::setWorkgroup(QStringLiteral("SHOP")), 0);
    // QTEST compares the file with the after column of the current row.
    QTEST(root.read("/etc/samba/smb.conf"), "after");
}

// Writes the base file, calls the setter named in the row, and checks both the code and the whole
// file.
void tst_Samba::settingsEdit()
{
    QFETCH(QString, setting);
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);
    SysRoot root;
    QVERIFY(root.write("/etc/samba/smb.conf", kSmbConf));

    // ignoreMessage also makes the test fail if the warning never comes, so every refusal must be
    // logged with the setting's name.
    if (result != 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused " + setting));
    // Any setting other than workgroup goes to setServerString.
    const int code = setting == QLatin1String("workgroup") ? SambaFunctions::setWorkgroup(text)
                                                           : SambaFunctions::setServerString(text);
    QCOMPARE(code, result);
    QCOMPARE(root.read("/etc/samba/smb.conf"), expected);
}

// The edit must write through the link into real.conf rather than replace the link with a plain
// file. It must also keep mode 0640 (owner read and write, group read).
void tst_Samba::settingsEditFollowsLinkAndKeepsMode()
{
    SysRoot root;
    QVERIFY(root.write("/etc/samba/real.conf", kSmbConf));
    QVERIFY(QFile::setPermissions(root.path("/etc/samba/real.conf"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // The link target is relative, so it resolves to real.conf in the same folder.
    QVERIFY(QFile::link(QStringLiteral("real.conf"), root.path("/etc/samba/smb.conf")));

    QCOMPARE(SambaFunctions::setWorkgroup(QStringLiteral("SHOP")), 0);
    QVERIFY(QFileInfo(root.path("/etc/samba/smb.conf")).isSymLink());
    QVERIFY(root.read("/etc/samba/real.conf").contains("\nworkgroup = SHOP\n"));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(root.path("/etc/samba/real.conf")).constData(), &status), 0);
    // Masking with 07777 drops the file type bits and keeps the permission, setuid, setgid and
    // sticky bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
}

void tst_Samba::settingsEditOfMissingFileFails()
{
    SysRoot root;
    // Without smb.conf, both setters must fail and must not create the file.
    QVERIFY(SambaFunctions::setServerString(QStringLiteral("x")) != 0);
    QVERIFY(SambaFunctions::setWorkgroup(QStringLiteral("x")) != 0);
    QVERIFY(!root.exists("/etc/samba/smb.conf"));
    // A link to nowhere is as missing as no file.
    QVERIFY(QDir().mkpath(root.path("/etc/samba")));
    QVERIFY(QFile::link(QStringLiteral("gone.conf"), root.path("/etc/samba/smb.conf")));
    QVERIFY(SambaFunctions::setWorkgroup(QStringLiteral("x")) != 0);
    // The failed edit must not create the target of the dangling link either.
    QVERIFY(!root.exists("/etc/samba/gone.conf"));
}

// Rows cover indented keys, keys and sections in other case, a key of [global] that is also set in
// [share], and keys that are absent from [global]. In the last row, the netbios name text sits
// only inside a [share] comment value.
void tst_Samba::testparmReadsEdits_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: Debian's stock file
    QTest::newRow("Debian's stock file") << QByteArray();
    QTest::newRow("indented keys")
        << QByteArray("[global]\n   workgroup = OLD\n   server string = old\n"
                      "   netbios name = OLD\n   security = user\n[share]\n   path = /srv\n");
    QTest::newRow("other case") << QByteArray(
        "[GLOBAL]\nWorkgroup = OLD\nServer String = old\nNetBIOS Name = OLD\n"
        "[Share]\nPath = /srv\nWorkgroup = share's\n");
    QTest::newRow("absent keys") << QByteArray(
        "[global]\n   security = user\n[share]\n   path = /srv\n"
        "   comment = netbios name = x\n");
}

// Checks the three setters against testparm, Samba's own parser. The new values must appear under
// [global], and every other parameter must keep its value and its place in the dump.
void tst_Samba::testparmReadsEdits()
{
    QFETCH(QByteArray, file);
    if (QStandardPaths::findExecutable(QStringLiteral("testparm")).isEmpty())
        QSKIP("testparm is not installed (scripts/setup installs samba-common-bin)");
    if (file.isEmpty()) {
        // An empty row means the stock file. If it cannot be read, the test is skipped rather than
        // run on an empty file.
        file = readFile(QStringLiteral("/usr/share/samba/smb.conf"));
        if (file.isEmpty())
            QSKIP("Debian's stock smb.conf (/usr/share/samba/smb.conf) is not installed");
    }
    SysRoot root;
    QVERIFY(root.write("/etc/samba/smb.conf", file));
    // /etc/hosts is needed because setNetbiosName also rewrites it and fails without it (see
    // setNetbiosNameFailures).
    QVERIFY(root.write("/etc/hosts", kHosts));
    const QString conf = root.path("/etc/samba/smb.conf");
    const QStringList before = testparmView(conf);
    // An empty view means testparm did not run or rejected the input, and comparing against it
    // would prove nothing.
    QVERIFY(!before.isEmpty());

    // Semicolon, hash, brackets, quotes and %h in mid-value. testparm must report them back
    // unchanged for the contains check below to pass.
    const QString serverString = QStringLiteral("Scale 7; shop #1 [main] \"q\" %h");
    QCOMPARE(SambaFunctions::setWorkgroup(QStringLiteral("SHOP-7")), 0);
    QCOMPARE(SambaFunctions::setServerString(serverString), 0);
    QCOMPARE(SambaFunctions::setNetbiosName(QStringLiteral("SCALE-7")), 0);

    const QStringList after = testparmView(conf);
    QVERIFY(after.contains("[global] workgroup = SHOP-7"));
    QVERIFY(after.contains("[global] server string = " + serverString));
    QVERIFY(after.contains("[global] netbios name = SCALE-7"));
    // Every other parameter reads as before.
    const QStringList set{"workgroup", "server string", "netbios name"};
    // QStringList equality also checks order, so no other line may move.
    QCOMPARE(withoutGlobal(after, set), withoutGlobal(before, set));
    // And the program reads the values as Samba does.
    QCOMPARE(SambaFunctions::getSambaParam("workgroup", "global"), QString("SHOP-7"));
    QCOMPARE(SambaFunctions::getSambaParam("server string", "global"), serverString);
    QCOMPARE(SambaFunctions::getSambaParam("netbios name", "global"), QString("SCALE-7"));
}

void tst_Samba::setNetbiosName()
{
    SysRoot root;
    QVERIFY(root.write("/etc/samba/smb.conf", kSmbConf));
    QVERIFY(root.write("/etc/hosts", kHosts));
    QVERIFY(root.write("/etc/hostname", "OLDNAME\n"));

    QCOMPARE(SambaFunctions::setNetbiosName(QStringLiteral("SCALE-7")), 0);
    QCOMPARE(root.read("/etc/hostname"), QByteArray("SCALE-7"));
    QCOMPARE(root.read("/etc/hosts"), withLine(kHosts, "127.0.1.1 OLDNAME", "127.0.1.1 SCALE-7"));
    QCOMPARE(root.read("/etc/samba/smb.conf"),
             withLine(kSmbConf, "netbios name = OLDNAME", "netbios name = SCALE-7"));
}

void tst_Samba::netbiosNameInHosts_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("line matched by its address field")
        << QByteArray("127.0.0.1 localhost\n127.0.1.10 printer-gw\n127.0.1.1\told old.lan\n")
        << QByteArray("127.0.0.1 localhost\n127.0.1.10 printer-gw\n127.0.1.1 SCALE-7\n");
    QTest::newRow("missing line added after the loopback lines")
        << QByteArray("127.0.0.1 localhost\n127.0.0.1 scale\n::1 localhost ip6-localhost\n")
        << QByteArray("127.0.0.1 localhost\n127.0.0.1 scale\n127.0.1.1 SCALE-7\n"
                      "::1 localhost ip6-localhost\n");
    // A comment containing the address is not an entry. With no loopback line to follow, the new
    // line goes at the end.
    QTest::newRow("comment naming the address left alone")
        << QByteArray("# 127.0.1.1 is the board\n10.0.0.1 gw\n")
        << QByteArray("# 127.0.1.1 is the board\n10.0.0.1 gw\n127.0.1.1 SCALE-7\n");
}

void tst_Samba::netbiosNameInHosts()
{
    QFETCH(QByteArray, before);
    SysRoot root;
    QVERIFY(root.write("/etc/samba/smb.conf", kSmbConf));
    QVERIFY(root.write("/etc/hosts", before));
    QCOMPARE(SambaFunctions::setNetbiosName(QStringLiteral("SCALE-7")), 0);
    QTEST(root.read("/etc/hosts"), "after");
}

// Refused names include a line end, an empty name, a blank, a semicolon, a hash, a backslash, a
// leading dash, a NUL, and a 16-character name, one over the NetBIOS limit of 15. The last rows
// take a valid name but remove a file or make one unwritable. logged is the pattern of the warning
// each row must log.
void tst_Samba::setNetbiosNameFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasHostName");
    QTest::addColumn<bool>("hasHosts");
    QTest::addColumn<bool>("hasConfig");
    QTest::addColumn<QString>("logged");

    const QString refused = QStringLiteral("Refused netbios name");
    QTest::newRow("line end in the name") << "A\nB" << true << true << true << refused;
    QTest::newRow("empty") << "" << true << true << true << refused;
    QTest::newRow("blank") << "MY BOX" << true << true << true << refused;
    QTest::newRow("semicolon") << "SCALE;7" << true << true << true << refused;
    QTest::newRow("hash") << "SCALE#7" << true << true << true << refused;
    QTest::newRow("backslash") << "SCALE7\\" << true << true << true << refused;
    QTest::newRow("16 characters") << "ABCDEFGHIJKLMNOP" << true << true << true << refused;
    QTest::newRow("NUL") << QStringLiteral("SCALE") + QChar(0) << true << true << true << refused;
    QTest::newRow("option-like") << "-S" << true << true << true << refused;
    // Nothing changes when one of the files is missing or cannot be written.
    QTest::newRow("no host table") << "NEW" << true << false << true << "No .*hosts";
    QTest::newRow("no smb.conf") << "NEW" << true << true << false << "No .*smb.conf";
    QTest::newRow("host name cannot be written")
        << "NEW" << false << true << true << "Write .*hostname err!";
}

void tst_Samba::setNetbiosNameFailures()
{
    QFETCH(QString, name);
    QFETCH(bool, hasHostName);
    QFETCH(bool, hasHosts);
    QFETCH(bool, hasConfig);
    QFETCH(QString, logged);
    SysRoot root;
    if (hasHostName)
        QVERIFY(root.write("/etc/hostname", "OLDNAME\n"));
    else
        QVERIFY(QDir().mkpath(root.path("/etc/hostname")));
    if (hasHosts)
        QVERIFY(root.write("/etc/hosts", kHosts));
    if (hasConfig)
        QVERIFY(root.write("/etc/samba/smb.conf", kSmbConf));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    QVERIFY(SambaFunctions::setNetbiosName(name) != 0);
    // Every file must be byte for byte as before, so a failure at any step leaves no file partly
    // updated.
    QCOMPARE(root.read("/etc/hostname"), QByteArray(hasHostName ? "OLDNAME\n" : ""));
    QCOMPARE(root.read("/etc/samba/smb.conf"), hasConfig ? kSmbConf : QByteArray());
    QCOMPARE(root.read("/etc/hosts"), hasHosts ? kHosts : QByteArray());
    // No temporary file is left behind either.
    QStringList files;
    if (hasHostName)
        files << "hostname";
    if (hasHosts)
        files << "hosts";
    // Hidden is included so that dot-named temporary files show up too. QDir::Files leaves out the
    // samba folder and a hostname directory. The names come sorted, so hostname is listed before
    // hosts.
    QCOMPARE(QDir(root.path("/etc")).entryList(QDir::Files | QDir::Hidden), files);
}

// exitCode is what the smbpasswd script returns, expected is the function's result, and runs says
// whether smbpasswd may be started at all. The rows show that a disabled flag or a missing nmbd
// gives 0 without running smbpasswd. A failing smbpasswd gives 1. A line end in the password or a
// user name starting with a dash gives 1 before smbpasswd runs.
void tst_Samba::changeSambaPassword_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("runs");

    // Shell substitutions, backquotes, a literal backslash-n, doubled backslashes, both quote
    // kinds and a percent sign. The recorder must receive these byte for byte.
    const QString tricky = QStringLiteral("p$(id)`id`\\n\\\\x \"'%");
    QTest::newRow("set, byte for byte")
        << true << QByteArray("ENABLED") << "tech" << tricky << 0 << 0 << true;
    QTest::newRow("empty password") << true << QByteArray("ENABLED") << "tech"
                                    << "" << 0 << 0 << true;
    QTest::newRow("smbpasswd fails") << true << QByteArray("ENABLED") << "tech"
                                     << "pw" << 3 << 1 << true;
    QTest::newRow("disabled") << true << QByteArray("DISABLED") << "tech"
                              << "pw" << 0 << 0 << false;
    QTest::newRow("not installed") << false << QByteArray("ENABLED") << "tech"
                                   << "pw" << 0 << 0 << false;
    QTest::newRow("line end in the password") << true << QByteArray("ENABLED") << "tech"
                                              << "pw\nroot" << 0 << 1 << false;
    QTest::newRow("user name like an option") << true << QByteArray("ENABLED") << "-h"
                                              << "pw" << 0 << 1 << false;
}

void tst_Samba::changeSambaPassword()
{
    QFETCH(bool, installed);
    QFETCH(QByteArray, flag);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(int, expected);
    QFETCH(bool, runs);
    SysRoot root;
    FakePrograms fakes;
    // The presence of /usr/sbin/nmbd under the root is what the "not installed" row removes.
    if (installed)
        QVERIFY(root.write("/usr/sbin/nmbd", "", true));
    QVERIFY(root.write("/etc/q6.conf/ensamba.conf", flag));
    QVERIFY(fakes.addRecorder(QStringLiteral("smbpasswd"), exitCode, true));

    QCOMPARE(SambaFunctions::changeSambaPassword(user, password), expected);
    QCOMPARE(fakes.wasRun(QStringLiteral("smbpasswd")), runs);
    if (runs) {
        // One argument per line. The user must arrive as a separate argument after -U and not be
        // joined to other text.
        QCOMPARE(fakes.args(QStringLiteral("smbpasswd")),
                 "-L\n-s\n-a\n-U\n" + user.toUtf8() + "\n");
        const QByteArray line = password.toUtf8() + '\n';
        // With -s, smbpasswd reads the new password and its confirmation from standard input, one
        // line each, so the same line is expected twice.
        QCOMPARE(fakes.input(QStringLiteral("smbpasswd")), line + line);
    }
}

// The rows show that a daemon counts as running only when a ps line names it with -D. A daemon
// started without -D, or with -F, is started again.
void tst_Samba::startServices_data()
{
    QTest::addColumn<QByteArray>("processList");
    QTest::addColumn<bool>("startsNmbd");
    QTest::addColumn<bool>("startsSmbd");
    QTest::newRow("none running") << QByteArray("  1 root init\n") << true << true;
    QTest::newRow("both running") << kPsBoth << false << false;
    QTest::newRow("only smbd running") << QByteArray("  202 root smbd -D\n") << true << false;
    QTest::newRow("only nmbd running") << QByteArray("  201 root nmbd -D\n") << false << true;
    QTest::newRow("started without -D")
        << QByteArray("  201 root nmbd\n  202 root smbd -F\n") << true << true;
}

void tst_Samba::startServices()
{
    QFETCH(QByteArray, processList);
    QFETCH(bool, startsNmbd);
    QFETCH(bool, startsSmbd);
    FakePrograms fakes;
    // The quoted here-document prints the listing without shell expansion. The listing must end
    // with a line end so that EOF stands on its own line.
    QVERIFY(fakes.addScript(QStringLiteral("ps"), "cat <<'EOF'\n" + processList + "EOF\n"));
    QVERIFY(fakes.addRecorder(QStringLiteral("nmbd")));
    QVERIFY(fakes.addRecorder(QStringLiteral("smbd")));

    // The running checks must agree with the row before startServices acts on the same listing.
    QCOMPARE(SambaFunctions::nmbdRunning(), !startsNmbd);
    QCOMPARE(SambaFunctions::smbdRunning(), !startsSmbd);
    StartedProgramsWatch started;
    QVERIFY(started.isValid());
    QCOMPARE(SambaFunctions::startServices(), 0);
    // The daemons go to the background: once every program started above has ended, the
    // fakes of those that started have recorded their arguments.
    QVERIFY(started.waitForAllEnded(60000));
    QCOMPARE(fakes.wasRun(QStringLiteral("nmbd")), startsNmbd);
    QCOMPARE(fakes.wasRun(QStringLiteral("smbd")), startsSmbd);
    if (startsNmbd)
        QCOMPARE(fakes.args(QStringLiteral("nmbd")), QByteArray("-D\n"));
    if (startsSmbd)
        QCOMPARE(fakes.args(QStringLiteral("smbd")), QByteArray("-D\n"));
}

// expected is the return code: 0 when every daemon that ps shows and pidof names got a positive
// id, 1 when pidof prints nothing for nmbd, and 2 when neither daemon has a positive id. A daemon
// missing from the ps listing is not signalled even though pidof would give ids for it.
void tst_Samba::stopServices_data()
{
    QTest::addColumn<QByteArray>("processList");
    // What pidof prints for each daemon: "own" stands for the ids of the test's processes.
    QTest::addColumn<QByteArray>("nmbdPids");
    QTest::addColumn<QByteArray>("smbdPids");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("killsNmbd");
    QTest::addColumn<bool>("killsSmbd");

    QTest::newRow("both running") << kPsBoth << QByteArray("own") << QByteArray("own own") << 0
                                  << true << true;
    QTest::newRow("only smbd running") << QByteArray("  202 root smbd -D\n") << QByteArray("own")
                                       << QByteArray("own") << 0 << false << true;
    QTest::newRow("none running") << QByteArray("") << QByteArray("own") << QByteArray("own") << 0
                                  << false << false;
    QTest::newRow("pidof prints nothing for nmbd")
        << kPsBoth << QByteArray("") << QByteArray("own") << 1 << false << true;
    QTest::newRow("no positive id")
        << kPsBoth << QByteArray("0 -1 abc") << QByteArray("-1") << 2 << false << false;
    // 0, -1 and words that are not numbers are passed over, and the positive ids among them are
    // still signalled.
    QTest::newRow("positive ids among others")
        << kPsBoth << QByteArray("0 own -1") << QByteArray("x own") << 0 << true << true;
}

void tst_Samba::stopServices()
{
    QFETCH(QByteArray, processList);
    QFETCH(QByteArray, nmbdPids);
    QFETCH(QByteArray, smbdPids);
    QFETCH(int, expected);
    QFETCH(bool, killsNmbd);
    QFETCH(bool, killsSmbd);
    FakePrograms fakes;
    QVERIFY(fakes.addScript(QStringLiteral("ps"), "cat <<'EOF'\n" + processList + "EOF\n"));

    // One own process per "own" word, which only SIGKILL ends.
    QList<QProcess *> nmbd;
    QList<QProcess *> smbd;
    QObject owner;
    // Each "own" in words, taken left to right, becomes the id of a newly started process. The
    // processes have owner as parent, so QObject deletes them when owner goes out of scope. A
    // failed start returns an empty array.
    auto ownPids = [&](QByteArray words, QList<QProcess *> &processes) -> QByteArray {
        while (words.contains("own")) {
            auto *process = new QProcess(&owner);
            if (!startOwnProcess(*process, kKillOnlyScript))
                return QByteArray();
            processes << process;
            words.replace(words.indexOf("own"), 3, QByteArray::number(process->processId()));
        }
        return words;
    };
    const QByteArray nmbdWords = ownPids(nmbdPids, nmbd);
    const QByteArray smbdWords = ownPids(smbdPids, smbd);
    QCOMPARE(nmbdWords.contains("own") || smbdWords.contains("own"), false);
    // The fake pidof answers by its first argument and exits 1 for any other name. The words sit
    // inside single quotes, so they are printed verbatim.
    QVERIFY(fakes.addScript(QStringLiteral("pidof"), "case \"$1\" in\n"
                                                     "nmbd) echo '" +
                                                         nmbdWords +
                                                         "' ;;\n"
                                                         "smbd) echo '" +
                                                         smbdWords +
                                                         "' ;;\n"
                                                         "*) exit 1 ;;\n"
                                                         "esac\n"));

    // The guard is declared after the call and runs on every way out of the test, including a
    // QCOMPARE that returns early.
    const int result = SambaFunctions::stopServices();
    // Whatever happens below, the test's own processes end with the test.
    auto endOwnProcesses = qScopeGuard([&] {
        for (QProcess *process : qAsConst(nmbd) + smbd) {
            process->kill();
            process->waitForFinished(60000);
        }
    });
    QCOMPARE(result, expected);
    // CrashExit means a signal ended the process rather than its own exit.
    for (QProcess *process : qAsConst(nmbd) + smbd) {
        const bool killed = nmbd.contains(process) ? killsNmbd : killsSmbd;
        if (killed) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitStatus(), QProcess::CrashExit);
        }
    }
    // This runs only after the killed processes have finished, so a survivor is checked once
    // stopServices can no longer be acting on the ids.
    for (QProcess *process : qAsConst(nmbd) + smbd) {
        const bool killed = nmbd.contains(process) ? killsNmbd : killsSmbd;
        if (!killed)
            QCOMPARE(process->state(), QProcess::Running);
    }
}

// With smbd found, reloadParams must return 0 and send it SIGHUP. When it is not found, it must
// return 1 and send nothing.
void tst_Samba::reloadParams_data()
{
    QTest::addColumn<bool>("printsOwnPid");
    QTest::addColumn<int>("expected");
    QTest::newRow("smbd found") << true << 0;
    QTest::newRow("smbd not found") << false << 1;
}

void tst_Samba::reloadParams()
{
    QFETCH(bool, printsOwnPid);
    QFETCH(int, expected);
    FakePrograms fakes;
    QProcess smbd;
    QVERIFY(startOwnProcess(smbd, kHupScript));
    const QByteArray pid = printsOwnPid ? QByteArray::number(smbd.processId()) : QByteArray();
    // The script prints the id only for smbd and only when one is set. Otherwise the && chain ends
    // with no output.
    QVERIFY(fakes.addScript(QStringLiteral("pidof"),
                            "[ \"$1\" = smbd ] && [ -n '" + pid + "' ] && echo " + pid + "\n"));

    const int result = SambaFunctions::reloadParams();
    auto endOwnProcess = qScopeGuard([&] {
        smbd.kill();
        smbd.waitForFinished(60000);
    });
    QCOMPARE(result, expected);
    if (printsOwnPid) {
        // Ended by its HUP trap: a SIGKILL would make it crash instead.
        QVERIFY(smbd.waitForFinished(60000));
        QCOMPARE(smbd.exitStatus(), QProcess::NormalExit);
        // The output must be exactly the line the HUP trap writes, so exactly one SIGHUP arrived.
        QCOMPARE(smbd.readAllStandardOutput(), QByteArray("HUP\n"));
    } else {
        QCOMPARE(smbd.state(), QProcess::Running);
    }
}

// The ps listing shows no daemon, so restartServices has nothing to stop. It must not even call
// pidof, but it must start both daemons.
void tst_Samba::restartServicesStartsStoppedDaemons()
{
    FakePrograms fakes;
    QVERIFY(fakes.addScript(QStringLiteral("ps"), "echo '  1 root init'\n"));
    QVERIFY(fakes.addRecorder(QStringLiteral("pidof")));
    QVERIFY(fakes.addRecorder(QStringLiteral("nmbd")));
    QVERIFY(fakes.addRecorder(QStringLiteral("smbd")));

    QCOMPARE(SambaFunctions::restartServices(), 0);
    // The daemons are started in the background, so QTRY polls for the records for up to 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(fakes.wasRun(QStringLiteral("nmbd")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(fakes.wasRun(QStringLiteral("smbd")), 60000);
    QVERIFY(!fakes.wasRun(QStringLiteral("pidof")));
}

// group names the section. The rows show that a missing key, or a key set only in another section,
// gives an empty string.
void tst_Samba::getSambaParam_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("expected");
    QTest::newRow("workgroup") << "workgroup"
                               << "global"
                               << "WORKGROUP";
    QTest::newRow("key with a blank") << "netbios name"
                                      << "global"
                                      << "OLDNAME";
    QTest::newRow("value with a percent sign") << "server string"
                                               << "global"
                                               << "Scale %h";
    QTest::newRow("value with a comma") << "interfaces"
                                        << "global"
                                        << "lo, eth0";
    QTest::newRow("other group, the last line wins") << "path"
                                                     << "share"
                                                     << "/opt/share2";
    QTest::newRow("key in another case and spacing") << "netbios name"
                                                     << "GLOBAL"
                                                     << "OLDNAME";
    QTest::newRow("semicolon, hash and brackets kept") << "comment"
                                                       << "global"
                                                       << "Scale 7; shop #1 [main]";
    QTest::newRow("quotes kept") << "printcap name"
                                 << "global"
                                 << "\"/etc/my printcap\"";
    QTest::newRow("backslash is no escape") << "log file"
                                            << "global"
                                            << "a\\nb";
    // The backslash joins the next line, and its leading blanks are dropped from the value.
    QTest::newRow("continued line") << "security"
                                    << "global"
                                    << "user";
    QTest::newRow("absent key") << "guest account"
                                << "global"
                                << "";
    QTest::newRow("key of another group") << "path"
                                          << "global"
                                          << "";
}

void tst_Samba::getSambaParam()
{
    QFETCH(QString, key);
    QFETCH(QString, group);
    QFETCH(QString, expected);
    SysRoot root;
    QVERIFY(root.write("/etc/samba/smb.conf", kSmbConfToRead));
    QCOMPARE(SambaFunctions::getSambaParam(key, group), expected);
}

// Of the three mount lines, only the cifs line is expected as a debug message with the
// getSambaMountList prefix. The list itself is expected to be empty.
void tst_Samba::getSambaMountListLogsShares()
{
    FakePrograms fakes;
    QVERIFY(fakes.addScript(QStringLiteral("mount"),
                            "echo '/dev/mmcblk0p2 on / type ext4 (rw)'\n"
                            "echo '//srv/share on /mnt/share type cifs (rw,relatime)'\n"
                            "echo 'proc on /proc type proc (rw)'\n"));
    QTest::ignoreMessage(QtDebugMsg,
                         "getSambaMountList //srv/share on /mnt/share type cifs (rw,relatime)");
    QVERIFY(SambaFunctions::getSambaMountList().isEmpty());
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_Samba)
#include "tst_samba.moc"
