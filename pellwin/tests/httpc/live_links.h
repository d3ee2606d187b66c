// The live-server routes end to end: the agent's HTTP front end with the
// I-frame check and the MJPEG view, a live server of its own on free ports
// (HTTPS-FLV under the test CA),
// the session WebSocket, cameras of the qerpc peer's camera mode opened over
// HTTP whose A/V frames
// feed the stream ConnGetFlv makes, and a viewer that reads the MJPEG body
// off a plain socket as a player would.
#pragma once

#include <rapidjson/document.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/common/clock.h"
#include "camera_endpoints.h"
#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/flvsign.h"
#include "controller/httpc/checkiframe.h"
#include "controller/httpc/mjpeg.h"
#include "controller/httpc/mjpegquery.h"
#include "controller/httpc/websocket.h"
#include "fake_media/jpeg_maker.h"
#include "logic/flvlinks.h"
#include "fake_media/media_source.h"
#include "qorvrtsp/qorvlivesrv/group.h"
#include "qorvrtsp/qorvlivesrv/mjpeg.h"
#include "qorvrtsp/qorvlivesrv/session.h"
#include "support/live_server.h"
#include "support/test_pki.h"
#include "support/wsclient.h"

namespace pellwin::httpc_test {

constexpr uint64_t kAudioPlay = 2614, kVideoPlay = 2610, kScreenshot = 2663;
constexpr uint8_t kJpegFormat = 4, kH264Format = 1, kAacFormat = 101;

// The multipart parts of a body read so far: only those whose end (the next
// delimiter) has arrived.
struct MultipartBody {
    std::vector<std::string> heads, bodies;
    bool closed = false;  // the closing delimiter came
};
inline MultipartBody ParseMultipart(const std::string& body, const std::string& boundary) {
    MultipartBody out;
    const std::string first = "--" + boundary + "\r\n", next = "\r\n--" + boundary;
    if (body.compare(0, first.size(), first) != 0) return out;
    size_t at = first.size();
    for (;;) {
        const size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) return out;
        const size_t end = body.find(next, headEnd + 4);
        if (end == std::string::npos) return out;
        out.heads.push_back(body.substr(at, headEnd - at));
        out.bodies.push_back(body.substr(headEnd + 4, end - headEnd - 4));
        at = end + next.size();
        if (body.compare(at, 4, "--\r\n") == 0) {
            out.closed = at + 4 == body.size();
            return out;
        }
        if (body.compare(at, 2, "\r\n") != 0) return out;
        at += 2;
    }
}

// A GET of an MJPEG link on a socket of its own; a thread reads whatever
// arrives until the agent ends the answer or the viewer hangs up.
class MjpegViewer {
public:
    // `rcvbuf` above 0: the socket's receive buffer, so a viewer that stops
    // reading holds the agent up soon.
    // An empty `token`: no token header, as a player sends it.
    MjpegViewer(uint16_t port, const std::string& target, const std::string& token, int rcvbuf = 0)
        : sock_(SOCK_STREAM, port, rcvbuf) {
        const std::string tokenLine = token.empty() ? "" : "X-Pellwin-Token: " + token + "\r\n";
        const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + tokenLine + "\r\n";
        sent_ = sock_.ok() && sock_.Send(Bytes(req.begin(), req.end()));
        reader_ = std::thread([this] {
            for (;;) {
                {
                    std::unique_lock<std::mutex> l(mu_);
                    resumed_.wait(l, [&] { return !paused_ || stop_; });
                }
                bool ended = false;
                const Bytes got = sock_.Recv(std::chrono::milliseconds(100), &ended);
                std::lock_guard<std::mutex> l(mu_);
                data_.append(got.begin(), got.end());
                if (ended || stop_) {
                    ended_ = ended;
                    return;
                }
            }
        });
    }
    ~MjpegViewer() { HangUp(); }
    // Stops reading (after the read in progress) until Resume.
    void Pause() {
        std::lock_guard<std::mutex> l(mu_);
        paused_ = true;
    }
    void Resume() {
        {
            std::lock_guard<std::mutex> l(mu_);
            paused_ = false;
        }
        resumed_.notify_all();
    }
    // Ends the reading and closes the socket.
    void HangUp() {
        {
            std::lock_guard<std::mutex> l(mu_);
            stop_ = true;
        }
        resumed_.notify_all();
        if (reader_.joinable()) reader_.join();
        ::shutdown(sock_.fd(), SHUT_RDWR);
    }
    bool Sent() const { return sent_; }
    bool Ended() const {
        std::lock_guard<std::mutex> l(mu_);
        return ended_;
    }
    std::string Head() const {
        std::lock_guard<std::mutex> l(mu_);
        const size_t end = data_.find("\r\n\r\n");
        return end == std::string::npos ? "" : data_.substr(0, end + 2);
    }
    std::string Body() const {
        std::lock_guard<std::mutex> l(mu_);
        const size_t end = data_.find("\r\n\r\n");
        return end == std::string::npos ? "" : data_.substr(end + 4);
    }
    // Whether the bytes arrived among the last `window` bytes (all: 0).
    bool BodyHas(const Bytes& b, size_t window = 0) const {
        std::lock_guard<std::mutex> l(mu_);
        const size_t from = window && data_.size() > window ? data_.size() - window : 0;
        return std::string_view(data_).substr(from).find(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())) !=
               std::string_view::npos;
    }

private:
    testsupport::Socket sock_;
    bool sent_ = false;
    mutable std::mutex mu_;
    std::string data_;
    bool ended_ = false, stop_ = false, paused_ = false;
    std::condition_variable resumed_;
    std::thread reader_;
};

class LiveLinks : public CameraEndpoints {
protected:
    static void SetUpTestSuite() {
        testsupport::AgentOptions o;
        o.moreRoutes = [](httpserver::Server& s) {
            // As the agent registers it: opened by the link's signature.
            s.Routes().Add("/v3/useragent/mjpeg/:uuid", httpserver::Make<controller::httpc::HandleMjpegController>(),
                           "HandleMjpegController", {"GET", controller::httpc::CheckSignedMjpegLink});
            s.Routes().Add("/v3/useragent/chekiframe", httpserver::Make<controller::httpc::CheckIFrameController>(),
                           "CheckIFrameController");
            s.Routes().Add("/ws/pellora", controller::httpc::WebsocketControllerFactory());
        };
        StartAgent(std::move(o));
        global::InitPackage();
        auto c = testsupport::LiveServer::plain();
        c.HttpsFlvEnable = true;
        c.HttpsCertFile = testsupport::Pki().serverCert;
        c.HttpsKeyFile = testsupport::Pki().serverKey;
        live_ = new testsupport::LiveServer(c, {});
    }
    static void TearDownTestSuite() {
        delete live_;
        live_ = nullptr;
        CameraEndpoints::TearDownTestSuite();
    }
    void SetUp() override {
        CameraEndpoints::SetUp();
        ASSERT_TRUE(live_->up);
        global::SetLiveSessions(live_->srv->Session);
        global::PrivateConf.LiveDomain = "127.0.0.1";
        global::PrivateConf.MjpeghttpsPort = agent().Port();
        global::SetFlvSignSecret("live-links-test-secret");
        // This live server serves HTTPS-FLV under the test CA.
        logic::SetHttpsFlvServing(true);
        runtime_ = std::filesystem::temp_directory_path() / ("pellwin-live-links-" + std::to_string(::getpid()));
        std::filesystem::remove_all(runtime_);
        std::filesystem::create_directories(runtime_);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        closeLiveSessions();
        global::SetLiveSessions(nullptr);
        logic::SetHttpsFlvServing(false);
        CameraEndpoints::TearDown();
        std::filesystem::remove_all(runtime_);
    }

    static void closeLiveSessions() {
        std::vector<std::string> ids;
        auto& group = *live_->srv->Session;
        group.RangeSession([&](const std::string& id, const qorvlivesrv::SessionPtr&) { ids.push_back(id); });
        for (const auto& id : ids) group.CloseSession(id);
    }
    static qorvlivesrv::SessionPtr liveOf(const std::string& did) {
        auto [live, found] = live_->srv->Session->GetSession(did);
        return found ? live : nullptr;
    }
    static int64_t viewers(const std::string& did) {
        auto live = liveOf(did);
        return live && live->HasMjpeg() ? live->Mjpeg()->SubCount() : -1;
    }

    static void scriptPlays(const Opened& o) {
        answer(o, kAudioPlay, R"({"codec":101,"rate":8000,"bit":16,"track":1})");
        answer(o, kVideoPlay, R"({"qos":2,"fps":15,"format":4})");
    }
    // ConnGetFlv for the opened camera: its envelope, the links read into
    // `links` (flv_link, rtmp_link, mjpeg_link).
    struct Links {
        std::string flv, rtmp, mjpeg;
    };
    Envelope getFlv(const Opened& o, Links* links = nullptr, const std::string& more = "") {
        Client c(agent());
        const Envelope e =
            c.Command("ConnGetFlv", body(o, more.empty() ? R"("channel":1,"qos":2,"format":4)" : more));
        if (links && e.result == 0) {
            rapidjson::Document d;
            d.Parse(e.body.c_str());
            if (d.IsObject()) {
                links->flv = d["flv_link"].GetString();
                links->rtmp = d["rtmp_link"].GetString();
                links->mjpeg = d["mjpeg_link"].GetString();
            }
        }
        return e;
    }
    // The stream's first steps: the audio configuration, so the live
    // session passes pictures on.
    static void sendAudio(const Opened& o) {
        const auto aac = fake_media::makeAacFrames(1);
        ASSERT_FALSE(aac.empty());
        qerpc_peer::AvOut f;
        f.format = kAacFormat;
        f.seq = 1;
        f.timestamp = 1000;
        f.payload = aac[0];
        ASSERT_EQ(o.cam->SendAV(f), 1);
    }
    static void sendVideo(const Opened& o, uint8_t format, const Bytes& payload, bool key) {
        qerpc_peer::AvOut f;
        f.format = format;
        f.keyFrame = key;
        f.seq = ++seq_;
        f.timestamp = 1000 + seq_ * 66;
        f.payload = payload;
        ASSERT_EQ(o.cam->SendAV(f), 1);
    }
    // The target of a link (path and query) on this agent.
    std::string targetOf(const std::string& link) {
        const std::string base = "http://127.0.0.1:" + std::to_string(agent().Port());
        return link.rfind(base, 0) == 0 ? link.substr(base.size()) : "";
    }
    static std::string signedTarget(const std::string& did, int64_t t, const std::string& key) {
        return Sprintf("/v3/useragent/mjpeg/u?did=%s&&req_time=%d&&sign_key=%s", did, t, key);
    }
    static std::string signedTarget(const std::string& did, int64_t t) {
        return signedTarget(did, t, global::GetFlvSignKey(did, t));
    }
    Answer mjpegGet(const std::string& target, bool withToken = true) {
        if (!withToken) return HttpClient(agent().Port()).Call("GET", target);
        Client c(agent());
        return c.Call("GET", target);
    }

    static inline testsupport::LiveServer* live_ = nullptr;
    static inline uint64_t seq_ = 0;
    std::filesystem::path runtime_;
};

}  // namespace pellwin::httpc_test
