#ifndef POSTGRESJOURNALSTORE_H
#define POSTGRESJOURNALSTORE_H

#include "JournalLocation.h"
#include "JournalStore.h"

// The journal on a PostgreSQL server that many boards share, through Qt's PostgreSQL
// driver. The tables are made once by the database's owner (--journal-init); a board's
// role only reads, inserts and updates rows. The password, when the location holds one,
// goes to the driver alone; libpq otherwise takes it from PGPASSFILE or ~/.pgpass.
class MPostgresJournalStore : public MJournalStore
{
public:
    explicit MPostgresJournalStore(const MJournalLocation &location);

    bool isShared() const override { return true; }
    // Run ids are random: a tie of two start times to the millisecond is ordered, not
    // ordered by arrival, which only a file's row id could tell.
    QString insertionOrder() const override { return QStringLiteral("run_id"); }

    // The options handed to libpq: the time-out and the TLS settings.
    static QString connectOptions(const MJournalLocation &location);

protected:
    bool prepare(OpenMode mode) override;
    QString driverName() const override;
    void configureDatabase(QSqlDatabase &database) const override;
    bool configureConnection() override;
    bool readSchemaVersion(int &version) override;
    bool writeSchemaVersion(int version) override;
    QString beginWriteStatement() const override;
    bool makesOwnTables() const override { return false; }

private:
    MJournalLocation fServer;
};

#endif // POSTGRESJOURNALSTORE_H
