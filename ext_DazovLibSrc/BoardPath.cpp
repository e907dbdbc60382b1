#include "BoardPath.h"

#include <cstdlib>

namespace DAZOV_TSXLIB {

std::string BoardPath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return path;
    const char *value = std::getenv("Q6_SYSROOT");
    std::string root = value ? value : "";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root == "/")
        root.clear();
    return root + path;
}

} // namespace DAZOV_TSXLIB
