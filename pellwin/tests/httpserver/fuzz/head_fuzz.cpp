// Random request heads through the router's path matcher and the filter
// chain: one line of path, then header lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "httpserver/context.h"
#include "httpserver/filters.h"
#include "httpserver/router.h"

namespace {

using namespace pellwin::httpserver;

class Nothing : public Controller {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Router router = [] {
        Router r;
        r.Add("/v3/useragent/:name", Make<Nothing>());
        r.Add("/a/:x/b/:y", Make<Nothing>());
        r.Add("/static", Make<Nothing>());
        return r;
    }();
    static const Filter filters[] = {OriginRule("http://origin", {"http://app.example"}, true),
                                     TokenCheck("0123456789abcdef", true), Cors({"http://app.example"})};
    const std::string text(reinterpret_cast<const char*>(data), size);
    Request req;
    size_t line = text.find('\n');
    req.Path = text.substr(0, line);
    req.Method = req.Path.size() % 2 ? "OPTIONS" : "POST";
    while (line != std::string::npos) {
        const size_t next = text.find('\n', line + 1);
        const std::string h = text.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1);
        const size_t colon = h.find(':');
        if (colon != std::string::npos) req.Headers.emplace_back(h.substr(0, colon), h.substr(colon + 1));
        line = next;
    }
    Router::Match m;
    (void)router.Find(req.Path, m);
    Response resp;
    Settings conf;
    HttpContext ctx(req, resp, conf, nullptr);
    for (const auto& f : filters)
        if (!f(ctx)) break;
    return 0;
}
