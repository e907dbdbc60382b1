// VEZDevice: the label item list, printing it, and label formats read from files.

#include "VEZDevice.h"

#include "AbstractCommParser.h"
#include "CommSenders.h"
#include "DazovCommands.h"
#include "DazovErrors.h"
#include "DazovVEZInfo.h"
#include "LibGlobals.h"

#include <algorithm>
#include <cstdio>

namespace DAZOV_TSXLIB {

namespace {

constexpr int kLabelFileMin = 6;

} // namespace

int VEZDevice::AddLabel(int id, const char *text, int type)
{
    fElements.emplace_back(static_cast<unsigned char>(type), static_cast<unsigned char>(id),
                           text ? text : "");
    return 1;
}

int VEZDevice::Clearlabel()
{
    fElements.clear();
    return 1;
}

int VEZDevice::Print()
{
    if (!fActive || fElements.empty())
        return 0;
    int total = 0;
    for (const Element &element : fElements)
        total += element.packedLength();
    // Cutting the list to the buffer would send an element whose length announces bytes
    // that never follow, and the module would print from garbage.
    if (total > kLabelDataMax) {
        ReportError(kErrorDownload, "Label data too long (%d > %d)!", total, kLabelDataMax);
        return 0;
    }
    unsigned char data[kLabelDataMax];
    int length = 0;
    for (Element &element : fElements)
        length += element.pack(data + length);
    HecrCommParser sender(fParser, fInfo->DeviceId());
    if (sender.downloadData(kCmdLabelData, 0, data, length) != 0)
        return 0;
    return answered(poMainBoard, kCmdPrintLabel);
}

int VEZDevice::LoadLabelFormat(const char *path)
{
    // The size is known before a byte is read: a file beyond the longest format (a
    // sparse one of 200 GB had it read whole) is refused unread.
    DownloadFile file;
    switch (file.open(path, kLabelFileMin, LabelInfo::kMaxFileLength)) {
    case 0:
        break;
    case kErrorFileEmpty:
        return kLabelFormatTooShort;
    case kErrorFileSize:
        return file.size() < kLabelFileMin ? kLabelFormatTooShort : kLabelFormatRefused;
    default: // not openable, or no regular file
        return kLabelFormatNotOpened;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(file.size()));
    if (std::fread(bytes.data(), 1, bytes.size(), file.file()) != bytes.size())
        return kLabelFormatUnread;

    LabelInfo format;
    if (!format.Parse(bytes.data(), static_cast<int>(bytes.size())))
        return kLabelFormatRefused;
    ConsolePrint("Label info:Ver:%d Type:%d Para:%d Id:%d Width:%d Height:%d ItemCount:%d "
                 "Direction:%d\n",
                 format.version, format.type, format.para, format.id, format.width, format.height,
                 format.itemCount, format.direction);
    auto stored = std::find_if(fLabelFormats.begin(), fLabelFormats.end(),
                               [&format](const LabelInfo &kept) { return kept.id == format.id; });
    if (stored != fLabelFormats.end())
        *stored = format;
    else
        fLabelFormats.push_back(format);
    return format.id;
}

const LabelInfo *VEZDevice::LabelFormat(int labelId) const
{
    for (const LabelInfo &format : fLabelFormats) {
        if (format.id == labelId)
            return &format;
    }
    return nullptr;
}

int VEZDevice::PrintLabel(int labelId, const LabelPluInfo *info)
{
    if (labelId > kLabelIdMax || !info)
        return 0;
    const LabelInfo *format = LabelFormat(labelId);
    if (!format)
        return 0;
    Clearlabel();
    AddLabel(0, std::to_string(labelId + 1).c_str(), 0);
    for (const LabelItem &item : format->items) {
        if (item.index < 1 || item.index > LabelPluInfo::kMaxIndex)
            continue;
        AddLabel(item.index, info->Text(item.group, item.index).c_str(), item.group);
    }
    return Print();
}

} // namespace DAZOV_TSXLIB
