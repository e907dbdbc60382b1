#ifndef DAZOVLIMITS_H
#define DAZOVLIMITS_H

// The limits of what the library sends, published so that a caller can refuse a value
// before asking; the library's own checks use these names and this rule.

namespace DAZOV_TSXLIB {

// Downloads go in blocks of 256 bytes numbered by 16 bits: 65536 blocks, 16 MiB, is the
// largest file a download addresses.
constexpr int kDownloadBlockSize = 256;
constexpr long long kMaxDownloadFileSize = 0x10000LL * kDownloadBlockSize;
// A firmware file keeps its 8192-byte boot area (32 blocks) in place and must hold it; the
// blocks after it are addressed from 32, so the last 16-bit number allows 0xFFFF - 31 blocks.
constexpr long long kFirmwareBootAreaSize = 8192;
constexpr long long kMaxFirmwareFileSize =
    (0xFFFF - 31) * static_cast<long long>(kDownloadBlockSize);
// The label items of one print, packed; a longer list is refused unsent.
constexpr int kMaxLabelItemsLength = 4096;
// Label formats: the highest id PrintLabel prints, and the longest format file
// LoadLabelFormat reads (a 40-byte header and at most 255 items of 24 bytes).
constexpr int kMaxLabelFormatId = 32;
constexpr int kMaxLabelFormatFileLength = 40 + 255 * 24;

// The serial numbers SetMacId sends: kMacIdLength characters, the 6th to the last decimal
// digits. MacIdFaultPosition gives 0 for such a zero-terminated text of that length, else
// the 1-based position of its first character that breaks the rule: a character that is
// no digit where one belongs, a zero byte inside, the first missing character of a shorter
// text, or the first surplus one (the terminator's place) of a longer one; 1 for no text.
constexpr int kMacIdLength = 13;
constexpr int kMacIdDigitsFrom = 6;
int MacIdFaultPosition(const char *serial, int length);

} // namespace DAZOV_TSXLIB

#endif // DAZOVLIMITS_H
