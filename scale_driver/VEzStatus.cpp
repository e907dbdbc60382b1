/*
 * Builds the driver's error table from a constant list of error numbers and untranslated texts.
 * The texts are translated in the "VEzDriver" context only when vezErrorTable runs, so the table
 * follows whatever translator is installed at that moment. QT_TRANSLATE_NOOP only marks each
 * string for extraction and leaves it as the plain literal. The result keeps the list's order,
 * ending with the -1 entry. MTSxStatus just keeps the driver pointer it is given.
 */
#include "VEzStatus.h"

#include "DazovErrors.h"

#include <QCoreApplication>

// Stores the driver pointer without taking ownership of it; this object's own lifetime follows its
// QObject parent.
MTSxStatus::MTSxStatus(VEzDriver *driver, QObject *parent) : QObject(parent), fDriver(driver) {}

namespace {

// A plain aggregate, so the whole table can be a constant array initialised at compile time.
struct ErrorText
{
    // Module and file-system numbers are written as literals; the library's numbers come from its
    // named constants, so they follow whatever values the library defines.
    int code;
    // Points at a string literal, which outlives every call. It is also the translation key, so
    // any change to its wording, spelling included, detaches it from existing translations.
    const char *text;
};

// Module error answers (1..29), the module's SD-card file system (128 + its result code),
// the library's download and frame checks and the parser and link, by the library's names.
// The library never gives -4 (a failed read); -1 is the entry lookups fall back to.
const ErrorText kErrorTexts[] = {
    {1, QT_TRANSLATE_NOOP("VEzDriver", "Being in transaction mode or no clear daily report")},
    {2, QT_TRANSLATE_NOOP("VEzDriver", "Wrong main board number(wrong program ERR2)")},
    {3,
     QT_TRANSLATE_NOOP("VEzDriver", "(Update Erro ERR3) Check sum error in updating 8K program.")},
    {4, QT_TRANSLATE_NOOP("VEzDriver", "(Update Erro ERR4) CHECK SUM ERROR in the program")},
    {5, QT_TRANSLATE_NOOP("VEzDriver", "Failed to download the program")},
    {6, QT_TRANSLATE_NOOP("VEzDriver", "Being in transaction mode or Being in turn-off mode")},
    {7, QT_TRANSLATE_NOOP("VEzDriver", "Downloading data lenght is over lenght(address overflow)")},
    {8, QT_TRANSLATE_NOOP("VEzDriver", "Structure error")},
    {9, QT_TRANSLATE_NOOP("VEzDriver", "Baud rate error")},
    {10, QT_TRANSLATE_NOOP("VEzDriver", "Package NUMBER error")},
    {11, QT_TRANSLATE_NOOP("VEzDriver", "Nandflash is not inserted")},
    {12, QT_TRANSLATE_NOOP("VEzDriver", "No this function")},
    {13, QT_TRANSLATE_NOOP("VEzDriver", "Command error")},
    {14, QT_TRANSLATE_NOOP("VEzDriver", "Old key board(Remark: download the customized keyboard)")},
    {15, QT_TRANSLATE_NOOP("VEzDriver", "Wrong title in head message")},
    {16,
     QT_TRANSLATE_NOOP("VEzDriver", "Operation failed(Remark: Failed operation in cash register)")},
    {17, QT_TRANSLATE_NOOP("VEzDriver", "Printing")},
    {18, QT_TRANSLATE_NOOP("VEzDriver", "Not the same continuous data")},
    {19, QT_TRANSLATE_NOOP("VEzDriver", "Wrong data")},
    {20, QT_TRANSLATE_NOOP("VEzDriver", "Setting time error")},
    {21, QT_TRANSLATE_NOOP("VEzDriver", "Setting date error")},
    {22, QT_TRANSLATE_NOOP("VEzDriver", "Fail to write data")},
    {23, QT_TRANSLATE_NOOP("VEzDriver", "No room")},
    {24, QT_TRANSLATE_NOOP("VEzDriver", "No paper")},
    {26, QT_TRANSLATE_NOOP("VEzDriver", "Label not taken")},
    {27, QT_TRANSLATE_NOOP("VEzDriver", "Printer cover is open")},
    {28, QT_TRANSLATE_NOOP("VEzDriver", "Online download the PLU")},
    {29, QT_TRANSLATE_NOOP("VEzDriver", "Label not exist")},
    {128, QT_TRANSLATE_NOOP("VEzDriver", "SD is busy")},
    {129,
     QT_TRANSLATE_NOOP("VEzDriver", "(1) A hard error occured in the low level disk I/O layer")},
    {130, QT_TRANSLATE_NOOP("VEzDriver", "(2) Assertion failed")},
    {131, QT_TRANSLATE_NOOP("VEzDriver", "(3) The physical drive cannot work")},
    {132, QT_TRANSLATE_NOOP("VEzDriver", "(4) Could not find the file")},
    {133, QT_TRANSLATE_NOOP("VEzDriver", "(5) Could not find the path")},
    {134, QT_TRANSLATE_NOOP("VEzDriver", "(6) The path name format is invalid")},
    {135,
     QT_TRANSLATE_NOOP("VEzDriver", "(7) Acces denied due to prohibited access or directory full")},
    {136, QT_TRANSLATE_NOOP("VEzDriver", "(8) Acces denied due to prohibited access")},
    {137, QT_TRANSLATE_NOOP("VEzDriver", "(9) The file/directory object is invalid")},
    {138, QT_TRANSLATE_NOOP("VEzDriver", "(10) The physical drive is write protected")},
    {139, QT_TRANSLATE_NOOP("VEzDriver", "(11) The logical drive number is invalid")},
    {140, QT_TRANSLATE_NOOP("VEzDriver", "(12) The volume has no work area")},
    {141, QT_TRANSLATE_NOOP("VEzDriver", "(13) There is no valid FAT volume")},
    {142, QT_TRANSLATE_NOOP("VEzDriver", "(14) The f_mkfs() aborted due to any parameter error")},
    {143,
     QT_TRANSLATE_NOOP("VEzDriver",
                       "(15) Could not get a grant to access the volume within defined period")},
    {144, QT_TRANSLATE_NOOP(
              "VEzDriver", "(16) The operation is rejected according to the file shareing policy")},
    {145, QT_TRANSLATE_NOOP("VEzDriver", "(17) LFN working buffer could not be allocated")},
    {146, QT_TRANSLATE_NOOP("VEzDriver", "(18) Number of open files > _FS_SHARE")},
    {147, QT_TRANSLATE_NOOP("VEzDriver", "(19) Given parameter is invalid")},
    {DAZOV_TSXLIB::kErrorDownload, QT_TRANSLATE_NOOP("VEzDriver", "Write download data failed!")},
    {DAZOV_TSXLIB::kErrorOpenFile, QT_TRANSLATE_NOOP("VEzDriver", "Open file error!")},
    {DAZOV_TSXLIB::kErrorFileNotRegular,
     QT_TRANSLATE_NOOP("VEzDriver", "The file is not a regular file!")},
    {DAZOV_TSXLIB::kErrorFileEmpty, QT_TRANSLATE_NOOP("VEzDriver", "The file is empty!")},
    {DAZOV_TSXLIB::kErrorFileSize,
     QT_TRANSLATE_NOOP("VEzDriver", "The file size does not fit the transfer!")},
    {DAZOV_TSXLIB::kErrorNotBmpImage,
     QT_TRANSLATE_NOOP("VEzDriver", "The file is not a BMP image!")},
    {DAZOV_TSXLIB::kErrorFontCode,
     QT_TRANSLATE_NOOP("VEzDriver", "The font code is not a font's download command!")},
    {DAZOV_TSXLIB::kErrorFrameChecksum, QT_TRANSLATE_NOOP("VEzDriver", "Data CRC error!")},
    {DAZOV_TSXLIB::kErrorFrameLength, QT_TRANSLATE_NOOP("VEzDriver", "Packet data error!")},
    {DAZOV_TSXLIB::kErrorBusy, QT_TRANSLATE_NOOP("VEzDriver", "Parser is busy now!")},
    {-4, QT_TRANSLATE_NOOP("VEzDriver", "COM port data read failed!")},
    {DAZOV_TSXLIB::kErrorNotWritten, QT_TRANSLATE_NOOP("VEzDriver", "COM port data send failed!")},
    {DAZOV_TSXLIB::kErrorLineClosed, QT_TRANSLATE_NOOP("VEzDriver", "COM device is not ready!")},
    {DAZOV_TSXLIB::kErrorTimeout, QT_TRANSLATE_NOOP("VEzDriver", "Answer command timeout!")},
    {DAZOV_TSXLIB::kErrorLineInUse,
     QT_TRANSLATE_NOOP("VEzDriver", "Line in use by another program")},
    {DAZOV_TSXLIB::kErrorNone, QT_TRANSLATE_NOOP("VEzDriver", "No error.")},
    {-1, QT_TRANSLATE_NOOP("VEzDriver", "Error code not found.")},
};

} // namespace

// Builds a fresh list on every call, one entry per array row in array order. A row appended after
// -1 would take over the last-entry fallback. With no translator loaded, translate returns the
// source text unchanged.
QList<MTSxErrors> vezErrorTable()
{
    QList<MTSxErrors> table;
    // The context must match the one in the QT_TRANSLATE_NOOP marks; with a different one, no
    // translation is found and the English text is shown.
    for (const ErrorText &entry : kErrorTexts)
        table.append({entry.code, QCoreApplication::translate("VEzDriver", entry.text)});
    return table;
}
