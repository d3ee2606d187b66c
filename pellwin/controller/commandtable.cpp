#include "controller/commandtable.h"

#include <cctype>

namespace pellwin::controller {

std::string ControllerName(std::string_view name) { return std::string(name) + "er"; }

std::string HttpRoute(std::string_view name) {
    std::string out = "/v3/useragent/";
    for (char c : name) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string GrpcService(std::string_view name) { return std::string(name) + ".QERpc"; }

}  // namespace pellwin::controller
