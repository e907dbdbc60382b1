// The directory layout hangs below the program's own directory, so this test runs a copy
// of itself from a private install tree (install/opt/q6/bin/libq6paths): nothing is
// created next to the build, and the copy's "lib" name shows the application-name rule.

#include "FilesConsts.h"
#include "FilesWorks.h"
#include "PathConsts.h"
#include "PathWorks.h"
#include "TestSupport.h"

#include <QtTest>

using namespace TestSupport;

using DirGetter = QDir (*)();
// Registers the getter pointer type so a QTest column can carry it and QFETCH can read it back.
Q_DECLARE_METATYPE(DirGetter)
using FileGetter = QFileInfo (*)();
// Registers the same way for getters that return a file rather than a directory.
Q_DECLARE_METATYPE(FileGetter)

namespace {

// Environment flag set only for the relocated copy. main runs the tests when it sees the flag;
// otherwise it builds the install tree and runs the copy there.
const char kRelocatedFlag[] = "Q6_TST_RELOCATED";

// Directory of the running program, which in the relocated copy is the install tree's bin
// directory.
QString appPath()
{
    return QCoreApplication::applicationDirPath();
}

// Joins a path relative to the program directory and resolves "." and ".." parts. That way
// "../Exchange" becomes the sibling directory and compares equal to the absolutePath that QDir
// returns.
QString inApp(const QString &relative)
{
    return QDir::cleanPath(appPath() + '/' + relative);
}

// install/opt: App is install/opt/q6/bin, so App/../../Exchange is install/opt/Exchange.
QString sharedExchangePath()
{
    return QDir::cleanPath(appPath() + "/../../Exchange");
}

} // namespace

class tst_PathConsts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void directoriesAreCreatedBelowApp_data();
    void directoriesAreCreatedBelowApp();
    void logPathFollowsSharedExchange();
    void directoryThatCannotBeCreatedGivesApp();
    void boardDirectoriesGoThroughSysRoot();
    void systemBackupFS_data();
    void systemBackupFS();
    void systemBackupDevice_data();
    void systemBackupDevice();
    void fixedFileNames_data();
    void fixedFileNames();
    void formFileNames();
    void applicationFilesUseNameWithoutLib();
    void applicationFileNameOf_data();
    void applicationFileNameOf();
    void localSettingsFileName_data();
    void localSettingsFileName();
    void pictureSearchOrder();
};

// Runs before every test function and deletes the shared Exchange directory two levels up. Its
// presence changes where the log directory goes, so each function starts without it.
void tst_PathConsts::init()
{
    QDir(sharedExchangePath()).removeRecursively();
}

// Each row pairs a directory getter with its expected path relative to the program. Exchange and
// Updates sit beside the program directory, and the exchange subdirectories are reached through
// "../Exchange".
void tst_PathConsts::directoriesAreCreatedBelowApp_data()
{
    QTest::addColumn<DirGetter>("getter");
    QTest::addColumn<QString>("relative");
    QTest::newRow("Exchange") << &MPathConsts::getExchangePath << "../Exchange";
    QTest::newRow("Updates") << &MPathConsts::getMainSoftUpdatesPath << "../Updates";
    QTest::newRow("Settings") << &MPathConsts::getSettingsPath << "Settings";
    QTest::newRow("Data") << &MPathConsts::getDataPath << "Data";
    QTest::newRow("DataBase") << &MPathConsts::getDataBasePath << "Data/DataBase";
    QTest::newRow("DigiDataBase") << &MPathConsts::getDigiDataBasePath << "Data/DataBase/Digi";
    QTest::newRow("Plugins") << &MPathConsts::getPluginPath << "Plugins";
    QTest::newRow("Media") << &MPathConsts::getMediaPath << "Data/Media";
    QTest::newRow("Images") << &MPathConsts::getImagesPath << "Data/Images";
    QTest::newRow("DownloadImages")
        << &MPathConsts::getDownloadImagesPath << "Data/Images/Download";
    QTest::newRow("DigiImages") << &MPathConsts::getDigiImagesPath << "Data/Images/Digi";
    QTest::newRow("ScaleFiles") << &MPathConsts::getScaleFilesPath << "Data/ScaleFiles";
    QTest::newRow("Fonts") << &MPathConsts::getFontsPath << "Data/Fonts";
    QTest::newRow("LS2Fonts") << &MPathConsts::getLS2FontsPath << "Data/Fonts/LS2";
    QTest::newRow("RA5Fonts") << &MPathConsts::getRA5FontsPath << "Data/Fonts/RA5";
    QTest::newRow("Firmware") << &MPathConsts::getFirmwarePath << "Data/Firmware";
    QTest::newRow("Labels") << &MPathConsts::getLabelsPath << "Data/Labels";
    QTest::newRow("DigiLabels") << &MPathConsts::getDigiLabelsPath << "Data/Labels/Digi";
    QTest::newRow("Language") << &MPathConsts::getLanguagePath << "Data/Language";
    QTest::newRow("Temp") << &MPathConsts::getTempPath << "Temp";
    QTest::newRow("Reports") << &MPathConsts::getReportsPath << "../Exchange/Reports";
    QTest::newRow("Query") << &MPathConsts::getQueryPath << "../Exchange/Query";
    QTest::newRow("Import") << &MPathConsts::getImportPath << "../Exchange/Import";
    QTest::newRow("Flags") << &MPathConsts::getFlagsPath << "../Exchange/Flags";
    QTest::newRow("ExportESL") << &MPathConsts::getExportESLPath << "../Exchange/ExportESL";
    // The save point getter maps to a directory named Archive.
    QTest::newRow("SavePoint") << &MPathConsts::getSavePointPath << "../Exchange/Archive";
    QTest::newRow("ProcessedFiles")
        << &MPathConsts::getProcessedFilesPath << "../Exchange/ProcessedFiles";
    QTest::newRow("BadFiles") << &MPathConsts::getBadFilesPath << "../Exchange/BadFiles";
    // Log is expected below the program only because init removed the shared Exchange directory.
    QTest::newRow("Log") << &MPathConsts::getLogPath << "Log";
}

// Deleting the directory first means the isDir check shows the getter created it, rather than
// finding it left from an earlier run.
void tst_PathConsts::directoriesAreCreatedBelowApp()
{
    QFETCH(DirGetter, getter);
    QFETCH(QString, relative);
    const QString expected = inApp(relative);
    QDir(expected).removeRecursively();
    const QDir dir = getter();
    QCOMPARE(dir.absolutePath(), expected);
    QVERIFY(QFileInfo(expected).isDir());
}

// Creating the shared directory at App/../../Exchange moves the result into the program's own
// ../Exchange/Log, not into the shared directory. The driver log file moves with it, as the last
// check shows.
void tst_PathConsts::logPathFollowsSharedExchange()
{
    QCOMPARE(MPathConsts::getLogPath().absolutePath(), inApp("Log"));
    QVERIFY(QDir().mkpath(sharedExchangePath()));
    QCOMPARE(MPathConsts::getLogPath().absolutePath(), inApp("../Exchange/Log"));
    QCOMPARE(MFilesConsts::getDriverLogFileName().absoluteFilePath(),
             inApp("../Exchange/Log/Q6Driver.log"));
}

// A plain file named Blocked stops the nested directory from being created, and the helper is
// expected to fall back to the program directory. The file is removed so later runs are not
// blocked.
void tst_PathConsts::directoryThatCannotBeCreatedGivesApp()
{
    QVERIFY(writeFile(inApp("Blocked"), "a file where a directory should go"));
    QCOMPARE(MPathConsts::makeAndChangeDir("Blocked/Inner").absolutePath(), appPath());
    QVERIFY(QFile::remove(inApp("Blocked")));
}

// The expected paths come from root.path, so the board getters must resolve their directories
// inside the root that SysRoot sets up. Only the backup directory is also checked to exist.
void tst_PathConsts::boardDirectoriesGoThroughSysRoot()
{
    SysRoot root;
    QCOMPARE(MPathConsts::getSDCardBootPath().absolutePath(), root.path("/boot"));
    QCOMPARE(MPathConsts::getSystemBackupPath().absolutePath(), root.path("/backup"));
    QVERIFY(QFileInfo(root.path("/backup")).isDir());
    QCOMPARE(MFilesConsts::getQ6GlobalSettingsFileName().absoluteFilePath(),
             root.path("/boot/Q6Global.ini"));
}

// Each row gives the contents of the preinit variables file. The filesystem name is expected from
// the first BACKUP_FS line that starts at column 0, with quotes and surrounding blanks removed.
// When there is no such line or no file at all, "yaffs2" is expected.
void tst_PathConsts::systemBackupFS_data()
{
    QTest::addColumn<QByteArray>("preinit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("double quotes") << QByteArray("BACKUP_MTD=5\nBACKUP_FS=\"ubifs\"\n") << "ubifs";
    QTest::newRow("single quotes, blanks") << QByteArray("BACKUP_FS=' jffs2 '\n") << "jffs2";
    QTest::newRow("first line wins") << QByteArray("BACKUP_FS=ext4\nBACKUP_FS=ubifs\n") << "ext4";
    QTest::newRow("not at line start") << QByteArray("#BACKUP_FS=ubifs\n") << "yaffs2";
    QTest::newRow("no line") << QByteArray("BACKUP_MTD=5\n") << "yaffs2";
    QTest::newRow("no file") << QByteArray() << "yaffs2";
}

void tst_PathConsts::systemBackupFS()
{
    QFETCH(QByteArray, preinit);
    QFETCH(QString, expected);
    SysRoot root;
    // A row with empty contents writes no file, which covers the missing-file case.
    if (!preinit.isEmpty())
        QVERIFY(root.write("/sbin/preinit-var", preinit));
    QCOMPARE(MPathConsts::getSystemBackupFS(), expected);
}

// A BACKUP_MTD value that is a non-negative number, quoted or not, names the block device, for
// example 5 gives /dev/mtdblock5. Text, a negative number, an unset variable or a missing file
// give an empty string.
void tst_PathConsts::systemBackupDevice_data()
{
    QTest::addColumn<QByteArray>("preinit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number") << QByteArray("BACKUP_MTD=5\nBACKUP_FS=\"ubifs\"\n")
                            << "/dev/mtdblock5";
    QTest::newRow("quoted number") << QByteArray("BACKUP_MTD=\"12\"\n") << "/dev/mtdblock12";
    QTest::newRow("not a number") << QByteArray("BACKUP_MTD=mtd5\n") << "";
    QTest::newRow("negative") << QByteArray("BACKUP_MTD=-1\n") << "";
    QTest::newRow("unset") << QByteArray("BACKUP_FS=ubifs\n") << "";
    QTest::newRow("no file") << QByteArray() << "";
}

void tst_PathConsts::systemBackupDevice()
{
    QFETCH(QByteArray, preinit);
    QFETCH(QString, expected);
    // A root whose path holds a blank, a quote and a dollar sign: it reaches the shell only
    // as a parameter, never as command text.
    QTemporaryDir parent;
    // The root lies inside the temporary parent, so QTemporaryDir deletes it along with everything
    // written there.
    const QString rootPath = parent.filePath("board root's $(x)");
    // QFile::encodeName gives the local 8-bit form that an environment value is stored in.
    ScopedEnv sysroot("Q6_SYSROOT", QFile::encodeName(rootPath));
    if (!preinit.isEmpty())
        QVERIFY(writeFile(rootPath + "/sbin/preinit-var", preinit));
    QCOMPARE(MPathConsts::getSystemBackupDevice(), expected);
}

// Fixed files are expected under set names below the program's Settings, Log and Data/DataBase
// directories.
void tst_PathConsts::fixedFileNames_data()
{
    QTest::addColumn<FileGetter>("getter");
    QTest::addColumn<QString>("relative");
    QTest::newRow("driver settings")
        << &MFilesConsts::getDriverSettingsFileName << "Settings/Q6Driver.ini";
    // The driver log is under Log below the program here because init removed the shared Exchange
    // directory.
    QTest::newRow("driver log") << &MFilesConsts::getDriverLogFileName << "Log/Q6Driver.log";
    QTest::newRow("driver hex log")
        << &MFilesConsts::getDriverHEXLogFileName << "Log/Q6Driver.hex.log";
    QTest::newRow("languages") << &MFilesConsts::getQ6SensorLanuagesFileName
                               << "Settings/Q6Languages.ini";
    QTest::newRow("calibration") << &MFilesConsts::getR6OVevovCalibrateFileName
                                 << "Settings/R6OVevovCal.ini";
    QTest::newRow("sqlite") << &MFilesConsts::getQ6SensorDataBaseSQLiteFileName
                            << "Data/DataBase/dazovdb.db";
    QTest::newRow("price checker") << &MFilesConsts::getQ6SensorDataBasePriceCheckerFileName
                                   << "Data/DataBase/pricecchecker.db";
}

void tst_PathConsts::fixedFileNames()
{
    QFETCH(FileGetter, getter);
    QFETCH(QString, relative);
    QCOMPARE(getter().absoluteFilePath(), inApp(relative));
}

// The form file name joins "Forms-A" with the given number and, when a size is given, the width
// and height. A non-empty first argument adds a subdirectory of Settings, so ("Shop", 3) gives
// Settings/Shop/Forms-A3.xml.
void tst_PathConsts::formFileNames()
{
    QCOMPARE(
        MFilesConsts::getQ6SensorFormSettingsFileName(QString(), 2, 800, 480).absoluteFilePath(),
        inApp("Settings/Forms-A2-800x480.xml"));
    QCOMPARE(MFilesConsts::getQ6SensorFormSettingsFileName("Shop", 3).absoluteFilePath(),
             inApp("Settings/Shop/Forms-A3.xml"));
}

// Relies on main having started the copy named libq6paths. The application name drops the leading
// "lib", and the settings, log and changed-extension files all use that shorter name in the
// program directory.
void tst_PathConsts::applicationFilesUseNameWithoutLib()
{
    QCOMPARE(QFileInfo(QCoreApplication::arguments().first()).fileName(),
             QStringLiteral("libq6paths"));
    QCOMPARE(MFilesWorks::getApplicationFileName(), QStringLiteral("q6paths"));
    QCOMPARE(MFilesWorks::getSettingsFileName().absoluteFilePath(), inApp("Settings/q6paths.ini"));
    QCOMPARE(MFilesWorks::getLogFileName().absoluteFilePath(), inApp("Log/q6paths.log"));
    QCOMPARE(MFilesWorks::changeExtInAppFileName_OnlyName("cfg"), QStringLiteral("q6paths.cfg"));
    QCOMPARE(MFilesWorks::changeExtInAppFileName("cfg").absoluteFilePath(), inApp("q6paths.cfg"));
    QCOMPARE(MFilesWorks::getFileNameInWorkDir("x.dat"), inApp("x.dat"));
}

// The rows expect a lowercase "lib" to be removed only at the start of the base name. The
// directory part and everything from the first dot are also dropped, so "/opt/q6/bin/libfoo.so.1"
// gives "foo".
void tst_PathConsts::applicationFileNameOf_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("lib prefix") << "libfoo"
                                << "foo";
    QTest::newRow("capital Lib kept") << "Libfoo"
                                      << "Libfoo";
    QTest::newRow("path and dots") << "/opt/q6/bin/libfoo.so.1"
                                   << "foo";
    QTest::newRow("plain") << "./q6snfixer"
                           << "q6snfixer";
    QTest::newRow("lib inside the name") << "mylibfoo"
                                         << "mylibfoo";
}

void tst_PathConsts::applicationFileNameOf()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    QCOMPARE(MFilesWorks::applicationFileNameOf(program), name);
}

// The local variant inserts ".local" before the last suffix, so a base name that holds dots keeps
// all of them.
void tst_PathConsts::localSettingsFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("local");
    QTest::newRow("driver") << "/x/Settings/Q6Driver.ini"
                            << "/x/Settings/Q6Driver.local.ini";
    QTest::newRow("dotted base") << "/x/a.b.ini"
                                 << "/x/a.b.local.ini";
}

void tst_PathConsts::localSettingsFileName()
{
    QFETCH(QString, file);
    QFETCH(QString, local);
    QCOMPARE(MFilesWorks::getLocalSettingsFileName(QFileInfo(file)).absoluteFilePath(), local);
}

// Checks the lookup order by adding the file from lowest to highest priority: Images, then Import,
// then the second and then the first extra directory. Each new copy takes over the result, and
// with no copy anywhere the result is an empty string.
void tst_PathConsts::pictureSearchOrder()
{
    QTemporaryDir first;
    QTemporaryDir second;
    const QString import = MPathConsts::getImportPath().filePath("logo.bmp");
    const QString images = MPathConsts::getImagesPath().filePath("logo.bmp");
    // Copies left in Import or Images by an earlier run are removed so the first lookup finds
    // nothing.
    QFile::remove(import);
    QFile::remove(images);
    const QStringList dirs{first.path(), second.path()};

    QCOMPARE(MFilesWorks::searchPathPictureFile("logo.bmp", dirs), QString());
    QVERIFY(writeFile(images, "i"));
    QCOMPARE(MFilesWorks::searchPathPictureFile("logo.bmp", dirs), images);
    QVERIFY(writeFile(import, "i"));
    QCOMPARE(MFilesWorks::searchPathPictureFile("logo.bmp", dirs), import);
    QVERIFY(writeFile(second.filePath("logo.bmp"), "s"));
    QCOMPARE(MFilesWorks::searchPathPictureFile("logo.bmp", dirs), second.filePath("logo.bmp"));
    QVERIFY(writeFile(first.filePath("logo.bmp"), "f"));
    QCOMPARE(MFilesWorks::searchPathPictureFile("logo.bmp", dirs), first.filePath("logo.bmp"));
}

// Copies this program into a fresh install tree and runs the copy there.
static int runFromInstallTree(const QStringList &arguments)
{
    // QTemporaryDir deletes the whole tree when this function returns, which is only after
    // runForwarded has produced its result.
    QTemporaryDir install;
    const QString bin = install.filePath("opt/q6/bin");
    // The copy is named libq6paths so that applicationFilesUseNameWithoutLib can check the dropped
    // prefix.
    const QString copy = bin + "/libq6paths";
    if (!install.isValid() || !QDir().mkpath(bin) ||
        !QFile::copy(QCoreApplication::applicationFilePath(), copy)) {
        qCritical("cannot build the install tree in %s", qPrintable(install.path()));
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The flag makes the copy's main run the tests instead of relocating again.
    environment.insert(kRelocatedFlag, "1");
    // arguments.mid(1) leaves out the program name, so only the test options are passed on to the
    // copy.
    return runForwarded(copy, arguments.mid(1), environment);
}

// The first process only relocates and returns the copy's result as its own exit code. The copy
// sees the flag and runs the tests with the original command-line options.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet(kRelocatedFlag))
        return runFromInstallTree(app.arguments());
    tst_PathConsts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pathconsts.moc"
