#include "DazovRecords.h"

namespace DAZOV_TSXLIB {

bool stDazovVEZStatus::operator==(const stDazovVEZStatus &other) const
{
    return isBusy == other.isBusy && isLabelTaken == other.isLabelTaken &&
           isSideCanCopy == other.isSideCanCopy && isOverweight == other.isOverweight &&
           isFlashError == other.isFlashError && isOPBoxError == other.isOPBoxError &&
           isStatusBit5 == other.isStatusBit5 && isAllOk == other.isAllOk &&
           isNoPaper == other.isNoPaper && printerErrorNo == other.printerErrorNo &&
           labelType == other.labelType && cassetteType == other.cassetteType;
}

} // namespace DAZOV_TSXLIB
