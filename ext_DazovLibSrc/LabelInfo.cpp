#include "LabelInfo.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace DAZOV_TSXLIB {

namespace {

// Label format file layout.
constexpr int kVersionOffset = 1;
constexpr int kVersionEnd = 16;
constexpr int kTypeOffset = 16;
constexpr int kParaOffset = 17;
constexpr int kIdOffset = 18;
constexpr int kWidthOffset = 19;
constexpr int kHeightOffset = 21;
constexpr int kItemCountOffset = 23;
constexpr int kDirectionOffset = 24;

// Item layout within its 24 bytes.
constexpr int kItemXOffset = 3;
constexpr int kItemYOffset = 5;
constexpr int kItemAttributesOffset = 7;
constexpr int kItemFurtherOffsets[3] = {15, 17, 18};

uint16_t lowFirst(const unsigned char *bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// A bit field of one attribute byte: mask in place, read and written shifted down.
int field(unsigned char byte, unsigned char mask, int shift)
{
    return (byte & mask) >> shift;
}

void setField(unsigned char &byte, unsigned char mask, int shift, int value)
{
    byte = static_cast<unsigned char>((byte & ~mask) | ((value << shift) & mask));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Element

int Element::packedLength() const
{
    return kHeaderLength + static_cast<int>(std::min<size_t>(text.size(), kMaxTextLength));
}

int Element::pack(unsigned char *out)
{
    length = static_cast<uint16_t>(packedLength() - kHeaderLength);
    out[0] = type;
    out[1] = id;
    WriteBigEndian(length, out + 2, 2);
    std::memset(out + 4, 0, 4);
    std::memcpy(out + kHeaderLength, text.data(), length);
    return kHeaderLength + length;
}

// ---------------------------------------------------------------------------------------
// LabelItem

LabelItem LabelItem::FromFile(const unsigned char *bytes)
{
    LabelItem item;
    item.group = bytes[0];
    item.index = bytes[1];
    item.third = bytes[2];
    item.x = lowFirst(bytes + kItemXOffset);
    item.y = lowFirst(bytes + kItemYOffset);
    std::memcpy(item.attributes, bytes + kItemAttributesOffset, sizeof item.attributes);
    for (int i = 0; i < 3; ++i)
        item.further[i] = bytes[kItemFurtherOffsets[i]];
    return item;
}

bool LabelItem::isPrint() const
{
    return field(attributes[4], 0x80, 7) != 0;
}

void LabelItem::setPrint(bool on)
{
    setField(attributes[4], 0x80, 7, on ? 1 : 0);
}

int LabelItem::hAlign() const
{
    return field(attributes[4], 0x07, 0);
}

void LabelItem::setHAlign(int value)
{
    setField(attributes[4], 0x07, 0, value);
}

int LabelItem::vAlign() const
{
    return field(attributes[4], 0x70, 4);
}

void LabelItem::setVAlign(int value)
{
    setField(attributes[4], 0x70, 4, value);
}

int LabelItem::fontEnlarge() const
{
    return field(attributes[0], 0x0F, 0);
}

void LabelItem::setFontEnlarge(int value)
{
    setField(attributes[0], 0x0F, 0, value);
}

bool LabelItem::isPrintDelLine() const
{
    return field(attributes[0], 0x80, 7) != 0;
}

void LabelItem::setPrintDelLine(bool on)
{
    setField(attributes[0], 0x80, 7, on ? 1 : 0);
}

bool LabelItem::isPrintUnit() const
{
    return field(further[0], 0x01, 0) != 0;
}

void LabelItem::setPrintUnit(bool on)
{
    setField(further[0], 0x01, 0, on ? 1 : 0);
}

int LabelItem::dateTimeFormat() const
{
    return field(further[0], 0x3C, 2);
}

void LabelItem::setDateTimeFormat(int value)
{
    setField(further[0], 0x3C, 2, value);
}

int LabelItem::barcodeEnlarge() const
{
    return field(further[1], 0x18, 3);
}

void LabelItem::setBarcodeEnlarge(int value)
{
    setField(further[1], 0x18, 3, value);
}

// ---------------------------------------------------------------------------------------
// LabelInfo

bool LabelInfo::Parse(const unsigned char *bytes, int length)
{
    if (length < kHeaderLength || (length - kHeaderLength) % LabelItem::kFileLength != 0)
        return false;
    // Up to 15 digits overflow an int; unsigned arithmetic wraps instead, and the 16-bit
    // field keeps the same low bits either way.
    unsigned parsedVersion = 0;
    for (int i = kVersionOffset; i < kVersionEnd && std::isdigit(bytes[i]); ++i)
        parsedVersion = parsedVersion * 10u + static_cast<unsigned>(bytes[i] - '0');
    version = static_cast<uint16_t>(parsedVersion);
    type = bytes[kTypeOffset];
    para = bytes[kParaOffset];
    id = bytes[kIdOffset];
    width = lowFirst(bytes + kWidthOffset);
    height = lowFirst(bytes + kHeightOffset);
    itemCount = bytes[kItemCountOffset];
    direction = bytes[kDirectionOffset];
    items.clear();
    for (int at = kHeaderLength; at < length; at += LabelItem::kFileLength)
        items.push_back(LabelItem::FromFile(bytes + at));
    return true;
}

} // namespace DAZOV_TSXLIB
