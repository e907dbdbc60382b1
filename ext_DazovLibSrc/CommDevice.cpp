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

int CommDevice::wireTimeMs(int bytes) const
{
    const long long speed = lineSpeed();
    if (speed <= 0 || bytes <= 0)
        return 0;
    const long long bits = 10LL * bytes * 1000;
    return static_cast<int>((bits + speed - 1) / speed);
}

int CommDevice::closeDev()
{
    fOpen = false;
    return 0;
}

} // namespace DAZOV_TSXLIB
