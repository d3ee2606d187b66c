#include "qorvrtsp/qorvlivesrv/server.h"

#include "logs/qelog.h"

namespace pellwin::qorvlivesrv {

LiveOptions& LiveOptions::AddOption(std::vector<LiveOption> opts) {
    opts_.insert(opts_.end(), opts.begin(), opts.end());
    return *this;
}

void LiveOptions::Apply(Server& s) const {
    for (const auto& o : opts_) o.Apply(s);
}

LiveOption LiveOptions::AsOption() const {
    return LiveOption([opts = opts_](Server& s) {
        for (const auto& o : opts) o.Apply(s);
    });
}

LiveOption WithNotifyOnPubStart(OnSessionEventFn fn) {
    return LiveOption([fn = std::move(fn)](Server& s) { s.notify = addCustomNotify(s.notify, "OnPubStart", fn); });
}

LiveOption WithNotifyOnPubStop(OnSessionEventFn fn) {
    return LiveOption([fn = std::move(fn)](Server& s) { s.notify = addCustomNotify(s.notify, "OnPubStop", fn); });
}

LiveOption WithPublishAdmission(liveengine::hub::Admission check) {
    return LiveOption([check = std::move(check)](Server& s) { s.admission = check; });
}

Result<std::shared_ptr<Server>> Server::NewServer(const std::vector<LiveOption>& options, const ServerConfig& config) {
    if (config.RtspEnable) {
        logs::DefaultLog()->Errorf("qorvlivesrv NewServer: rtsp is not available");
        return Error("qorvlivesrv: rtsp is not available");
    }
    std::shared_ptr<Server> s(new Server(config));
    for (const auto& o : options) o.Apply(*s);
    s->baseServer = std::make_shared<liveengine::Engine>(EngineConfig(s->Conf), logs::DefaultLog(),
                                                         HooksOf(s->notify), s->admission);
    s->exec = std::make_shared<Executor>(2);
    s->Session = std::make_shared<SessionGroup>(
        s->baseServer,
        SessionOptions{WithExecutor(s->exec), WithRecordLimits(s->Conf.RecordMaxBytes, s->Conf.RecordMaxSec)});
    return s;
}

Server::~Server() {
    Stop();
    // Sessions end before the engine and the executor they use.
    if (Session) {
        std::vector<std::string> ids;
        Session->RangeSession([&](const std::string& id, const SessionPtr&) { ids.push_back(id); });
        for (const auto& id : ids) Session->CloseSession(id);
    }
}

Status Server::Run() { return baseServer->Run(); }

void Server::Stop() {
    if (Session) Session->Stop();
    if (baseServer) baseServer->Stop();
}

}  // namespace pellwin::qorvlivesrv
