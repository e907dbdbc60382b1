// MGoodsData: barcode generation, the fixed layouts and the user templates.

#include "GoodsData.h"
#include "NumbersWorks.h"
#include "UserBarCodeWork.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kFirstUserType = 99;
constexpr int kLastUserType = 119;
constexpr int kNoBarcodeType = 20;

// Where the digits of one part of a fixed layout come from.
enum class Source
{
    Dep,     // goods Dep
    Code,    // goods AddCode
    Num,     // goods Number, six digits
    Price,   // goods Price with an implied decimal point
    Amount,  // the weighed amount with an implied decimal point
    Markup,  // two digits of the discount markup
    Constant // the layout's own number
};

struct Part
{
    Source source;
    int digits;
    int decimals;
    qint64 constant;
};

using Layout = std::vector<Part>;

Part dep(int digits)
{
    return {Source::Dep, digits, 0, 0};
}

Part code(int digits)
{
    return {Source::Code, digits, 0, 0};
}

Part plu()
{
    return {Source::Num, 6, 0, 0};
}

Part markup()
{
    return {Source::Markup, 2, 0, 0};
}

Part price(int digits, int decimals)
{
    return {Source::Price, digits, decimals, 0};
}

Part amount(int digits, int decimals)
{
    return {Source::Amount, digits, decimals, 0};
}

Part constant(qint64 value, int digits)
{
    return {Source::Constant, digits, 0, value};
}

Layout defaultLayout()
{
    return {dep(2), code(5), amount(5, 3)};
}

// The layouts of the types 0 to 9 and 21 to 52; every other type but the prefix types
// gets the default row.
Layout plainLayout(int type)
{
    switch (type) {
    case 0:
        return {dep(2), code(10), constant(0, 1)};
    case 1:
        return {dep(2), code(6), price(4, 2)};
    case 2:
        return {dep(2), code(5), price(5, 2)};
    case 3:
        return {dep(2), code(4), price(6, 2)};
    case 4:
        return {dep(2), code(3), price(7, 2)};
    case 5:
        return {dep(2), code(6), amount(4, 3)};
    case 6:
        return {dep(2), code(6), amount(4, 2)};
    case 7:
        return {dep(2), code(5), amount(5, 3)};
    case 8:
        return {dep(2), code(5), amount(5, 1)};
    case 9:
        return {dep(2), code(5), amount(5, 0)};
    case 21:
        return {dep(1), code(7), price(4, 2)};
    case 22:
        return {dep(1), code(6), price(5, 2)};
    case 23:
        return {dep(1), code(5), price(6, 2)};
    case 24:
        return {dep(1), code(4), price(7, 2)};
    case 25:
        return {dep(1), code(7), amount(4, 3)};
    case 26:
        return {dep(1), code(7), amount(4, 2)};
    case 27:
        return {dep(1), code(6), amount(5, 3)};
    case 28:
        return {dep(1), code(6), amount(5, 1)};
    case 29:
        return {dep(1), code(6), amount(5, 0)};
    case 30:
    case 33:
        return {dep(1), code(6), price(5, 2), amount(5, 3)};
    case 31:
    case 34:
        return {dep(1), code(6), price(5, 2), amount(5, 1)};
    case 32:
    case 35:
        return {dep(1), code(6), price(5, 2), amount(5, 0)};
    case 36:
        return {dep(1), plu(), code(4), markup(), amount(5, 3)};
    case 37:
        return {dep(1), plu(), code(4), markup(), amount(5, 1)};
    case 38:
        return {dep(1), plu(), code(4), markup(), amount(5, 0)};
    case 50:
        return {code(7)};
    case 51:
        return {dep(1), code(6)};
    case 52:
        return {dep(2), code(5)};
    default:
        return defaultLayout();
    }
}

// The types 10 to 19 are the types 0 to 9 with the constant prefix 20 to 29 in place of
// the department; type 10 drops the trailing zero of type 0 as well.
Layout fixedLayout(int type)
{
    if (type < 10 || type > 19)
        return plainLayout(type);
    Layout layout = plainLayout(type - 10);
    layout.front() = constant(type + 10, 2);
    if (type == 10)
        layout.pop_back();
    return layout;
}

QString fixedDigits(qint64 value, int digits)
{
    return MNumbersWorks::getFixedNumberToString(value, digits, QLatin1Char('0'));
}

// digits in all, the last decimals of them after an implied decimal point.
QString amountDigits(double value, int digits, int decimals)
{
    return MNumbersWorks::getIntPartToString(value, decimals, digits - decimals, QLatin1Char('0')) +
           MNumbersWorks::getFractPartToString(value, decimals);
}

// The markup of the discount types, rounded to a whole number. Only its last two digits
// are written, so they are taken before any conversion: a huge or undefined markup gives
// zeros instead of an undefined integer.
QString markupDigits(const MGoodsData &goods)
{
    const double markup =
        std::round((goods.fPrice - goods.fDiscountPrice) * (goods.fPrice / 100.0));
    const double lastTwo = std::isfinite(markup) ? std::fmod(std::fabs(markup), 100.0) : 0.0;
    return fixedDigits(qint64(lastTwo), 2);
}

QString partDigits(const Part &part, const MGoodsData &goods, double weighed)
{
    switch (part.source) {
    case Source::Dep:
        return fixedDigits(goods.fDep, part.digits);
    case Source::Code:
        return fixedDigits(goods.fAddCode, part.digits);
    case Source::Num:
        return fixedDigits(goods.fNumber, part.digits);
    case Source::Price:
        return amountDigits(goods.fPrice, part.digits, part.decimals);
    case Source::Amount:
        return amountDigits(weighed, part.digits, part.decimals);
    case Source::Markup:
        return markupDigits(goods);
    case Source::Constant:
        return fixedDigits(part.constant, part.digits);
    }
    return QString();
}

QString itemDigits(const MUserBarCodeWork::MUserBarCodeElement &item, const MGoodsData &goods,
                   double weighed)
{
    switch (item.fElemType) {
    case MUserBarCodeWork::Dep:
        return fixedDigits(goods.fDep, item.fDigitCount);
    case MUserBarCodeWork::Number:
        return fixedDigits(goods.fNumber, item.fDigitCount);
    case MUserBarCodeWork::AddCode:
        return fixedDigits(goods.fAddCode, item.fDigitCount);
    case MUserBarCodeWork::Price:
        return amountDigits(goods.fPrice, item.fDigitCount, item.fDecimalCount);
    case MUserBarCodeWork::Total:
        return amountDigits(weighed * goods.fPrice, item.fDigitCount, item.fDecimalCount);
    case MUserBarCodeWork::Weight:
    case MUserBarCodeWork::Quantity:
        return amountDigits(weighed, item.fDigitCount, item.fDecimalCount);
    case MUserBarCodeWork::Tare:
        return amountDigits(goods.fTare, item.fDigitCount, item.fDecimalCount);
    case MUserBarCodeWork::Fixed:
        return item.fFixedText;
    case MUserBarCodeWork::BarcodeType:
    case MUserBarCodeWork::CRC:
    case MUserBarCodeWork::Unknown:
        break;
    }
    return QString();
}

void reportType(MBarCodeTypeModel::MBarcodeTypes *typeOut, int code)
{
    if (typeOut)
        *typeOut = MBarCodeTypeModel::MBarcodeTypes(code);
}

} // namespace

QString MGoodsData::generateBarcode(const MGoodsData &goods, double amount,
                                    const QString &userTemplate,
                                    MBarCodeTypeModel::MBarcodeTypes *typeOut)
{
    reportType(typeOut, MBarCodeTypeModel::btLayoutDefault);
    const int type = goods.fBarCodeType;
    if (type >= kFirstUserType && type <= kLastUserType) {
        if (userTemplate.isEmpty())
            return QString();
        return generateUserBarcode(goods, amount, userTemplate, typeOut);
    }
    if (type == kNoBarcodeType)
        return QString();
    QString barcode;
    for (const Part &part : fixedLayout(type))
        barcode += partDigits(part, goods, amount);
    return barcode;
}

QString MGoodsData::generateBarcode(double amount, const QString &userTemplate,
                                    MBarCodeTypeModel::MBarcodeTypes *typeOut) const
{
    return generateBarcode(*this, amount, userTemplate, typeOut);
}

QString MGoodsData::generateUserBarcode(const MGoodsData &goods, double amount,
                                        const QString &userTemplate,
                                        MBarCodeTypeModel::MBarcodeTypes *typeOut)
{
    const auto items = MUserBarCodeWork::instance()->decodeTextToItems(userTemplate);
    reportType(typeOut, MBarCodeTypeModel::btLayoutDefault);
    QString barcode;
    for (const auto &item : items) {
        if (item.fElemType == MUserBarCodeWork::BarcodeType)
            reportType(typeOut, item.fTypeCode);
        barcode += itemDigits(item, goods, amount);
    }
    return barcode;
}
