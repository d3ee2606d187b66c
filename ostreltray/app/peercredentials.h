#ifndef PEERCREDENTIALS_H
#define PEERCREDENTIALS_H

// Who is at the other end of a local socket, as the kernel saw it when the
// peer connected (SO_PEERCRED), so no peer can claim to be someone else.

#include <QtGlobal>

#include <sys/types.h>

struct PeerCredentials
{
    bool valid = false;
    pid_t pid = 0;
    uid_t uid = 0;

    // valid is false when the descriptor is no connected local socket.
    static PeerCredentials of(qintptr socketDescriptor);
};

#endif  // PEERCREDENTIALS_H
