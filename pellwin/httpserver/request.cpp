#include "httpserver/request.h"

#include "baselib/common/text.h"

namespace pellwin::httpserver {

namespace {

std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string firstValue(std::string_view q, std::string_view name) {
    while (!q.empty()) {
        const size_t amp = q.find('&');
        std::string_view pair = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        const size_t eq = pair.find('=');
        if (unescape(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string() : unescape(pair.substr(eq + 1));
    }
    return {};
}

}  // namespace

std::string HeaderValue(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (EqualFold(k, name)) return v;
    return {};
}

std::string Request::Query(std::string_view name) const { return firstValue(RawQuery, name); }

size_t Request::QueryCount(std::string_view name) const {
    size_t n = 0;
    std::string_view q(RawQuery);
    while (!q.empty()) {
        const size_t amp = q.find('&');
        const std::string_view pair = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        if (unescape(pair.substr(0, pair.find('='))) == name) ++n;
    }
    return n;
}

std::string Request::Form(std::string_view name) const {
    const std::string header = Header("Content-Type");
    std::string_view type(header);
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    if (!EqualFold(type, "application/x-www-form-urlencoded")) return {};
    return firstValue(Body, name);
}

void Response::SetHeader(const std::string& name, const std::string& value) {
    HeaderList kept;
    for (auto& h : Headers)
        if (!EqualFold(h.first, name)) kept.push_back(std::move(h));
    kept.emplace_back(name, value);
    Headers = std::move(kept);
}

std::string StatusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 101: return "Switching Protocols";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Request Entity Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    }
    return "Status " + std::to_string(status);
}

}  // namespace pellwin::httpserver
