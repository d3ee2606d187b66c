#pragma once
// The fake cloud's state: what it knows, the tokens it issued, scripts and
// records, under one mutex; requests are answered on the server's thread.
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "fake_cloud.h"
#include "fake_http/http_server.h"

namespace fake_cloud {

struct Account {
    std::string passwordMd5;  // the double MD5
    std::string userId;
};

struct FakeCloud::Core {
    explicit Core(Config c) : cfg(std::move(c)) {}

    Config cfg;
    fake_http::Server server;
    std::string caPath;
    bool caPathOwned = false;

    std::mutex mutex;
    std::condition_variable changed;
    uint64_t generation = 0;
    fake_http::ScriptBook scripts;
    std::map<std::string, Account> accounts;          // by mobile or e-mail
    std::map<std::string, std::string> accessTokens;  // token -> user id
    std::map<std::string, std::string> refreshTokens;
    std::vector<Country> countries;
    std::optional<int> countryTotal;
    std::vector<Domain> domains;
    std::vector<Device> devices;
    std::optional<long long> deviceTotal;
    std::map<int, int> failingPages;
    std::vector<HttpRecord> records;

    void notifyLocked() {
        ++generation;
        changed.notify_all();
    }

    // cloud_routes.cpp
    fake_http::Answer answer(int connection, const fake_http::Request& req);
    fake_http::Answer authUser(const RouteScript& script, HttpRecord& rec);
};

}  // namespace fake_cloud
