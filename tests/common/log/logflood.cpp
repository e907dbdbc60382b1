// A program that logs before it names its log file, as the provisioning flow does (it never
// names one): LINES distinct lines, then, when FILE is given, the file is named and one
// more line logged. It ends as any program does, the log's closing lines written at exit.
// After the writer's queue has drained it prints its resident memory to standard error,
// so that "/usr/bin/time -v logflood 200000" shows what such a flood costs.
//
// Usage: logflood LINES [FILE]

#include "LogSystem.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QByteArray("?");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed();
    }
    return QByteArray("?");
}

void drain(MLogSystem *log)
{
    while (!log->sync()) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: logflood LINES [FILE]\n");
        return 2;
    }
    const long lines = std::strtol(argv[1], nullptr, 10);
    MLogSystem *log = MLogSystem::instance();
    for (long i = 0; i < lines; ++i)
        log->logWrite(QStringLiteral("flood line %1").arg(i), MLogSystem::llInformation);
    drain(log);
    std::fprintf(stderr, "resident after the queue drained: %s\n", residentMemory().constData());
    if (argc > 2) {
        log->setLogFileName(QFile::decodeName(argv[2]));
        log->logWrite(QStringLiteral("after the file was named"), MLogSystem::llInformation);
        drain(log);
    }
    return 0;
}
