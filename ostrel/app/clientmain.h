#ifndef CLIENTMAIN_H
#define CLIENTMAIN_H

// The client's entry: makes sure the watchdog runs, brings the process up
// (AppInit), lets someone log in, runs the main window and takes everything
// down again. The two windows come from factories, so tests run the whole
// sequence with windows of their own.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

struct ClientWindows {
    // The login dialog, run modally; Accepted means someone logged in (the
    // dialog has set the login method and user). No factory, or none made,
    // counts as a rejected login.
    std::function<std::unique_ptr<QDialog>()> login;
    // The main window, shown maximised; it ends the event loop with its exit
    // code. Without one the loop runs until the application quits.
    std::function<std::unique_ptr<QWidget>()> main;
};

// Returns the process's exit code.
int ostrelMain(int argc, char *argv[], const ClientWindows &windows);

#endif  // CLIENTMAIN_H
