#ifndef FIXERRESULT_H
#define FIXERRESULT_H

#include <QByteArray>
#include <QString>

// What one run of the program found out, as a station's script reads it (--json). The
// flow fills it step by step; every text is the one its console line shows.
struct MFixerResult
{
    QString port;            // the serial line the library opened
    QString model;           // "Scale model:"
    QString firmware;        // the module's firmware version, empty when none was read
    QString serialBefore;    // "Scale SN:"
    QString serialRequested; // the number to write, upper-cased
    bool readOnly = false;   // --read: nothing was requested or written
    bool written = false;    // "Fix serial number:"
    QString readBack;        // "New serial number:"
    bool verified = false;   // the read-back is the requested number
    QString verdict;         // the closing "Result: ..." line
    int moduleError = 0;     // the module's error number when it refused the write, else 0
    // The board's copy of the number as this run left it: "updated", "unchanged", or
    // "failed: " and the reason its console warning gives.
    QString boardCopy = QStringLiteral("unchanged");
    int exitCode = -1;
    QString error; // a usage error: the report then holds only it and the exit code
    // The run's row in the journal: "recorded", "unavailable", "refused" (by a journal the
    // operator chose), or empty for a run that keeps none (--read, one stopped before the
    // write, --journal none).
    QString journal;
};

namespace MFixerResultJson {

// One JSON object, UTF-8, ending in a newline.
QByteArray toJson(const MFixerResult &result);

} // namespace MFixerResultJson

#endif // FIXERRESULT_H
