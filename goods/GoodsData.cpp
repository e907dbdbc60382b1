// MGoodsData: defaults, change flags, field comparison and the text dump. The barcode
// operations are in GoodsData_Barcode.cpp.

#include "GoodsData.h"

#include <QCryptographicHash>
#include <QTextCodec>

#include <utility>

namespace {

template <typename T> bool sameValue(const T &a, const T &b)
{
    return a == b;
}

bool sameValue(const MWeightUnit &a, const MWeightUnit &b)
{
    return a.type() == b.type();
}

QString valueText(const QString &value)
{
    return value;
}

QString valueText(qint32 value)
{
    return QString::number(value);
}

QString valueText(qint64 value)
{
    return QString::number(value);
}

QString valueText(double value)
{
    return QString::number(value, 'g', 6);
}

QString valueText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString valueText(const MWeightUnit &value)
{
    return QString::number(int(value.type()));
}

// Empty for a null date.
QString valueText(const QDateTime &value)
{
    return value.toString(Qt::TextDate);
}

QString valueText(const QStringList &value)
{
    return value.join(QLatin1Char(';'));
}

// The dump names the picture by its digest, not by its bytes.
QString valueText(const QByteArray &value)
{
    return QString::fromLatin1(QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex());
}

QStringList withoutTrailingEmpty(QStringList lines)
{
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

template <typename Visit> void MGoodsData::forEachField(Visit &&visit)
{
    using M = MGoodsData;
    const Judged plain = Judged::Plain;
    const Judged ownRule = Judged::OwnRule;
    visit("Name", &M::fName, &M::fNameChanged, plain);
    visit("Number", &M::fNumber, &M::fNumberChanged, plain);
    visit("BarCode", &M::fBarCode, &M::fBarCodeChanged, plain);
    visit("DisplayNumber", &M::fDisplayNumber, &M::fDisplayNumberChanged, ownRule);
    visit("AddCode", &M::fAddCode, &M::fAddCodeChanged, plain);
    visit("BarCodeType", &M::fBarCodeType, &M::fBarCodeTypeChanged, plain);
    visit("Price", &M::fPrice, &M::fPriceChanged, plain);
    visit("WeightUnit", &M::fWeightUnit, &M::fWeightUnitChanged, plain);
    visit("PCSWeight", &M::fPCSWeight, &M::fPCSWeightChanged, plain);
    visit("LimitQuantity", &M::fLimitQuantity, &M::fLimitQuantityChanged, plain);
    visit("Dep", &M::fDep, &M::fDepChanged, plain);
    visit("Tare", &M::fTare, &M::fTareChanged, plain);
    visit("IcePercent", &M::fIcePercent, &M::fIcePercentChanged, plain);
    visit("ShelfLife", &M::fShelfLife, &M::fShelfLifeChanged, plain);
    visit("Message", &M::fMessage, &M::fMessageChanged, plain);
    visit("Message2", &M::fMessage2, &M::fMessage2Changed, plain);
    visit("Label", &M::fLabel, &M::fLabelChanged, plain);
    visit("Label2", &M::fLabel2, &M::fLabel2Changed, plain);
    visit("DiscountLabel", &M::fDiscountLabel, &M::fDiscountLabelChanged, plain);
    visit("DiscountPrice", &M::fDiscountPrice, &M::fDiscountPriceChanged, plain);
    visit("DiscountPercent", &M::fDiscountPercent, &M::fDiscountPercentChanged, plain);
    visit("DiscountType", &M::fDiscountType, &M::fDiscountTypeChanged, plain);
    visit("ProducedDate", &M::fProducedDate, &M::fProducedDateChanged, plain);
    visit("ValidDate", &M::fValidDate, &M::fValidDateChanged, plain);
    visit("PackingDate", &M::fPackingDate, &M::fPackingDateChanged, plain);
    visit("OwnerGroup", &M::fOwnerGroup, &M::fOwnerGroupChanged, plain);
    visit("Action", &M::fAction, &M::fActionChanged, plain);
    visit("IsPopular", &M::fIsPopular, &M::fIsPopularChanged, plain);
    visit("FullName", &M::fFullName, &M::fFullNameChanged, ownRule);
    visit("Messages", &M::fMessages, &M::fMessagesChanged, ownRule);
    visit("PictureBytes", &M::fPictureBytes, &M::fPictureBytesChanged, ownRule);
    visit("PictureFileName", &M::fPictureFileName, &M::fPictureFileNameChanged, ownRule);
    visit("SecondPictureFileName", &M::fSecondPictureFileName, &M::fSecondPictureFileNameChanged,
          plain);
}

void MGoodsData::init()
{
    MGoodsData defaults;
    defaults.fBarCode = fBarCode;
    defaults.fFullName = fFullName;
    defaults.fPictureBytes = fPictureBytes;
    defaults.fPictureFileName = fPictureFileName;
    defaults.fSecondPictureFileName = fSecondPictureFileName;
    *this = std::move(defaults);
}

void MGoodsData::setAllChanged(bool value)
{
    forEachField([this, value](const char *, auto, auto flag, Judged) { this->*flag = value; });
}

void MGoodsData::clearAllFlags()
{
    setAllChanged(false);
    fRecordChanged = false;
}

MGoodsData MGoodsData::getChanged() const
{
    MGoodsData result;
    setChanged(result);
    return result;
}

void MGoodsData::setChanged(MGoodsData &target) const
{
    forEachField([this, &target](const char *, auto field, auto flag, Judged) {
        if (this->*flag)
            target.*field = this->*field;
    });
    target.clearAllFlags();
}

bool MGoodsData::compareAllFields(const MGoodsData &other, bool emptyMatchesAll,
                                  bool onlyChanged) const
{
    return picturesMatch(other, onlyChanged) && namesMatch(other, emptyMatchesAll, onlyChanged) &&
           messagesMatch(other, onlyChanged) && plainFieldsMatch(other, onlyChanged);
}

// A named picture is judged by its name alone; an unnamed one by its bytes.
bool MGoodsData::picturesMatch(const MGoodsData &other, bool onlyChanged) const
{
    if (onlyChanged && !fPictureFileNameChanged)
        return true;
    if (fPictureFileName != other.fPictureFileName)
        return false;
    if (!fPictureFileName.isEmpty())
        return true;
    return (onlyChanged && !fPictureBytesChanged) || fPictureBytes == other.fPictureBytes;
}

bool MGoodsData::namesMatch(const MGoodsData &other, bool emptyMatchesAll, bool onlyChanged) const
{
    const bool fullNameMatches = (onlyChanged && !fFullNameChanged) ||
                                 (emptyMatchesAll && fFullName.isEmpty()) ||
                                 fFullName == other.fFullName;
    const bool displayNumberMatches = (onlyChanged && !fDisplayNumberChanged) ||
                                      (emptyMatchesAll && fDisplayNumber == 0) ||
                                      fDisplayNumber == other.fDisplayNumber;
    return fullNameMatches && displayNumberMatches;
}

// Blank lines at the end of a message list carry nothing.
bool MGoodsData::messagesMatch(const MGoodsData &other, bool onlyChanged) const
{
    if (onlyChanged && !fMessagesChanged)
        return true;
    return withoutTrailingEmpty(fMessages) == withoutTrailingEmpty(other.fMessages);
}

bool MGoodsData::plainFieldsMatch(const MGoodsData &other, bool onlyChanged) const
{
    bool match = true;
    forEachField([&](const char *, auto field, auto flag, Judged judged) {
        if (judged == Judged::Plain && (!onlyChanged || this->*flag) &&
            !sameValue(this->*field, other.*field))
            match = false;
    });
    return match;
}

QByteArray MGoodsData::nameForPrint(QTextCodec *codec, bool) const
{
    return codec ? codec->fromUnicode(fName) : QByteArray();
}

QString MGoodsData::nameForDisplay() const
{
    return fFullName;
}

QStringList MGoodsData::toText() const
{
    QStringList text;
    forEachField([this, &text](const char *key, auto field, auto, Judged) {
        text << QString::fromLatin1(key) << valueText(this->*field) << QStringLiteral("\n");
    });
    return text;
}
