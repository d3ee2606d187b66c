#pragma once

// Shows a file in the desktop's file manager with the file selected: the
// file manager's ShowItems call on the session bus, and when there is no
// bus, no file manager on it or it answers an error, the containing folder
// opened through the desktop's handler of file URLs.
//
// The bus call does not block: the answer arrives through the caller's
// event loop (GUI thread), and the fallback, when needed, runs from there.

#include <QString>

namespace ostrel::desktop {

// The session bus address is read at every call, so that a changed
// environment (a test's private bus) takes effect.
void showInFolder(const QString &filePath);

}  // namespace ostrel::desktop
