/*
 * Three single requests, each built on a fresh sender over the parser of the device singleton, the
 * Hecr ones also given the device's id.
 */
#include "BenchRequests.h"

#include "CommSenders.h"
#include "DazovCommands.h"
#include "VEZDevice.h"

using namespace DAZOV_TSXLIB;

namespace tsxbench {

namespace {

constexpr int kDownloadBlock = 256;

CommParser *parser()
{
    return VEZDevice::Instance()->parser();
}

} // namespace

bool ecrIdRequest()
{
    unsigned char answer[256];
    HecrCommParser sender(parser(), VEZDevice::Instance()->DeviceId());
    // True when sendCmdData returns a positive value; no request data is sent.
    return sender.sendCmdData(poMainBoard, kCmdEcrId, 0, nullptr, 0, answer, 0, sizeof answer) > 0;
}

bool deviceInfoRequest()
{
    const unsigned char query[3] = {0xFF, 0x0F, 0x00};
    unsigned char answer[261];
    PecrCommParser sender(parser());
    return sender.sendCmdData(ccmDeviceInfo, kCmdPecrSetup, kParamDeviceInfo, query, sizeof query,
                              answer, sizeof answer) > 0;
}

bool downloadBlockRequest()
{
    unsigned char block[kDownloadBlock];
    for (int i = 0; i < kDownloadBlock; ++i)
        block[i] = static_cast<unsigned char>(i);
    HecrCommParser sender(parser(), VEZDevice::Instance()->DeviceId());
    // Here success is a return of 0, not a positive count.
    return sender.downloadData(kCmdLabelFormat, 0, block, sizeof block) == 0;
}

} // namespace tsxbench
