/*
 * Declares the unit type with its enumeration registered through Q_GADGET and Q_ENUM, so the
 * meta-object system can turn unit values into enumerator names, and with tr() available to the
 * static name lookup.
 */
#ifndef WEIGHTUNITS_H
#define WEIGHTUNITS_H

#include <QCoreApplication>
#include <QMap>
#include <QObject>
#include <QString>

// The weighing unit of a scale; any value the table does not know becomes kilograms.
class MWeightUnit
{
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(MWeightUnit)

public:
    enum MWeightUnitTypes
    {
        wu50g = 0,
        wuG = 1,
        wu10g = 2,
        wu100g = 3,
        wuKg = 4,
        wuOz = 5,
        wuLb = 6,
        wu500g = 7,
        wu600g = 8,
        wuPCSg = 9,
        wuPCSKg = 10,
        wuPCSOz = 11,
        wuPCSLb = 12
    };
    Q_ENUM(MWeightUnitTypes)

    MWeightUnit() = default;
    explicit MWeightUnit(int type);
    // Not explicit: an enumerator converts implicitly and still passes through the range check of
    // the int constructor.
    MWeightUnit(MWeightUnitTypes type);

    MWeightUnitTypes type() const { return fType; }

    static QString weightUnitTypeName(MWeightUnitTypes type);
    static QMap<MWeightUnitTypes, QString> getWeightUnitTypesList();

private:
    MWeightUnitTypes fType = wuKg;
};

#endif // WEIGHTUNITS_H
