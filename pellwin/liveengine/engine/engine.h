// Engine: the live-streaming engine as its owner sees it. One stream hub
// shared by the RTMP server, the HTTP-FLV and HTTPS-FLV servers and the
// in-process publish sessions; statistics, the ten notification hooks and
// the admission of RTMP publishers. Listeners bind only the addresses given
// (127.0.0.1 when an address names only its port), and only in Run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "liveengine/hub/hub.h"
#include "liveengine/hub/sendqueue.h"
#include "liveengine/publish/insession.h"
#include "logs/qelog.h"

namespace pellwin::liveengine {

namespace rtmp {
class Server;
}
namespace httpflv {
class Server;
}

struct Config {
    bool RtmpEnable = false;
    std::string RtmpAddr = "127.0.0.1:0";
    bool HttpFlvEnable = false;
    std::string HttpFlvAddr = "127.0.0.1:0";
    bool HttpsFlvEnable = false;
    std::string HttpsFlvAddr = "127.0.0.1:0";
    std::string HttpsCertFile;
    std::string HttpsKeyFile;
    bool DummyAudioEnable = false;
    int64_t DummyAudioWaitMs = 2000;  // not positive: 10000
    // Engine lines below this level are not written (the owner's logger
    // has its own threshold on top).
    logs::Level LogLevel = logs::Level::Info;
    std::vector<std::string> AllowOrigins;  // CORS: none by default
    std::string ServerId = "1";
    std::chrono::milliseconds UpdateEvery{60000};  // OnUpdate
    size_t QueueBytes = hub::kDefaultQueueBytes;   // per viewer
};

class Engine {
public:
    Engine(Config cfg, logs::QELogPtr log, hub::Hooks hooks = {}, hub::Admission admission = nullptr);
    ~Engine();  // Stop; in-process sessions end
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // An in-process publish session for the stream name (before or while
    // Run runs); "NetStream.Publish.BadName" when the name is live. It
    // lives until DelInSession.
    Result<std::shared_ptr<publish::InSession>> AddInSession(const std::string& name);
    // Ends the session of that name, if any; its viewers are closed.
    void DelInSession(const std::string& name);

    std::optional<hub::GroupStat> Stat(const std::string& name) const;
    std::vector<hub::GroupStat> Stats() const;

    // Binds the enabled listeners and serves until Stop; a bind or
    // certificate failure is its error.
    Status Run();
    // Ends Run (waiting for it) or makes a later Run return at once.
    void Stop();
    // True once Run serves; false when it failed, stopped or the time ran out.
    bool WaitRunning(std::chrono::milliseconds timeout);

    // Bound ports while Run serves (0 for a listener that is off).
    uint16_t RtmpPort() const;
    uint16_t HttpFlvPort() const;
    uint16_t HttpsFlvPort() const;

    hub::Hub& Hub() { return *hub_; }

private:
    enum class State { Idle, Running, Done };
    Status startListeners();
    void stopListeners();

    const Config cfg_;
    std::shared_ptr<hub::Hub> hub_;
    std::unique_ptr<rtmp::Server> rtmp_;
    std::unique_ptr<httpflv::Server> http_, https_;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    State state_ = State::Idle;
    bool inRun_ = false;
    bool stop_ = false;
    uint16_t rtmpPort_ = 0, httpPort_ = 0, httpsPort_ = 0;
    std::map<std::string, std::shared_ptr<publish::InSession>> sessions_;
    uint64_t nextSession_ = 0;
};

}  // namespace pellwin::liveengine
