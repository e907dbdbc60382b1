#ifndef USERBARCODEWORK_H
#define USERBARCODEWORK_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The barcode template language of the barcode types 99 to 119: a text such as
// "F{29}N{5}W{5,3}" whose items name the goods values that fill the barcode.
class MUserBarCodeWork : public QObject
{
    Q_OBJECT

public:
    enum MUserBarCodeElemType
    {
        Unknown = -1,
        Dep = 0,
        Number = 1,
        AddCode = 2,
        Price = 3,
        Total = 4,
        Weight = 5,
        Quantity = 6,
        Tare = 7,
        Fixed = 8,
        CRC = 9,
        BarcodeType = 10
    };
    Q_ENUM(MUserBarCodeElemType)

    // One item of a template.
    struct MUserBarCodeElement
    {
        MUserBarCodeElemType fElemType = Unknown;
        qint32 fTypeCode = 0;
        QString fFixedText;
        qint32 fDigitCount = 0;
        qint32 fDecimalCount = 0;
    };

    static MUserBarCodeWork *instance();

    // The element type whose letter is letter in upper case; -1 when none has it.
    int searchElemType(const QString &letter) const;
    // The items of a template in text order. Text between items, unknown letters and
    // items that would add nothing are skipped; only the first B item sets a type code.
    QList<MUserBarCodeElement> decodeTextToItems(const QString &text) const;

private:
    MUserBarCodeWork();

    MUserBarCodeElement decodeItem(const QString &itemText, bool *typeCodeTaken) const;

    QMap<MUserBarCodeElemType, QString> fLetters;
};

#endif // USERBARCODEWORK_H
