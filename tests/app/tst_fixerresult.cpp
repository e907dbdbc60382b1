// The machine-readable report of a run: which fields each kind of run carries, and that
// texts from the module or the command line come out as valid, escaped JSON.
#include "FixerResult.h"
#include "QtJson.h"

#include <QtTest>

// QtTest stores row data as QVariant, so MFixerResult must be a declared metatype.
Q_DECLARE_METATYPE(MFixerResult)

namespace {

// A successful write: the read-back equals the requested number, verified is true, the board copy
// is updated, and the exit code is 0.
MFixerResult provisioningRun()
{
    MFixerResult result;
    result.port = QStringLiteral("/dev/ttyS1");
    result.model = QStringLiteral("VE515 Super");
    result.firmware = QStringLiteral("5.150");
    result.serialBefore = QStringLiteral("OLDSN00000001");
    result.serialRequested = QStringLiteral("ABCDE12345678");
    result.written = true;
    result.readBack = QStringLiteral("ABCDE12345678");
    result.verified = true;
    result.verdict = QStringLiteral("Result: serial number ABCDE12345678 written and read back.");
    result.boardCopy = QStringLiteral("updated");
    result.exitCode = 0;
    return result;
}

// What that run must parse to: twelve keys, with moduleError 0 present even though no error
// happened, and numbers as qlonglong.
QVariantMap provisioningObject()
{
    return {{"port", "/dev/ttyS1"},
            {"model", "VE515 Super"},
            {"firmware", "5.150"},
            {"serialBefore", "OLDSN00000001"},
            {"serialRequested", "ABCDE12345678"},
            {"written", true},
            {"readBack", "ABCDE12345678"},
            {"verified", true},
            {"verdict", "Result: serial number ABCDE12345678 written and read back."},
            {"moduleError", qlonglong(0)},
            {"boardCopy", "updated"},
            {"exitCode", qlonglong(0)}};
}

} // namespace

class tst_FixerResult : public QObject
{
    Q_OBJECT

private slots:
    void toJson_data();
    void toJson();
};

void tst_FixerResult::toJson_data()
{
    QTest::addColumn<MFixerResult>("result");
    QTest::addColumn<QVariantMap>("object");

    QTest::newRow("provisioned") << provisioningRun() << provisioningObject();

    // Only the port, the request, the verdict and the exit code are set. The other strings must
    // come out empty, the booleans false, moduleError 0 and boardCopy "unchanged", so unset fields
    // still appear.
    MFixerResult silent;
    silent.port = QStringLiteral("/dev/ttyS4");
    silent.serialRequested = QStringLiteral("ABCDE12345678");
    silent.verdict = QStringLiteral(
        "Result: not provisioned, no answer from the module on /dev/ttyS4. Nothing was sent.");
    silent.exitCode = 1;
    QTest::newRow("silent module") << silent
                                   << QVariantMap{{"port", "/dev/ttyS4"},
                                                  {"model", ""},
                                                  {"firmware", ""},
                                                  {"serialBefore", ""},
                                                  {"serialRequested", "ABCDE12345678"},
                                                  {"written", false},
                                                  {"readBack", ""},
                                                  {"verified", false},
                                                  {"verdict", silent.verdict},
                                                  {"moduleError", qlonglong(0)},
                                                  {"boardCopy", "unchanged"},
                                                  {"exitCode", qlonglong(1)}};

    // The module's own refusal: its number beside the verdict that names it.
    MFixerResult refused = provisioningRun();
    refused.written = false;
    // The read-back holds the old number, so written and verified are both false.
    refused.readBack = QStringLiteral("OLDSN00000001");
    refused.verified = false;
    refused.verdict = QStringLiteral("Result: not provisioned, the module refused the serial "
                                     "number (error 22: Fail to write data).");
    refused.moduleError = 22;
    refused.boardCopy = QStringLiteral("unchanged");
    refused.exitCode = 1;
    QVariantMap refusedObject = provisioningObject();
    refusedObject.insert("written", false);
    refusedObject.insert("readBack", "OLDSN00000001");
    refusedObject.insert("verified", false);
    refusedObject.insert("verdict", refused.verdict);
    refusedObject.insert("moduleError", qlonglong(22));
    refusedObject.insert("boardCopy", "unchanged");
    refusedObject.insert("exitCode", qlonglong(1));
    QTest::newRow("refused by the module") << refused << refusedObject;

    // --read: nothing requested or written, so no "serialRequested" and no "moduleError".
    MFixerResult read;
    read.readOnly = true;
    read.port = QStringLiteral("/dev/ttyS1");
    read.model = QStringLiteral("VE515");
    read.firmware = QStringLiteral("5.150");
    read.serialBefore = QStringLiteral("OLDSN00000001");
    read.verdict = QStringLiteral("Result: module VE515, serial number OLDSN00000001.");
    read.exitCode = 0;
    // Ten keys. boardCopy still reads "unchanged" and readBack is an empty string, while the two
    // absent keys are left out entirely rather than written empty.
    QTest::newRow("read only") << read
                               << QVariantMap{
                                      {"port", "/dev/ttyS1"},     {"model", "VE515"},
                                      {"firmware", "5.150"},      {"serialBefore", "OLDSN00000001"},
                                      {"written", false},         {"readBack", ""},
                                      {"verified", false},        {"verdict", read.verdict},
                                      {"boardCopy", "unchanged"}, {"exitCode", qlonglong(0)}};

    // A usage error: the exit code and the error, whatever else the record holds.
    MFixerResult usage = provisioningRun();
    // Exit code 2 shrinks the report to two keys and drops every field of the successful run it
    // was built from.
    usage.exitCode = 2;
    // The error text holds a quote and a backslash that must be escaped to parse back unchanged.
    usage.error = QStringLiteral("Invalid serial number \"AB\\CD\"");
    QTest::newRow("usage error") << usage
                                 << QVariantMap{{"exitCode", qlonglong(2)},
                                                {"error", "Invalid serial number \"AB\\CD\""}};

    // What the module reports is outside text: quotes, back-slashes, control characters
    // and Cyrillic model names must not break the object.
    MFixerResult odd = provisioningRun();
    // A tab, a 0x01 character and Cyrillic must all survive the round trip through JSON.
    odd.model = QString::fromUtf8("Весы \"TS\"\\\t\x01");
    odd.serialBefore = QStringLiteral("A\nB");
    QVariantMap oddObject = provisioningObject();
    oddObject.insert("model", odd.model);
    oddObject.insert("serialBefore", odd.serialBefore);
    QTest::newRow("texts needing escapes") << odd << oddObject;

    // The module took the number, the board's copy could not follow.
    MFixerResult stale = provisioningRun();
    // The board copy text is free-form: the failure reason replaces "updated", while the exit code
    // stays 0.
    stale.boardCopy = QStringLiteral("failed: not a regular file");
    QVariantMap staleObject = provisioningObject();
    staleObject.insert("boardCopy", stale.boardCopy);
    QTest::newRow("board copy failed") << stale << staleObject;
    // A run that kept a journal says whether its row is there.
    for (const char *journal : {"recorded", "unavailable"}) {
        MFixerResult journalled = provisioningRun();
        journalled.journal = QString::fromLatin1(journal);
        QVariantMap journalledObject = provisioningObject();
        journalledObject.insert("journal", QString::fromLatin1(journal));
        QTest::newRow(journal) << journalled << journalledObject;
    }
}

void tst_FixerResult::toJson()
{
    QFETCH(MFixerResult, result);
    QFETCH(QVariantMap, object);
    const QByteArray json = MFixerResultJson::toJson(result);
    // One line: a station's script may read the report line by line.
    QVERIFY2(json.endsWith('\n'), json.constData());
    QCOMPARE(json.count('\n'), 1);
    bool ok = false;
    // Parsing back and comparing maps checks keys and values, not the order or spacing of the
    // output.
    const QVariant parsed = QtJson::parse(QString::fromUtf8(json), ok);
    QVERIFY2(ok, json.constData());
    // QVariantMap equality needs the same keys, so an extra key fails as surely as a missing one.
    QCOMPARE(parsed.toMap(), object);
}

QTEST_GUILESS_MAIN(tst_FixerResult)
#include "tst_fixerresult.moc"
