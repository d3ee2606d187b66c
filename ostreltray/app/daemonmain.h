#ifndef DAEMONMAIN_H
#define DAEMONMAIN_H

// The whole program OstrelDaemon: the event loop's exit code, or -1 when this
// user's watchdog already runs.
int ostrelDaemonMain(int argc, char *argv[]);

#endif  // DAEMONMAIN_H
