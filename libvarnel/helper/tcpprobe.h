#ifndef TCPPROBE_H
#define TCPPROBE_H

// The one connect-with-deadline probe behind QUIHelper::ipLive and
// DbHelper::ipLive.

#include <QString>

#include "varnel_global.h"

namespace varnel {

// Starts a TCP connection to host and port (IPv4 or IPv6 as the address says,
// or either for a host name) and waits in a local event loop until it is
// connected or timeoutMs have passed. A refused attempt does not end the wait.
// Returns whether the socket was connected at that moment; it is then closed.
VARNEL_EXPORT bool connectWithin(const QString &host, int port, int timeoutMs);

}  // namespace varnel

#endif  // TCPPROBE_H
