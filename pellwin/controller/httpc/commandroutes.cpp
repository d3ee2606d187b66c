#include "controller/httpc/commandroutes.h"

#include <string>
#include <unordered_map>

#include "controller/httpc/commandcontrollers.h"

namespace pellwin::controller::httpc {

namespace {

const std::unordered_map<std::string_view, httpserver::ControllerFactory>& factories() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<std::string_view, httpserver::ControllerFactory>();
#define PELLWIN_HTTP_ROW(Cmd) t->emplace(#Cmd, httpserver::Make<Cmd##Controller>());
        PELLWIN_API_UNITS(PELLWIN_HTTP_ROW)
#undef PELLWIN_HTTP_ROW
        return t;
    }();
    return *table;
}

}  // namespace

httpserver::ControllerFactory CommandControllerOf(std::string_view name) {
    const auto& t = factories();
    auto it = t.find(name);
    return it == t.end() ? httpserver::ControllerFactory() : it->second;
}

}  // namespace pellwin::controller::httpc
