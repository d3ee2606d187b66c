#include "cmd/flags.h"

#include <algorithm>

namespace pellwin::cmd {

namespace {

struct FlagDef {
    const char* name;
    const char* help;
    std::string Flags::*text;  // null: the boolean -v
};

// In name order, as the usage lists them.
const FlagDef kFlags[] = {
    {"c", "指定配置文件", &Flags::c},
    {"dbs", "使用的的数据库,多个使用逗号分隔", &Flags::dbs},
    {"ep", "集群中ETCD服务器地址", &Flags::ep},
    {"lanip", "程序运行的IP地址", &Flags::lanip},
    {"ms", "微服务名称", &Flags::ms},
    {"orgcode", "组织代码", &Flags::orgcode},
    {"region", "程序运行节点", &Flags::region},
    {"v", "显示版本号", nullptr},
};

const FlagDef* find(const std::string& name) {
    for (const auto& f : kFlags)
        if (name == f.name) return &f;
    return nullptr;
}

bool parseBool(const std::string& s, bool& out) {
    static const char* const yes[] = {"1", "t", "T", "true", "TRUE", "True"};
    static const char* const no[] = {"0", "f", "F", "false", "FALSE", "False"};
    for (const char* y : yes)
        if (s == y) return out = true, true;
    for (const char* n : no)
        if (s == n) return out = false, true;
    return false;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

Parsed ParseFlags(const std::vector<std::string>& args) {
    Parsed p;
    auto bad = [&](std::string text) {
        p.kind = ParseKind::Bad;
        p.error = std::move(text);
        return p;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') break;
        if (arg == "--") break;
        std::string name = arg.substr(1);
        if (name[0] == '-' || name[0] == '=') return bad("bad flag syntax: " + arg);
        std::string value;
        bool hasValue = false;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        const FlagDef* def = find(name);
        if (!def) {
            if (name == "h" || name == "help") {
                p.kind = ParseKind::Help;
                return p;
            }
            return bad("flag provided but not defined: -" + name);
        }
        if (!def->text) {
            bool on = true;
            if (hasValue && !parseBool(value, on))
                return bad("invalid boolean value " + quoted(value) + " for -" + name + ": parse error");
            p.flags.v = on;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) return bad("flag needs an argument: -" + name);
            value = args[++i];
        }
        p.flags.*(def->text) = value;
    }
    return p;
}

std::string Usage(const std::string& program) {
    const Flags defaults;
    std::string out = "Usage of " + program + ":\n";
    for (const auto& f : kFlags) {
        std::string line = std::string("  -") + f.name;
        if (f.text) line += " string";
        // A short flag keeps its help on the same line.
        line += line.size() <= 4 ? "\t" : "\n    \t";
        line += f.help;
        if (f.text && !(defaults.*(f.text)).empty()) line += " (default " + quoted(defaults.*(f.text)) + ")";
        out += line + "\n";
    }
    return out;
}

}  // namespace pellwin::cmd
