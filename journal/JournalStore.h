#ifndef JOURNALSTORE_H
#define JOURNALSTORE_H

#include "JournalLocation.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

// Where the journal lives and how its database is reached: the one place that knows the
// kind of store. The journal itself speaks plain SQL with bound parameters through
// database() and leaves connecting, write transactions and the schema version to here.
class MJournalStore
{
public:
    enum OpenMode
    {
        omInitialise, // create the tables when missing and bring them to the current version
        omCreate,     // for a run: as omInitialise where the store makes its own tables (a
                      // file on the board); a shared server's tables must be there already
        omExisting    // read an existing store only; a missing one opens as an empty journal
    };

    // The store for a location: a file path, an SQLite journal.
    static std::unique_ptr<MJournalStore> forLocation(const QString &location);
    // The store a journal URL names; none for jkNone.
    static std::unique_ptr<MJournalStore> forLocation(const MJournalLocation &location);
    // The board's own journal: /var/lib/q6snfixer/journal.sqlite in the board tree.
    static QString defaultLocation();

    virtual ~MJournalStore();
    MJournalStore(const MJournalStore &) = delete;
    MJournalStore &operator=(const MJournalStore &) = delete;

    // Connects and, with omCreate, creates or upgrades the tables. False with errorText()
    // when the store cannot be used.
    bool open(OpenMode mode);
    QSqlDatabase database() const;
    QString location() const { return fLocation; }
    // Shared by many boards: a row of another board cannot be judged from here.
    virtual bool isShared() const = 0;
    // The column that breaks a tie between rows of one start time, oldest first.
    virtual QString insertionOrder() const = 0;
    QString errorText() const { return fErrorText; }

    // A write transaction that waits for another writer instead of failing at once.
    bool beginWrite();
    bool commit();
    void rollback();

protected:
    explicit MJournalStore(const QString &location);

    // Makes what the database needs before connecting (folders, the file); false with a
    // reason through setError(). With omExisting, says through setExists() whether there
    // is a store to read: a missing one is opened as none, and reads as empty.
    virtual bool prepare(OpenMode mode) = 0;
    virtual QString driverName() const = 0;
    virtual void configureDatabase(QSqlDatabase &database) const = 0;
    // Settings of the open connection (journal mode, durability).
    virtual bool configureConnection() = 0;
    virtual bool readSchemaVersion(int &version) = 0;
    virtual bool writeSchemaVersion(int version) = 0;
    virtual QString beginWriteStatement() const = 0;
    // False where the tables are the database owner's business, not a run's.
    virtual bool makesOwnTables() const = 0;

    bool execute(const QString &statement);
    void setError(const QString &text);
    void setExists(bool exists) { fExists = exists; }

private:
    void setNewerVersionError(int version);
    bool upgradeSchema();
    bool applyUpgrade(int from);

    QString fLocation;
    QString fConnectionName;
    QString fErrorText;
    bool fExists = false;
};

#endif // JOURNALSTORE_H
