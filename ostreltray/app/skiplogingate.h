#ifndef SKIPLOGINGATE_H
#define SKIPLOGINGATE_H

// The one-time token that lets a restarted client skip its login dialog.
// Each start with skip login "1" gets a fresh token; the client proves it got
// it from the watchdog by sending it back once.

#include <QByteArray>

class SkipLoginGate
{
public:
    // A new token from the system's random source, replacing any earlier one:
    // kSkipLoginTokenHexDigits lower-case hex digits.
    QByteArray issue();
    // No token: the next confirmation fails.
    void clear();
    bool hasToken() const { return !m_token.isEmpty(); }
    // True once for the issued token; the token is spent by it. A wrong
    // token leaves the issued one as it is.
    bool spend(const QByteArray &token);

private:
    QByteArray m_token;
};

#endif  // SKIPLOGINGATE_H
