#pragma once
// The demo tool as a child of a test: its output and errors in files of a
// temporary folder, its own children found through /proc.
#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace demotest {

class DemoProcess {
public:
    DemoProcess();
    ~DemoProcess();
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    // Runs the tool with `args`; with `underShell` a shell runs it as its
    // child and waits for it, so that the test can end the tool's parent.
    bool start(const QStringList& args, bool underShell = false);
    // The tool's pid (found below the shell when there is one).
    pid_t pid() const { return tool_; }
    pid_t shell() const { return shell_; }
    QString output() const;
    QString errors() const;
    // Waits for the process the test started to end; its exit code, or -1.
    int wait();

private:
    QTemporaryDir dir_;
    pid_t started_ = -1;
    pid_t tool_ = -1;
    pid_t shell_ = -1;
};

// A loopback port nobody holds right now, of the socket type given.
int freePort(int type);
// A copy of what `from` holds now, modes kept.
bool copyFolder(const QString& from, const QString& to);

// The live processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent);
bool processGone(pid_t pid);
// The process's command line with its arguments joined by spaces.
QByteArray commandLine(pid_t pid);

}  // namespace demotest
