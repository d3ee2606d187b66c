#include "LanAuth.qerpc.h"
#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "ravlink/ipc/user/hbanswer.h"
#include "uauser/conninfo.h"
#include "uauser/lanauth.h"
#include "uauser/packethandlers.h"
#include "uauser/ravlink/heartbeat.h"
#include "uauser/ravlink/keepalive.h"
#include "uauser/ravlink/ravlink.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

constexpr std::chrono::milliseconds kLanDialTimeout{3000};

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The session's callbacks behind the connection's attributes.
ConnInfoPtr bridgedInfo(const std::string& did, const std::string& uid, const QorvSdkCBPtr& cb) {
    auto info = std::make_shared<ConnInfo>();
    info->RemoteDid = did;
    if (!cb) return info;
    info->CustomCmdCB = [uid, cb](const std::string& d, const CustomCmd::Req& req,
                                  const qerpc::RPCConnPtr&) -> std::optional<CustomCmd::Resp> {
        auto js = pbjson::ToJson(req);
        if (!js.ok()) return std::nullopt;
        CustomCmd::Resp resp;
        if (!pbjson::FromJson(cb->CustomerCmdCB(uid, d, js.value()), resp)) resp.Clear();
        return resp;
    };
    info->IotCmdCB = [uid, cb](const std::string& d, const ExecIOTCMD::Req& req,
                               const qerpc::RPCConnPtr&) -> std::optional<ExecIOTCMD::Resp> {
        auto js = pbjson::ToJson(req.iot_cmds());
        if (!js.ok()) return std::nullopt;
        ExecIOTCMD::Resp resp;
        const std::string answer = cb->ConnQeiotCmdCB(uid, d, js.value());
        if (!answer.empty() && !pbjson::FromJson(answer, *resp.mutable_iot_cmds())) resp.Clear();
        return resp;
    };
    info->FileRecv = [uid, cb](const std::string& d, uint64_t fid, int64_t size) {
        cb->FileRecvRateCB(uid, d, fid, size);
    };
    info->ROMRATECB = [uid, cb](const std::string& d, int32_t ch, int32_t rate, const qerpc::RPCConnPtr&) {
        cb->FirewareRateCB(uid, d, ch, rate);
    };
    info->FORMATCB = [uid, cb](const std::string& d, int32_t ch, int32_t rate, const qerpc::RPCConnPtr&) {
        cb->StorageFormatRateCB(uid, d, ch, rate);
    };
    return info;
}

}  // namespace

void RegisterKeepAliveAnswers() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto svc = CameraService();
        ConnHB::RegisterService(*svc, ipcuser::NewConnHBAnswerer());
        SyncConn::RegisterService(*svc, ipcuser::NewSyncConnAnswerer());
    });
}

Result<qerpc::TCPCliConnPtr> Ravlink::openLan(const DeviceInfo& dev, uint64_t& failCode) {
    const int port = conf_->lanPort > 0 ? conf_->lanPort : dev.LisPort;
    return openAuthed(Sprintf("tcp://%s:%d", dev.Ipaddr, port), dev, failCode);
}

Result<qerpc::TCPCliConnPtr> Ravlink::openAuthed(const std::string& url, const DeviceInfo& dev, uint64_t& failCode) {
    RegisterKeepAliveAnswers();
    auto dialled = qerpc::DailNoReconn(url, {}, CameraService(), kLanDialTimeout, nullptr);
    if (!dialled.ok()) {
        failCode = 1;
        return Error::Format("qerpc.DailNoReconn(%s), %s", url, dialled.error());
    }
    auto conn = dialled.value();
    // The watchdog decides when the link is dead, not a slow answer; media
    // and commands are handled in the order they came.
    conn->SetautoClose(false);
    conn->SetRunTK(false);

    std::string salt = LanSign();
    if (salt.empty()) salt = dev.Lsign;
    LanAuth::Req req;
    req.set_channel(0);
    req.set_user(did_);
    req.set_pwd(LanProof(did_, salt));
    auto r = LanAuth::NewLanAuthClient(conn).QECall(Context::Background(), req);
    if (!r.ok()) {
        failCode = 1;
        (void)conn->Close();
        return Error::Format("LanAuth.QECall(), %s", r.error());
    }
    if (const uint64_t c = r.value().packet->Code; c != 0) {
        failCode = c;
        (void)conn->Close();
        return Error::Format("LanAuth, Code: %d", c);
    }
    if (SdkVerNumber(dev.SdkVer) > kLanKitThreshold) {
        const std::string& key = r.value().resp->session_key();
        if (key.empty()) {
            logs::DefaultLog()->Warnf("%s, did: %s, LanAuth gave no session key, the default key stays.",
                                      conn->String(), did_);
        } else {
            // Both ways: what we send and what the reader expects.
            conn->SetFixAESKey(bytesOf(key));
            conn->SetAutoCrypt(true, bytesOf(key));
        }
    }
    SetLanSign(salt);
    conf_->SetSign(did_, salt);
    return conn;
}

void Ravlink::setUp(const qerpc::RPCCliConnPtr& conn) {
    const std::string uid = uid_;
    const std::string did = did_;
    const QorvSdkCBPtr cb = conf_->Callbacks();
    (void)conn->SetAttr(std::any(bridgedInfo(did, uid, cb)));
    std::weak_ptr<qerpc::RPCCliConn> weakConn = conn;
    // Both client kinds carry the packet callbacks.
    auto* cbs = dynamic_cast<qerpc::ClientCallbackSet*>(conn.get());
    auto source = [uid, did, weakConn] {
        auto c = weakConn.lock();
        return PacketSource{uid, did, c ? c->String() : std::string()};
    };
    if (cbs) cbs->SetAVCB([cb, source](packets::AVPacket& p, const qerpc::RPCConnPtr&) {
        HandleAVPacket(cb, p, source());
        return Ok();
    });
    if (cbs) cbs->SetFileCB([cb, source](packets::FilePacket& p, const qerpc::RPCConnPtr&) {
        HandleFilePacket(cb, p, source());
        return Ok();
    });
    if (cbs) cbs->SetCustomerCB([cb, source](packets::CustomerPacket& p, const qerpc::RPCConnPtr&) {
        HandleCustomerPacket(cb, p, source());
        return Ok();
    });

    HeartbeatSettings hs;
    hs.hbms = conf_->hbms;
    hs.failhb = conf_->failhb;
    hs.failms = conf_->failms;
    hs.beats = conf_->failhb > 1;
    std::weak_ptr<Ravlink> weak = weak_from_this();
    auto hb = std::make_shared<Heartbeat>(conn, hs, conn->String(), [weak](const std::string&) {
        if (auto self = weak.lock()) self->closeFromTask();
    });
    std::weak_ptr<Heartbeat> weakHb = hb;
    // A TCP link says when it is lost; the watchdog sees a lost UDP one by itself.
    if (auto tcp = std::dynamic_pointer_cast<qerpc::TCPCliConn>(conn)) {
        (void)tcp->SetCloseCB([weakHb](const qerpc::RPCConnPtr&) {
            if (auto h = weakHb.lock()) h->LinkLost();
        });
    }
    auto q = std::make_shared<AVSendQueue>(
        static_cast<size_t>(conf_->audioQueue), static_cast<size_t>(conf_->videoQueue),
        [weakConn](const Bytes& frame) -> Status {
            auto c = weakConn.lock();
            if (!c) return Error("conn is nil");
            auto w = c->Write(frame.data(), frame.size());
            if (!w.ok()) return w.error();
            return Ok();
        },
        conn->String());
    {
        std::lock_guard<std::mutex> l(mu_);
        hb_ = hb;
        queue_ = q;
    }
    q->Start();
    hb->Start();
    // A link lost before its close callback was set is caught here.
    if (conn->IsClose()) hb->LinkLost();
}

Status Ravlink::adopt(const qerpc::RPCCliConnPtr& conn, const std::string& type, const std::string& localip) {
    {
        std::lock_guard<std::mutex> l(mu_);
        conn_ = conn;
        type_ = type;
        localip_ = localip;
        connectedMs_ = common::GetTimeMs();
    }
    code.store(0);
    setUp(conn);
    state_.store(kStateConnected);
    conf_->PoolPut(did_, shared_from_this());
    if (closed_.load()) {
        // Closed while dialling: the new link goes too.
        conf_->PoolDelete(did_, shared_from_this());
        state_.store(kStateIdle);
        (void)conn->Close();
        return Error("conn is close");
    }
    return Ok();
}

Result<std::string> Ravlink::LanDailByDid(const LocalDevs& local) {
    auto dev = local.GetDevByDid(did_);
    if (!dev.ok()) {
        // Like every other failed dial, it leaves the pool: an idle
        // connection there holds its settings, which hold the pool.
        if (state_.load() == kStateIdle) conf_->PoolDelete(did_, shared_from_this());
        return Error::Format("localDevs.GetDevByDid(%s), %s", did_, dev.error());
    }
    const std::string addr = dev.value().Ipaddr;
    if (closed_.load()) return Result<std::string>(addr, Error("conn is close"));
    int idle = kStateIdle;
    if (!state_.compare_exchange_strong(idle, kStateDialling)) {
        if (idle == kStateConnected) return Localip();
        return Result<std::string>(addr, Error::Format("did: %s, dialling already", did_));
    }
    uint64_t fail = 0;
    auto opened = openLan(dev.value(), fail);
    if (!opened.ok()) {
        code.store(fail);
        state_.store(kStateIdle);
        conf_->PoolDelete(did_, shared_from_this());
        logs::DefaultLog()->Warnf("did: %s, LAN dial to %s failed, code: %d, %s.", did_, addr, fail, opened.error());
        return Result<std::string>(addr, opened.error());
    }
    auto conn = opened.value();
    if (Status st = adopt(conn, "local", addr); !st) return Result<std::string>(addr, st.error());
    logs::DefaultLog()->Infof("%s, did: %s, LAN connection up, kit: %s.", conn->String(), did_, dev.value().SdkVer);
    return addr;
}

}  // namespace pellwin::uauser
