// What a task boundary does with an exception that escaped a callback: log
// it with the stack of the catching task and carry on. Every qerpc server and
// client guards its callbacks with RunGuarded.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace pellwin::qerpc {

// The calling thread's stack, one frame a line, with file and line where the
// debug information has them.
std::string StackText();

// Logs at warn "%s, tigger recover, error: %s." (name, what) and
// "panic, Stack:\n%s" (StackText()).
void LogRecover(const std::string& name, const std::string& what);

// Runs fn; an exception leaving it is logged by LogRecover under name()
// (asked for only then) and swallowed. Returns false when that happened.
template <typename Fn, typename NameFn>
bool RunGuarded(Fn&& fn, NameFn&& name) {
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::exception& e) {
        LogRecover(name(), e.what());
    } catch (...) {
        LogRecover(name(), "unknown exception");
    }
    return false;
}

}  // namespace pellwin::qerpc
