#ifndef FIXERPROCESS_H
#define FIXERPROCESS_H

// What every test that starts the real q6snfixer shares.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// The banner the program prints on standard error at every start.
inline const QByteArray kFixerBanner = "Q6 serial number fixer (version 2).\n"
                                       "Version:      0.0.0.2\n"
                                       "Revision:     3702\n"
                                       "Compile date: 26.04.2021\n"
                                       "Compile time: 12:51\n"
                                       "\n"
                                       "Build for: ARM linux\n"
                                       "\n";

// The environment for a run against the board tree at boardRoot, with no leak report for
// the driver the program leaves alive at exit on purpose.
inline QProcessEnvironment fixerEnvironment(const QString &boardRoot)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("Q6_SYSROOT"), boardRoot);
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    return environment;
}

#endif // FIXERPROCESS_H
