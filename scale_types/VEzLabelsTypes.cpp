// Cassette and label types of the module's printer: names, allowed combinations and the
// positions a settings screen shows them at.
#include "VEzLabelsTypes.h"

namespace {

// The types each named cassette allows, in the order a settings screen lists them; a
// cassette without a name (or none at all) allows every type, listed by value.
QList<MTS5LabelsTypes> allowedLabelTypes(MTS5CasseteTypes cassete)
{
    switch (cassete) {
    case ctLabels:
        return {ltLabels, ltNoCallback};
    case ctSeries:
        return {ltSeries, ltSeriesLabels};
    case ctNoBase:
        return {ltNoBase, ltNoBaseSeries};
    default:
        return {ltLabels, ltSeries, ltNoCallback, ltNoBase, ltSeriesLabels, ltNoBaseSeries};
    }
}

bool isNamedCassete(MTS5CasseteTypes cassete)
{
    return cassete == ctLabels || cassete == ctSeries || cassete == ctNoBase;
}

} // namespace

MTS5Cassete::MTS5Cassete(int type)
{
    // 3 is a cassette the module knows; anything else it cannot report is a misread.
    const bool known = unsigned(type) <= 3u || type == ctNotInstalled;
    fType = known ? static_cast<MTS5CasseteTypes>(type) : ctIncorrect;
}

MTS5Cassete::MTS5Cassete(MTS5CasseteTypes type) : MTS5Cassete(static_cast<int>(type)) {}

QString MTS5Cassete::casseteTypeName(MTS5CasseteTypes type)
{
    switch (type) {
    case ctLabels:
        return tr("Labels");
    case ctSeries:
        return tr("Series");
    case ctNoBase:
        return tr("No base");
    case ctIncorrect:
        return tr("Incorrect");
    case ctNotInstalled:
        return tr("Not installed");
    }
    return tr("Undefined");
}

QStringList MTS5Cassete::getCasseteTypesList()
{
    return {casseteTypeName(ctLabels), casseteTypeName(ctSeries), casseteTypeName(ctNoBase)};
}

MTS5Label::MTS5Label()
{
    setCasseteType(MTS5Cassete());
}

void MTS5Label::setCasseteType(MTS5Cassete cassete)
{
    fCassete = cassete;
    fLabelTypes = allowedLabelTypes(cassete.type());
    setLabelType(ltIncorrect);
}

void MTS5Label::setLabelType(MTS5LabelsTypes type)
{
    fLabelType = fLabelTypes.contains(type) ? type : fLabelTypes.first();
}

int MTS5Label::getIndexInTypesList() const
{
    switch (fCassete.type()) {
    case ctLabels:
        return fLabelType == ltNoCallback ? 1 : 0;
    case ctSeries:
        return fLabelType == ltSeriesLabels ? 1 : 0;
    case ctNoBase:
        return fLabelType == ltNoBaseSeries ? 1 : 0;
    default:
        return fLabelType; // the full list is ordered by value
    }
}

int MTS5Label::getIndexInTypesList(MTS5LabelsTypes type) const
{
    MTS5Label label;
    label.setCasseteType(MTS5Cassete(static_cast<int>(fCassete.type())));
    label.setLabelType(type);
    return label.getIndexInTypesList();
}

MTS5LabelsTypes MTS5Label::getTypeFromIndexInTypesList(int index) const
{
    if (!isNamedCassete(fCassete.type()))
        return static_cast<MTS5LabelsTypes>(index);
    const QList<MTS5LabelsTypes> types = allowedLabelTypes(fCassete.type());
    return index == 1 ? types.at(1) : types.first();
}

QStringList MTS5Label::getLabelTypesList() const
{
    QStringList names;
    for (MTS5LabelsTypes type : fLabelTypes)
        names.append(labelTypeName(type));
    return names;
}

QString MTS5Label::labelTypeName(MTS5LabelsTypes type)
{
    switch (type) {
    case ltLabels:
        return tr("Labels");
    case ltSeries:
        return tr("Series");
    case ltNoCallback:
        return tr("No calback");
    case ltNoBase:
        return tr("No base");
    case ltSeriesLabels:
        return tr("Series labels");
    case ltNoBaseSeries:
        return tr("No base series");
    case ltIncorrect:
        return tr("Incorrect");
    case ltNotInstalled:
        return tr("Not installed");
    }
    return tr("Undefined");
}
