#pragma once
// The one fake of the cloud account service: HTTPS on 127.0.0.1 with a
// test CA made at start (written to caFile() for the client to trust).
// Routes: login, logout, refreshtoken (/v3/user/), countrylist
// (/v3/user/), getcountrydomain (/v3/glbs/), dpdevicelist and
// devicestatistics (/v3/userdevice/), dpget and dpset (/v3/iotdp/),
// ioteventput (/v3/mqiotpublic/: a device's event, recorded and answered
// with an empty body), authuser (/v3/authuser/: the account check, answered
// in its own shape {"code", "user_id", "uid"} without the envelope or the
// checks below; "code" 0 for a known user id whose password's double MD5 is
// stored, 201 otherwise).
//
// Before any route logic it checks the JSON type of every body member, the
// signature of signed requests (MD5 of the signing secret followed by the
// decimal "req_time") and that "req_time" lies within 300 s of now, and the
// access token where one is asked. It knows accounts (passwords stored as
// the double MD5), issues tokens with "expires_in", and scripts results,
// totals, pages, data point 19 per device, delays, non-JSON and result-less
// replies and HTTP errors. Every request is recorded with its headers.
//
// Its own result codes: 102 a member of the wrong type or unknown, 201 login
// refused, 202 unknown token, 203 bad signature, 204 "req_time" outside the
// window.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud_records.h"
#include "fake_http/http_json.h"

namespace fake_cloud {

class FakeCloud {
public:
    struct Config {
        std::string address = "127.0.0.1";
        int port = 0;           // 0: a free port, see port()
        std::string clientId;   // what "client_id" / "access_key" must be
        std::string signKey;    // the signing secret
        std::string caFile;     // where the CA is written; empty: a temporary file
        int expiresIn = 7200;   // "expires_in" of issued tokens
        int reqTimeWindow = 300;
        bool keepRecords = true;
    };

    explicit FakeCloud(Config cfg);
    ~FakeCloud();
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;

    bool start();
    void stop();
    int port() const;
    // "https://127.0.0.1:<port>"
    std::string baseUrl() const;
    const std::string& caFile() const;

    // ---- what it knows ----
    // An account reached by its mobile number or e-mail address.
    void addAccount(const std::string& login, const std::string& password, const std::string& userId);
    void setCountries(std::vector<Country> countries);
    // The "total" the country list reports (default: the number of countries).
    void setCountryTotal(std::optional<int> total);
    void setDomains(std::vector<Domain> domains);
    void setDevices(std::vector<Device> devices);
    // The "total" of the device list and statistics (default: the number of devices).
    void setDeviceTotal(std::optional<long long> total);
    // Page `page` of the device list answers `result` (0: none fails).
    void failDevicePage(int page, int result);
    // Access tokens it issued and still takes.
    std::vector<std::string> accessTokens();

    // ---- scripts, by route name ("login", "dpget", ...) ----
    void script(const std::string& route, RouteScript s);
    void scriptOnce(const std::string& route, RouteScript s);
    void clearScripts();

    // ---- records ----
    std::vector<HttpRecord> requests();
    std::vector<HttpRecord> requests(const std::string& route);
    void clearRecords();
    bool waitFor(const std::function<bool()>& pred, int timeoutMs);

    // The signature of a request made at `reqTime`.
    static std::string signature(const std::string& signKey, long long reqTime);
    // The stored form of a password: MD5 hex of its MD5 hex.
    static std::string doubleMd5(const std::string& password);

    struct Core;

private:
    std::unique_ptr<Core> core_;
};

// Route names with their paths.
const std::vector<std::pair<std::string, std::string>>& cloudRoutes();

}  // namespace fake_cloud
