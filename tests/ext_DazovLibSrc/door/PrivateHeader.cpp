// What the library keeps behind its door: its process-wide state. A caller that names it
// must not compile.
#include "LibGlobals.h"

int main()
{
    DAZOV_TSXLIB::gLastErrorNo = 0;
    return 0;
}
