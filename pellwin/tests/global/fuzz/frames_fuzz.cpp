// Camera frames of any shape through the frame callback: one session with a
// bound WebSocket and a live session of its device, with the settings and
// the key-frame state the input picks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/ravlink_av.h"
#include "common/global/wswriter.h"
#include "support/session_tables.h"
#include "support/websocket_pair.h"

namespace {

using namespace pellwin;

// Turns arbitrary bytes into one camera packet and passes it to the audio/video callback. The
// entry point cuts a flag byte, the header fields, the extension data and the payload off the
// input, in that order. The rig is built on the first input and kept for the run, so the key-frame
// state and whatever the session collects carry over to the next input, while the configuration
// switches are written again for each one.
struct Rig {
    testsupport::WebSocketPair pair;
    std::shared_ptr<global::QueuedWebsocket> ws;
    global::SessionInfoPtr session;
    std::shared_ptr<qorvlivesrv::SessionGroup> group;
    qorvlivesrv::SessionPtr live;
    global::FlvCtxPtr flv;
    global::UserAgentCallbacks cb;

    Rig() {
        // The client reads everything, so the writer's queue never fills.
        ws = global::QueuedWebsocket::Make(pair.TakeServerSocket(), {});
        pair.RunIo();
        session = testsupport::AddSession("fz", "fz-s");
        session->CallbackURL.clear();
        session->SetWebsocketConn(ws);
        testsupport::AddConn(session, "fz-cam");
        testsupport::AddConn(session, "fz-other");
        auto engine = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog(),
                                                           liveengine::hub::Hooks{});
        group = std::make_shared<qorvlivesrv::SessionGroup>(engine);
        global::SetLiveSessions(group);
        live = group->SessionReady("fz-cam", "live/fz-cam").value();
        flv = std::make_shared<global::FlvCtx>("fz");
        live->SetValue("ctx", flv);
    }
};

// Reads up to that many bytes, high byte first, and moves the cursor past them. Input that runs
// out is no error: four bytes asked with 01 02 left give 0x0102, and with nothing left 0, so even
// an empty input makes a packet.
uint32_t take(const uint8_t*& p, size_t& n, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes && n > 0; ++i, ++p, --n) v = (v << 8) | *p;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();  // one session for the whole run
    const uint8_t* p = data;
    size_t n = size;
    const uint32_t flags = take(p, n, 1);
    global::PrivateConf.WsVideo = flags & 1;
    global::PrivateConf.WsAudio = flags & 2;
    global::PrivateConf.WsAudioAll = flags & 4;
    global::PrivateConf.Factory.Enable = flags & 8;
    global::PrivateConf.AudioServ.Enable = flags & 16;
    // Shuts the key-frame gate; with the bit clear, the state left by earlier inputs stays.
    if (flags & 32) rig->flv->SetIfrmeStart(false);
    uauser::CallAVPacket pkt;
    const uint32_t which = take(p, n, 1);
    pkt.Did = which & 1 ? "fz-other" : which & 2 ? "fz-unknown" : "fz-cam";
    pkt.Userid = which & 4 ? "someone" : "fz";
    // Covers -16 to 239, so negative formats occur too; exhausted input gives -16.
    pkt.AVFormat = static_cast<int32_t>(take(p, n, 1)) - 16;
    pkt.AVIFrame = static_cast<int32_t>(take(p, n, 1) & 3);
    pkt.AVSeq = static_cast<int32_t>(take(p, n, 4));
    pkt.Timestamp = static_cast<int64_t>(take(p, n, 4));
    pkt.AVChannel = static_cast<int32_t>(take(p, n, 1));
    const size_t ext = take(p, n, 1) % 32;
    // Clamped to what is left: a byte of 40 asks for 8, but with 5 bytes remaining it takes 5 and
    // leaves an empty payload.
    const size_t extLen = ext < n ? ext : n;
    pkt.ExtData.assign(p, p + extLen);
    pkt.ExtJSON.assign(reinterpret_cast<const char*>(p), extLen);
    p += extLen;
    n -= extLen;
    pkt.Payload.assign(p, p + n);
    (void)rig->cb.AudioVideoCB(which & 8 ? "someone" : "fz", pkt.Did, pkt);
    return 0;
}
