#pragma once
// A datagram relay between ports of 127.0.0.1 for tests of lossy links:
// datagrams sent to its front port go on to the target port from its back
// socket, and what the target sends back goes to the last address heard on
// the front. A share of the datagrams of each direction is dropped, another
// share optionally held back and sent after the next one (reordered), both
// from a seeded generator. It stops by itself after its lifetime.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace udp_lossy_relay {

class LossyRelay {
public:
    struct Config {
        uint16_t target = 0;   // the port behind the relay
        uint16_t port = 0;     // the front port; 0: any free port
        double loss = 0;       // share dropped, each direction, 0..1
        double reorder = 0;    // share held back behind the next datagram
        uint32_t seed = 1;
        std::chrono::seconds lifetime{120};
    };
    struct Stats {
        uint64_t forwarded = 0;
        uint64_t dropped = 0;
        uint64_t reordered = 0;
    };

    explicit LossyRelay(Config cfg);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    bool Start(std::string& error);
    void Stop();
    uint16_t Port() const { return frontPort_; }
    uint16_t BackPort() const { return backPort_; }
    void SetLoss(double share);
    Stats GetStats() const;

private:
    struct Held {
        std::vector<uint8_t> data;
        bool toTarget = false;
        bool present = false;
    };
    void loop();
    // Drops, holds back or sends one datagram.
    void pass(const uint8_t* data, size_t n, bool toTarget);
    void send(const uint8_t* data, size_t n, bool toTarget);

    Config cfg_;
    int front_ = -1;
    int back_ = -1;
    int wakeFd_ = -1;
    uint16_t frontPort_ = 0;
    uint16_t backPort_ = 0;
    sockaddr_in client_{};
    bool haveClient_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::mt19937 rng_;
    double loss_;
    Held held_[2];  // per direction
    Stats stats_;
    std::thread thread_;
};

}  // namespace udp_lossy_relay
