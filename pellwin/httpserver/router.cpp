#include "httpserver/router.h"

namespace pellwin::httpserver {

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        const size_t end = path.find('/', i);
        const size_t stop = end == std::string_view::npos ? path.size() : end;
        if (stop > i) out.emplace_back(path.substr(i, stop - i));
        i = stop;
    }
    return out;
}

void Router::Add(const std::string& pattern, ControllerFactory make, const std::string& name, OwnCredential own) {
    routes_.push_back(Route{SplitPath(pattern), std::move(make), name, std::move(own)});
}

bool Router::Find(std::string_view path, Match& out) const {
    const auto segments = SplitPath(path);
    for (const auto& r : routes_) {
        if (r.segments.size() != segments.size()) continue;
        std::map<std::string, std::string> params;
        bool ok = true;
        for (size_t i = 0; i < segments.size() && ok; ++i) {
            const std::string& want = r.segments[i];
            if (want.size() > 1 && want[0] == ':') params[want.substr(1)] = segments[i];
            else ok = want == segments[i];
        }
        if (!ok) continue;
        out.make = &r.make;
        out.name = r.name;
        out.params = std::move(params);
        out.own = r.own.check ? &r.own : nullptr;
        return true;
    }
    return false;
}

}  // namespace pellwin::httpserver
