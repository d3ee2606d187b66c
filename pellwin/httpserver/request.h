// A request as controllers and filters see it, and the answer they build.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellwin::httpserver {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, any letter case; empty when absent.
std::string HeaderValue(const HeaderList& headers, std::string_view name);

struct Request {
    std::string Method;  // as sent: "GET", "POST", ...
    std::string Target;  // path and query as sent
    std::string Path;    // the target up to "?"
    std::string RawQuery;
    std::string Proto;   // "HTTP/1.1"
    std::string Host;
    HeaderList Headers;
    std::string Body;    // when the settings copy bodies
    std::string RemoteAddr;  // "host:port", IPv6 in brackets
    bool Tls = false;
    bool WebSocketUpgrade = false;
    std::map<std::string, std::string> Params;  // ":name" segments of the route

    std::string Header(std::string_view name) const { return HeaderValue(Headers, name); }
    // The first value of a query parameter, percent-decoded.
    std::string Query(std::string_view name) const;
    // How many times the query names the parameter.
    size_t QueryCount(std::string_view name) const;
    // The first value of a field of a URL-encoded form body; empty for any
    // other body.
    std::string Form(std::string_view name) const;
};

struct Response {
    int Status = 0;  // 0: nothing set yet (200 when written)
    HeaderList Headers;
    std::string Body;
    bool BodyWritten = false;

    void SetStatus(int s) { Status = s; }
    // Replaces every header of this name.
    void SetHeader(const std::string& name, const std::string& value);
    void Write(std::string_view data) {
        Body.append(data);
        BodyWritten = true;
    }
    bool Written() const { return Status != 0 || BodyWritten; }
    std::string Header(std::string_view name) const { return HeaderValue(Headers, name); }
};

// The standard reason text of a status ("Not Found").
std::string StatusText(int status);

}  // namespace pellwin::httpserver
