#include "JournalSchema.h"

namespace MJournalSchema {

QStringList upgradeStep(int from)
{
    switch (from) {
    case 0:
        // The first journal: one row per run, keyed by its UUID.
        return {QStringLiteral("CREATE TABLE runs ("
                               "run_id TEXT PRIMARY KEY NOT NULL, "
                               "state TEXT NOT NULL, "
                               "started_at TEXT NOT NULL, "
                               "finished_at TEXT, "
                               "host TEXT NOT NULL, "
                               "port TEXT NOT NULL, "
                               "device_id TEXT, "
                               "model TEXT, "
                               "serial_before TEXT, "
                               "serial_requested TEXT NOT NULL, "
                               "read_back TEXT, "
                               "verdict TEXT, "
                               "exit_code INTEGER, "
                               "process_id INTEGER, "
                               "boot_id TEXT)")};
    case 1:
        // The line speed and the program's version, so that a run can be repeated as it
        // was made; the serial number's index for the duplicate look-up and the history.
        return {QStringLiteral("ALTER TABLE runs ADD COLUMN baud_rate TEXT"),
                QStringLiteral("ALTER TABLE runs ADD COLUMN tool_version TEXT"),
                QStringLiteral("CREATE INDEX runs_serial_requested ON runs (serial_requested)"),
                QStringLiteral("CREATE INDEX runs_started_at ON runs (started_at)")};
    case 2:
        // The guard against one number on two modules: one claim per serial number, held
        // by the run writing it until that run finishes; and whether a run was told to
        // write a number the guard would have refused.
        return {QStringLiteral("CREATE TABLE claims ("
                               "serial TEXT PRIMARY KEY NOT NULL, "
                               "run_id TEXT NOT NULL, "
                               "device_id TEXT, "
                               "host TEXT NOT NULL, "
                               "claimed_at TEXT NOT NULL, "
                               "process_id INTEGER, "
                               "boot_id TEXT, "
                               "finished INTEGER NOT NULL)"),
                QStringLiteral("ALTER TABLE runs ADD COLUMN reassigned INTEGER")};
    default:
        return {};
    }
}

} // namespace MJournalSchema
