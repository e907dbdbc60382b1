#ifndef LABELPLUINFO_H
#define LABELPLUINFO_H

// What a caller hands to label printing: the texts of one goods item that fill the fields
// of a stored label format (PrintLabel).

#include <string>

namespace DAZOV_TSXLIB {

// The texts of one goods item, by the field group and index of a label format's items.
// Null texts are printed empty.
struct LabelPluInfo
{
    static constexpr int kMaxIndex = 129;

    const char *group1[9] = {};
    const char *group2[5] = {};
    const char *group3[4] = {};
    const char *group4[6] = {};
    const char *group5[6] = {};
    int group6[3] = {};
    const char *group7[64] = {};
    int group8 = 0;
    const char *group9[16] = {};
    const char *group10[16] = {};

    // The text an item of that group and index prints; empty when the record has none.
    std::string Text(int group, int index) const;
};

} // namespace DAZOV_TSXLIB

#endif // LABELPLUINFO_H
