#ifndef WPACTRLSOCKET_H
#define WPACTRLSOCKET_H

#include <QByteArray>
#include <QString>

// One request to the supplicant's control socket without wpa_cli. It serves the requests
// that carry a secret: a program's command line can be read by every user of the board
// (ps, /proc/PID/cmdline), a datagram between two sockets cannot.
namespace MWPACtrlSocket {

// Sends request to the control socket at socketPath and waits up to timeoutMs for one
// reply, stored in reply as it came. Our end is a socket of our own, bound in a new folder
// below the board's /tmp that only we can enter, and removed before the call returns. False
// when the exchange itself failed; error then says why.
bool request(const QString &socketPath, const QByteArray &request, int timeoutMs, QByteArray *reply,
             QString *error);

} // namespace MWPACtrlSocket

#endif // WPACTRLSOCKET_H
