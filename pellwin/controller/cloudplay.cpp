#include "controller/cloudplay.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "baselib/common/executor.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "common/global/wsutil.h"
#include "controller/cloudconvert.h"
#include "controller/cloudrecords.h"
#include "logs/qelog.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "qerpc/taskgroup.h"

namespace pellwin::controller {

namespace {

std::mutex sleepLock;
CloudSleep sleepFn;
std::atomic<uint64_t> ended{0};

// Playbacks run beside the request that asked for them, a bounded number at
// once and a few waiting; the end of the process stops them between frames
// and waits for them.
class Plays {
public:
    static constexpr size_t kMostRunning = 16;
    static constexpr size_t kMostWaiting = 16;
    ~Plays() {
        stopping_ = true;
        group_.JoinAll();
    }
    Status Start(std::function<void()> play) { return group_.Spawn(std::move(play)); }
    bool Stopping() const { return stopping_.load(); }

private:
    std::atomic<bool> stopping_{false};
    Executor exec_{Executor::Limits{kMostRunning, kMostWaiting, std::chrono::seconds(5), 0}};
    qerpc::TaskGroup group_{exec_};
};

Plays& plays() {
    static Plays p;
    return p;
}

void Pause(int64_t ms) {
    CloudSleep fn;
    {
        std::lock_guard<std::mutex> g(sleepLock);
        fn = sleepFn;
    }
    if (fn) fn(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<CloudsAVPkgChannel> ReadChannels(qorvcloud::QorvFile& f, const PlayCloudFile::Req& req) {
    std::vector<CloudsAVPkgChannel> out;
    for (;;) {
        qorvcloud::AVPacket frame;
        auto st = f.GetAVFrame(frame);
        if (!st.ok()) {
            logs::DefaultLog()->Warnw(logs::LogFormat("qorv.GetAVFrame(), " + st.error().text() + "."), "did",
                                      req.did(), "fileid", req.file_id());
            break;
        }
        CloudsAVPkgChannel* into = nullptr;
        for (auto& c : out)
            if (c.Channel == frame.Channel) into = &c;
        if (!into) {
            out.push_back({frame.Channel, {}});
            into = &out.back();
        }
        into->Avs.push_back(std::move(frame));
    }
    return out;
}

}  // namespace

void SetCloudPlaySleep(CloudSleep sleep) {
    std::lock_guard<std::mutex> g(sleepLock);
    sleepFn = std::move(sleep);
}

uint64_t CloudPlaysEnded() { return ended.load(); }

void playCloudFileDoing(const PlayCloudFile::Req& req, const CloudsAVPkgChannel& channel, const CloudAVSender& send,
                        const qorvcloud::Header& head) {
    int64_t kept = 0;
    int32_t seq = 0;
    for (const auto& f : channel.Avs) {
        if (plays().Stopping()) return;
        if (f.AV == 1) {
            if (kept != 0 && static_cast<int64_t>(f.Timems) > kept) Pause(f.Timems - kept);
            kept = f.Timems;
        }
        uauser::CallAVPacket p;
        p.Did = req.did();
        p.AVIFrame = f.IFrame;
        p.AVFormat = f.AV == 0 ? head.AudioFormat : head.VideoFormat;
        p.AVChannel = f.Channel;
        p.AVSeq = ++seq;
        p.Timestamp = head.StartTimems + f.Timems;
        p.Source = 3;
        p.FileID = static_cast<uint64_t>(req.file_id());
        p.Payload = f.payload();
        send(p);
    }
}

void playCloudFile(const qorvtx::ContextPtr& ctx, const PlayCloudFile::Req& req) {
    if (req.paly_format() == 0) return playCloudFileConvertToMp4(req);
    auto log = logs::DefaultLog();
    global::SessionByDid target;
    if (auto session = global::GetToken(ctx)) target = global::GetSessionInfoByDidAdv(session->Username, req.did());

    qorvcloud::QorvFile f;
    // A key of the wrong length is refused by the reader, which then reads
    // the file as it is.
    if (!req.dec_key().empty()) (void)f.SetAesKey(AsBytes(req.dec_key()));
    if (auto st = f.StreamWrite(AsBytes(req.payload())); !st.ok())
        return log->Errorf("did: %s, fileid: %d, qorv.StreamWrite(), %s.", req.did(), req.file_id(), st.error().text());
    if (auto st = f.UnpackHeader(); !st.ok())
        return log->Errorf("did: %s, fileid: %d, qorv.GetAVFormat(), %s.", req.did(), req.file_id(), st.error().text());
    const qorvcloud::Header head = f.Head;
    log->Debugw(logs::LogFormat("did: " + req.did() + ", fileid: " + std::to_string(req.file_id()) +
                                ", Parse Header OK."),
                "ver", int64_t(head.Var), "video", int64_t(head.VideoFormat), "audio", int64_t(head.AudioFormat),
                "rate", int64_t(head.AudioRate), "bit", int64_t(head.AudioBit), "trace", int64_t(head.AudioTrack));
    auto images = f.ReadImages();
    if (!images.ok()) return log->Errorf("did: %s, qorv.GetJPGs(), %s.", req.did(), images.error().text());
    const auto channels = ReadChannels(f, req);
    log->Debugf("did cloud file pares ok: %s", req.did());

    auto ws = target.WebsocketConn;
    std::mutex* wsLock = target.WebsocketLock;
    if (!ws || !wsLock) return;
    auto nameOf = [&](const char* method) {
        return "did: " + req.did() + ", method: " + method + ", func: PlayCloudFile";
    };
    const std::string body = CloudFileFormatJson(CloudFileFormatOf(req.file_id(), head));
    global::WsMsg format{{"method", std::string("CloudFileFormatCB")}, {"body", global::RawJson{body}}};
    if (auto st = global::WebsocketWriteMsg(nameOf("CloudFileFormatCB"), ws, format, *wsLock); !st.ok())
        return log->Warnw(logs::LogFormat("WebsocketWriteMsg failed: " + st.error().text()), "method",
                          std::string("CloudFileFormatCB"), "req", body);
    log->Debugw(logs::LogFormat("did: " + req.did() + ", fileid: " + std::to_string(req.file_id()) +
                                ", Parse JPGs OK."),
                "images.Len", int64_t(images.value().size()), "avps.Len", int64_t(channels.size()));

    const std::string avName = nameOf("AudioVideoCallback");
    auto send = [&](const uauser::CallAVPacket& p) {
        global::WsMsg m{{"method", std::string("AudioVideoCallback")}, {"body", global::PacketRef{&p}}};
        (void)global::WebsocketWriteMsg(avName, ws, m, *wsLock);
    };
    std::vector<std::thread> senders;
    senders.reserve(channels.size());
    for (const auto& c : channels) senders.emplace_back([&, c = &c] { playCloudFileDoing(req, *c, send, head); });
    for (auto& t : senders) t.join();
}

void PlayCloudFilePostCall(const qorvtx::ContextPtr& ctx, const PlayCloudFile::Req& req, uint64_t code) {
    if (code != 0) return;
    // A refusal (too many at once) is logged by the group; the request was
    // answered already.
    (void)plays().Start([ctx, req]() {
        playCloudFile(ctx, req);
        ++ended;
    });
}

}  // namespace pellwin::controller
