#ifndef JOURNALSCHEMA_H
#define JOURNALSCHEMA_H

#include <QStringList>

// The journal's tables, in one place: the steps that bring a journal of any earlier
// version to the current one. A new journal takes every step from version 0, so the path
// an old journal takes on upgrade is the one every journal has taken. Steps only add
// (tables, columns, indexes): a row written by an older program is kept as it is.
namespace MJournalSchema {

constexpr int kCurrentVersion = 3;

// The statements that take a journal from version `from` to `from + 1`; empty for a
// version outside 0 .. kCurrentVersion - 1.
QStringList upgradeStep(int from);

} // namespace MJournalSchema

#endif // JOURNALSCHEMA_H
