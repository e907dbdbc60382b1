#include "UserBarCodeWork.h"

#include <QRegularExpression>

namespace {

// The templates the scale application's users write: item forms as its editor has always
// accepted them. The "|" inside the letter classes is matched literally; such an item has
// no letter of its own and is dropped later.
const QRegularExpression &itemPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("([D|N|A|Q|C]\\{[0-9]{1,2}\\})|([B]\\{[0-9]{1,3}\\})|"
                       "([P|T|W|S]\\{[1-9]{1}\\,[0-3]{1}\\}{1,2})|([F]\\{.[^}^{]{1,}\\})"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &letterPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\w)"));
    return pattern;
}

const QRegularExpression &digitCountPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{(\\d{1,2})\\}"));
    return pattern;
}

const QRegularExpression &digitsAndDecimalsPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{(\\d{1,1})\\,(\\d{1,1})\\}"));
    return pattern;
}

// Word characters only: a fixed text with any other character yields no text.
const QRegularExpression &fixedTextPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{(\\w{1,})\\}"));
    return pattern;
}

const QRegularExpression &typeCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{(\\d{1,3})\\}"));
    return pattern;
}

// An item that adds digits, sets a type code or carries a text; anything else is dropped.
bool isKept(const MUserBarCodeWork::MUserBarCodeElement &item)
{
    return (item.fDigitCount > 0 && item.fDigitCount >= item.fDecimalCount) ||
           item.fTypeCode >= 1 || !item.fFixedText.isEmpty();
}

} // namespace

MUserBarCodeWork::MUserBarCodeWork()
{
    fLetters.insert(Dep, QStringLiteral("D"));
    fLetters.insert(Number, QStringLiteral("N"));
    fLetters.insert(AddCode, QStringLiteral("A"));
    fLetters.insert(Price, QStringLiteral("P"));
    fLetters.insert(Total, QStringLiteral("S"));
    fLetters.insert(Weight, QStringLiteral("W"));
    fLetters.insert(Quantity, QStringLiteral("Q"));
    fLetters.insert(Tare, QStringLiteral("T"));
    fLetters.insert(Fixed, QStringLiteral("F"));
    fLetters.insert(CRC, QStringLiteral("C"));
    fLetters.insert(BarcodeType, QStringLiteral("B"));
}

MUserBarCodeWork *MUserBarCodeWork::instance()
{
    static MUserBarCodeWork work;
    return &work;
}

int MUserBarCodeWork::searchElemType(const QString &letter) const
{
    const QString wanted = letter.toUpper();
    for (auto it = fLetters.constBegin(); it != fLetters.constEnd(); ++it) {
        if (it.value() == wanted)
            return it.key();
    }
    return Unknown;
}

QList<MUserBarCodeWork::MUserBarCodeElement>
MUserBarCodeWork::decodeTextToItems(const QString &text) const
{
    QList<MUserBarCodeElement> items;
    bool typeCodeTaken = false;
    QRegularExpressionMatchIterator matches = itemPattern().globalMatch(text);
    while (matches.hasNext()) {
        const MUserBarCodeElement item = decodeItem(matches.next().captured(0), &typeCodeTaken);
        if (item.fElemType != Unknown && isKept(item))
            items << item;
    }
    return items;
}

MUserBarCodeWork::MUserBarCodeElement MUserBarCodeWork::decodeItem(const QString &itemText,
                                                                   bool *typeCodeTaken) const
{
    MUserBarCodeElement item;
    const int type = searchElemType(letterPattern().match(itemText).captured(1));
    if (type == Unknown)
        return item;
    item.fElemType = MUserBarCodeElemType(type);
    switch (item.fElemType) {
    case Dep:
    case Number:
    case AddCode:
    case Quantity:
        item.fDigitCount = digitCountPattern().match(itemText).captured(1).toInt();
        break;
    case Price:
    case Total:
    case Weight:
    case Tare: {
        const QRegularExpressionMatch counts = digitsAndDecimalsPattern().match(itemText);
        item.fDigitCount = counts.captured(1).toInt();
        item.fDecimalCount = counts.captured(2).toInt();
        break;
    }
    case Fixed:
        item.fFixedText = fixedTextPattern().match(itemText).captured(1);
        break;
    case BarcodeType:
        if (!*typeCodeTaken) {
            item.fTypeCode = typeCodePattern().match(itemText).captured(1).toInt();
            *typeCodeTaken = true;
        }
        break;
    case CRC:
    case Unknown:
        break;
    }
    return item;
}
