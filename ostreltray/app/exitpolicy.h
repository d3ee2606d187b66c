#ifndef EXITPOLICY_H
#define EXITPOLICY_H

// What the watchdog does when the client ended, by how it ended.

#include <QProcess>

enum class ExitAction {
    RestartAfterCrash,  // killed or crashed, whatever the code
    RestartAfterLogout, // 773 (seen as 5 on Linux)
    SwitchLanguage,     // 774 (seen as 6): reload the language, then restart
    Quit,               // any other normal exit: the watchdog ends
};

ExitAction exitActionFor(int exitCode, QProcess::ExitStatus exitStatus);

// Skip login of the next start: only a client that said it was logged in
// hands its login on, and never across a logout.
bool nextStartSkipsLogin(ExitAction action, bool endedClientLoggedIn);

#endif  // EXITPOLICY_H
