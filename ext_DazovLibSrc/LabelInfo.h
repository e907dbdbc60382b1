#ifndef LABELINFO_H
#define LABELINFO_H

// Label records inside the library: the numbered text items the module prints from
// (Element) and a label format as its file describes it (LabelInfo with its LabelItem
// fields). Callers hand over only the texts that fill a format (LabelPluInfo.h).

#include "DazovLimits.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DAZOV_TSXLIB {

// One label item to print. Packed for the module as type, id, text length (big-endian),
// four zero bytes and the text without a terminator.
struct Element
{
    static constexpr int kHeaderLength = 8;
    static constexpr int kMaxTextLength = 1024;

    unsigned char type = 0;
    unsigned char id = 0;
    uint16_t length = 0; // set when packed
    std::string text;

    Element() = default;
    Element(unsigned char type, unsigned char id, std::string text)
        : type(type), id(id), text(std::move(text))
    {}

    // The packed size: the header and at most kMaxTextLength characters of the text.
    int packedLength() const;
    // Packs into out, which holds packedLength() bytes; returns that length.
    int pack(unsigned char *out);
};

// One field of a label format.
struct LabelItem
{
    static constexpr int kFileLength = 24;

    unsigned char group = 0; // the field group, sent as the element's type
    unsigned char index = 0; // 1-based within its group, sent as the element's id
    unsigned char third = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    unsigned char attributes[7] = {};
    unsigned char further[3] = {};

    // Reads the 24 bytes of one item of a label format file.
    static LabelItem FromFile(const unsigned char *bytes);

    bool isPrint() const;
    void setPrint(bool on);
    int hAlign() const;
    void setHAlign(int value);
    int vAlign() const;
    void setVAlign(int value);
    int fontEnlarge() const;
    void setFontEnlarge(int value);
    bool isPrintDelLine() const;
    void setPrintDelLine(bool on);
    bool isPrintUnit() const;
    void setPrintUnit(bool on);
    int dateTimeFormat() const;
    void setDateTimeFormat(int value);
    int barcodeEnlarge() const;
    void setBarcodeEnlarge(int value);
};

// A label format read from its file.
struct LabelInfo
{
    static constexpr int kHeaderLength = 40;
    // The item count is one byte: a file of more items than it can count is no format.
    static constexpr int kMaxItems = 255;
    static constexpr int kMaxFileLength = kHeaderLength + kMaxItems * LabelItem::kFileLength;
    static_assert(kMaxFileLength == kMaxLabelFormatFileLength, "the published limit");

    uint16_t version = 22065;
    unsigned char type = 0;
    unsigned char para = 0;
    unsigned char id = 0;
    uint16_t width = 192;
    uint16_t height = 320;
    unsigned char itemCount = 0;
    unsigned char direction = 0;
    std::vector<LabelItem> items;

    // Fills the format from a whole file: false when the bytes are no label format (a
    // header shorter than 40 bytes, or a part item after it).
    bool Parse(const unsigned char *bytes, int length);
};

} // namespace DAZOV_TSXLIB

#endif // LABELINFO_H
