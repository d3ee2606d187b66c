#pragma once
// A gateway on loopback for the agent's port mapping: the description of
// one IP connection service and the control calls the mapping makes (the
// outside address, adding and deleting a TCP mapping), each recorded.
// `failAdd` answers every add with a control error (the add is still
// recorded).
#include <mutex>
#include <string>
#include <vector>

#include "http_server.h"

namespace fake_http {

class IgdStub {
public:
    struct Added {
        std::string externalPort, internalPort, internalClient, protocol;
    };
    struct Options {
        std::string externalIp = "203.0.113.7";
        bool failAdd = false;
    };

    bool start(Options options);
    void stop();
    // Where the agent's `upnp_igd_url` points.
    std::string descriptionUrl() const;

    std::vector<std::string> actions() const;  // control calls in order
    std::vector<Added> added() const;
    std::vector<std::string> deletedPorts() const;

private:
    Answer answer(const Request& req);

    Options options_;
    Server server_;
    mutable std::mutex mu_;
    std::vector<std::string> actions_;
    std::vector<Added> added_;
    std::vector<std::string> deleted_;
};

}  // namespace fake_http
