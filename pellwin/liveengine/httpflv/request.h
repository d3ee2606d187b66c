// The request front of the HTTP-FLV server: Beast's request parser with our
// limits (header bytes and field count), keeping only what routing needs,
// and the route of a request.
#pragma once

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/verb.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace pellwin::liveengine::httpflv {

struct RequestLimits {
    size_t headerBytes = 8192;
    size_t fields = 64;
};

class RequestParser : public boost::beast::http::basic_parser<true> {
public:
    explicit RequestParser(RequestLimits limits = {});

    boost::beast::http::verb Method() const { return method_; }
    const std::string& Target() const { return target_; }
    const std::string& Origin() const { return origin_; }
    unsigned Version() const { return version_; }

private:
    using error_code = boost::beast::error_code;
    using string_view = boost::beast::string_view;
    void on_request_impl(boost::beast::http::verb method, string_view methodText, string_view target, int version,
                         error_code& ec) override;
    void on_response_impl(int, string_view, int, error_code& ec) override;
    void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                       error_code& ec) override;
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override;
    size_t on_body_impl(string_view body, error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code& ec) override;
    size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
    void on_finish_impl(error_code&) override {}

    const RequestLimits limits_;
    boost::beast::http::verb method_ = boost::beast::http::verb::unknown;
    std::string target_;
    std::string origin_;
    unsigned version_ = 11;
    size_t fields_ = 0;
};

struct Route {
    unsigned status = 404;  // 200, 404 or 405
    std::string name;       // the stream, for 200
    bool head = false;
};

// GET or HEAD of "/live/<name>.flv" (a query is ignored) is the stream
// <name>; other paths are 404, other methods 405.
Route RouteOf(boost::beast::http::verb method, std::string_view target);

}  // namespace pellwin::liveengine::httpflv
