#ifndef TSXSIM_FRAMECODEC_H
#define TSXSIM_FRAMECODEC_H

#include "SimTypes.h"

namespace tsxsim {

// Packs the module's frames as the module sends them: Hecr answers and reports carry the
// module's identifier as address; Pecr answers start with 0x02; an acknowledgement is the
// single byte 0x02.
namespace FrameCodec {

constexpr std::uint8_t kAcknowledgement = 0x02;

Bytes pack(const OutFrame &frame, std::uint32_t address);

} // namespace FrameCodec
} // namespace tsxsim

#endif // TSXSIM_FRAMECODEC_H
