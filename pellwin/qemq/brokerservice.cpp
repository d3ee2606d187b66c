#include "qemq/brokerservice.h"

#include "logs/qelog.h"
#include "qemq/qemqd/QEMQConnect.qerpc.h"
#include "qemq/qemqd/QEMQDisconnect.qerpc.h"
#include "qemq/qemqd/QEMQGetClientID.qerpc.h"
#include "qemq/qemqd/QEMQGetSublist.qerpc.h"
#include "qemq/qemqd/QEMQPing.qerpc.h"
#include "qemq/qemqd/QEMQPublish.qerpc.h"
#include "qemq/qemqd/QEMQSubscribe.qerpc.h"
#include "qemq/qemqd/QEMQUnSub.qerpc.h"

namespace pellwin::qemq {
namespace {

using EventsPtr = std::shared_ptr<const BrokerEvents>;

std::string connText(const qerpc::RPCConnPtr& conn) { return conn ? conn->String() : std::string("<nil>"); }

// Requests the broker has no business sending are left unanswered; answers
// nobody waited for are logged the way each command's row asks.
template <typename Req, typename Resp>
class BrokerCtl : public qerpc::Rpcer<Req, Resp> {
public:
    explicit BrokerCtl(EventsPtr ev) : ev_(std::move(ev)) {}
    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override {}
    Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, Req&) override { return Ok(); }
    Status RespHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, Resp& resp) override {
        if (pkt.Code != 0) {
            logs::DefaultLog()->Errorf("%s, %s, Seq: %d, Response recv error code: %d.", connText(conn), pkt.CmdName,
                                       pkt.CmdSeq, pkt.Code);
            return Ok();
        }
        OnAnswer(conn, resp);
        return Ok();
    }
    virtual void OnAnswer(const qerpc::RPCConnPtr&, Resp&) {}

protected:
    EventsPtr ev_;
};

class GetClientIDCtl : public BrokerCtl<QEMQGetClientID::Req, QEMQGetClientID::Resp> {
public:
    using BrokerCtl::BrokerCtl;
    void OnAnswer(const qerpc::RPCConnPtr& conn, QEMQGetClientID::Resp& resp) override {
        logs::DefaultLog()->Infof("%s, QEMQGetClientID, client_id: %s.", connText(conn), resp.client_id());
    }
};

class PingCtl : public BrokerCtl<QEMQPing::Req, QEMQPing::Resp> {
public:
    using BrokerCtl::BrokerCtl;
    void OnAnswer(const qerpc::RPCConnPtr& conn, QEMQPing::Resp& resp) override {
        if (resp.outside_ipaddr().empty()) return;
        logs::DefaultLog()->Debugf("%s, QEMQPing, outside_ipaddr: %s.", connText(conn), resp.outside_ipaddr());
        if (ev_->outsideAddr) ev_->outsideAddr(resp.outside_ipaddr());
    }
};

class GetSublistCtl : public BrokerCtl<QEMQGetSublist::Req, QEMQGetSublist::Resp> {
public:
    using BrokerCtl::BrokerCtl;
    void OnAnswer(const qerpc::RPCConnPtr& conn, QEMQGetSublist::Resp& resp) override {
        for (const auto& t : resp.topics())
            logs::DefaultLog()->Infof("%s, QEMQGetSublist, topic: %s.", connText(conn), t.topic());
    }
};

// The broker's deliveries are answered at once with their msg_id; the
// message itself goes on from there.
class PublishCtl : public BrokerCtl<QEMQPublish::Req, QEMQPublish::Resp> {
public:
    using BrokerCtl::BrokerCtl;
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, QEMQPublish::Req& req) override {
        if (!conn) return Error("QEMQPublish, no connection to answer on");
        QEMQPublish::Resp resp;
        resp.set_msg_id(req.msg_id());
        pkt.Code = 0;
        auto w = qerpc::WriteResp(*conn, pkt, &resp);
        if (!w.ok()) {
            logs::DefaultLog()->Errorf("%s, %s, 写回应错误: %s.", connText(conn), pkt.CmdName, w.error());
            return w.error();
        }
        if (ev_->publish) ev_->publish(std::move(req));
        return Ok();
    }
    void OnAnswer(const qerpc::RPCConnPtr& conn, QEMQPublish::Resp& resp) override {
        logs::DefaultLog()->Infof("%s, QEMQPublish, msg_id: %s, g_msgid: %s.", connText(conn), resp.msg_id(),
                                  resp.g_msgid());
    }
};

class DisconnectCtl : public BrokerCtl<QEMQDisconnect::Req, QEMQDisconnect::Resp> {
public:
    using BrokerCtl::BrokerCtl;
    Status ReqHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket&, QEMQDisconnect::Req& req) override {
        logs::DefaultLog()->Warnf("%s, QEMQDisconnect from the broker, close_code: %d.", connText(conn),
                                  req.close_code());
        if (ev_->disconnect) ev_->disconnect(req.close_code());
        return Ok();
    }
    Status RespHandle(const qerpc::RPCConnPtr& conn, packets::CmdPacket& pkt, QEMQDisconnect::Resp& resp) override {
        BrokerCtl::RespHandle(conn, pkt, resp);
        if (conn) conn->Close();
        return Ok();
    }
};

}  // namespace

qerpc::ServicePtr NewBrokerService(std::shared_ptr<const BrokerEvents> ev) {
    auto s = std::make_shared<qerpc::Service>();
    QEMQGetClientID::RegisterService(*s, std::make_shared<GetClientIDCtl>(ev));
    QEMQConnect::RegisterService(*s, std::make_shared<BrokerCtl<QEMQConnect::Req, QEMQConnect::Resp>>(ev));
    QEMQPublish::RegisterService(*s, std::make_shared<PublishCtl>(ev));
    QEMQSubscribe::RegisterService(*s, std::make_shared<BrokerCtl<QEMQSubscribe::Req, QEMQSubscribe::Resp>>(ev));
    QEMQUnSub::RegisterService(*s, std::make_shared<BrokerCtl<QEMQUnSub::Req, QEMQUnSub::Resp>>(ev));
    QEMQPing::RegisterService(*s, std::make_shared<PingCtl>(ev));
    QEMQDisconnect::RegisterService(*s, std::make_shared<DisconnectCtl>(ev));
    QEMQGetSublist::RegisterService(*s, std::make_shared<GetSublistCtl>(ev));
    return s;
}

}  // namespace pellwin::qemq
