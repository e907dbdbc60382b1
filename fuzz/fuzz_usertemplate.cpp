// Barcode templates and goods values from arbitrary bytes: the first bytes fill the goods
// record and the weighed amount (any double, NaN and infinities included), the rest is the
// template text. Every kept item must add digits, set a type code or carry a text, and a
// barcode, from a template or a fixed layout, holds only ASCII letters, digits and "_".

#include "GoodsData.h"
#include "UserBarCodeWork.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class ValueReader
{
public:
    ValueReader(const uint8_t *data, size_t size) : fData(data), fSize(size) {}

    template <typename T> T take()
    {
        T value{};
        const size_t count = fSize < sizeof(T) ? fSize : sizeof(T);
        std::memcpy(&value, fData, count);
        fData += count;
        fSize -= count;
        return value;
    }

    const uint8_t *rest() const { return fData; }
    size_t restSize() const { return fSize; }

private:
    const uint8_t *fData;
    size_t fSize;
};

bool isKept(const MUserBarCodeWork::MUserBarCodeElement &item)
{
    if (item.fElemType == MUserBarCodeWork::Unknown)
        return false;
    return (item.fDigitCount > 0 && item.fDigitCount >= item.fDecimalCount) ||
           item.fTypeCode >= 1 || !item.fFixedText.isEmpty();
}

bool isBarcodeText(const QString &barcode)
{
    for (const QChar c : barcode) {
        const ushort u = c.unicode();
        const bool ascii =
            (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
        if (!ascii)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    ValueReader values(data, size);
    MGoodsData goods;
    goods.fDep = values.take<qint32>();
    goods.fNumber = values.take<qint32>();
    goods.fAddCode = values.take<qint64>();
    goods.fPrice = values.take<double>();
    goods.fDiscountPrice = values.take<double>();
    goods.fTare = values.take<double>();
    goods.fBarCodeType = values.take<qint16>();
    const double amount = values.take<double>();
    const QString userTemplate =
        QString::fromUtf8(reinterpret_cast<const char *>(values.rest()), int(values.restSize()));

    const auto items = MUserBarCodeWork::instance()->decodeTextToItems(userTemplate);
    for (const auto &item : items) {
        if (!isKept(item))
            std::abort();
    }
    auto type = MBarCodeTypeModel::MBarcodeTypes(0);
    if (!isBarcodeText(MGoodsData::generateUserBarcode(goods, amount, userTemplate, &type)))
        std::abort();
    if (int(type) < 1 || int(type) > 999)
        std::abort();
    if (!isBarcodeText(goods.generateBarcode(amount, userTemplate, nullptr)))
        std::abort();
    return 0;
}
