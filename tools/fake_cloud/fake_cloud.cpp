// The fake cloud's life (TLS material, CA file, server) and its
// test-facing calls.
#include "fake_cloud.h"

#include <unistd.h>

#include "cloud_core.h"
#include "cloud_tls.h"
#include "fake_http/http_wait.h"

namespace fake_cloud {

namespace {

std::vector<Country> defaultCountries() {
    return {
        {86, "CN", "中国", "China", "Z", "C"},
        {1, "US", "美国", "United States", "M", "U"},
        {44, "GB", "英国", "United Kingdom", "Y", "U"},
    };
}

}  // namespace

FakeCloud::FakeCloud(Config cfg) : core_(std::make_unique<Core>(std::move(cfg))) {
    core_->countries = defaultCountries();
}

FakeCloud::~FakeCloud() {
    stop();
    if (core_->caPathOwned && !core_->caPath.empty()) ::unlink(core_->caPath.c_str());
}

bool FakeCloud::start() {
    auto& c = *core_;
    if (c.caPath.empty()) c.caPath = c.cfg.caFile;
    return startHttps(c.server, c.cfg.address, c.cfg.port, c.caPath, c.caPathOwned,
                      [&c](int connection, const fake_http::Request& req) { return c.answer(connection, req); });
}

void FakeCloud::stop() { core_->server.stop(); }

int FakeCloud::port() const { return core_->server.port(); }

std::string FakeCloud::baseUrl() const { return "https://" + core_->cfg.address + ":" + std::to_string(port()); }

const std::string& FakeCloud::caFile() const { return core_->caPath; }

void FakeCloud::addAccount(const std::string& login, const std::string& password, const std::string& userId) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->accounts[login] = {doubleMd5(password), userId};
}

void FakeCloud::setCountries(std::vector<Country> countries) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->countries = std::move(countries);
}

void FakeCloud::setCountryTotal(std::optional<int> total) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->countryTotal = total;
}

void FakeCloud::setDomains(std::vector<Domain> domains) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->domains = std::move(domains);
}

void FakeCloud::setDevices(std::vector<Device> devices) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->devices = std::move(devices);
}

void FakeCloud::setDeviceTotal(std::optional<long long> total) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->deviceTotal = total;
}

void FakeCloud::failDevicePage(int page, int result) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->failingPages[page] = result;
}

std::vector<std::string> FakeCloud::accessTokens() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    std::vector<std::string> out;
    for (const auto& [token, user] : core_->accessTokens) out.push_back(token);
    return out;
}

void FakeCloud::script(const std::string& route, RouteScript s) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->scripts.script(route, std::move(s));
}

void FakeCloud::scriptOnce(const std::string& route, RouteScript s) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->scripts.scriptOnce(route, std::move(s));
}

void FakeCloud::clearScripts() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->scripts.clear();
}

std::vector<HttpRecord> FakeCloud::requests() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->records;
}

std::vector<HttpRecord> FakeCloud::requests(const std::string& route) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return fake_http::recordsOf(core_->records, route);
}

void FakeCloud::clearRecords() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->records.clear();
}

bool FakeCloud::waitFor(const std::function<bool()>& pred, int timeoutMs) {
    return fake_http::waitForChange(core_->mutex, core_->changed, core_->generation, pred, timeoutMs);
}

}  // namespace fake_cloud
