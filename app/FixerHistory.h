#ifndef FIXERHISTORY_H
#define FIXERHISTORY_H

#include "JournalLocation.h"
#include "JournalRun.h"

#include <QByteArray>
#include <QList>
#include <QString>

// --history: the journal's runs as the operator reads them, one line each, or as one JSON
// array for a station's script.
namespace MFixerHistory {

// TIME  HOST  PORT  module ID  "MODEL"  "BEFORE" -> "ASKED" -> "READ BACK"  VERDICT
// The module's texts are quoted with the console's escapes; the verdict is the line the
// run printed.
QString line(const MJournalRun &run);
// One JSON array, UTF-8, ending in a newline.
QByteArray toJson(const QList<MJournalRun> &runs);

// Reads the journal at location (the board's when empty), prints the runs touching
// serialNumber (all when empty) on standard output and returns the exit code: 0, also for
// no journal at all; 1 when the journal cannot be read (with a line on standard error).
int print(const QString &serialNumber, bool json, const QString &location = QString());
// The same for the journal --journal or Q6SNFIXER_JOURNAL chose; none holds no runs.
int print(const QString &serialNumber, bool json, const MJournalLocation &location);

} // namespace MFixerHistory

#endif // FIXERHISTORY_H
