// The signature of the MJPEG link: an HMAC over the device id and the request
// time under this installation's secret, so a link opens one camera for a
// bounded time and cannot be made without the secret.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellwin::global {

// A link older (or newer) than this, against the checker's clock, is refused.
constexpr int64_t kFlvSignMaxAgeSec = 300;

// The first 32 lower-case hex digits of HMAC-SHA256(secret, did + "_" + time).
std::string GetFlvSignKey(std::string_view did, int64_t reqTime);

// True when `signKey` is the signature of (did, reqTime) and reqTime lies
// within kFlvSignMaxAgeSec of `now`. Compares in constant time.
bool VerifyFlvSignKey(std::string_view did, int64_t reqTime, std::string_view signKey, int64_t now);
bool VerifyFlvSignKey(std::string_view did, int64_t reqTime, std::string_view signKey);

// The secret both functions use. Until one is set, a random one made on first
// use: links then hold only for this process's life.
void SetFlvSignSecret(std::string secret);

}  // namespace pellwin::global
