#include "peercredentials.h"

#include <sys/socket.h>

PeerCredentials PeerCredentials::of(qintptr socketDescriptor)
{
    PeerCredentials credentials;
    if (socketDescriptor < 0) {
        return credentials;
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        length != sizeof(peer)) {
        return credentials;
    }
    credentials.valid = true;
    credentials.pid = peer.pid;
    credentials.uid = peer.uid;
    return credentials;
}
