/*
 * Answers an update client over HTTPS with a manifest, its signature and a package, all built per
 * request from the current script. The server's handler calls Core::answer, which takes the mutex,
 * picks the route, builds the reply, stores a record and wakes the waiters. The setters replace
 * the script or the package under the same mutex, so a request sees one consistent state. Methods
 * ending in Locked expect the caller to hold that mutex. The manifest is not cached: a script
 * changed between fetching the manifest and its signature makes the two disagree.
 */
#include "fake_update.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "cloud_tls.h"
#include "fake_http/http_server.h"
#include "fake_http/http_wait.h"

namespace fake_update {

namespace {

// This name is subject to the scripted delivery; the moved name below yields the whole package
// whatever the delivery is.
const char kPackageName[] = "ostrel.pkg";
const char kMovedName[] = "moved.pkg";

// Escapes just quotes and backslashes, so a"b becomes "a\"b"; other characters pass through
// unchanged.
std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

struct FakeUpdate::Core {
    // The second key is made once per service, so OtherKey signatures are well formed but fail
    // against the configured public key.
    explicit Core(Config c) : cfg(std::move(c)), otherKey(makeKeyPair().privateKey) {}

    Config cfg;
    std::string otherKey;
    fake_http::Server server;
    std::string caPath;
    // When set, the destructor deletes the CA file.
    bool caPathOwned = false;

    // Guards the generation, script, package and records below.
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t generation = 0;
    Script script;
    std::string package;
    std::vector<HttpRecord> records;

    std::string prefix() const { return "/" + cfg.product + "/" + cfg.arch + "/"; }
    // The port is asked of the server, because cfg.port defaults to 0 and then names no real port.
    std::string hostUrl(const std::string& host) const { return "https://" + host + ":" + std::to_string(server.port()); }

    // A raw manifest wins over all other fields. Otherwise each unset option falls back to the
    // real value, so a 3-byte package gives "size":3, while a set option lets a validly signed
    // manifest contradict the package.
    std::string manifestLocked() const {
        if (script.rawManifest) return *script.rawManifest;
        const long long size = script.size.value_or(static_cast<long long>(package.size()));
        return "{\"product\":" + jsonText(script.product.value_or(cfg.product)) +
               ",\"arch\":" + jsonText(script.arch.value_or(cfg.arch)) + ",\"version\":" + jsonText(script.version) +
               ",\"url\":" + jsonText(script.url.value_or(hostUrl(cfg.address) + "/packages/" + kPackageName)) +
               ",\"size\":" + std::to_string(size) + ",\"sha256\":" + jsonText(script.sha256.value_or(sha256Hex(package))) +
               "}";
    }

    fake_http::Answer signatureLocked() const {
        fake_http::Answer a;
        const std::string manifest = manifestLocked();
        switch (script.signature) {
        case Signature::Good: a.body = sign(cfg.privateKey, manifest); break;
        case Signature::Bad:
            a.body = sign(cfg.privateKey, manifest);
            // Flipping one bit keeps the length at 64, so only verification can fail. The check
            // matters because sign returns an empty string on failure.
            if (!a.body.empty()) a.body[5] = static_cast<char>(a.body[5] ^ 0x10);
            break;
        case Signature::OtherKey: a.body = sign(otherKey, manifest); break;
        case Signature::Missing: a.status = 404; break;
        }
        a.headers = {{"Content-Type", "application/octet-stream"}};
        return a;
    }

    // With `moved` set the delivery mode is skipped, so a redirect ends at the real bytes instead
    // of at another redirect.
    fake_http::Answer packageLocked(bool moved) const {
        fake_http::Answer a;
        a.headers = {{"Content-Type", "application/octet-stream"}};
        a.body = package;
        if (moved) return a;
        switch (script.delivery) {
        case Delivery::Whole: break;
        // The body stays whole and only the sent count is halved: of 1000 bytes, 500 go out.
        case Delivery::Truncated: a.bodyBytesSent = package.size() / 2; break;
        case Delivery::Oversized: a.body += package; break;
        case Delivery::NoLength: a.noLength = true; break;
        case Delivery::Throttled:
            a.throttleBytes = script.throttleBytes;
            a.throttleMs = script.throttleMs;
            break;
        case Delivery::NotFound:
            a.status = 404;
            a.body = "not found";
            break;
        case Delivery::ServerError:
            a.status = 500;
            a.body = "server error";
            break;
        case Delivery::OffHostRedirect: return redirect(hostUrl("localhost") + "/packages/" + kPackageName);
        case Delivery::SameHostRedirect: return redirect(hostUrl(cfg.address) + "/packages/" + kMovedName);
        }
        return a;
    }

    static fake_http::Answer redirect(const std::string& location) {
        fake_http::Answer a;
        a.status = 302;
        a.body = "moved";
        a.headers = {{"Location", location}, {"Content-Type", "text/plain"}};
        return a;
    }

    // Fills the record before taking the lock, then holds the lock from routing to recording, so
    // the reply and its record come from the same script.
    fake_http::Answer answer(int connection, const fake_http::Request& req) {
        HttpRecord rec;
        rec.connection = connection;
        rec.method = std::string(req.method_string());
        rec.target = std::string(req.target());
        // Cuts the query: "/a?b=1" gives "/a". Without a '?' find returns npos and the whole
        // target is kept.
        rec.route = rec.target.substr(0, rec.target.find('?'));
        rec.headers = fake_http::headersOf(req);
        rec.body = req.body();
        rec.at = fake_http::Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        fake_http::Answer a;
        if (req.method() != fake_http::http::verb::get) {
            a.status = 405;
        } else if (rec.route == prefix() + "manifest.json") {
            // The host test ends the redirect: the second request arrives as "localhost" and gets
            // the manifest.
            if (script.manifestOffHostRedirect && hostOf(rec) != "localhost") {
                a = redirect(hostUrl("localhost") + rec.route);
            } else if (script.manifestStatus != 200) {
                a.status = script.manifestStatus;
                a.body = "refused";
            } else {
                a.body = manifestLocked();
                a.headers = {{"Content-Type", "application/json"}};
            }
        } else if (rec.route == prefix() + "manifest.sig") {
            // The signature route ignores manifestStatus and the manifest redirect; only
            // script.signature shapes it.
            a = signatureLocked();
        } else if (rec.route == std::string("/packages/") + kPackageName && hostOf(rec) != "localhost") {
            a = packageLocked(false);
        } else if (rec.route == std::string("/packages/") + kPackageName ||
                   rec.route == std::string("/packages/") + kMovedName) {
            // Reached through a redirect: the bytes themselves.
            a = packageLocked(true);
        } else {
            a.status = 404;
            a.body = "not found";
        }
        // Copied after routing, so the record holds the status really chosen.
        rec.status = a.status;
        rec.routeRan = true;
        records.push_back(std::move(rec));
        // Raised under the mutex together with the new record, so a waiter that sees the new
        // number also finds the record.
        ++generation;
        changed.notify_all();
        return a;
    }

    // Drops the port, so "localhost:8443" gives "localhost"; a missing header gives an empty
    // string, which counts as not being localhost.
    static std::string hostOf(const HttpRecord& rec) {
        auto it = rec.headers.find("host");
        if (it == rec.headers.end()) return std::string();
        return it->second.substr(0, it->second.rfind(':'));
    }
};

FakeUpdate::FakeUpdate(Config cfg) : core_(std::make_unique<Core>(std::move(cfg))) {
    core_->package = std::string(4096, '\0');
    // A fixed pattern of 3, 10, 17 and so on, modulo 256, makes the default package the same in
    // every run.
    for (size_t i = 0; i < core_->package.size(); ++i) core_->package[i] = static_cast<char>(i * 7 + 3);
}

FakeUpdate::~FakeUpdate() {
    // The handler holds a reference to Core, so the server is stopped before Core is destroyed.
    stop();
    if (core_->caPathOwned && !core_->caPath.empty()) ::unlink(core_->caPath.c_str());
}

bool FakeUpdate::start() {
    auto& c = *core_;
    // Set only while empty, so a later start keeps the path already in use.
    if (c.caPath.empty()) c.caPath = c.cfg.caFile;
    return fake_cloud::startHttps(c.server, c.cfg.address, c.cfg.port, c.caPath, c.caPathOwned,
                                  [&c](int connection, const fake_http::Request& req) { return c.answer(connection, req); });
}

void FakeUpdate::stop() { core_->server.stop(); }

int FakeUpdate::port() const { return core_->server.port(); }

std::string FakeUpdate::baseUrl() const { return core_->hostUrl(core_->cfg.address); }

std::string FakeUpdate::packageUrl() const { return baseUrl() + "/packages/" + kPackageName; }

const std::string& FakeUpdate::caFile() const { return core_->caPath; }

void FakeUpdate::setPackage(std::string bytes) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->package = std::move(bytes);
}

void FakeUpdate::setScript(Script script) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->script = std::move(script);
}

std::string FakeUpdate::manifestText() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->manifestLocked();
}

std::vector<HttpRecord> FakeUpdate::requests() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->records;
}

// Compares the end of the route, without the query; the size test comes first so the subtraction
// cannot wrap. An empty suffix matches every record.
std::vector<HttpRecord> FakeUpdate::requests(const std::string& suffix) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    std::vector<HttpRecord> out;
    for (const HttpRecord& r : core_->records)
        if (r.route.size() >= suffix.size() && r.route.compare(r.route.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(r);
    return out;
}

void FakeUpdate::clearRecords() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // The generation is left alone, so it goes on growing across a clear.
    core_->records.clear();
}

bool FakeUpdate::waitFor(const std::function<bool()>& pred, int timeoutMs) {
    return fake_http::waitForChange(core_->mutex, core_->changed, core_->generation, pred, timeoutMs);
}

}  // namespace fake_update
