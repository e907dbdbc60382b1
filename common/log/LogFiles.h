#ifndef LOGFILES_H
#define LOGFILES_H

#include <QDate>
#include <QString>

// File work of the log rotation that needs no log system: the day file's name and moving
// the contents of one log into another.
namespace MLogFiles {

// "<dir>/<base>_yyyy-MM-dd.log" beside the current log file.
QString dayFileName(const QString &currentFile, const QDate &date);

// Writes the whole contents of `source` to the end of `target` (or over it with
// `truncateTarget`). The bytes are copied as they are, in pieces, so a log of any size
// or with any byte in it arrives unchanged. On a failed write the target is cut back to
// the size it had, so nothing is copied twice. Returns the name of the file that could
// not be opened, read or written, or an empty text when everything arrived.
QString copyContents(const QString &source, const QString &target, bool truncateTarget);

} // namespace MLogFiles

#endif // LOGFILES_H
