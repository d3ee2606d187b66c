#include "common/app/startflv.h"

#include <mutex>
#include <thread>

#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/rtmpnotify.h"
#include "logic/flvlinks.h"
#include "logs/qelog.h"
#include "uauser/config.h"

namespace pellwin::app {

namespace {

std::shared_ptr<qorvlivesrv::Server> g_live;  // written once, by startFlv

// The live server's run loop: stopped and joined by StopFlv, at the latest
// when the process ends.
class LiveLoop {
public:
    ~LiveLoop() { Stop(); }
    void Start(std::shared_ptr<qorvlivesrv::Server> server) {
        std::lock_guard<std::mutex> g(mu_);
        if (thread_.joinable()) {
            server_->Stop();
            thread_.join();
        }
        server_ = server;
        thread_ = std::thread([server] {
            auto st = server->Run();
            if (!st) logs::DefaultLog()->Errorf("startFlv, live server Run(), error: %s.", st.error());
        });
    }
    void Stop() {
        std::lock_guard<std::mutex> g(mu_);
        if (server_) server_->Stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mu_;
    std::shared_ptr<qorvlivesrv::Server> server_;
    std::thread thread_;
};

LiveLoop& liveLoop() {
    static LiveLoop loop;
    return loop;
}

}  // namespace

void StopFlv() { liveLoop().Stop(); }

std::shared_ptr<qorvlivesrv::Server> LiveServer() { return std::atomic_load(&g_live); }

Status startFlv() {
    // The three ports on live_host, HTTPS-FLV only with a certificate and key.
    const qorvlivesrv::ServerConfig settings = global::LiveServerConfig();

    qorvlivesrv::LiveOptions hooks;
    hooks.AddOption({qorvlivesrv::WithNotifyOnPubStart(global::LiveOnPubStart),
                     qorvlivesrv::WithNotifyOnPubStop(global::LiveOnPubStop)});
    const std::vector<qorvlivesrv::LiveOption> options{hooks.AsOption(),
                                                       qorvlivesrv::WithPublishAdmission(global::RtmpPublishAdmission())};
    auto made = qorvlivesrv::Server::NewServer(options, settings);
    if (!made) return Error::Format("qorvlivesrv.NewServer(), error: %s", made.error());
    auto server = made.value();
    std::atomic_store(&g_live, server);
    // The FLV links name HTTPS only while it is served.
    logic::SetHttpsFlvServing(settings.HttpsFlvEnable);
    global::SetLiveSessions(server->Session);
    global::SetTalkbackPullAddr(settings.RtmpAddr);

    server->Session->AutoCloseSession(kLiveIdleCycle, kLiveIdleLife);
    liveLoop().Start(server);

    uauser::Config::SetDebugConnHBD(false);
    uauser::Config::SetDebugConnHBU(false);
    return Ok();
}

}  // namespace pellwin::app
