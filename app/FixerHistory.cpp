/*
 * Prints the journal's runs for --history, as console lines or as one JSON array. print picks the
 * journal: the board's default, a given path, or a parsed location. A location of kind none prints
 * an empty result without opening anything. printFrom opens the journal for reading, fetches the
 * runs matching the upper-cased serial number, and writes them to standard output in one write.
 * line escapes the module's texts, and runObject gives null for what a run has not reached.
 */
#include "FixerHistory.h"

#include "ConsoleText.h"
#include "QtJson.h"
#include "RunJournal.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstdio>

namespace MFixerHistory {

namespace {

// What the verdict column says of a run without a verdict.
QString outcome(const MJournalRun &run)
{
    // A finished run shows its stored verdict and an unfinished one names the number it asked for.
    // A started run, and any state the switch does not list, falls through to "Running.".
    switch (run.state) {
    case MJournalRun::rsFinished:
        return run.verdict;
    case MJournalRun::rsUnfinished:
        return QStringLiteral("Unfinished: the module may hold %1.")
            .arg(MConsoleText::escaped(run.serialRequested));
    case MJournalRun::rsStarted:
        break;
    }
    return QStringLiteral("Running.");
}

QVariant nullWhenEmpty(const QString &text)
{
    // Null rather than "" lets the JSON show null for a run without a finish time.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariantMap runObject(const MJournalRun &run)
{
    QVariantMap object;
    object.insert(QStringLiteral("runId"), run.runId);
    object.insert(QStringLiteral("state"), MJournalRunText::stateName(run.state));
    object.insert(QStringLiteral("startedAt"), MJournalRunText::timeText(run.startedAt));
    object.insert(QStringLiteral("finishedAt"),
                  nullWhenEmpty(MJournalRunText::timeText(run.finishedAt)));
    object.insert(QStringLiteral("host"), run.hostName);
    object.insert(QStringLiteral("port"), run.port);
    object.insert(QStringLiteral("baudRate"), run.baudRate);
    object.insert(QStringLiteral("toolVersion"), run.toolVersion);
    object.insert(QStringLiteral("deviceId"), run.deviceId);
    object.insert(QStringLiteral("model"), run.model);
    object.insert(QStringLiteral("serialBefore"), run.serialBefore);
    object.insert(QStringLiteral("serialRequested"), run.serialRequested);
    object.insert(QStringLiteral("readBack"), run.readBack);
    object.insert(QStringLiteral("verdict"), run.verdict);
    // Null unless the run finished, since only a finished run has an exit code to report.
    object.insert(QStringLiteral("exitCode"),
                  run.state == MJournalRun::rsFinished ? QVariant(run.exitCode) : QVariant());
    return object;
}

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed at once, so the whole block reaches standard output together.
    std::fflush(stdout);
}

} // namespace

QString line(const MJournalRun &run)
{
    const QString moduleId =
        run.deviceId.isEmpty() ? QStringLiteral("-") : MConsoleText::escaped(run.deviceId);
    return QStringLiteral("%1  %2  %3  module %4  %5  %6 -> %7 -> %8  %9")
        .arg(MJournalRunText::timeText(run.startedAt), MConsoleText::escaped(run.hostName),
             MConsoleText::escaped(run.port), moduleId, MConsoleText::quoted(run.model),
             MConsoleText::quoted(run.serialBefore), MConsoleText::quoted(run.serialRequested),
             MConsoleText::quoted(run.readBack), outcome(run));
}

QByteArray toJson(const QList<MJournalRun> &runs)
{
    QVariantList array;
    for (const MJournalRun &run : runs)
        array << runObject(run);
    return QtJson::serialize(array) + '\n';
}

namespace {

int printFrom(MRunJournal &journal, const QString &serialNumber, bool json)
{
    QList<MJournalRun> runs;
    // The filter is upper-cased, the form SERIAL takes when written, so "abcde12345678" also finds
    // runs of ABCDE12345678.
    if (!journal.openForReading() || !journal.history(runs, serialNumber.toUpper())) {
        // simplified folds line breaks in the driver's message, so the error stays a single
        // escaped line.
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("Cannot read the journal %1: %2.")
                         .arg(MConsoleText::escaped(journal.location()),
                              MConsoleText::escaped(journal.errorText().simplified()))
                         .toLocal8Bit()
                         .constData());
        return 1;
    }
    if (json) {
        writeOut(toJson(runs));
        return 0;
    }
    QByteArray text;
    // Built up first and written once, so a run's line never reaches standard output half written.
    for (const MJournalRun &run : runs)
        text += line(run).toLocal8Bit() + '\n';
    writeOut(text);
    return 0;
}

} // namespace

int print(const QString &serialNumber, bool json, const QString &location)
{
    // An empty location means the board's default journal path.
    MRunJournal journal(location.isEmpty() ? MJournalStore::defaultLocation() : location);
    return printFrom(journal, serialNumber, json);
}

int print(const QString &serialNumber, bool json, const MJournalLocation &location)
{
    // No journal holds no runs.
    if (location.kind == MJournalLocation::jkNone) {
        // An empty JSON array, or nothing at all for console lines, with exit code 0.
        writeOut(json ? toJson({}) : QByteArray());
        return 0;
    }
    MRunJournal journal(location);
    return printFrom(journal, serialNumber, json);
}

} // namespace MFixerHistory
