#pragma once
// Starts tools/fake_ftps/fake_ftps.py with /usr/bin/python3 as a child and
// waits for the port it writes; the destructor closes the child's standard
// input, which ends it, and reaps it.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace fake_ftps {

struct Options {
    std::string host = "127.0.0.1";
    std::string mode = "ftps";  // ftps, plain, wrong-name, throttle, silent, fail451, https
    int rate = 1024;            // bytes/s in throttle mode
    bool anonymous = false;     // also serve the tree to anonymous logins
    std::string user;
    std::string password;
    std::string root;    // the tree served
    std::string folder;  // where the port, CA and log files go
};

class FakeFtps {
public:
    explicit FakeFtps(Options options);
    ~FakeFtps();
    FakeFtps(const FakeFtps&) = delete;
    FakeFtps& operator=(const FakeFtps&) = delete;

    // False, with the reason, when the server did not come up within 60 s.
    bool start(std::string* why = nullptr);
    uint16_t port() const { return port_; }
    // The PEM of the CA that signed the server's certificate.
    std::string caFile() const { return options_.folder + "/ca.pem"; }
    // Every line logged so far: "LOGIN user", "CMD RETR path", "HTTP ...".
    std::string log() const;
    // Waits (up to 60 s) until the log holds `needle`.
    bool waitForLog(const std::string& needle) const;

private:
    Options options_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    uint16_t port_ = 0;
};

}  // namespace fake_ftps
