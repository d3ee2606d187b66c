// Ravlink: the connection of one session user to one camera. It dials the
// camera (over the LAN here), authenticates, keeps the link alive with a
// heartbeat watchdog, sends A/V, custom and file data (A/V also through
// paced queues), hands what the camera sends to the session, and closes
// exactly once, telling its owner through the close callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/common/common.pb.h"
#include "baselib/common/result.h"
#include "qerpc/taskgroup.h"
#include "qerpc/tcpcliconn.h"
#include "uauser/avqueue.h"
#include "uauser/callrecords.h"
#include "uauser/config.h"
#include "uauser/conncache/conncache.h"
#include "uauser/localdevs.h"
#include "uauser/ravlink/p2pdial.h"

namespace pellwin::uauser {

class Heartbeat;

// Told once when a connected Ravlink closes.
class RavlinkCB {
public:
    virtual ~RavlinkCB() = default;
    virtual void CloseCB(const std::string& userid, const std::string& did, const std::string& connText) = 0;
};
using RavlinkCBPtr = std::shared_ptr<RavlinkCB>;

struct RavlinkConnInfo {
    int64_t DownSpeed = 0;  // bytes/s
    int64_t UPSpeed = 0;    // bytes/s
    int64_t ConnTimems = 0;
    int64_t RTT = 0;
    std::string ConnType;
};

// Kits above this number take the direct LAN connection and then speak
// under the key the camera hands out.
inline constexpr int64_t kLanKitThreshold = 2000415;
// Leading bytes of an A/V payload sent encrypted.
inline constexpr size_t kAVEncryptedLead = 1024;

class Ravlink : public std::enable_shared_from_this<Ravlink> {
public:
    static constexpr int kStateIdle = 1;
    static constexpr int kStateDialling = 2;
    static constexpr int kStateConnected = 3;

    // Use NewRavlink.
    Ravlink(ConfigPtr conf, ConnCachePtr cache, std::string did, RavlinkCBPtr cb);
    ~Ravlink();
    Ravlink(const Ravlink&) = delete;
    Ravlink& operator=(const Ravlink&) = delete;

    // The failure code of the last dial (0: none).
    std::atomic<uint64_t> code{0};
    // Conversion of the camera's audio for the client and of talk-back
    // audio for the camera; read and set by different tasks.
    std::atomic<int> C2aState{0};
    std::atomic<int64_t> C2aCtype{0};
    std::atomic<int> C2dState{0};
    std::atomic<int64_t> C2dCtype{0};
    std::atomic<int32_t> TalkbackFormat{0};

    // Talk-back messages handled and audio held back for the next one;
    // they change together, so they are only touched under this lock.
    struct TalkbackAudio {
        int AudioIdx = 0;
        Bytes AudioCache;
    };
    template <typename Fn>
    auto WithTalkbackAudio(Fn&& fn) {
        std::lock_guard<std::mutex> l(audioMu_);
        return fn(audio_);
    }

    Status Dail(const LocalDevs& local);
    // The camera's LAN address (also on failure, when it was found).
    Result<std::string> LanDailByDid(const LocalDevs& local);
    Status Close();

    std::string String() const;
    std::string GetDid() const;
    qerpc::RPCCliConnPtr GetConn() const;
    RavlinkConnInfo GetConnInfo() const;
    Result<::common::BaseCmd> GoGetLastCmd70() const;

    Status WriteAVData(const CallAVPacket& pkt);
    Status WriteAVQueue(const CallAVPacket& pkt);
    Status WriteCustomerData(const Bytes& payload);
    Status WriteFileData(uint64_t fileID, uint64_t offset, uint64_t encLength, const Bytes& payload);

    int State() const { return state_.load(); }
    std::string Localip() const;
    std::string Type() const;
    std::string Userid() const { return uid_; }
    int64_t CreateTimeMs() const { return createMs_; }
    std::string LanSign() const;
    void SetLanSign(const std::string& sign);
    // The A/V packets dropped by the send queues so far.
    uint64_t QueueDrops() const;

    // Whether a camera command may go out now: "conn is nil" without a
    // client connection, "当前连接已经断开" once closed.
    Status Usable() const { return writable(); }
    // The device id, with or without a client connection.
    const std::string& Did() const { return did_; }
    // Set while the camera runs its factory test, so the test's start is
    // acted on once.
    std::atomic<bool> factoryTest{false};
    // Work started for the connection that its caller does not wait for.
    qerpc::TaskGroup& Tasks() { return tasks_; }

private:
    Status writable() const;
    // Close's steps, under the close lock.
    Status closeLocked();
    // Close from the connection's own watchdog task.
    void closeFromTask();
    // Dials and authenticates; the camera's refusal code or 1 in `failCode`.
    Result<qerpc::TCPCliConnPtr> openLan(const DeviceInfo& dev, uint64_t& failCode);
    Result<qerpc::TCPCliConnPtr> openAuthed(const std::string& url, const DeviceInfo& dev, uint64_t& failCode);
    // The ways past the LAN in their order; the last failure's code in `code`.
    Status remoteDail();
    Result<qerpc::RPCCliConnPtr> upnpDail(const GetConnServersByUser::Conninfo& info, uint64_t& failCode);
    Result<qerpc::RPCCliConnPtr> p2pDail(const GetConnServersByUser::Conninfo& info, uint64_t& failCode);
    Result<qerpc::RPCCliConnPtr> relayDail(const GetConnServersByUser::Conninfo& info, uint64_t& failCode);
    Status relaySetUp(const qerpc::TCPCliConnPtr& conn, const GetConnServersByUser::Conninfo& info,
                      uint64_t& failCode);
    // A dialled link becomes the connection: attributes, watchdog, queues, pool.
    Status adopt(const qerpc::RPCCliConnPtr& conn, const std::string& type, const std::string& localip);
    // The camera registry's attributes, callbacks, watchdog and queues.
    void setUp(const qerpc::RPCCliConnPtr& conn);
    // A P2P link's close notice, close and report; the close's result.
    Status closeP2P(const std::shared_ptr<P2PLink>& link);
    Result<Bytes> packAV(const CallAVPacket& pkt, uint16_t seq) const;
    uint16_t nextAVSeq();
    Status writeFrame(const Bytes& frame) const;

    const ConfigPtr conf_;
    const ConnCachePtr cache_;
    const std::string did_;
    const std::string uid_;
    const std::string pass_;
    const int64_t createMs_;

    std::atomic<int> state_{kStateIdle};
    std::atomic<bool> closed_{false};
    mutable std::mutex mu_;  // conn_, p2p_, cb_, type_, localip_, sign_, hb_, queue_, connectedMs_
    qerpc::RPCCliConnPtr conn_;
    std::shared_ptr<P2PLink> p2p_;
    RavlinkCBPtr cb_;
    std::string type_;
    std::string localip_;
    std::string sign_;
    int64_t connectedMs_ = 0;
    std::shared_ptr<Heartbeat> hb_;
    std::shared_ptr<AVSendQueue> queue_;
    std::atomic<uint32_t> avSeq_{0};

    std::mutex closeMu_;  // one Close at a time
    std::mutex audioMu_;
    TalkbackAudio audio_;
    // Last, so its tasks end before anything they use goes.
    qerpc::TaskGroup tasks_;
};

using RavlinkPtr = std::shared_ptr<Ravlink>;

// The pool's connection of `did` unchanged (its own callback kept), or a
// new idle one put into the pool; one process-wide lock makes both one step.
RavlinkPtr NewRavlink(const ConfigPtr& conf, const ConnCachePtr& cache, const std::string& did,
                      const RavlinkCBPtr& cb);

}  // namespace pellwin::uauser
