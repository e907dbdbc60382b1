#ifndef SQLITEJOURNALSTORE_H
#define SQLITEJOURNALSTORE_H

#include "JournalStore.h"

class QSqlError;

// The journal in an SQLite file on the board. Its folder is made 0750 and the file 0640
// when they are created (the journal names the station's modules and serial numbers);
// the database runs in WAL mode with full synchronisation, so a committed row survives a
// power cut, and waits for another writer rather than failing.
class MSqliteJournalStore : public MJournalStore
{
public:
    explicit MSqliteJournalStore(const QString &filePath);

    static constexpr int kBusyTimeoutMs = 10000;

    bool isShared() const override { return false; }
    QString insertionOrder() const override { return QStringLiteral("rowid"); }

protected:
    bool prepare(OpenMode mode) override;
    QString driverName() const override;
    void configureDatabase(QSqlDatabase &database) const override;
    bool configureConnection() override;
    bool readSchemaVersion(int &version) override;
    bool writeSchemaVersion(int version) override;
    QString beginWriteStatement() const override;
    bool makesOwnTables() const override { return true; }

private:
    bool makeFolder(const QString &folder);
    bool makeFile();
    bool pragmaValue(const QString &pragma, QString &value);
    static bool isBusy(const QSqlError &error);

    static constexpr int kBusyRetryMs = 20;
};

#endif // SQLITEJOURNALSTORE_H
