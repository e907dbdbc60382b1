#include "JournalStore.h"

#include "JournalSchema.h"
#include "PostgresJournalStore.h"
#include "SqliteJournalStore.h"
#include "SysRoot.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

// Each store has a connection of its own: two journals in one process (the tests) must
// not share one.
QString uniqueConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("q6journal-%1").arg(++counter);
}

} // namespace

std::unique_ptr<MJournalStore> MJournalStore::forLocation(const QString &location)
{
    return std::unique_ptr<MJournalStore>(new MSqliteJournalStore(location));
}

std::unique_ptr<MJournalStore> MJournalStore::forLocation(const MJournalLocation &location)
{
    switch (location.kind) {
    case MJournalLocation::jkSqlite:
        return forLocation(location.filePath);
    case MJournalLocation::jkPostgresql:
        return std::unique_ptr<MJournalStore>(new MPostgresJournalStore(location));
    case MJournalLocation::jkNone:
        break;
    }
    return nullptr;
}

QString MJournalStore::defaultLocation()
{
    return MSysRoot::path(QStringLiteral("/var/lib/q6snfixer/journal.sqlite"));
}

MJournalStore::MJournalStore(const QString &location)
    : fLocation(location), fConnectionName(uniqueConnectionName())
{}

MJournalStore::~MJournalStore()
{
    if (!QSqlDatabase::contains(fConnectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(fConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(fConnectionName);
}

bool MJournalStore::open(OpenMode mode)
{
    if (!prepare(mode))
        return false;
    if (mode == omExisting && !fExists)
        return true;
    if (!QSqlDatabase::isDriverAvailable(driverName())) {
        setError(QStringLiteral("the Qt SQL driver %1 is not installed").arg(driverName()));
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driverName(), fConnectionName);
    configureDatabase(db);
    if (!db.open()) {
        setError(db.lastError().text());
        return false;
    }
    // Looked at before anything is set: a file that is no database, or the journal of a
    // newer program, is left exactly as it was found.
    int version = 0;
    if (!readSchemaVersion(version))
        return false;
    if (version > MJournalSchema::kCurrentVersion) {
        setNewerVersionError(version);
        return false;
    }
    if (mode == omExisting) {
        if (version != MJournalSchema::kCurrentVersion) {
            // Reading leaves the file as it is: the next provisioning run upgrades it.
            setError(QStringLiteral("journal version %1, this program reads version %2")
                         .arg(version)
                         .arg(MJournalSchema::kCurrentVersion));
            return false;
        }
        return true;
    }
    // A board never creates or alters a shared server's tables: the owner's role does,
    // and a board's role has no right to.
    if (mode == omCreate && !makesOwnTables()) {
        if (version == MJournalSchema::kCurrentVersion)
            return configureConnection();
        setError(version == 0
                     ? QStringLiteral("the journal's tables are missing; the database's owner "
                                      "creates them with --journal-init")
                     : QStringLiteral("journal version %1, this program writes version %2; the "
                                      "database's owner upgrades it with --journal-init")
                           .arg(version)
                           .arg(MJournalSchema::kCurrentVersion));
        return false;
    }
    return configureConnection() && upgradeSchema();
}

QSqlDatabase MJournalStore::database() const
{
    return QSqlDatabase::database(fConnectionName, false);
}

bool MJournalStore::beginWrite()
{
    return execute(beginWriteStatement());
}

bool MJournalStore::commit()
{
    return execute(QStringLiteral("COMMIT"));
}

void MJournalStore::rollback()
{
    QSqlQuery query(database());
    query.exec(QStringLiteral("ROLLBACK"));
}

bool MJournalStore::execute(const QString &statement)
{
    QSqlQuery query(database());
    if (query.exec(statement))
        return true;
    setError(query.lastError().text());
    return false;
}

void MJournalStore::setError(const QString &text)
{
    fErrorText = text;
}

// The journal of a newer program: its tables may mean what this one cannot know.
void MJournalStore::setNewerVersionError(int version)
{
    setError(QStringLiteral("journal version %1 is newer than this program's (%2)")
                 .arg(version)
                 .arg(MJournalSchema::kCurrentVersion));
}

// Inside one write transaction, so that two programs opening a new journal at once take
// the steps once, and a power cut halfway leaves the old version whole.
bool MJournalStore::upgradeSchema()
{
    if (!beginWrite())
        return false;
    int version = 0;
    if (!readSchemaVersion(version)) {
        rollback();
        return false;
    }
    if (version > MJournalSchema::kCurrentVersion) {
        rollback();
        setNewerVersionError(version);
        return false;
    }
    for (int from = version; from < MJournalSchema::kCurrentVersion; ++from) {
        if (!applyUpgrade(from)) {
            rollback();
            return false;
        }
    }
    if (version != MJournalSchema::kCurrentVersion &&
        !writeSchemaVersion(MJournalSchema::kCurrentVersion)) {
        rollback();
        return false;
    }
    if (!commit()) {
        rollback();
        return false;
    }
    return true;
}

bool MJournalStore::applyUpgrade(int from)
{
    for (const QString &statement : MJournalSchema::upgradeStep(from)) {
        if (!execute(statement))
            return false;
    }
    return true;
}
