/*
 * Maps the text after a name's last dot, in lower case, to a content type through a fixed list.
 */
#include "httpserver/contenttype.h"

#include <algorithm>
#include <cctype>

namespace pellwin::httpserver {

std::string ContentTypeOf(std::string_view name) {
    // "Movie.MP4" gives "mp4" and "a.tar.gz" gives "gz". A full path works too: a dot in a folder
    // leaves a slash in ext, which matches nothing.
    const size_t dot = name.rfind('.');
    std::string ext(dot == std::string_view::npos ? "" : name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
    if (ext == "css") return "text/css; charset=utf-8";
    if (ext == "js") return "text/javascript; charset=utf-8";
    if (ext == "json") return "application/json; charset=utf-8";
    if (ext == "txt") return "text/plain; charset=utf-8";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "ico") return "image/x-icon";
    if (ext == "mp4") return "video/mp4";
    return "application/octet-stream";
}

}  // namespace pellwin::httpserver
