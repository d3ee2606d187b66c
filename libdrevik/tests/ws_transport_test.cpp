// WebSocket transport on 127.0.0.1: the library's client against its own
// listener, plain TCP peers that write raw handshakes and frames, and a
// standard client (python3-websockets).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "streams_service/ss_param.h"
#include "streams_service/ws/ws.h"
#include "streams_service/ws/ws_internal.h"
#include "streams_service/ws/ws_parser.h"
#include "system/platform_os.h"
#include "system/platform_system.h"
#include "testsupport/wait.h"
#include "ws_frames.h"
#include "ws_test_peer.h"

using namespace drevik_test;
using namespace std::chrono_literals;

namespace {

// The log sink goes in before ws_socket_init and comes out after ws_socket_exit, so lines logged
// while the transport starts and stops are captured too. The tests below count on the transport
// already running when they begin.
class WsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ssystem_set_log_cb(LogCapture::serviceSink);
        ASSERT_EQ(ws_socket_init(), 0);
    }
    void TearDown() override {
        ws_socket_exit();
        ssystem_set_log_cb(nullptr);
    }
};

// The variable exists only so that the registration runs during static initialisation, before the
// tests start. googletest owns the object from then on and deletes it, so nothing here may free
// it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new WsEnvironment);

// Returns the listener's node id, or 0 when it could not be made. Events of accepted connections
// carry `usrdata` back as their `service`, so each test picks a value of its own to tell its
// events from those of other tests.
uint32_t createServer(uint16_t port, uint64_t usrdata) {
    ss_service_param_s sp{};
    sp.transport = SS_TRANSPORT_WS;
    sp.port = port;
    sp.usrdata = usrdata;
    const ss_wrap_callbacks_s cbs = WsRecorder::callbacks();
    return ws_socket_create(1, &sp, &cbs);
}

// The first argument 0 makes ws_socket_create read an ss_param_s, where 1 above makes it read an
// ss_service_param_s. The address is in network byte order, the port in host order. A nonzero id
// only means that the attempt has begun: a refused connect still gets an id and reports a close
// later.
uint32_t createClient(uint16_t port, uint64_t usrdata) {
    ss_param_s cp{};
    cp.transport = SS_TRANSPORT_WS_CONN;
    cp.ip = htonl(INADDR_LOOPBACK);
    cp.port = port;
    cp.usrdata = usrdata;
    const ss_wrap_callbacks_s cbs = WsRecorder::callbacks();
    return ws_socket_create(0, &cp, &cbs);
}

// Sends the payload as the first of four parts and leaves the others empty. The tests expect 1 for
// a frame taken, 2 for one turned away while the queue is full or old, -2 for a connection already
// closed and -1 for an id that no longer exists.
int sendFrame(uint32_t node, uint8_t kind, const std::string& payload, uint32_t opcode = 2, uint8_t channel = 0) {
    const char* parts[4] = {payload.data(), nullptr, nullptr, nullptr};
    const uint32_t lens[4] = {static_cast<uint32_t>(payload.size()), 0, 0, 0};
    return ws_sendframe(node, channel, 0, kind, parts, lens, opcode);
}

// The key is pasted in unchecked, so a caller can also build a request with a key that the
// listener must refuse.
std::string clientRequest(const std::string& key) {
    return "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: " +
           key + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Frames of a byte stream written by the library (unmasked, FIN set).
std::vector<std::pair<uint32_t, std::string>> parseFrames(const std::string& s, size_t* used) {
    // Stops at the first frame that is not complete, and `used` then tells how many bytes were
    // whole frames. A caller that compares `used` with the stream size proves that nothing is left
    // over.
    std::vector<std::pair<uint32_t, std::string>> out;
    size_t at = 0;
    for (;;) {
        // The subtraction cannot wrap, because `at` moves only past frames that were found to lie
        // fully inside `s`.
        if (s.size() - at < 2) break;
        const uint8_t b0 = s[at], b1 = s[at + 1];
        size_t head = 2;
        // The low seven bits are the length itself up to 125. The value 126 announces two length
        // bytes and 127 announces eight, both big-endian.
        uint64_t n = b1 & 0x7F;
        if (n == 126) {
            if (s.size() - at < 4) break;
            // The casts keep a byte of 0x80 or more from being sign-extended where char is signed.
            // Bytes 0x01 0x2C give 256 + 44 = 300.
            n = (uint8_t(s[at + 2]) << 8) | uint8_t(s[at + 3]);
            head = 4;
        } else if (n == 127) {
            if (s.size() - at < 10) break;
            n = 0;
            // Shifts in one byte at a time, highest first. A 71680-byte payload ends in 01 18 00,
            // which is 65536 + 24 * 256.
            for (int i = 2; i < 10; ++i) n = (n << 8) | uint8_t(s[at + i]);
            head = 10;
        }
        if (s.size() - at < head + n) break;
        // Requires FIN with the three reserved bits clear. With the mask bit clear as well there
        // is no key, so the payload begins right after the length. These are EXPECTs because a
        // fatal assertion cannot be used in a function that returns a value.
        EXPECT_EQ(b0 & 0xF0, 0x80);
        EXPECT_EQ(b1 & 0x80, 0);
        out.push_back({b0 & 0x0Fu, s.substr(at + head, n)});
        at += head + n;
    }
    if (used) *used = at;
    return out;
}

// A raw peer that has passed the handshake; the accepted node's id.
uint32_t openRawPeer(RawPeer& p, uint64_t service, const std::string& extra = {}) {
    // `extra` travels in the same write as the request, which lets a test place frames directly
    // behind the handshake. The key is the sample from the WebSocket standard, so the accept value
    // checked below is a known constant and needs no SHA-1 in the test.
    if (!p.connected() || !p.write(clientRequest("dGhlIHNhbXBsZSBub25jZQ==") + extra)) return 0;
    const std::string head = p.readHead();
    EXPECT_EQ(head.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << head;
    return WsRecorder::get().waitPeerOpen(service);
}

// Holds the lines that earlier polls took out of LogCapture, so a later search still finds them.
// It is not cleared between tests: a search also covers what earlier tests logged, and a text
// looked for should be specific enough to allow for that.
std::vector<LogLine> g_allLines;

std::vector<LogLine> linesSoFar() {
    auto lines = LogCapture::take();
    g_allLines.insert(g_allLines.end(), lines.begin(), lines.end());
    return g_allLines;
}

// Polls, because the lines are written by the library's own threads and may come after the event a
// test has just seen. One matching part is enough.
bool eventuallyLoggedAny(const std::vector<std::string>& parts, int timeout_ms = 5000) {
    return ostrel::testsupport::waitUntil(
        [&] {
            const auto lines = linesSoFar();
            for (const auto& part : parts)
                if (LogCapture::contains(lines, part)) return true;
            return false;
        },
        timeout_ms, 20);
}

bool eventuallyLogged(const std::string& part) { return eventuallyLoggedAny({part}); }

// True once the close sweep has released the node: the sweep reports a
// close before the release, so no callback of the node can follow.
bool released(uint32_t node) {
    // -1 means that the id is unknown. A client that still exists gives -2, so the wait does not
    // end early on a live node. The null outputs are fine here because only the return code
    // matters.
    return ostrel::testsupport::waitUntil([&] { return ws_get_addr(node, nullptr, nullptr) == -1; });
}

// The same for every connection a listener accepted.
bool acceptedReleased(uint32_t listener) {
    // Accepted connections are children of the listener's node, so the wait ends when it has none.
    // The count is also zero before anything was accepted, so call this only after an event of the
    // connection has been seen.
    return ostrel::testsupport::waitUntil([&] {
        tree_node* node = ws_socket_find_node(listener);
        const int sons = tree_node_get_sonnum(node);
        // The lookup hands out a reference, and each poll has to give it back, or the node would
        // stay held by the test.
        tree_node_unref(node);
        return sons == 0;
    });
}

// The send buffer of an accepted connection reads this clock while the
// object lives, from the real time it was made; the test moves it on.
class BufferClock {
public:
    // Starting from the real tick count keeps the clock in line with times the buffer took before
    // the switch. `peer_` and `ms_` are initialised before the body runs, so `read` finds a valid
    // time from its first call.
    explicit BufferClock(uint32_t peer) : peer_(peer), ms_(sys_get_tickcount()) { installed_ = install(read); }
    // The buffer holds a pointer to this object, so it has to be taken out before the object goes.
    // In the tests the clock is declared after the RawPeer and is therefore destroyed first, while
    // the connection is still open.
    ~BufferClock() { install(nullptr); }
    // A copy would not be the object the buffer points to, yet its destructor would still remove
    // the clock.
    BufferClock(const BufferClock&) = delete;
    BufferClock& operator=(const BufferClock&) = delete;

    // False when the peer's node was already gone or the buffer did not take the clock. Tests
    // assert it, since their ages would otherwise follow real time.
    bool installed() const { return installed_; }
    void advance(uint64_t ms) { ms_ += ms; }

private:
    // Has the plain function shape the buffer calls; `self` is the `this` passed in by install.
    static uint64_t read(void* self) { return static_cast<BufferClock*>(self)->ms_.load(); }
    bool install(ws_buffer_clock_fn clock) {
        tree_node* node = ws_socket_find_node(peer_);
        ws_peer_s* p = ws_peer_of(node);
        // `p` is tested first, so a node without a peer gives false instead of a read through
        // null. The node reference is held until the clock is set, then dropped.
        const bool set = p && ws_buffer_set_clock(p->buffer, clock, this) == 0;
        tree_node_unref(node);
        return set;
    }

    uint32_t peer_;
    // Atomic because the library's threads may read the time while the test thread moves it on.
    std::atomic<uint64_t> ms_;
    bool installed_ = false;
};

}  // namespace

TEST(WsTransportLife, StartsOnceAndRestarts) {
    // The environment has already started the transport, so the test stops it to reach the state
    // before any start. Stopping twice also gives 0, as the second call below shows.
    EXPECT_EQ(ws_socket_exit(), 0);
    ss_service_param_s sp{};
    EXPECT_EQ(ws_socket_create(1, &sp, nullptr), 0u);  // not started
    EXPECT_EQ(ws_close(5), -1);
    EXPECT_EQ(ws_socket_exit(), 0);
    ASSERT_EQ(ws_socket_init(), 0);
    // A second start while running is refused and leaves the first one in force: the listener
    // created next still works.
    EXPECT_EQ(ws_socket_init(), -1);
    const uint16_t port = freePort();
    EXPECT_NE(createServer(port, 0x1000), 0u);
    EXPECT_EQ(ws_socket_exit(), 0);  // stops the threads and sweeps the listener
    ASSERT_EQ(ws_socket_init(), 0);
    // The transport has to be left running here, because the tests that follow use it without
    // starting it themselves.
    EXPECT_NE(createServer(port, 0x1001), 0u);  // the port is free again

    ss_wrap_ops_s ops{};
    // The table begins zeroed, so the null check on the last line shows that the transport leaves
    // that entry unset.
    ws_socket_setops(&ops);
    EXPECT_EQ(ops.sendframe, ws_sendframe);
    EXPECT_EQ(ops.init, ws_socket_init);
    EXPECT_EQ(ops.set_security_ssession, nullptr);
}

TEST(WsTransport, LibraryClientAgainstLibraryListener) {
    WsRecorder& r = WsRecorder::get();
    const uint16_t port = freePort();
    const uint32_t sid = createServer(port, 0x2000);
    ASSERT_NE(sid, 0u);
    const uint32_t cid = createClient(port, 0x2100);
    ASSERT_NE(cid, 0u);

    ASSERT_TRUE(r.waitKind(WsRecorder::Open, cid));
    EXPECT_EQ(r.of(WsRecorder::Open, cid)[0].usrdata, 0x2100u);
    // A client belongs to no listener, so its events carry service 0. The accepted side is found
    // through its listener's usrdata instead, as the test does not know its id beforehand.
    EXPECT_EQ(r.of(WsRecorder::Open, cid)[0].service, 0u);
    const uint32_t peer = r.waitPeerOpen(0x2000);
    ASSERT_NE(peer, 0u);
    // The connect was completed, and the request sent, by the write thread.
    EXPECT_TRUE(eventuallyLogged("connect remote nodeid " + std::to_string(cid) + "\n"));
    // Set before anything is sent, so the messages and the close of this peer must carry 0x2200,
    // while `service` stays the listener's 0x2000.
    ws_set_usrdata(peer, 0x2200);

    // 71680 bytes is above 65535, so this frame needs the eight-byte length form, while "hello"
    // fits the short one.
    const std::string big = pattern(70 * 1024, 7);
    EXPECT_EQ(sendFrame(cid, 6, "hello"), 1);
    EXPECT_EQ(sendFrame(cid, 6, big), 1);
    EXPECT_EQ(sendFrame(cid, 6, "text", 1), 1);
    ASSERT_TRUE(r.waitKind(WsRecorder::Message, peer, 3));
    auto got = r.of(WsRecorder::Message, peer);
    EXPECT_EQ(got[0].data, "hello");
    EXPECT_EQ(got[1].data, big);
    EXPECT_EQ(got[2].data, "text");
    EXPECT_EQ(got[2].opcode, 1u);
    EXPECT_EQ(got[1].service, 0x2000u);
    EXPECT_EQ(got[1].usrdata, 0x2200u);

    // Each frame has a different pattern, so a swapped or repeated one would show. Kind 1 on
    // channel 3 is what the frame counter further down must report as three video frames.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sendFrame(peer, 1, pattern(70 * 1024, i), 2, 3), 1);
    ASSERT_TRUE(r.waitKind(WsRecorder::Message, cid, 3));
    got = r.of(WsRecorder::Message, cid);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].data, pattern(70 * 1024, i));
        EXPECT_EQ(got[i].usrdata, 0x2100u);
    }

    uint32_t ip = 0;
    uint16_t peerport = 0;
    EXPECT_EQ(ws_get_addr(peer, &ip, &peerport), 0);
    EXPECT_EQ(ip, htonl(INADDR_LOOPBACK));
    EXPECT_NE(peerport, 0);
    // Only an accepted connection has an address to report. The client and the listener exist but
    // are of the wrong kind, hence -2, while an id that was never given out yields -1.
    EXPECT_EQ(ws_get_addr(cid, &ip, &peerport), -2);
    EXPECT_EQ(ws_get_addr(sid, &ip, &peerport), -2);
    EXPECT_EQ(ws_get_addr(0xFFFFFF0u, &ip, &peerport), -1);

    av_channel_framecount_s entries[4];
    uint32_t count = 0;
    // 4 is the room in `entries`, and `count` comes back as the number of channels filled in. One
    // channel was used, so one entry is expected.
    EXPECT_EQ(ws_get_framecounts(peer, entries, 4, &count, 0), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].channel, 3);
    EXPECT_EQ(entries[0].inallvideoframecounts, 3u);
    EXPECT_EQ(ws_get_framecounts(cid, entries, 4, &count, 0), -2);

    uint32_t budget = 0, waiting = 1;
    uint8_t old = 1;
    EXPECT_EQ(ws_get_debuginfo(cid, &budget, &waiting, &old), 0);
    EXPECT_EQ(budget, ssystem_get_realconnect_mem_size());

    // Closed here (reason 1): no onclose for the client; the listener's side
    // loses its peer (reason 2) and reports it once.
    EXPECT_EQ(ws_close(cid), 0);
    // A closed node keeps its id until the sweep releases it, so sending gives -2 here and -1 for
    // the same call after released().
    EXPECT_EQ(sendFrame(cid, 6, "late"), -2);
    EXPECT_EQ(ws_get_debuginfo(cid, &budget, &waiting, &old), -2);
    ASSERT_TRUE(r.waitKind(WsRecorder::Close, peer));
    ASSERT_TRUE(released(peer));
    ASSERT_TRUE(released(cid));
    // Counted only after the release, when no second close can follow. Counting right after the
    // first one arrived would miss a late duplicate.
    EXPECT_EQ(r.of(WsRecorder::Close, peer).size(), 1u);
    EXPECT_EQ(r.of(WsRecorder::Close, peer)[0].service, 0x2000u);
    EXPECT_EQ(r.of(WsRecorder::Close, peer)[0].usrdata, 0x2200u);
    EXPECT_TRUE(r.of(WsRecorder::Close, cid).empty());
    EXPECT_EQ(sendFrame(cid, 6, "gone"), -1);
    ws_socket_destroy(sid);
}

// The library's client against a server of the test: frames behind the
// response in the same read are delivered; a response the check refuses
// closes the connection with one onclose and no onopen.
TEST(WsTransport, LibraryClientAgainstARawServer) {
    WsRecorder& r = WsRecorder::get();
    struct Row {
        const char* name;
        std::string response;
        bool opens;
    };
    // The client wants the accept header to be present but does not compare its value, so any text
    // will do.
    const std::string ok = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: not-compared\r\n\r\n";
    // The first row puts two frames in the same write as the response; its 300-byte text frame
    // needs the two-byte length form. Each other row leaves out exactly one thing the client
    // requires.
    const std::vector<Row> rows = {
        {"frames behind the response", ok + str(frame(2, "first")) + str(frame(1, pattern(300))), true},
        {"no upgrade header", "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: x\r\n\r\n", false},
        {"no accept header", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", false},
        {"no blank line", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n", false},
    };
    uint64_t usrdata = 0x2800;
    for (const auto& row : rows) {
        ++usrdata;
        RawServer server;
        const uint32_t cid = createClient(server.port(), usrdata);
        ASSERT_NE(cid, 0u) << row.name;
        RawPeer peer = RawPeer::adopt(server.accept());
        ASSERT_TRUE(peer.connected()) << row.name;
        // The request is read in full before the answer goes out, so the client gets its response
        // only after it has asked.
        const std::string request = peer.readHead();
        EXPECT_EQ(request.rfind("GET /chat HTTP/1.1\r\n", 0), 0u) << row.name;
        ASSERT_TRUE(peer.write(row.response)) << row.name;
        if (row.opens) {
            ASSERT_TRUE(r.waitKind(WsRecorder::Message, cid, 2)) << row.name;
            const auto got = r.of(WsRecorder::Message, cid);
            EXPECT_EQ(got[0].data, "first");
            EXPECT_EQ(got[1].data, pattern(300));
            EXPECT_EQ(got[1].opcode, 1u);
            EXPECT_EQ(r.of(WsRecorder::Open, cid).size(), 1u);
            // The client's frames carry no mask, as this transport sends them.
            EXPECT_EQ(sendFrame(cid, 6, "back"), 1);
            // 0x82 is FIN with opcode 2, and 0x04 is the length without a mask bit. The literal is
            // split because a hex escape takes in every hex digit that follows, so the "bac" of
            // "back" would become part of \x04.
            EXPECT_EQ(peer.read(6), std::string("\x82\x04" "back", 6));
            ws_close(cid);
        } else {
            // The connection is let go completely before counting, so that one close and no open
            // are final numbers.
            ASSERT_TRUE(r.waitKind(WsRecorder::Close, cid)) << row.name;
            EXPECT_TRUE(peer.closedByPeer()) << row.name;
            ASSERT_TRUE(released(cid)) << row.name;
            EXPECT_EQ(r.of(WsRecorder::Close, cid).size(), 1u) << row.name;
            EXPECT_TRUE(r.of(WsRecorder::Open, cid).empty()) << row.name;
        }
    }
}

TEST(WsTransport, FramesFromARawPeer) {
    WsRecorder& r = WsRecorder::get();
    const uint16_t port = freePort();
    ASSERT_NE(createServer(port, 0x3000), 0u);
    RawPeer p(port);
    // A frame right behind the request, in the same write.
    const uint32_t peer = openRawPeer(p, 0x3000, str(frame(1, "abc", true)));
    ASSERT_NE(peer, 0u);
    ASSERT_TRUE(r.waitKind(WsRecorder::Message, peer));
    EXPECT_EQ(r.of(WsRecorder::Message, peer)[0].data, "abc");
    EXPECT_EQ(r.of(WsRecorder::Message, peer)[0].opcode, 1u);

    std::string many;
    // All 200 frames go out in one write, so a single read may hold many of them and each must
    // still be delivered in order. With "abc" before them the total is 201, which is why frame i
    // sits at index i + 1.
    for (int i = 0; i < 200; ++i) many += str(frame(2, std::to_string(i), true));
    ASSERT_TRUE(p.write(many));
    ASSERT_TRUE(r.waitKind(WsRecorder::Message, peer, 201));
    auto got = r.of(WsRecorder::Message, peer);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i + 1].data, std::to_string(i));

    // A ping is logged and dropped, and gets no pong.
    ASSERT_TRUE(p.write(str(frame(9, "ping", true)) + str(frame(2, "after", true))));
    ASSERT_TRUE(r.waitKind(WsRecorder::Message, peer, 202));
    EXPECT_EQ(r.of(WsRecorder::Message, peer).back().data, "after");
    EXPECT_TRUE(eventuallyLogged("ws_client_deal_onewsframe frameType = 9 datalen = 4"));

    // The library's frames reach the raw peer unmasked.
    EXPECT_EQ(sendFrame(peer, 6, "to peer"), 1);
    size_t used = 0;
    // Nine bytes are the two-byte header and the seven of "to peer". A pong to the earlier ping
    // would come first in the stream, and the first frame would then not match.
    const auto frames = parseFrames(p.read(9), &used);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].second, "to peer");

    // A close frame closes the connection without a close frame in reply.
    ASSERT_TRUE(p.write(frame(8, "", true)));
    ASSERT_TRUE(r.waitKind(WsRecorder::Close, peer));
    EXPECT_TRUE(p.closedByPeer());
    ASSERT_TRUE(released(peer));
    EXPECT_EQ(r.of(WsRecorder::Close, peer).size(), 1u);
    // The count has not moved, so the close frame itself was not handed over as a message.
    EXPECT_EQ(r.of(WsRecorder::Message, peer).size(), 202u);
}

TEST(WsTransport, RefusedHandshakesGetNoResponseAndClose) {
    WsRecorder& r = WsRecorder::get();
    struct Row {
        const char* name;
        std::string request;
        std::string logged;
    };
    // Each row breaks the handshake in a different way and expects its own code in the log. The
    // backslashes are doubled because the log shows CR and LF as the visible characters \r\n.
    const std::vector<Row> rows = {
        {"no key", "GET / HTTP/1.1\r\nUpgrade: websocket\r\n\r\n",
         "onclose ret = -3 pdatabuf= GET / HTTP/1.1\\r\\nUpgrade: websocket\\r\\n\\r\\n"},
        {"200-character key", clientRequest(std::string(200, 'K')), "onclose ret = -7 pdatabuf= GET /chat"},
        {"binary, no blank line", std::string(1000, '\x01'), "onclose ret = -1 pdatabuf= \\x01\\x01"},
    };
    uint64_t service = 0x4000;
    for (const auto& row : rows) {
        ++service;
        const uint16_t port = freePort();
        const uint32_t sid = createServer(port, service);
        ASSERT_NE(sid, 0u) << row.name;
        RawPeer p(port);
        ASSERT_TRUE(p.write(row.request)) << row.name;
        EXPECT_TRUE(p.closedByPeer()) << row.name;  // closed, and not one byte of response
        // Matches by listener, because a refused connection reports no open from which its id
        // could be learned. That is also why every row has its own service value.
        auto closes = [&](const WsRecorder::Event& e) { return e.kind == WsRecorder::Close && e.service == service; };
        ASSERT_TRUE(r.waitFor(closes, 1)) << row.name;
        // Has to follow the wait for the close: before the accept the listener has no children
        // either, and the check would pass too soon.
        ASSERT_TRUE(acceptedReleased(sid)) << row.name;
        EXPECT_EQ(r.events(closes).size(), 1u) << row.name;
        EXPECT_TRUE(r.events([&](const WsRecorder::Event& e) { return e.service == service && e.kind != WsRecorder::Close; })
                        .empty())
            << row.name;
        EXPECT_TRUE(eventuallyLogged(row.logged)) << row.name;
    }
    // At most 256 bytes of a peer's text reach the log, escaped.
    int binaryLines = 0;
    for (const auto& l : linesSoFar()) {
        const size_t at = l.text.find("onclose ret = -1 pdatabuf= \\x01");
        if (at == std::string::npos) continue;
        ++binaryLines;
        // The fixed text up to and including the blank after "pdatabuf=" is 27 characters long, so
        // `shown` starts at the first escaped byte. Of the 1000 bytes sent, 256 appear, at four
        // characters each, making 1024 plus the newline.
        const std::string shown = l.text.substr(at + 27);
        std::string want;
        for (int i = 0; i < 256; ++i) want += "\\x01";
        EXPECT_EQ(shown, want + "\n");
    }
    EXPECT_EQ(binaryLines, 1);
}

TEST(WsTransport, FrameAboveTheBudgetClosesTheConnection) {
    WsRecorder& r = WsRecorder::get();
    const uint16_t port = freePort();
    ASSERT_NE(createServer(port, 0x5000), 0u);
    RawPeer p(port);
    const uint32_t peer = openRawPeer(p, 0x5000);
    ASSERT_NE(peer, 0u);
    FrameSpec f;
    f.payload = "x";
    f.code = LengthCode::Long;
    f.high = 0;
    f.masked = true;
    auto bytes = buildFrame(f);
    // Announce 2 GiB: refused before any of it is allocated.
    bytes[6] = 0x80;
    bytes[7] = bytes[8] = bytes[9] = 0;
    ASSERT_TRUE(p.write(bytes));
    ASSERT_TRUE(r.waitKind(WsRecorder::Close, peer));
    EXPECT_TRUE(p.closedByPeer());
    EXPECT_TRUE(eventuallyLogged("frame over datalen framelen = "));
    EXPECT_TRUE(r.of(WsRecorder::Message, peer).empty());
}

TEST(WsTransport, SlowReaderKeepsChunksQueuedUntilTheSocketIsWritable) {
    const uint16_t port = freePort();
    ASSERT_NE(createServer(port, 0x6000), 0u);
    RawPeer p(port, 4096);
    const uint32_t peer = openRawPeer(p, 0x6000);
    ASSERT_NE(peer, 0u);
    // Stands still, so that no chunk turns old however slow the machine is.
    BufferClock clock(peer);
    ASSERT_TRUE(clock.installed());

    std::vector<std::string> accepted;
    int refused = 0;
    // Offers 40 * 65536 = 2621440 bytes while the peer reads nothing, more than the sockets and
    // the budget together take in. Only frames answered with 1 are kept, as the stream read later
    // must consist of exactly these.
    for (int i = 0; i < 40; ++i) {
        const std::string body = pattern(64 * 1024, 100 + i);
        const int rc = sendFrame(peer, 1, body);
        if (rc == 1) accepted.push_back(body);
        if (rc == 2) ++refused;
        EXPECT_TRUE(rc == 1 || rc == 2) << rc;
    }
    EXPECT_GT(refused, 0);  // the backlog reached the connection's budget
    // The write thread's chance to drain the queue to a peer that does not
    // read: nothing more may follow.
    std::this_thread::sleep_for(300ms);
    uint32_t budget = 0, waiting = 0;
    uint8_t old = 1;
    ASSERT_EQ(ws_get_debuginfo(peer, &budget, &waiting, &old), 0);
    EXPECT_GT(waiting, 0u);  // nothing leaves while the peer does not read
    EXPECT_EQ(old, 0);

    size_t total = 0;
    // A 65536-byte payload is one above what two length bytes can hold, so each header is 10
    // bytes. The exact total also proves that a refused frame left no part of itself in the
    // stream.
    for (const auto& a : accepted) total += a.size() + 10;
    std::string stream = p.read(total, 20000);
    ASSERT_EQ(stream.size(), total);
    size_t used = 0;
    const auto frames = parseFrames(stream, &used);
    ASSERT_EQ(frames.size(), accepted.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].second, accepted[i]) << i;
    EXPECT_EQ(used, total);

    // The peer may have its last byte before the write thread has updated its count, so the queue
    // is polled until empty.
    ostrel::testsupport::waitUntil([&] {
        ws_get_debuginfo(peer, &budget, &waiting, &old);
        return waiting == 0;
    });
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(sendFrame(peer, 1, "again"), 1);
    // Two header bytes and five of payload. This shows that a connection which had refused frames
    // takes them again once its queue has drained.
    EXPECT_EQ(parseFrames(p.read(7), nullptr).at(0).second, "again");
}

TEST(WsTransport, OldChunkRefusesMediaAndKeepsControlMessages) {
    const uint16_t port = freePort();
    ASSERT_NE(createServer(port, 0x7000), 0u);
    RawPeer p(port, 4096);
    const uint32_t peer = openRawPeer(p, 0x7000);
    ASSERT_NE(peer, 0u);
    BufferClock clock(peer);
    ASSERT_TRUE(clock.installed());
    std::vector<std::string> accepted;
    // The clock stands still during the loop, so every queued chunk gets the same time, however
    // long the loop takes.
    for (int i = 0; i < 40; ++i) {
        const std::string body = pattern(64 * 1024, i);
        if (sendFrame(peer, 1, body) == 1) accepted.push_back(body);
    }
    // One step makes the chunks older than the limit by 300 ms, without any real waiting.
    clock.advance(WS_BUFFER_OLD_MS + 300);  // the first chunk still waits on the peer
    uint32_t budget = 0, waiting = 0;
    uint8_t old = 0;
    ASSERT_EQ(ws_get_debuginfo(peer, &budget, &waiting, &old), 0);
    EXPECT_EQ(old, 1);
    // Kinds 1 and 4 are turned away with 2 while the queue is old, but kind 6 still gets in. The
    // same old queue is in place for all three calls, so the kind alone makes the difference.
    EXPECT_EQ(sendFrame(peer, 1, "media"), 2);
    EXPECT_EQ(sendFrame(peer, 4, "audio"), 2);
    EXPECT_EQ(sendFrame(peer, 6, "control"), 1);

    // "control" is seven bytes behind a two-byte header. The frame count below has room for this
    // one extra frame, so "media" and "audio" cannot have been queued.
    size_t total = 9;  // the control frame
    for (const auto& a : accepted) total += a.size() + 10;
    size_t used = 0;
    const auto frames = parseFrames(p.read(total, 20000), &used);
    ASSERT_EQ(frames.size(), accepted.size() + 1);
    EXPECT_EQ(frames.back().second, "control");
}

TEST(WsTransport, ConnectToAClosedPortReportsOneClose) {
    WsRecorder& r = WsRecorder::get();
    // Nothing listens on the port that freePort returned. The call still gives an id, as the
    // refusal arrives later and is reported through the close callback.
    const uint32_t cid = createClient(freePort(), 0x8000);
    ASSERT_NE(cid, 0u);
    ASSERT_TRUE(r.waitKind(WsRecorder::Close, cid));
    ASSERT_TRUE(released(cid));
    EXPECT_EQ(r.of(WsRecorder::Close, cid).size(), 1u);
    EXPECT_EQ(r.of(WsRecorder::Close, cid)[0].usrdata, 0x8000u);
    EXPECT_TRUE(r.of(WsRecorder::Open, cid).empty());
    // Whichever thread sees the refusal first reports it.
    EXPECT_TRUE(eventuallyLoggedAny({"connect  errno = 111", "recvdatalen = -1 err = 111"}));
}

TEST(WsTransport, ListenerOnABusyPortIsRefused) {
    const uint16_t port = freePort();
    // A plain socket holds the port on every address, so the listener's bind must fail. Unlike a
    // refused connect, this shows at once as id 0.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    EXPECT_EQ(createServer(port, 0x9000), 0u);
    EXPECT_TRUE(eventuallyLogged("bind failed"));
    close(fd);
}

// Runs the standard client in `mode` against a new listener of `service`
// that echoes every message; the accepted connection's node id once the
// client has exited cleanly, else 0 (with the client's output reported).
uint32_t runStandardClient(uint64_t service, const std::string& mode) {
    WsRecorder& r = WsRecorder::get();
    const uint16_t port = freePort();
    if (createServer(port, service) == 0) return 0;
    // Set before the client starts, so that its first message is already echoed. The service check
    // keeps messages for other listeners from being answered.
    r.setOnMessage([service](const WsRecorder::Event& e) {
        if (e.service == service) sendFrame(e.conn, 6, e.data);  // echoed as binary
    });
    // Merging stderr into the pipe puts a Python traceback into `output`, which the checks below
    // print when they fail.
    const std::string command =
        std::string("/usr/bin/python3 ") + WS_PYTHON_PEER + " " + std::to_string(port) + " " + mode + " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    std::string output;
    char buf[256];
    while (child && fgets(buf, sizeof buf, child)) output += buf;
    const int status = child ? pclose(child) : -1;
    r.setOnMessage(nullptr);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("OK"), std::string::npos) << output;
    return status == 0 ? r.waitPeerOpen(service) : 0;
}

TEST(WsTransport, StandardClientAgainstTheListener) {
    WsRecorder& r = WsRecorder::get();
    const uint32_t peer = runStandardClient(0xA000, "");
    ASSERT_NE(peer, 0u);
    const auto got = r.of(WsRecorder::Message, peer);
    // Opcode and size of each message: 3, 126 and 71680 bytes take the one-byte, two-byte and
    // eight-byte length forms, each sent once as text and once as binary.
    const std::vector<std::pair<uint32_t, size_t>> want = {{1, 3}, {2, 3}, {1, 126}, {2, 126}, {1, 71680}, {2, 71680}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].opcode, want[i].first) << i;
        EXPECT_EQ(got[i].data.size(), want[i].second) << i;
    }
    EXPECT_EQ(got[0].data, "abc");
    ASSERT_TRUE(r.waitKind(WsRecorder::Close, peer));
    ASSERT_TRUE(released(peer));
    EXPECT_EQ(r.of(WsRecorder::Close, peer).size(), 1u);
}

// A standard client splits large messages; each arrives once, whole, with
// the pings between its fragments logged and dropped as any ping is.
TEST(WsTransport, StandardClientsFragmentedMessagesArriveWhole) {
    WsRecorder& r = WsRecorder::get();
    const uint32_t peer = runStandardClient(0xA100, "fragments");
    ASSERT_NE(peer, 0u);
    const auto got = r.of(WsRecorder::Message, peer);
    ASSERT_EQ(got.size(), 2u);
    std::string big(1000000, '\0');
    // Has to match the formula in the Python client. Byte 0 is 5, byte 1 is 12, and byte 36 wraps
    // from 257 to 1.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7 + 5) & 0xFF);  // the client's pattern
    EXPECT_EQ(got[0].opcode, 2u);
    EXPECT_EQ(got[0].data.size(), big.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print a million bytes.
    EXPECT_TRUE(got[0].data == big);
    EXPECT_EQ(got[1].opcode, 1u);
    EXPECT_EQ(got[1].data, "frag-one frag-two frag-three");
    int pings = 0;
    // The collected lines include those of earlier tests. The length of 7 keeps the 4-byte ping of
    // the raw peer test out of the count.
    for (const auto& l : linesSoFar())
        if (l.text.find("ws_client_deal_onewsframe frameType = 9 datalen = 7") != std::string::npos) ++pings;
    EXPECT_EQ(pings, 2);
    ASSERT_TRUE(r.waitKind(WsRecorder::Close, peer));
}

// Fragments from a hostile peer: the connection is closed (reason 2, so
// onclose runs once) and nothing of the message is delivered.
TEST(WsTransport, HostileFragmentsCloseTheConnection) {
    WsRecorder& r = WsRecorder::get();
    auto piece = [](uint8_t opcode, size_t n, bool fin) {
        FrameSpec f;
        f.opcode = opcode;
        f.payload = pattern(n, static_cast<unsigned>(n));
        f.fin = fin;
        f.masked = true;
        return buildFrame(f);
    };
    auto join = [](std::vector<std::vector<uint8_t>> frames) {
        std::vector<uint8_t> out;
        for (auto& f : frames) out.insert(out.end(), f.begin(), f.end());
        return out;
    };
    const uint32_t budget = ssystem_get_realconnect_mem_size();
    std::vector<std::vector<uint8_t>> endless = {piece(2, 65536, false)};
    // Adds continuations until the sum passes the budget, none of them with FIN. For a budget of
    // 1048576 the loop adds 16 to the first piece, which makes 17 * 65536 = 1114112 bytes.
    for (uint32_t sent = 65536; sent <= budget; sent += 65536) endless.push_back(piece(0, 65536, false));
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    // In the third row each piece alone is below the budget, so only the joined size can trip the
    // check; for an even budget the two add up to budget + 1.
    const std::vector<Row> rows = {
        {"stray continuation", join({piece(0, 10, true)}), "ws fragment out of order opcode = 0"},
        {"a start inside a start", join({piece(1, 10, false), piece(1, 10, false)}),
         "ws fragment out of order opcode = 1 msgopcode = 1"},
        {"joined above the budget", join({piece(2, budget / 2, false), piece(0, budget / 2 + 1, true)}),
         "message over datalen msglen = "},
        {"endless continuations", join(endless), "message over datalen msglen = "},
    };
    uint64_t service = 0xB000;
    for (const auto& row : rows) {
        ++service;
        const uint16_t port = freePort();
        ASSERT_NE(createServer(port, service), 0u) << row.name;
        RawPeer p(port);
        const uint32_t peer = openRawPeer(p, service);
        ASSERT_NE(peer, 0u) << row.name;
        p.write(row.bytes);  // may fail part-way once the library has closed
        ASSERT_TRUE(r.waitKind(WsRecorder::Close, peer)) << row.name;
        EXPECT_TRUE(p.closedByPeer()) << row.name;
        EXPECT_TRUE(eventuallyLogged(row.logged)) << row.name;
        // The close and message counts below are taken after the release, so they are final.
        ASSERT_TRUE(released(peer)) << row.name;
        EXPECT_EQ(r.of(WsRecorder::Close, peer).size(), 1u) << row.name;
        EXPECT_TRUE(r.of(WsRecorder::Message, peer).empty()) << row.name;
    }
}
