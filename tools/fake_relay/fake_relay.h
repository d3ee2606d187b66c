#pragma once
// A relay server on 127.0.0.1 for tests, qerpc over TCP. RelayStepOne (110)
// is answered with the session key; RelayStepThree (112) is pushed on the
// same link once the test says the device has joined; from then on every
// other request on the link is passed to a camera (a qerpc peer on
// 127.0.0.1 under the same key) and its answer passed back.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "peer_client.h"
#include "qerpc_peer.h"

namespace fake_relay {

constexpr uint64_t kStepOne = 110;
constexpr uint64_t kStepThree = 112;

class FakeRelay {
public:
    struct Config {
        qerpc_peer::Bytes key;
        std::string sessionKey;
        uint16_t cameraPort = 0;  // the camera the link is bridged to
        uint64_t stepOneCode = 0;  // non-zero: step one refused with it
        std::chrono::seconds lifetime{120};
    };

    explicit FakeRelay(Config cfg);
    bool Start(std::string& error) { return peer_.Start(error); }
    void Stop() { peer_.Stop(); }
    uint16_t Port() const { return peer_.Port(); }
    qerpc_peer::QerpcPeer& Peer() { return peer_; }

    // Connects to the camera and pushes step three with this did; false when
    // no link asked step one or the camera cannot be reached.
    bool SendStepThree(const std::string& did, uint64_t seq, std::string& error);

private:
    std::optional<qerpc_peer::Reply> bridge(const qerpc_peer::Frame& f);

    Config cfg_;
    std::mutex mu_;  // the camera link: one request at a time
    std::unique_ptr<qerpc_peer::PeerClient> camera_;
    std::atomic<bool> bridged_{false};
    qerpc_peer::QerpcPeer peer_;
};

}  // namespace fake_relay
