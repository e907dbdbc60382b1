// The verdict of a provisioning run: every cause, and which one wins when several apply.
#include "FixerVerdict.h"

#include "libDazovVEZ.h"

#include <QtTest>

#include <cerrno>

// QtTest stores row data as QVariant, so MWriteOutcome must be a declared metatype.
Q_DECLARE_METATYPE(MWriteOutcome)

namespace {

const QString kSerial = QStringLiteral("ABCDE12345678");

// The port opened and the number was sent. written is the module's acknowledgement, and a nonzero
// errorResponse is its refusal number.
MWriteOutcome opened(bool written, int errorResponse = 0)
{
    MWriteOutcome write;
    write.sent = true;
    write.written = written;
    write.errorResponse = errorResponse;
    return write;
}

// The port never opened: openError is the library's code and systemError the errno behind it, 0
// when there is none. sent stays at its default.
MWriteOutcome notOpened(int openError, int systemError = 0)
{
    MWriteOutcome write;
    write.openError = openError;
    write.openSystemError = systemError;
    return write;
}

} // namespace

class tst_FixerVerdict : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void identifyVerdict_data();
    void identifyVerdict();
};

void tst_FixerVerdict::verdict_data()
{
    QTest::addColumn<MWriteOutcome>("write");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exitCode");

    // One text serves every case where the read-back brings nothing usable, acknowledged or not.
    const QString notReadBack =
        QStringLiteral("Result: not confirmed, the module's serial number could not be read back.");
    QTest::newRow("written and read back")
        << opened(true) << kSerial
        << QStringLiteral("Result: serial number ABCDE12345678 written and read back.") << 0;
    // The errno is rendered with the system's message, so ENOENT reads "No such file or
    // directory".
    QTest::newRow("port refused by the system")
        << notOpened(DAZOV_TSXLIB::kErrorOpenRefused, ENOENT) << QString()
        << QStringLiteral("Result: not provisioned, cannot open /dev/ttyS1: No such file or "
                          "directory. Nothing was sent.")
        << 1;
    QTest::newRow("line in use")
        << notOpened(DAZOV_TSXLIB::kErrorLineInUse) << QString()
        << QStringLiteral(
               "Result: not provisioned, /dev/ttyS1 is in use by another program. Nothing was "
               "sent.")
        << 1;
    // Each not-opened verdict ends with "Nothing was sent." and exits with 1.
    QTest::newRow("no answer to the open")
        << notOpened(DAZOV_TSXLIB::kErrorTimeout) << QString()
        << QStringLiteral("Result: not provisioned, no answer from the module on /dev/ttyS1. "
                          "Nothing was sent.")
        << 1;
    // A refusal is the module's own word, whatever the read-back brought.
    QTest::newRow("refused, nothing read back")
        << opened(false, 22) << QString()
        << QStringLiteral("Result: not provisioned, the module refused the serial number (error "
                          "22: Fail to write data).")
        << 1;
    // For a number the driver's table knows, its text is quoted as it stands after the number.
    QTest::newRow("refused, reads back the old number")
        << opened(false, 7) << QStringLiteral("OLDSN00000001")
        << QStringLiteral("Result: not provisioned, the module refused the serial number (error "
                          "7: Downloading data lenght is over lenght(address overflow)).")
        << 1;
    // A number the driver's table has no words for is shown alone, not with the table's
    // fallback text.
    QTest::newRow("refused with a number the table lacks")
        << opened(false, 25) << QString()
        << QStringLiteral(
               "Result: not provisioned, the module refused the serial number (error 25).")
        << 1;
    QTest::newRow("acknowledged, nothing read back")
        << opened(true) << QString() << notReadBack << 1;
    QTest::newRow("not acknowledged, nothing read back")
        << opened(false) << QString() << notReadBack << 1;
    // Thirteen spaces count as nothing read back.
    QTest::newRow("acknowledged, a blank number read back")
        << opened(true) << QStringLiteral("             ") << notReadBack << 1;
    // Without an acknowledgement, even a matching read-back gives "not confirmed" and exit 1, not
    // success.
    QTest::newRow("not acknowledged, reads back the number")
        << opened(false) << kSerial
        << QStringLiteral("Result: not confirmed, the module did not acknowledge the serial number "
                          "but reads back ABCDE12345678.")
        << 1;
    // No acknowledgement and another number read back gives the short wording, without quoting
    // what came back.
    QTest::newRow("not acknowledged, reads back another")
        << opened(false) << QStringLiteral("OLDSN00000001")
        << QStringLiteral("Result: not provisioned, the module did not accept the serial number.")
        << 1;
    // An acknowledgement with another number read back quotes that number in double quotes beside
    // the requested one.
    QTest::newRow("acknowledged, reads back another")
        << opened(true) << QStringLiteral("OLDSN00000001")
        << QStringLiteral("Result: not provisioned, the module reads back \"OLDSN00000001\" "
                          "instead of ABCDE12345678.")
        << 1;
    // The read-back is escaped like console text, so ESC appears as \x1B inside the quotes.
    QTest::newRow("acknowledged, reads back text with a control character")
        << opened(true) << QStringLiteral("OLD\x1b[2J00001")
        << QStringLiteral("Result: not provisioned, the module reads back \"OLD\\x1B[2J00001\" "
                          "instead of ABCDE12345678.")
        << 1;
    // Numbers that nearly match are other numbers: a letter in another case, one character
    // changed anywhere (the 13th too), one character missing or added.
    const QString didNotAccept =
        QStringLiteral("Result: not provisioned, the module did not accept the serial number.");
    // The comparison is exact. Each near miss gives two rows through addRow's printf-style name,
    // with and without an acknowledgement, and neither counts as written.
    const struct
    {
        const char *name;
        const char *readBack;
    } nearMisses[] = {
        {"letters in lower case", "abcde12345678"},   {"one letter in lower case", "ABcDE12345678"},
        {"first character changed", "BBCDE12345678"}, {"middle character changed", "ABCDE12335678"},
        {"13th character changed", "ABCDE12345679"},  {"the first 12 characters", "ABCDE1234567"},
        {"one character more", "ABCDE123456789"}};
    for (const auto &miss : nearMisses) {
        const QString readBack = QString::fromLatin1(miss.readBack);
        QTest::addRow("acknowledged, %s", miss.name)
            << opened(true) << readBack
            << QStringLiteral("Result: not provisioned, the module reads back \"%1\" instead of "
                              "ABCDE12345678.")
                   .arg(readBack)
            << 1;
        QTest::addRow("not acknowledged, %s", miss.name)
            << opened(false) << readBack << didNotAccept << 1;
    }
}

void tst_FixerVerdict::verdict()
{
    QFETCH(MWriteOutcome, write);
    QFETCH(QString, readBack);
    // The port and the requested kSerial are fixed for every row; only the write outcome and the
    // read-back vary.
    const MFixerVerdict verdict =
        MFixerVerdicts::verdictFor(write, QStringLiteral("/dev/ttyS1"), readBack, kSerial);
    QTEST(verdict.text, "text");
    QTEST(verdict.exitCode, "exitCode");
}

void tst_FixerVerdict::identifyVerdict_data()
{
    QTest::addColumn<int>("openError");
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exitCode");
    const QString port = QStringLiteral("/dev/ttyS1");
    // openError 0 means the port opened, and the identification succeeds with exit 0 only when the
    // serial is not blank.
    QTest::newRow("identified") << 0 << 0 << port << "VE515 Super"
                                << "OLDSN00000001"
                                << "Result: module VE515 Super, serial number OLDSN00000001." << 0;
    QTest::newRow("port missing")
        << int(DAZOV_TSXLIB::kErrorOpenRefused) << ENOENT << port << ""
        << ""
        << "Result: not identified, cannot open /dev/ttyS1: No such file or directory." << 1;
    // The wording follows the errno, not the library code: EACCES gives "Permission denied" under
    // the same open error.
    QTest::newRow("port denied")
        << int(DAZOV_TSXLIB::kErrorOpenRefused) << EACCES << port << ""
        << ""
        << "Result: not identified, cannot open /dev/ttyS1: Permission denied." << 1;
    QTest::newRow("line in use")
        << int(DAZOV_TSXLIB::kErrorLineInUse) << 0 << port << ""
        << ""
        << "Result: not identified, /dev/ttyS1 is in use by another program." << 1;
    QTest::newRow("silent module")
        << int(DAZOV_TSXLIB::kErrorTimeout) << 0 << port << ""
        << ""
        << "Result: not identified, no answer from the module on /dev/ttyS1." << 1;
    // A module that answers with a blank serial fails with exit 1 even though its model is known.
    QTest::newRow("answered without a number")
        << 0 << 0 << port << "VE515"
        << "   "
        << "Result: not identified, the module on /dev/ttyS1 reported no serial number." << 1;
    // The port and the module's texts come from outside: escaped like every console item.
    QTest::newRow("texts with control characters")
        << int(DAZOV_TSXLIB::kErrorTimeout) << 0 << "/dev/tty\x1b[2J"
        << ""
        << ""
        << "Result: not identified, no answer from the module on /dev/tty\\x1B[2J." << 1;
    // Escaping the model and the serial leaves the outcome a success with exit 0.
    QTest::newRow("module texts with control characters")
        << 0 << 0 << port << "VE\x1b[5m"
        << "OLD\nSN0000001"
        << "Result: module VE\\x1B[5m, serial number OLD\\x0ASN0000001." << 0;
}

void tst_FixerVerdict::identifyVerdict()
{
    QFETCH(int, openError);
    QFETCH(int, systemError);
    QFETCH(QString, port);
    QFETCH(QString, model);
    QFETCH(QString, serial);
    const MFixerVerdict verdict =
        MFixerVerdicts::identifyVerdictFor(openError, systemError, port, model, serial);
    QTEST(verdict.text, "text");
    QTEST(verdict.exitCode, "exitCode");
}

QTEST_APPLESS_MAIN(tst_FixerVerdict)
#include "tst_fixerverdict.moc"
