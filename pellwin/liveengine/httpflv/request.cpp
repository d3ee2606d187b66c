#include "liveengine/httpflv/request.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

namespace pellwin::liveengine::httpflv {

namespace http = boost::beast::http;

RequestParser::RequestParser(RequestLimits limits) : limits_(limits) {
    // Only the header is ever read: a request's body is never taken.
    header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
}

void RequestParser::on_request_impl(http::verb method, string_view, string_view target, int version, error_code&) {
    method_ = method;
    target_.assign(target.data(), target.size());
    version_ = static_cast<unsigned>(version);
}

void RequestParser::on_response_impl(int, string_view, int, error_code& ec) { ec = http::error::bad_method; }

void RequestParser::on_field_impl(http::field name, string_view, string_view value, error_code& ec) {
    if (++fields_ > limits_.fields) {
        ec = http::error::header_limit;
        return;
    }
    if (name == http::field::origin) origin_.assign(value.data(), value.size());
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) {}

size_t RequestParser::on_body_impl(string_view body, error_code&) { return body.size(); }

void RequestParser::on_chunk_header_impl(std::uint64_t, string_view, error_code&) {}

size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) { return body.size(); }

Route RouteOf(http::verb method, std::string_view target) {
    Route r;
    if (method != http::verb::get && method != http::verb::head) {
        r.status = 405;
        return r;
    }
    r.head = method == http::verb::head;
    auto q = target.find('?');
    std::string_view path = target.substr(0, q);
    const std::string_view prefix = "/live/", suffix = ".flv";
    if (path.size() <= prefix.size() + suffix.size() || path.substr(0, prefix.size()) != prefix ||
        path.substr(path.size() - suffix.size()) != suffix)
        return r;
    std::string_view name = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (name.find('/') != std::string_view::npos) return r;
    r.status = 200;
    r.name.assign(name.data(), name.size());
    return r;
}

}  // namespace pellwin::liveengine::httpflv
