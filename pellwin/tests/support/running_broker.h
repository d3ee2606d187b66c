// The fake message-queue broker on a free port of 127.0.0.1, and a broker
// client of a session's settings connected to it, as a session holds one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "fake_qemq_broker.h"
#include "qemq/qemqclient.h"
#include "support/run_key.h"
#include "testsupport/wait.h"
#include "uauser/config.h"

namespace pellwin::testsupport {

class RunningBroker {
public:
    RunningBroker(const std::string& account, const std::string& password) {
        fake_qemq_broker::FakeQemqBroker::Config cfg;
        cfg.key = RunKey();
        cfg.account = account;
        cfg.password = password;
        broker_ = std::make_unique<fake_qemq_broker::FakeQemqBroker>(cfg);
        std::string error;
        EXPECT_TRUE(broker_->Start(error)) << error;
    }
    ~RunningBroker() { broker_->Stop(); }

    // A client on the session's settings, pointed here and subscribed.
    std::shared_ptr<qemq::QEMQClient> Connect(const uauser::ConfigPtr& conf) {
        conf->iotgwAddr = "127.0.0.1";
        conf->iotgwPort = broker_->Port();
        auto c = std::make_shared<qemq::QEMQClient>(conf);
        c->SetTransports({"tcp"});
        const size_t before = broker_->Subscribes().size();
        c->Start();
        EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return broker_->Subscribes().size() > before; },
                                                   std::chrono::seconds(30)));
        return c;
    }
    // The clients' disconnect requests so far.
    size_t Disconnects() const {
        size_t n = 0;
        for (const auto& f : broker_->Peer().Frames()) n += f.cmdId == fake_qemq_broker::kDisconnect && f.rpcType == packets::kRPCRequest;
        return n;
    }
    // No client link left open.
    bool WaitNoLink() const { return broker_->Peer().WaitLive(0, std::chrono::seconds(20)); }

private:
    std::unique_ptr<fake_qemq_broker::FakeQemqBroker> broker_;
};

}  // namespace pellwin::testsupport
