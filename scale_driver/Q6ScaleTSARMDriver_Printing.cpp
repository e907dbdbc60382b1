// VEzDriver: goods, total and version labels built from label items, the module's own
// test, copy and AD report prints, and the Epson pass-through mode.
#include "Q6ScaleTSARMDriver.h"

#include "GoodsData.h"
#include "VEzPrinterFonts.h"

#include <QDateTime>
#include <QTextCodec>

#include <iterator>

namespace {

// Label item groups (the item's type) and the fields used within them (its id).
enum LabelItemType
{
    itLabel = 0,
    itCodes = 1, // barcode, last text line, first counter
    itCounters = 2,
    itDate = 4,
    itTime = 5,
    itText = 7,
    itGoods = 9
};

constexpr int kVersionLabel = 31;

// Where the goods message lines go, line 1 first; lines beyond these are not printed.
const struct
{
    int id;
    int type;
} kMessageLines[] = {{4, itText}, {5, itText}, {24, itText}, {39, itText}, {2, itCodes}};

// Every text field of a label format filled with a text that names it, for checking
// a new format on paper.
struct LabelText
{
    int id;
    int type;
    QString text;
};

QList<LabelText> testElements()
{
    QList<LabelText> elements;
    const auto add = [&elements](int id, int type, const QString &text) {
        elements.append({id, type, text});
    };
    add(2, itText, QStringLiteral("*string 2**string 2 end"));
    const int textIds[] = {3,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                           15, 16, 17, 18, 19, 20, 21, 25, 40, 41};
    for (int id : textIds)
        add(id, itText, QStringLiteral("*string %1**string 3 end").arg(id));
    for (int type : {4, 5})
        for (int id = 1; id <= 6; ++id)
            add(id, type, QStringLiteral("sTr %1 - %2").arg(type).arg(id));
    for (int id = 1; id <= 6; ++id)
        add(id, 6, QStringLiteral("6%1 sTr 6 - %2").arg(QString(5, QChar('0' + id))).arg(id));
    for (int id = 1; id <= 7; ++id)
        add(id, itGoods, QStringLiteral("9%1 sTr 9 - %2").arg(QString(6, QChar('0' + id))).arg(id));
    return elements;
}

void addItem(int id, int type, const QByteArray &text)
{
    DAZOV_TSXLIB::AddLabelItem(id, text.constData(), type);
}

QByteArray number(qint64 value, int digits = 0)
{
    return QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0')).toLocal8Bit();
}

} // namespace

QByteArray VEzDriver::codecText(const QString &text)
{
    QTextCodec *codec = getTextCodec();
    return codec ? codec->fromUnicode(text) : text.toLocal8Bit();
}

QByteArray VEzDriver::textForPrint(const QString &text, bool fontMode)
{
    return MTS5DazovFonts::changeForPrint(
        codecText(MTS5DazovFonts::removeDazovFont(text, !fontMode)));
}

double VEzDriver::barcodeAmount(const MGoodsData &goods) const
{
    switch (goods.fWeightUnit.type()) {
    case MWeightUnit::wuPCSg:
        return goods.fPCSWeight;
    case MWeightUnit::wuPCSKg:
    case MWeightUnit::wuPCSOz:
    case MWeightUnit::wuPCSLb:
        return 1.0;
    default:
        return weightInfo().weight;
    }
}

void VEzDriver::addGoodsElements(const MGoodsData &goods, bool fontMode)
{
    // The template is always empty: the user-template types print no barcode here.
    const QString barcode = goods.generateBarcode(barcodeAmount(goods), QString(), nullptr);
    addItem(1, itCodes, barcode.toLocal8Bit());
    addItem(1, itGoods, number(goods.fNumber));
    addItem(2, itGoods, number(goods.fAddCode));
    addItem(1, itText, textForPrint(goods.fName, fontMode));
    const int lines = qMin(int(goods.fMessages.size()), int(std::size(kMessageLines)));
    for (int i = 0; i < lines; ++i)
        addItem(kMessageLines[i].id, kMessageLines[i].type,
                textForPrint(goods.fMessages.at(i), fontMode));
}

bool VEzDriver::printAllItems()
{
    fLastErrorCode = 0;
    if (!DAZOV_TSXLIB::PrintAllItems())
        return false;
    return lastError() == 0;
}

bool VEzDriver::printLabel(const MGoodsData &goods, bool test)
{
    if (!openForRequest())
        return false;
    const bool fontMode = isFontModeFirmware();
    DAZOV_TSXLIB::ClearLabelItems();
    addItem(0, itLabel, number(qint64(goods.fLabel) + 1));
    if (test) {
        for (const LabelText &element : testElements())
            addItem(element.id, element.type, codecText(element.text));
    }
    addGoodsElements(goods, fontMode);
    return printAllItems();
}

bool VEzDriver::printTotalLabel(const MTotalLabelData &data)
{
    if (!openForRequest())
        return false;
    DAZOV_TSXLIB::ClearLabelItems();
    addItem(0, itLabel, number(qint64(data.fLabel) + 1));
    addItem(9, itCodes, number(data.fCount, 8));
    addItem(9, itCounters, number(data.fCount2, 10));
    addItem(1, itText, codecText(data.fText1));
    addItem(4, itText, codecText(data.fText2));
    addItem(24, itText, codecText(data.fText3));
    addItem(39, itText, codecText(data.fText4));
    addItem(6, itText, codecText(QString::number(data.fNumber)));
    addItem(2, itCodes, codecText(data.fText5));
    const QDateTime now = QDateTime::currentDateTime();
    addItem(6, itDate, codecText(now.toString(QStringLiteral("dd.MM.yyyy"))));
    addItem(6, itTime, codecText(now.toString(QStringLiteral("hh:mm"))));
    return printAllItems();
}

bool VEzDriver::printVersionLabel(const QStringList &first, const QStringList &second,
                                  const QStringList &third)
{
    if (first.isEmpty() && second.isEmpty() && third.isEmpty())
        return false;
    if (!openForRequest())
        return false;
    DAZOV_TSXLIB::ClearLabelItems();
    addItem(0, itLabel, number(kVersionLabel));
    const QStringList *blocks[] = {&first, &second, &third};
    for (int i = 0; i < 3; ++i) {
        if (!blocks[i]->isEmpty())
            addItem(i + 1, itText, codecText(blocks[i]->join(QLatin1Char('\n'))));
    }
    return printAllItems();
}

bool VEzDriver::printTestLabel()
{
    return openForRequest() && DAZOV_TSXLIB::TestLabel();
}

bool VEzDriver::printCopyLabel()
{
    return openForRequest() && DAZOV_TSXLIB::Copy();
}

bool VEzDriver::printADReport()
{
    return openForRequest() && DAZOV_TSXLIB::PrintADReport();
}

bool VEzDriver::epsonModeOn()
{
    return openForRequest() && DAZOV_TSXLIB::EnableEpsonMode();
}

bool VEzDriver::epsonModeOff()
{
    return openForRequest() && DAZOV_TSXLIB::DisableEpsonMode();
}

bool VEzDriver::epsonModeSend(QByteArray data)
{
    return openForRequest() &&
           DAZOV_TSXLIB::WriteEpsonData(reinterpret_cast<const unsigned char *>(data.constData()),
                                        int(data.size()));
}
