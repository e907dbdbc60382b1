#include "CommDevice.h"

namespace DAZOV_TSXLIB {

CommDevice::~CommDevice() = default;

int CommDevice::setParam(const char *)
{
    return -1;
}

int CommDevice::readData(unsigned char *, int, int)
{
    return -1;
}

int CommDevice::writeData(const unsigned char *, int)
{
    return -1;
}

int CommDevice::closeDev()
{
    fOpen = false;
    return 0;
}

} // namespace DAZOV_TSXLIB
