#pragma once
// A message-queue broker on 127.0.0.1 for tests, over tcp or udp. It checks
// the account and password of QEMQConnect and answers with a scripted
// sequence of codes (the last one repeating) and the heart-beat interval;
// answers QEMQPing with the outside address it saw, QEMQSubscribe and
// QEMQDisconnect; pushes QEMQPublish requests on the user's notification
// topic and records their answers; and can force a disconnect.
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "qemq/qemqd/QEMQConnect.pb.h"
#include "qemq/qemqd/QEMQPublish.pb.h"
#include "qemq/qemqd/QEMQSubscribe.pb.h"
#include "qerpc_peer.h"

namespace fake_qemq_broker {

constexpr uint64_t kConnect = 12;
constexpr uint64_t kPublish = 13;
constexpr uint64_t kSubscribe = 17;
constexpr uint64_t kPing = 19;
constexpr uint64_t kDisconnect = 20;
constexpr uint64_t kBadLogin = 401;

class FakeQemqBroker {
public:
    struct Config {
        std::string proto = "tcp";  // tcp or udp
        qerpc_peer::Bytes key;
        std::string account;
        std::string password;
        std::vector<uint64_t> connectCodes{0};  // one per QEMQConnect, the last repeating
        uint32_t hbInterval = 30;
        std::chrono::seconds lifetime{120};
    };

    explicit FakeQemqBroker(Config cfg);
    bool Start(std::string& error) { return peer_.Start(error); }
    void Stop() { peer_.Stop(); }
    uint16_t Port() const { return peer_.Port(); }
    qerpc_peer::QerpcPeer& Peer() { return peer_; }

    // "/qorv/2u/notify/<uid>"
    static std::string NotifyTopic(const std::string& uid);

    // Pushes a publish request to every link; the links it went to.
    int Publish(const QEMQPublish::Req& req);
    // The answers to pushed publishes, in arrival order.
    std::vector<QEMQPublish::Resp> PublishAnswers() const;
    bool WaitPublishAnswers(size_t n, std::chrono::milliseconds timeout) const;
    // A disconnect request with this close code to every link.
    int ForceDisconnect(int32_t closeCode);

    std::vector<QEMQConnect::Req> Connects() const;
    std::vector<QEMQSubscribe::Req> Subscribes() const;

private:
    qerpc_peer::QerpcPeer peer_;
    std::atomic<uint64_t> seq_{1000};
};

}  // namespace fake_qemq_broker
