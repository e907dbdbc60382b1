#ifndef PROGRAMLAUNCHER_H
#define PROGRAMLAUNCHER_H

// How the tests start the real programs. By default the ones this build made, directly.
// The environment may name other builds of them (the board's) and a launcher that runs
// them (an emulator, "qemu-arm -L TREE"), so the same suite checks a cross build.

#include <QProcess>
#include <QString>
#include <QStringList>

// Environment variables: the programs to run instead of this build's, and the launcher.
inline constexpr char kFixerProgramVariable[] = "Q6_FIXER_PROGRAM";
inline constexpr char kSimulatorProgramVariable[] = "Q6_TSXSIM_PROGRAM";
inline constexpr char kLauncherVariable[] = "Q6_PROGRAM_LAUNCHER";

// The command line that runs a program: the launcher's words, then the program and its
// arguments; the built program when the environment names none.
inline QStringList launchCommand(const char *programVariable, const QString &builtProgram,
                                 const QStringList &arguments)
{
    const QString program = qEnvironmentVariable(programVariable, builtProgram);
    return QProcess::splitCommand(qEnvironmentVariable(kLauncherVariable)) + QStringList{program} +
           arguments;
}

#endif // PROGRAMLAUNCHER_H
