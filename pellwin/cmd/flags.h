// The program's command line: single-dash flags, each value after "=" or
// as the next argument, booleans alone; parsing stops at the first
// argument that is no flag, or after "--".
#pragma once

#include <string>
#include <vector>

namespace pellwin::cmd {

struct Flags {
    bool v = false;                    // print the version and end
    std::string c = "../conf/server.json";
    std::string ep;                    // cluster servers: no file is read
    std::string region = "cn-shenzhen";
    std::string orgcode = "8888888888";
    std::string lanip;
    std::string ms = "useragent";
    std::string dbs;
};

enum class ParseKind { Run, Help, Bad };

struct Parsed {
    ParseKind kind = ParseKind::Run;
    Flags flags;
    std::string error;  // Bad: the parser's message
};

// The arguments after the program name.
Parsed ParseFlags(const std::vector<std::string>& args);

// "Usage of <program>:" and every flag with its help text and default, in
// name order.
std::string Usage(const std::string& program);

}  // namespace pellwin::cmd
