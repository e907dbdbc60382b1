#ifndef TSXSIM_TRANSCRIPT_H
#define TSXSIM_TRANSCRIPT_H

#include "SimTypes.h"

#include <string>

namespace tsxsim {

// One line per frame, in the order the module saw and sent them:
//   rx HEX       a frame received
//   rx-bad HEX   a frame received whose data CRC or Pecr checksum was wrong (not answered)
//   rx-raw HEX   received bytes that belong to no frame
//   tx HEX       a frame sent
//   tx-raw HEX   garbage bytes sent
//   handshake HH the speed code the handshake just received names (115200 04, 57600 03,
//                38400 02, 19200 01, any other 00), answered or not
// A received line carries "@<baud>" after its tag when the host's line speed differs from
// the module's ("rx@9600 03 ...", "rx-raw@9600 ..."), as during the boot loader's handshake.
class Transcript
{
public:
    Transcript() = default;
    ~Transcript();
    Transcript(const Transcript &) = delete;
    Transcript &operator=(const Transcript &) = delete;

    bool open(const std::string &path, std::string &error);
    void write(const std::string &tag, const Bytes &bytes);

private:
    int fFd = -1;
};

} // namespace tsxsim

#endif // TSXSIM_TRANSCRIPT_H
