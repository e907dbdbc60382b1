#ifndef TSXSIM_HOSTREQUESTS_H
#define TSXSIM_HOSTREQUESTS_H

// The requests the simulator's own tests send, packed by the device library as a real host
// packs them (address 0, extra byte 0). The simulator reads them with its own codec, so
// these tests also show that the library's framing and the simulator's agree.

#include <QByteArray>

namespace SimHarness {

QByteArray hecrRequest(int option, int command, int parameter = 0,
                       const QByteArray &data = QByteArray());
QByteArray pecrRequest(int command, int parameter, const QByteArray &data);
// The open sequence's handshake and device-information query.
QByteArray handshakeRequest();
QByteArray deviceInformationRequest();

} // namespace SimHarness

#endif // TSXSIM_HOSTREQUESTS_H
