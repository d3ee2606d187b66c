// Routes: exact paths whose segments may be ":name" parameters. The first
// route added that matches wins.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "httpserver/controller.h"
#include "httpserver/owncredential.h"

namespace pellwin::httpserver {

class Router {
public:
    // `name` gives the controller's default template "<name>/<method>.tpl".
    // `own`: the route is opened by a credential of its own rather than the
    // token (see owncredential.h); none when its check is empty.
    void Add(const std::string& pattern, ControllerFactory make, const std::string& name = "", OwnCredential own = {});

    struct Match {
        const ControllerFactory* make = nullptr;
        std::string name;
        std::map<std::string, std::string> params;
        const OwnCredential* own = nullptr;  // null: the token holds
    };
    // A path with a trailing "/" matches the pattern without one.
    bool Find(std::string_view path, Match& out) const;
    size_t Size() const { return routes_.size(); }

private:
    struct Route {
        std::vector<std::string> segments;
        ControllerFactory make;
        std::string name;
        OwnCredential own;
    };
    std::vector<Route> routes_;
};

// The path's segments ("/a//b/" → "a", "b").
std::vector<std::string> SplitPath(std::string_view path);

}  // namespace pellwin::httpserver
