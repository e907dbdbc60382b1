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
#include <memory>
#include <sys/stat.h>

namespace DAZOV_TSXLIB {

namespace {

constexpr int kLabelFileMin = 6;

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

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
    std::unique_ptr<std::FILE, FileCloser> file(path ? std::fopen(path, "rb") : nullptr);
    if (!file)
        return kLabelFormatNotOpened;
    struct stat info;
    if (fstat(fileno(file.get()), &info) != 0)
        return kLabelFormatUnread;
    if (info.st_size < kLabelFileMin)
        return kLabelFormatTooShort;
    std::vector<unsigned char> bytes(static_cast<size_t>(info.st_size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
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
