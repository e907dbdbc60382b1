// Label format files from arbitrary bytes, read by LoadLabelFormat from a folder of the
// target's own. A file is taken exactly when it holds the 40-byte header and whole 24-byte
// items; a taken format carries the header's id, size and items as the file lays them out,
// and writing an item's decoded attributes back changes none of its bytes.

#include "LabelInfo.h"
#include "VEZDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace DAZOV_TSXLIB;

namespace {

constexpr size_t kHeaderLength = 40;
constexpr size_t kItemLength = 24;

std::string gFolder;

void removeFolder()
{
    if (gFolder.empty())
        return;
    std::remove((gFolder + "/label.fmt").c_str());
    ::rmdir(gFolder.c_str());
}

const std::string &labelFile()
{
    static const std::string path = [] {
        char folder[] = "/tmp/fuzz_labelformat.XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        gFolder = folder;
        std::atexit(removeFolder);
        return gFolder + "/label.fmt";
    }();
    return path;
}

unsigned lowFirst(const uint8_t *bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

// Every setter given what its getter reads leaves the item as it was.
bool roundTrips(const LabelItem &item)
{
    LabelItem copy = item;
    copy.setPrint(copy.isPrint());
    copy.setHAlign(copy.hAlign());
    copy.setVAlign(copy.vAlign());
    copy.setFontEnlarge(copy.fontEnlarge());
    copy.setPrintDelLine(copy.isPrintDelLine());
    copy.setPrintUnit(copy.isPrintUnit());
    copy.setDateTimeFormat(copy.dateTimeFormat());
    copy.setBarcodeEnlarge(copy.barcodeEnlarge());
    return std::memcmp(copy.attributes, item.attributes, sizeof item.attributes) == 0 &&
           std::memcmp(copy.further, item.further, sizeof item.further) == 0;
}

bool matchesFile(const LabelItem &item, const uint8_t *bytes)
{
    return item.group == bytes[0] && item.index == bytes[1] && item.third == bytes[2] &&
           item.x == lowFirst(bytes + 3) && item.y == lowFirst(bytes + 5) &&
           std::memcmp(item.attributes, bytes + 7, sizeof item.attributes) == 0 &&
           item.further[0] == bytes[15] && item.further[1] == bytes[17] &&
           item.further[2] == bytes[18];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    std::FILE *file = std::fopen(labelFile().c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    const int id = VEZDevice::Instance()->LoadLabelFormat(labelFile().c_str());
    const bool wellFormed = size >= kHeaderLength && (size - kHeaderLength) % kItemLength == 0;
    if (!wellFormed) {
        if (id != (size < 6 ? -2 : -4))
            std::abort();
        return 0;
    }
    const LabelInfo *format = VEZDevice::Instance()->LabelFormat(id);
    if (id != data[18] || !format || format->type != data[16] || format->para != data[17] ||
        format->width != lowFirst(data + 19) || format->height != lowFirst(data + 21) ||
        format->itemCount != data[23] || format->direction != data[24] ||
        format->items.size() != (size - kHeaderLength) / kItemLength)
        std::abort();
    for (size_t i = 0; i < format->items.size(); ++i) {
        const LabelItem &item = format->items[i];
        if (!matchesFile(item, data + kHeaderLength + i * kItemLength) || !roundTrips(item))
            std::abort();
    }
    return 0;
}
