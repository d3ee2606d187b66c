// Client messages of any shape through one socket's dispatch: the envelope
// and the three typed records, on a session the socket is bound to, with
// one device connection and one command waiting for an answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/global/ravlink_calls.h"
#include "controller/httpc/websocket_dispatch.h"
#include "logs/qelog.h"
#include "support/session_tables.h"

namespace {

using namespace pellwin;

// Takes every frame and keeps none: the dispatch only writes ping answers.
class Sink : public global::WebsocketConnection {
public:
    std::string RemoteAddr() const override { return "127.0.0.1:9"; }
    void Close() override {}
    Status Send(global::WsFramePtr frame) override { return frame ? Ok() : Status(Error("no frame")); }
};

struct Rig {
    global::SessionInfoPtr session = testsupport::AddSession("fz", "fz-s");
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    controller::httpc::WebsocketDispatch dispatch{sink};
    Rig() {
        logs::DefaultLog()->SetLevel(logs::Level::Fatal);
        session->CallbackURL.clear();
        testsupport::AddConn(session, "fz-cam");
        dispatch.OnMessage(R"({"session_id":"fz-s"})");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    global::PendingCall waiting(rig.session);
    rig.dispatch.OnMessage(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
