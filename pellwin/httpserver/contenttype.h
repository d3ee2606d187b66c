// The content type a file is answered with, from its name's extension.
#pragma once

#include <string>
#include <string_view>

namespace pellwin::httpserver {

// "application/octet-stream" for an extension not listed.
std::string ContentTypeOf(std::string_view name);

}  // namespace pellwin::httpserver
