#ifndef CLIENTCONTRACT_H
#define CLIENTCONTRACT_H

// What the watchdog OstrelDaemon and the client Ostrel agree on. Both sides
// include this header, so neither can drift from the other. Plain C++17, no Qt.
//
// Command line: "<application folder>/Ostrel" <server name> <skip login>
//   server name  the watchdog's local socket: a braced UUID, new at every
//                watchdog start ("{0f8e...}").
//   skip login   "0": show the login dialog.
//                "1": the client may go on as a local login, but only once
//                the watchdog has confirmed the token below ("SKIP_OK");
//                without that confirmation it shows the login dialog.
//
// Environment: every start with "1" carries kSkipLoginTokenVariable, 32
//   lower-case hex digits, new at every start and good for one confirmation.
//   It is never on the command line and never logged. A start with "0" has
//   no such variable (an inherited one is removed).
//
// Main connection (the client connects to the server name at its start and
// keeps the connection): the watchdog only writes, unframed, no terminator,
// no reply; two commands written in quick succession can arrive in one read.
//   "SHOW_CMD"    (8 bytes)   bring the main window back
//   "TEST_CRASH"  (10 bytes)  test the crash handling
//
// Control connections: a fresh, short connection that writes one message at
// once (at most kMaxControlBytes); the watchdog handles it and closes the
// connection. Only messages from the process the watchdog started (checked by
// the peer's pid) and from the watchdog's own user count; others get
// "SKIP_NO" or no effect. Control connections never receive "SHOW_CMD".
//   "SKIP:<token>"  answer "SKIP_OK" when <token> is the token of this start
//                   (it is spent by that), else "SKIP_NO".
//   "LOGGED_IN"     no answer; the connection is closed once it is handled.
//                   Marks this client as logged in, which decides the skip
//                   login flag of the next start below. A client that went on
//                   through "SKIP_OK" sends it too.
//
// Exit codes and the next start:
//   crash (killed by a signal), whatever the code
//                 restart; skip login "1" only if this client sent "LOGGED_IN"
//   773 logout    restart with "0"
//   774 language  the watchdog reloads its language, then restarts; "1" only
//                 if this client sent "LOGGED_IN"
//   any other     the watchdog ends (0 included)
//   A parent on Linux sees only the low 8 bits of an exit code, so a client
//   that ends with 773 or 774 is seen to end with 5 or 6; the watchdog takes
//   those as 773 and 774 (exitStatusSeen), and 5 and 6 mean nothing else.
//   A client that crashes soon after its start is restarted after a growing
//   pause (1 s, doubling up to 30 s; a client that ran 60 s resets it).
namespace ClientContract {

inline constexpr const char *kClientProgramName = "Ostrel";
inline constexpr const char *kSkipLoginTokenVariable = "OSTREL_SKIP_LOGIN_TOKEN";
inline constexpr int kSkipLoginTokenHexDigits = 32;

inline constexpr const char *kShowCommand = "SHOW_CMD";
inline constexpr const char *kTestCrashCommand = "TEST_CRASH";

inline constexpr const char *kSkipRequestPrefix = "SKIP:";
inline constexpr const char *kSkipAccepted = "SKIP_OK";
inline constexpr const char *kSkipRefused = "SKIP_NO";
inline constexpr const char *kLoggedIn = "LOGGED_IN";
inline constexpr int kMaxControlBytes = 64;

inline constexpr int kExitLogout = 773;
inline constexpr int kExitSwitchLanguage = 774;

// The exit code as the parent gets it back from the system.
constexpr int exitStatusSeen(int exitCode)
{
    return exitCode & 0xff;
}

}  // namespace ClientContract

#endif  // CLIENTCONTRACT_H
