// RTMP messages of any shape through one talk-back publisher: the message
// type, the configuration, ADTS framing and the pairing on a connection that
// was never dialled (so every send fails and is logged).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/global/flvctx.h"
#include "common/global/talkbackpub.h"
#include "support/session_tables.h"

namespace {

using namespace pellwin;

struct Rig {
    global::SessionInfoPtr session = testsupport::AddSession("fz", "fz-talk");
    global::ConnectionInfoPtr conn = testsupport::AddConn(session, "fz-cam");
    global::FlvCtxPtr flv = std::make_shared<global::FlvCtx>("fz");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();  // one connection for the whole run
    if (size == 0) return 0;
    // The first byte turns the conversion on (with no converter) or off.
    rig->conn->Conn->C2dState.store(data[0] & 1);
    global::TalkbackPublisher pub("fz-cam", rig->flv, rig->conn->Conn, logs::DefaultLog());
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t type = data[at];
        const size_t len = data[at + 1];
        at += 2;
        const size_t take = len < size - at ? len : size - at;
        pub.Handle(type, static_cast<uint32_t>(at), Bytes(data + at, data + at + take));
        at += take;
    }
    return 0;
}
