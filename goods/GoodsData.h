#ifndef GOODSDATA_H
#define GOODSDATA_H

#include "BarCodeTypeModel.h"
#include "WeightUnits.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QTextCodec;

// One article (PLU) as the scale application hands it to the driver. Beside every field
// sits its changed flag, so that a partial update travels in a record of its own and is
// applied to another record with setChanged().
class MGoodsData
{
public:
    // Fresh records hold the defaults init() sets, with every flag clear.
    MGoodsData() = default;

    // Back to the defaults, every flag clear; BarCode, FullName and the picture fields keep
    // their values.
    void init();
    void setAllChanged(bool value);
    // A fresh record carrying this record's flagged fields, with every flag clear.
    MGoodsData getChanged() const;
    // Copies this record's flagged fields into target and clears target's flags.
    void setChanged(MGoodsData &target) const;
    // Only this record's flags count. With emptyMatchesAll, an empty FullName and a
    // DisplayNumber of 0 here match any value; trailing empty messages are ignored.
    bool compareAllFields(const MGoodsData &other, bool emptyMatchesAll, bool onlyChanged) const;

    // The name in the printer's encoding; empty without a codec.
    QByteArray nameForPrint(QTextCodec *codec, bool) const;
    QString nameForDisplay() const;
    // Key, value text and "\n" for every field.
    QStringList toText() const;

    // The barcode digits without a check digit; the types 99 to 119 follow userTemplate.
    // typeOut, when given, receives the printer's barcode type code.
    static QString generateBarcode(const MGoodsData &goods, double amount,
                                   const QString &userTemplate,
                                   MBarCodeTypeModel::MBarcodeTypes *typeOut);
    QString generateBarcode(double amount, const QString &userTemplate,
                            MBarCodeTypeModel::MBarcodeTypes *typeOut) const;
    static QString generateUserBarcode(const MGoodsData &goods, double amount,
                                       const QString &userTemplate,
                                       MBarCodeTypeModel::MBarcodeTypes *typeOut);

    // Cleared with the field flags by init(), getChanged() and setChanged(); copied with
    // the record; nothing else reads or sets it.
    bool fRecordChanged = false;

    QString fName;
    bool fNameChanged = false;
    qint32 fNumber = 0;
    bool fNumberChanged = false;
    QString fBarCode;
    bool fBarCodeChanged = false;
    qint32 fDisplayNumber = 0;
    bool fDisplayNumberChanged = false;
    qint64 fAddCode = 0;
    bool fAddCodeChanged = false;
    qint32 fBarCodeType = 7;
    bool fBarCodeTypeChanged = false;
    double fPrice = 0.0;
    bool fPriceChanged = false;
    MWeightUnit fWeightUnit{MWeightUnit::wuKg};
    bool fWeightUnitChanged = false;
    double fPCSWeight = 0.0;
    bool fPCSWeightChanged = false;
    double fLimitQuantity = 0.0;
    bool fLimitQuantityChanged = false;
    qint32 fDep = 21;
    bool fDepChanged = false;
    double fTare = 0.0;
    bool fTareChanged = false;
    double fIcePercent = 0.0;
    bool fIcePercentChanged = false;
    qint32 fShelfLife = 364;
    bool fShelfLifeChanged = false;
    QDateTime fValidDate;
    bool fValidDateChanged = false;
    QDateTime fPackingDate;
    bool fPackingDateChanged = false;
    QDateTime fProducedDate;
    bool fProducedDateChanged = false;
    qint32 fMessage = 0;
    bool fMessageChanged = false;
    qint32 fMessage2 = 0;
    bool fMessage2Changed = false;
    qint32 fLabel = 0;
    bool fLabelChanged = false;
    qint32 fLabel2 = 0;
    bool fLabel2Changed = false;
    qint32 fDiscountLabel = 0;
    bool fDiscountLabelChanged = false;
    double fDiscountPrice = 0.0;
    bool fDiscountPriceChanged = false;
    double fDiscountPercent = 0.0;
    bool fDiscountPercentChanged = false;
    qint32 fDiscountType = 0;
    bool fDiscountTypeChanged = false;
    QString fFullName;
    bool fFullNameChanged = false;
    QByteArray fPictureBytes;
    bool fPictureBytesChanged = false;
    QStringList fMessages;
    bool fMessagesChanged = false;
    QString fPictureFileName;
    bool fPictureFileNameChanged = false;
    QString fSecondPictureFileName;
    bool fSecondPictureFileNameChanged = false;
    qint32 fOwnerGroup = 0;
    bool fOwnerGroupChanged = false;
    bool fAction = false;
    bool fActionChanged = false;
    bool fIsPopular = false;
    bool fIsPopularChanged = false;

private:
    enum class Judged
    {
        Plain,  // compareAllFields wants the values equal
        OwnRule // pictures, names and messages follow rules of their own
    };

    // Calls visit(key, field, flag, judged) for every field, in the order of toText().
    template <typename Visit> static void forEachField(Visit &&visit);

    void clearAllFlags();
    bool picturesMatch(const MGoodsData &other, bool onlyChanged) const;
    bool namesMatch(const MGoodsData &other, bool emptyMatchesAll, bool onlyChanged) const;
    bool messagesMatch(const MGoodsData &other, bool onlyChanged) const;
    bool plainFieldsMatch(const MGoodsData &other, bool onlyChanged) const;
};

#endif // GOODSDATA_H
