#include "exitpolicy.h"

#include "clientcontract.h"

namespace {

// The code itself, or what is left of it after the system cut it to 8 bits.
bool means(int exitCode, int contractCode)
{
    return exitCode == contractCode || exitCode == ClientContract::exitStatusSeen(contractCode);
}

}  // namespace

ExitAction exitActionFor(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The crash test comes first: a crash that left 773 or 774 behind is
    // still a crash. QProcess reports death by a signal as CrashExit.
    if (exitStatus == QProcess::CrashExit) {
        return ExitAction::RestartAfterCrash;
    }
    if (means(exitCode, ClientContract::kExitLogout)) {
        return ExitAction::RestartAfterLogout;
    }
    if (means(exitCode, ClientContract::kExitSwitchLanguage)) {
        return ExitAction::SwitchLanguage;
    }
    return ExitAction::Quit;
}

bool nextStartSkipsLogin(ExitAction action, bool endedClientLoggedIn)
{
    switch (action) {
    case ExitAction::RestartAfterCrash:
    case ExitAction::SwitchLanguage:
        return endedClientLoggedIn;
    case ExitAction::RestartAfterLogout:
    case ExitAction::Quit:
        return false;
    }
    return false;
}
