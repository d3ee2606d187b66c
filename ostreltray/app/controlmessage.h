#ifndef CONTROLMESSAGE_H
#define CONTROLMESSAGE_H

// Reads what a connection to the watchdog sent so far as one of the client's
// control messages. The wire has no framing: a message is complete as soon as
// its bytes are there, and whatever follows it is ignored. Bytes past
// kMaxControlBytes never complete a message.

#include <QByteArray>

struct ControlMessage
{
    enum Kind {
        Incomplete,  // could still become a control message
        SkipRequest, // "SKIP:" and a whole token
        LoggedIn,    // "LOGGED_IN"
        NotControl,  // can never become one
    };

    Kind kind = Incomplete;
    QByteArray token;  // SkipRequest only: the hex digits as sent

    static ControlMessage parse(const QByteArray &received);
};

#endif  // CONTROLMESSAGE_H
