#pragma once
// The one fake of the client's update service: HTTPS on 127.0.0.1 with a
// test CA made at start (written to caFile()), serving
//   /<product>/<arch>/manifest.json   the manifest it builds (or a raw text)
//   /<product>/<arch>/manifest.sig    its Ed25519 signature (64 bytes)
//   /packages/<name>                  the package
// as the current script says, recording every request.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_http/http_records.h"
#include "fake_update/update_keys.h"

namespace fake_update {

using fake_http::HttpRecord;

enum class Signature {
    Good,      // the manifest's bytes signed with the configured key
    Bad,       // that signature with one bit flipped
    OtherKey,  // signed with a key of the fake's own
    Missing,   // 404
};

enum class Delivery {
    Whole,             // the package with its length
    Truncated,         // half of it, then the connection is cut
    Oversized,         // the package and as many bytes again under one length
    NoLength,          // the package, no Content-Length, ended by closing
    Throttled,         // throttleBytes every throttleMs
    NotFound,          // 404
    ServerError,       // 500
    OffHostRedirect,   // 302 to the same server under the name "localhost"
    SameHostRedirect,  // 302 to another path of this host
};

struct Script {
    std::string version = "V1.2.3.5";
    std::optional<std::string> product;  // default: the configured one
    std::optional<std::string> arch;
    std::optional<std::string> url;      // default: packageUrl()
    std::optional<long long> size;       // default: the package's size
    std::optional<std::string> sha256;   // default: the package's digest
    std::optional<std::string> rawManifest;  // served (and signed) as it stands
    Signature signature = Signature::Good;
    int manifestStatus = 200;            // another status answers the manifest with it
    bool manifestOffHostRedirect = false;
    Delivery delivery = Delivery::Whole;
    size_t throttleBytes = 64;
    int throttleMs = 20;
};

class FakeUpdate {
public:
    struct Config {
        std::string address = "127.0.0.1";
        int port = 0;
        std::string product = "Ostrel";
        std::string arch = "x64";
        std::string privateKey;  // 32 raw bytes (makeKeyPair)
        std::string caFile;      // empty: a temporary file
    };

    explicit FakeUpdate(Config cfg);
    ~FakeUpdate();
    FakeUpdate(const FakeUpdate&) = delete;
    FakeUpdate& operator=(const FakeUpdate&) = delete;

    bool start();
    void stop();
    int port() const;
    // "https://127.0.0.1:<port>"
    std::string baseUrl() const;
    // Where the package is served on this host.
    std::string packageUrl() const;
    const std::string& caFile() const;

    void setPackage(std::string bytes);
    void setScript(Script script);
    // The manifest text the current script serves.
    std::string manifestText();

    std::vector<HttpRecord> requests();
    // Requests whose path ends with `suffix` ("manifest.json", "ostrel.pkg").
    std::vector<HttpRecord> requests(const std::string& suffix);
    void clearRecords();
    bool waitFor(const std::function<bool()>& pred, int timeoutMs);

    struct Core;

private:
    std::unique_ptr<Core> core_;
};

}  // namespace fake_update
