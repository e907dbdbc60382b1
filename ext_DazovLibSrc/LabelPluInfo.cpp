#include "LabelPluInfo.h"

namespace DAZOV_TSXLIB {

namespace {

const char *textAt(const char *const *texts, int count, int index)
{
    return index >= 1 && index <= count ? texts[index - 1] : nullptr;
}

template <int N> const char *textAt(const char *const (&texts)[N], int index)
{
    return textAt(texts, N, index);
}

std::string numberText(const int *values, int count, int index)
{
    if (index < 1 || index > count)
        return std::string();
    return std::to_string(values[index - 1]);
}

} // namespace

std::string LabelPluInfo::Text(int group, int index) const
{
    const char *text = nullptr;
    switch (group) {
    case 1:
        text = textAt(group1, index);
        break;
    case 2:
        text = textAt(group2, index);
        break;
    case 3:
        text = textAt(group3, index);
        break;
    case 4:
        text = textAt(group4, index);
        break;
    case 5:
        text = textAt(group5, index);
        break;
    case 6:
        return numberText(group6, 3, index);
    case 7:
        text = textAt(group7, index);
        break;
    case 8:
        return numberText(&group8, 1, index);
    case 9:
        text = textAt(group9, index);
        break;
    case 10:
        text = textAt(group10, index);
        break;
    default:
        break;
    }
    return text ? std::string(text) : std::string();
}

} // namespace DAZOV_TSXLIB
