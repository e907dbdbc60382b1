#include "CommandLine.h"
#include "ProjectDate.h"
#include "SerialNumberFixer.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char *argv[])
{
    printStartBanner();
    if (MFixerCommandLine::hasVersionSwitch(argc, argv))
        return 0;

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const MFixerOptions options = MFixerCommandLine::parse(arguments);
    const QString programName = QFileInfo(arguments.value(0)).fileName();
    if (options.helpRequested) {
        std::fputs(MFixerCommandLine::usage(programName).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!options.usageError.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n%s", programName.toLocal8Bit().constData(),
                     options.usageError.toLocal8Bit().constData(),
                     MFixerCommandLine::usage(programName).toLocal8Bit().constData());
        return MSerialNumberFixer::ecUsageError;
    }

    QCoreApplication application(argc, argv);
    return MSerialNumberFixer(options).run();
}
