#ifndef HOSTFRAMING_H
#define HOSTFRAMING_H

// The host's side of the simulator's own tests: requests packed by the device library as a
// real host packs them (address 0, extra byte 0), and a Pecr answer read by it. The
// simulator reads and writes with its own codec, so these tests also show that the
// library's framing and the simulator's agree.

#include <QByteArray>

namespace SimHarness {

QByteArray hecrRequest(int option, int command, int parameter = 0,
                       const QByteArray &data = QByteArray());
QByteArray pecrRequest(int command, int parameter, const QByteArray &data);
// The open sequence's handshake and device-information query.
QByteArray handshakeRequest();
QByteArray deviceInformationRequest();

// The 261-byte payload of a Pecr answer as the device library reads it; empty when the
// library refuses the frame.
QByteArray hostPecrPayload(const QByteArray &frame);

} // namespace SimHarness

#endif // HOSTFRAMING_H
