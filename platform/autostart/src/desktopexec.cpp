#include "ostrel/desktopexec.h"

namespace ostrel::autostart {

namespace {

// Characters a quoted argument must escape with a backslash.
bool escapedInQuotes(char c)
{
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// The string-value escapes of the file format, applied last when writing.
std::string escapeStringValue(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool unescapeStringValue(const std::string &value, std::string &out)
{
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) {
            return false;
        }
        switch (value[i]) {
        case '\\': out += '\\'; break;
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

std::string execValueFor(const std::string &program)
{
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '%') {
            quoted += "%%";
        } else {
            if (escapedInQuotes(c)) {
                quoted += '\\';
            }
            quoted += c;
        }
    }
    quoted += '"';
    return escapeStringValue(quoted);
}

bool parseExecValue(const std::string &value, std::vector<std::string> &args)
{
    std::string text;
    if (!unescapeStringValue(value, text)) {
        return false;
    }
    args.clear();
    std::string arg;
    bool inArg = false;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 1 == text.size() || text[i + 1] != '%') {
                return false;  // a program entry carries no field codes
            }
            arg += '%';
            inArg = true;
            ++i;
        } else if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 == text.size() || !escapedInQuotes(text[i + 1])) {
                    return false;
                }
                arg += text[++i];
            } else {
                arg += c;
            }
        } else if (c == '"') {
            quoted = true;
            inArg = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg) {
                args.push_back(arg);
                arg.clear();
                inArg = false;
            }
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (quoted) {
        return false;
    }
    if (inArg) {
        args.push_back(arg);
    }
    return true;
}

}  // namespace ostrel::autostart
