#include "fake_qemq_broker.h"

#include <memory>
#include <mutex>

#include "peer_proto.h"
#include "qemq/qemqd/QEMQDisconnect.pb.h"
#include "qemq/qemqd/QEMQPing.pb.h"

namespace fake_qemq_broker {

namespace {

qerpc_peer::Reply answer(const google::protobuf::MessageLite& m) {
    return qerpc_peer::Reply{0, qerpc_peer::Encode(m), 0, false};
}

// The scripted codes of QEMQConnect, taken one per request.
class CodeSequence {
public:
    explicit CodeSequence(std::vector<uint64_t> codes) : codes_(std::move(codes)) {
        if (codes_.empty()) codes_.push_back(0);
    }
    uint64_t Next() {
        std::lock_guard<std::mutex> l(mu_);
        uint64_t c = codes_[std::min(next_, codes_.size() - 1)];
        ++next_;
        return c;
    }

private:
    std::mutex mu_;
    std::vector<uint64_t> codes_;
    size_t next_ = 0;
};

}  // namespace

std::string FakeQemqBroker::NotifyTopic(const std::string& uid) { return "/qorv/2u/notify/" + uid; }

FakeQemqBroker::FakeQemqBroker(Config cfg)
    : peer_(qerpc_peer::ServerConfig(cfg.proto, cfg.key, cfg.lifetime)) {
    auto codes = std::make_shared<CodeSequence>(cfg.connectCodes);
    peer_.SetResponder([cfg, codes](const qerpc_peer::Frame& f) -> std::optional<qerpc_peer::Reply> {
        switch (f.cmdId) {
        case kConnect: {
            QEMQConnect::Req req;
            if (!qerpc_peer::Decode(f.payload, req) || req.account() != cfg.account ||
                req.password() != cfg.password)
                return qerpc_peer::Reply{kBadLogin, qerpc_peer::Bytes(), 0, false};
            uint64_t code = codes->Next();
            if (code != 0) return qerpc_peer::Reply{code, qerpc_peer::Bytes(), 0, false};
            QEMQConnect::Resp resp;
            resp.set_req_timems(req.req_timems());
            resp.set_hb_interval(cfg.hbInterval);
            return answer(resp);
        }
        case kPing: {
            QEMQPing::Resp resp;
            std::string ip = "127.0.0.1";
            int port = 0;
            if (!f.from.empty()) qerpc_peer::SplitAddr(f.from, ip, port);
            resp.set_outside_ipaddr(ip);
            return answer(resp);
        }
        case kSubscribe: {
            QEMQSubscribe::Req req;
            if (!qerpc_peer::Decode(f.payload, req)) return qerpc_peer::Reply{kBadLogin, qerpc_peer::Bytes(), 0, false};
            QEMQSubscribe::Resp resp;
            for (const auto& t : req.topics()) {
                auto* a = resp.add_ans();
                a->set_topic(t.topic());
                a->set_qos(t.qos());
            }
            return answer(resp);
        }
        case kDisconnect:
            return answer(QEMQDisconnect::Resp());
        default:
            return std::nullopt;
        }
    });
}

int FakeQemqBroker::Publish(const QEMQPublish::Req& req) {
    return qerpc_peer::PushRequest(peer_, kPublish, seq_.fetch_add(1), req);
}

std::vector<QEMQPublish::Resp> FakeQemqBroker::PublishAnswers() const {
    return qerpc_peer::Requests<QEMQPublish::Resp>(peer_.Frames(), kPublish, 1);
}

bool FakeQemqBroker::WaitPublishAnswers(size_t n, std::chrono::milliseconds timeout) const {
    return peer_.WaitFrames(
        [n](const std::vector<qerpc_peer::Frame>& f) {
            return qerpc_peer::Requests<QEMQPublish::Resp>(f, kPublish, 1).size() >= n;
        },
        timeout);
}

int FakeQemqBroker::ForceDisconnect(int32_t closeCode) {
    QEMQDisconnect::Req req;
    req.set_close_code(closeCode);
    return qerpc_peer::PushRequest(peer_, kDisconnect, seq_.fetch_add(1), req);
}

std::vector<QEMQConnect::Req> FakeQemqBroker::Connects() const {
    return qerpc_peer::Requests<QEMQConnect::Req>(peer_.Frames(), kConnect);
}

std::vector<QEMQSubscribe::Req> FakeQemqBroker::Subscribes() const {
    return qerpc_peer::Requests<QEMQSubscribe::Req>(peer_.Frames(), kSubscribe);
}

}  // namespace fake_qemq_broker
