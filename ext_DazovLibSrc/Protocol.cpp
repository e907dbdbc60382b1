#include "Protocol.h"

namespace DAZOV_TSXLIB {

Protocol::~Protocol() = default;

} // namespace DAZOV_TSXLIB
