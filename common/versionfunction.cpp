#include "versionfunction.h"

#include "linuxfunction.h"

QStringList MVersionFunction::getOSName()
{
    return {QStringLiteral("Linux Embedded"), MLinuxFunction::getLinuxKernelVersion(),
            MLinuxFunction::getLinuxKernelRelease()};
}
