#include "systemfunction.h"

#include <cstring>

namespace {

// strerror_r comes in two flavours: the GNU one returns the text (which may not be the
// buffer), the POSIX one fills the buffer and returns 0.
[[maybe_unused]] QString errorText(const char *gnuResult, const char *)
{
    return QString::fromLocal8Bit(gnuResult);
}

[[maybe_unused]] QString errorText(int posixResult, const char *buffer)
{
    return posixResult == 0 ? QString::fromLocal8Bit(buffer) : QString();
}

} // namespace

QString MSystemFunction::SysErrorMessage(int errorNumber)
{
    char buffer[1024] = {};
    return errorText(strerror_r(errorNumber, buffer, sizeof(buffer)), buffer);
}
