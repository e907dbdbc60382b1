#ifndef FIXERVERDICT_H
#define FIXERVERDICT_H

#include <QString>

// The last line of a provisioning run and its exit code, from what the run saw: the first
// cause that applies names the outcome. Why nothing went out, a refusal by the module, a
// read-back that brought no number, and only then what the read-back shows. A lost answer
// to the write is no refusal when a fresh connection finds the new number in the module,
// and no number read back tells nothing about what the module holds.

// What the write's connection and the write itself came to.
struct MWriteOutcome
{
    int openError = 0;       // DAZOV_TSXLIB::OpenError() of the first connection
    int openSystemError = 0; // its errno when the system refused the device
    bool sent = false;       // the request went out on an open line
    bool written = false;    // the module acknowledged it
    int errorResponse = 0;   // the module's error number when it refused the number
};

// The program's exit codes. An interrupted run ends with MRunInterrupt::exitCodeFor(signal),
// 130 or 143.
enum MFixerExitCode
{
    ecProvisioned = 0,
    ecIdentified = 0, // --read: the module answered and reported its serial number
    ecNotProvisioned = 1,
    ecUsageError = 2,
    ecRefusedByJournal = 3 // the chosen journal refused the write, or could not be asked
    // An interrupted run: MRunInterrupt::exitCodeFor(signal), 130 or 143.
};

struct MFixerVerdict
{
    QString text;
    int exitCode = ecNotProvisioned;
};

namespace MFixerVerdicts {

// Whether the fresh connection found the number asked for: the module's own text, letter
// case included, since a module that keeps other letters holds another number. The verdict
// and the JSON report's `verified` both ask this, so the two cannot disagree.
bool readsBackAsAsked(const QString &readBack, const QString &serialNumber);

// port: the line as the operator gave it; readBack: what the fresh connection read (empty
// when nothing); serialNumber: the number written, upper-cased.
MFixerVerdict verdictFor(const MWriteOutcome &write, const QString &port, const QString &readBack,
                         const QString &serialNumber);

// The last line of a --read run: why the module could not be identified, in the words of
// the write's verdict, or the model and serial number it reported. openError and
// openSystemError as in MWriteOutcome; model and serialNumber as the console showed them.
MFixerVerdict identifyVerdictFor(int openError, int openSystemError, const QString &port,
                                 const QString &model, const QString &serialNumber);

// The module's error number with its words from the driver's error table, "22: Fail to
// write data"; the number alone for one the table does not hold.
QString moduleErrorText(int errorResponse);

} // namespace MFixerVerdicts

#endif // FIXERVERDICT_H
