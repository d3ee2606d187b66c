// Listen and dial URLs: "scheme://host:port[/...]". The scheme is folded to
// lower case; the host part is what the transports listen on or dial.
#pragma once

#include <string>

#include "baselib/common/result.h"

namespace pellwin::qetcp {

struct URL {
    std::string Scheme;
    std::string Host;  // host:port
    std::string Path;
    std::string String() const { return Scheme + "://" + Host + Path; }
};

Result<URL> ParseURL(const std::string& text);

}  // namespace pellwin::qetcp
