// Server: the agent's local live server. The engine made from ServerConfig,
// its notification handler, the admission of RTMP publishers, the live
// sessions and the executor their MJPEG walks share.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "qorvrtsp/qorvlivesrv/config.h"
#include "qorvrtsp/qorvlivesrv/group.h"
#include "qorvrtsp/qorvlivesrv/notify.h"

namespace pellwin::qorvlivesrv {

class Server;

// One function of a server, applied by NewServer before the engine is made.
class LiveOption {
public:
    LiveOption() = default;
    explicit LiveOption(std::function<void(Server&)> fn) : fn_(std::move(fn)) {}
    void Apply(Server& s) const {
        if (fn_) fn_(s);
    }

private:
    std::function<void(Server&)> fn_;
};

// A list of server options, itself one.
class LiveOptions {
public:
    LiveOptions& AddOption(std::vector<LiveOption> opts);
    void Apply(Server& s) const;
    LiveOption AsOption() const;

private:
    std::vector<LiveOption> opts_;
};

LiveOption WithNotifyOnPubStart(OnSessionEventFn fn);
LiveOption WithNotifyOnPubStop(OnSessionEventFn fn);
// Whether an RTMP publisher may take a stream name; without one every name
// passes (the listeners are loopback unless configured otherwise). A live
// name is never taken over either way.
LiveOption WithPublishAdmission(liveengine::hub::Admission check);

class Server {
public:
    // No server when the configuration asks for what is not available
    // (RTSP).
    static Result<std::shared_ptr<Server>> NewServer(const std::vector<LiveOption>& options, const ServerConfig& config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves until Stop; a bind or certificate failure is its error.
    Status Run();
    // Ends Run and the idle check.
    void Stop();

    ServerConfig Conf;
    EnginePtr baseServer;
    std::shared_ptr<SessionGroup> Session;
    NotifyPtr notify;
    liveengine::hub::Admission admission;
    std::shared_ptr<Executor> exec;

private:
    explicit Server(ServerConfig c) : Conf(std::move(c)) {}
};

}  // namespace pellwin::qorvlivesrv
