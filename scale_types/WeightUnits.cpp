/*
 * Builds weighing units from raw numbers and gives each its translatable display name.
 * getWeightUnitTypesList walks the same value range the constructor accepts, so every unit a
 * constructor keeps appears once in the map, keyed and ordered by its value.
 */
#include "WeightUnits.h"

#include <QCoreApplication>

MWeightUnit::MWeightUnit(int type)
{
    // Only 0 to 12 are kept; 13 or -1 becomes wuKg, the same unit a default-built object holds.
    fType = (type >= wu50g && type <= wuPCSLb) ? static_cast<MWeightUnitTypes>(type) : wuKg;
}

MWeightUnit::MWeightUnit(MWeightUnitTypes type) : MWeightUnit(static_cast<int>(type)) {}

QString MWeightUnit::weightUnitTypeName(MWeightUnitTypes type)
{
    switch (type) {
    case wu50g:
        return tr("50 g");
    case wuG:
        return tr("g");
    case wu10g:
        return tr("10 g");
    case wu100g:
        return tr("100 g");
    case wuKg:
        return tr("Kg");
    case wuOz:
        return tr("Oz");
    case wuLb:
        return tr("Lb");
    case wu500g:
        return tr("500 g");
    case wu600g:
        return tr("600 g");
    case wuPCSg:
        return tr("pcs g");
    case wuPCSKg:
        return tr("pcs kg");
    case wuPCSOz:
        return tr("pcs oz");
    case wuPCSLb:
        return tr("pcs lb");
    }
    return tr("Undefined");
}

QMap<MWeightUnit::MWeightUnitTypes, QString> MWeightUnit::getWeightUnitTypesList()
{
    QMap<MWeightUnitTypes, QString> list;
    for (int value = wu50g; value <= wuPCSLb; ++value) {
        const auto type = static_cast<MWeightUnitTypes>(value);
        list.insert(type, weightUnitTypeName(type));
    }
    return list;
}
