#pragma once
// One fake camera (or test peer) as a child of the demo tool: started with
// its standard input and output on pipes, ended by SIGTERM when the tool ends
// (PR_SET_PDEATHSIG, set in the child before exec, so even a killed tool
// takes its fakes with it), and ready once it printed its first line.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace demo {

class FakeProcess {
public:
    FakeProcess() = default;
    ~FakeProcess();
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    // Starts args[0] with the rest as its arguments and waits up to
    // `timeoutMs` for its first line; false (the child stopped) when that
    // line is not `isReady` or the child ends or stays silent before it.
    // lastError() then holds the last line it wrote to its errors.
    bool start(const std::vector<std::string>& args, const std::function<bool(const std::string&)>& isReady,
               int timeoutMs);
    const std::string& firstLine() const { return line_; }
    const std::string& lastError() const { return error_; }
    pid_t pid() const { return pid_; }
    // What it prints after its first line, and its errors, are read and
    // dropped here, so that a full pipe never blocks it: when output() or
    // errors() is readable, drain().
    int output() const { return out_; }
    int errors() const { return err_; }
    void drain();
    // True once the child has ended (it is reaped then).
    bool ended();
    // SIGTERM, then waits for it; SIGKILL when it does not end in time.
    void stop();

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string line_;
    std::string error_;
};

}  // namespace demo
