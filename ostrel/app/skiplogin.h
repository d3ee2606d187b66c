#ifndef SKIPLOGIN_H
#define SKIPLOGIN_H

// Skipping the login dialog needs the watchdog's word: the one-time token
// it put into this process's environment goes back to it on a short
// connection, and only its "SKIP_OK" lets the client go on as a local login
// (clientcontract.h).

#include <QByteArray>
#include <QString>

namespace skiplogin {

// The token from the environment, removed from it, its bytes in the
// process's original environment block overwritten as well, so neither a
// child nor /proc/<pid>/environ sees it. Call first in main, before any
// thread exists. Empty when there is none or it has not the contract's form.
QByteArray takeToken();

// "SKIP:<token>" to `server`; true only when the answer is "SKIP_OK" within
// timeoutMs.
bool confirm(const QString &server, const QByteArray &token, int timeoutMs = 2000);

// "LOGGED_IN" to `server`, waiting up to timeoutMs for the watchdog to take
// it (it closes the connection once handled). False when it could not be sent.
bool announceLoggedIn(const QString &server, int timeoutMs = 2000);

}  // namespace skiplogin

#endif  // SKIPLOGIN_H
