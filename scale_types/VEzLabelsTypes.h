#ifndef VEZLABELSTYPES_H
#define VEZLABELSTYPES_H

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// The paper cassette in the module's printer. The values are the module's own; 3 is a
// cassette the module knows without a name of its own. Neither enumeration names its
// underlying type: lupdate reads "enum X : int" as a class head and files the cassette's
// texts under MTS5Label, where the cassette's tr() never finds them.
enum MTS5CasseteTypes
{
    ctLabels = 0,
    ctSeries = 1,
    ctNoBase = 2,
    ctIncorrect = 254,
    ctNotInstalled = 255
};

// The label stock the printer works with. The values are the module's own.
enum MTS5LabelsTypes
{
    ltLabels = 0,
    ltSeries = 1,
    ltNoCallback = 2,
    ltNoBase = 3,
    ltSeriesLabels = 4,
    ltNoBaseSeries = 5,
    ltIncorrect = 254,
    ltNotInstalled = 255
};

// A cassette as the module reports it; a value the module cannot send becomes ctIncorrect.
class MTS5Cassete
{
    Q_DECLARE_TR_FUNCTIONS(MTS5Cassete)

public:
    MTS5Cassete() = default;
    explicit MTS5Cassete(int type);
    MTS5Cassete(MTS5CasseteTypes type);

    MTS5CasseteTypes type() const { return fType; }

    static QString casseteTypeName(MTS5CasseteTypes type);
    // What a settings screen offers: the named cassettes, a row's index being its value.
    static QStringList getCasseteTypesList();

private:
    MTS5CasseteTypes fType = ctNotInstalled;
};

// The label type in use together with the cassette that decides which types are allowed.
// The current type is always one of the allowed ones; a new label knows no cassette yet
// and so allows every type.
class MTS5Label
{
    Q_DECLARE_TR_FUNCTIONS(MTS5Label)

public:
    MTS5Label();

    // Takes the cassette and falls back to the first type it allows.
    void setCasseteType(MTS5Cassete cassete);
    // A type the cassette does not allow leaves the first allowed type current.
    void setLabelType(MTS5LabelsTypes type);

    MTS5Cassete cassete() const { return fCassete; }
    MTS5LabelsTypes labelType() const { return fLabelType; }
    QList<MTS5LabelsTypes> labelTypes() const { return fLabelTypes; }

    // Position of the current type in the allowed list, and of any type as this cassette
    // would take it; getTypeFromIndexInTypesList turns a position back into a type.
    int getIndexInTypesList() const;
    int getIndexInTypesList(MTS5LabelsTypes type) const;
    MTS5LabelsTypes getTypeFromIndexInTypesList(int index) const;

    QStringList getLabelTypesList() const;
    static QString labelTypeName(MTS5LabelsTypes type);

private:
    QList<MTS5LabelsTypes> fLabelTypes;
    MTS5LabelsTypes fLabelType = ltLabels;
    MTS5Cassete fCassete;
};

#endif // VEZLABELSTYPES_H
