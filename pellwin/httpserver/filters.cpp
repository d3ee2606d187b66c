/*
 * Makes three request filters: a refusal of foreign origins, a token check and the CORS headers.
 * Each factory moves its settings into the returned closure, which reads the request, writes only
 * to ctx.Resp and returns false once it has answered. A request with a body meets the filters
 * twice, first with its head alone, so their verdict rests on headers and method rather than on
 * the body.
 */
#include "httpserver/filters.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>

#include "baselib/common/text.h"
#include "httpserver/envelope.h"

namespace pellwin::httpserver {

namespace {

const char* const kMethods = "GET,POST,PUT,DELETE,OPTIONS";
// Must list the same methods as kMethods: a preflight is checked against this list but answered
// with that string.
const char* const kMethodList[] = {"GET", "POST", "PUT", "DELETE", "OPTIONS"};
const char* const kAllowedHeaders[] = {"Origin", "Authorization", "Access-Control-Allow-Origin",
                                       "Access-Control-Allow-Headers", "Content-Type"};
// The same names as kAllowedHeaders, joined for ordinary answers; a change to one belongs in both.
const char* const kAllowedHeaderList =
    "Origin,Authorization,Access-Control-Allow-Origin,Access-Control-Allow-Headers,Content-Type";
const char* const kExposed = "Content-Length,Access-Control-Allow-Origin,Access-Control-Allow-Headers,Content-Type";

bool listed(const std::vector<std::string>& list, const std::string& v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The HTTP status and the envelope's result are separate codes: a foreign origin gets status 403
// with result 102. BodyWritten is set by hand because Body is assigned directly.
void refuse(HttpContext& ctx, int status, uint64_t result, const std::string& text, bool compact) {
    ctx.Resp.Status = status;
    ctx.Resp.SetHeader("Content-Type", kEnvelopeContentType);
    ctx.Resp.Body = FailureEnvelope(result, text, compact);
    ctx.Resp.BodyWritten = true;
}

}  // namespace

Filter OriginRule(std::string clientOrigin, std::vector<std::string> allowed, bool compact) {
    return [clientOrigin = std::move(clientOrigin), allowed = std::move(allowed), compact](HttpContext& ctx) {
        const std::string origin = ctx.Req.Header("Origin");
        // A request without an Origin header passes. The others are compared as whole strings, so
        // scheme, port and letter case must match the setting exactly.
        if (origin.empty() || origin == clientOrigin || listed(allowed, origin)) return true;
        refuse(ctx, 403, 102, "origin not allowed", compact);
        return false;
    };
}

Filter TokenCheck(std::string token, bool compact, OwnCredentialLookup ownCredentialOf) {
    return [token = std::move(token), compact, ownCredentialOf = std::move(ownCredentialOf)](HttpContext& ctx) {
        // An empty configured token turns this filter off, including the lookup of own
        // credentials.
        if (token.empty()) return true;
        // The lookup itself may be unset. Where it finds an own credential, that check alone
        // decides and the shared token is not looked at; otherwise the shared token applies.
        if (const OwnCredential* own = ownCredentialOf ? ownCredentialOf(ctx.Req) : nullptr) {
            const auto refused = own->check(ctx.Req);
            if (!refused) return true;
            refuse(ctx, refused->status, refused->result, refused->text, compact);
            return false;
        }
        // The sizes must be compared first, since CRYPTO_memcmp reads token.size() bytes from both
        // sides and would run past a shorter header.
        const std::string given = ctx.Req.Header(kTokenHeader);
        // The length is no secret; the bytes are compared in constant time.
        if (given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0) return true;
        refuse(ctx, 401, 201, "token check failed", compact);
        return false;
    };
}

Filter Cors(std::vector<std::string> allowed) {
    return [allowed = std::move(allowed)](HttpContext& ctx) {
        const std::string origin = ctx.Req.Header("Origin");
        // An unlisted origin is let through without CORS headers, which leaves the browser to
        // withhold the reply from the page; refusing the request is OriginRule's work.
        if (origin.empty() || !listed(allowed, origin)) return true;
        Response& r = ctx.Resp;
        const std::string wantMethod = ctx.Req.Header("Access-Control-Request-Method");
        const std::string wantHeaders = ctx.Req.Header("Access-Control-Request-Headers");
        // The answer names the caller's origin, so a cache must keep a separate copy for each one.
        r.SetHeader("Vary", "Origin");
        // A preflight. An OPTIONS request without either header is an ordinary one and goes on to
        // its route.
        if (ctx.Req.Method == "OPTIONS" && (!wantMethod.empty() || !wantHeaders.empty())) {
            if (std::find(std::begin(kMethodList), std::end(kMethodList), wantMethod) != std::end(kMethodList))
                r.SetHeader("Access-Control-Allow-Methods", kMethods);
            std::string headers;
            size_t start = 0;
            // Keeps the asked headers that are allowed, in the client's own spelling:
            // "content-type, X-Foo" yields "content-type". A trailing comma leaves one empty item,
            // which is skipped.
            while (start <= wantHeaders.size() && !wantHeaders.empty()) {
                const size_t comma = wantHeaders.find(',', start);
                const std::string h =
                    trim(wantHeaders.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                for (const char* a : kAllowedHeaders)
                    if (!h.empty() && EqualFold(h, a)) {
                        headers += (headers.empty() ? "" : ",") + h;
                        break;
                    }
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (!headers.empty()) r.SetHeader("Access-Control-Allow-Headers", headers);
            r.SetHeader("Access-Control-Allow-Credentials", "true");
            // The origin is echoed because browsers refuse "*" when credentials are allowed.
            r.SetHeader("Access-Control-Allow-Origin", origin);
            r.SetHeader("Access-Control-Expose-Headers", kExposed);
            if (r.Status == 0) r.Status = 200;
            return false;
        }
        // Set before the handler runs, so that its answer, an error included, can be read by the
        // page.
        r.SetHeader("Access-Control-Allow-Origin", origin);
        r.SetHeader("Access-Control-Allow-Credentials", "true");
        r.SetHeader("Access-Control-Allow-Methods", kMethods);
        r.SetHeader("Access-Control-Allow-Headers", kAllowedHeaderList);
        r.SetHeader("Access-Control-Expose-Headers", kExposed);
        return true;
    };
}

}  // namespace pellwin::httpserver
