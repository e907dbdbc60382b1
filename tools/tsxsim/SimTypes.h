#ifndef TSXSIM_SIMTYPES_H
#define TSXSIM_SIMTYPES_H

#include <chrono>
#include <cstdint>
#include <vector>

namespace tsxsim {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Millis = std::chrono::milliseconds;

// A request as the module understood it from the line.
struct Request
{
    bool pecr = false;
    std::uint8_t option = 0; // Hecr: 0 main controller (0xAA), 1 weighing unit (0xAB)
    std::uint16_t command = 0;
    std::uint16_t parameter = 0;
    std::uint8_t extra = 0;
    Bytes data; // Hecr: the frame's data; Pecr: the 256 data bytes of the payload
};

// One frame the module sends, before it is packed for the wire.
struct OutFrame
{
    enum class Kind
    {
        Hecr,
        Pecr,
        Ack
    };
    Kind kind = Kind::Hecr;
    std::uint8_t option = 0;
    std::uint16_t command = 0; // Pecr: only the low byte travels
    std::uint16_t parameter = 0;
    Bytes data; // Pecr: up to 256 bytes, zero-padded when packed
};

} // namespace tsxsim

#endif // TSXSIM_SIMTYPES_H
