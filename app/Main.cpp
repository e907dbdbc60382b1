#include "CommandLine.h"
#include "ConsoleChannel.h"
#include "FixerHistory.h"
#include "FixerJournal.h"
#include "FixerResult.h"
#include "ProjectDate.h"
#include "RunInterrupt.h"
#include "SerialNumberFixer.h"
#include "libDazovVEZ.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void printJsonReport(const MFixerResult &result)
{
    const QByteArray json = MFixerResultJson::toJson(result);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything prints: no logging rule or message pattern of the environment may
    // silence or reshape the run's console lines.
    MConsoleChannel::take();
    printStartBanner();
    if (MFixerCommandLine::hasVersionSwitch(argc, argv))
        return 0;

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    MFixerOptions options = MFixerCommandLine::parse(arguments);
    const char *const journalVariable = "Q6SNFIXER_JOURNAL";
    MFixerCommandLine::chooseJournalFromEnvironment(
        options, qEnvironmentVariableIsSet(journalVariable) ? qEnvironmentVariable(journalVariable)
                                                            : QString());
    const QString programName = QFileInfo(arguments.value(0)).fileName();
    if (options.helpRequested) {
        std::fputs(MFixerCommandLine::usage(programName).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!options.usageError.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n%s", programName.toLocal8Bit().constData(),
                     options.usageError.toLocal8Bit().constData(),
                     MFixerCommandLine::usage(programName).toLocal8Bit().constData());
        MFixerResult result;
        result.exitCode = ecUsageError;
        result.error = options.usageError;
        if (options.jsonRequested)
            printJsonReport(result);
        return result.exitCode;
    }

    if (options.journalInit) {
        // The SQL drivers are plugins, found through the application object.
        QCoreApplication application(argc, argv);
        return MFixerJournal::initialise(options.journal);
    }
    if (options.historyRequested) {
        // The driver's plugins (the SQL drivers) are found through the application object.
        QCoreApplication application(argc, argv);
        return options.journalChosen
                   ? MFixerHistory::print(options.serialNumber, options.jsonRequested,
                                          options.journal)
                   : MFixerHistory::print(options.serialNumber, options.jsonRequested);
    }

    // Standard output carries the report alone: the library's own lines go quiet.
    if (options.jsonRequested)
        DAZOV_TSXLIB::SetConsoleOutput(false);
    // Before the application object and the driver start threads of their own: they must
    // all keep the two signals blocked for the watcher to take them. The abort runs on the
    // watcher's thread; the flow notices the signal at its next step and winds down.
    const MRunInterrupt interrupt([] { DAZOV_TSXLIB::Abort(); });
    QCoreApplication application(argc, argv);
    MSerialNumberFixer fixer(options, &interrupt);
    const int exitCode = fixer.run();
    if (options.jsonRequested)
        printJsonReport(fixer.result());
    return exitCode;
}
