// The agent's messages on a client's WebSocket: their JSON form, many
// writers of one session, and a client that stops reading.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <atomic>
#include <thread>
#include <vector>

#include "baselib/crypto/base64.h"
#include "common/global/wsutil.h"
#include "common/global/wswriter.h"
#include "support/websocket_pair.h"
#include "testsupport/wait.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

std::shared_ptr<QueuedWebsocket> bind(testsupport::WebSocketPair& pair, WsWriteLimits limits = {}) {
    // The server socket is taken and wrapped before RunIo, so the writer is in place when the
    // pair's I/O starts.
    auto ws = QueuedWebsocket::Make(pair.TakeServerSocket(), limits);
    pair.RunIo();
    return ws;
}

std::string jsonOf(const WsMsg& m) {
    std::string out;
    AppendWsMsgJson(out, m);
    return out;
}

TEST(WsMsg, KeysSortedBytesAsPaddedBase64AbsentAsNull) {
    // ByteRef is handed the address of a vector, so these live as long as the cases. A pointer to
    // an empty vector gives "", no pointer gives null. One byte 0xff splits into 111111 and
    // 110000, '/' and 'w', followed by two pads.
    const Bytes one{0xff}, two{0xff, 0x00}, three{0x01, 0x02, 0x03}, none;
    struct Case {
        const char* name;
        WsMsg msg;
        std::string want;
    } cases[] = {
        {"sorted", {{"method", std::string("X")}, {"did", std::string("d")}, {"callid", uint64_t(7)}},
         R"({"callid":7,"did":"d","method":"X"})"},
        {"base64 one", {{"b", ByteRef{&one}}}, R"({"b":"/w=="})"},
        {"base64 two", {{"b", ByteRef{&two}}}, R"({"b":"/wA="})"},
        {"base64 three", {{"b", ByteRef{&three}}}, R"({"b":"AQID"})"},
        {"empty bytes", {{"b", ByteRef{&none}}}, R"({"b":""})"},
        {"absent bytes", {{"b", ByteRef{}}}, R"({"b":null})"},
        {"escaped text and numbers", {{"t", std::string("a\"b\n")}, {"n", int64_t(-3)}, {"f", false}},
         R"({"f":false,"n":-3,"t":"a\"b\n"})"},
        {"raw body", {{"body", RawJson{R"({"z":1,"a":2})"}}}, R"({"body":{"z":1,"a":2}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonOf(c.msg), c.want) << c.name;
}

// The outer keys are sorted, so body precedes method, while the packet's own keys are not: did
// comes before av_iframe. ext_data is not set here and still appears, as an empty string.
TEST(WsMsg, FrameBodyInDeclarationOrder) {
    uauser::CallAVPacket p;
    p.Did = "cam";
    p.AVIFrame = 1;
    p.AVFormat = 101;
    p.AVChannel = 2;
    p.AVSeq = 9;
    p.Timestamp = 1700000000123;
    p.Source = 1;
    p.FileID = 5;
    p.Payload = {1, 2, 3, 4};
    p.ExtJSON = "{}";
    p.Userid = "u";
    EXPECT_EQ(jsonOf({{"method", std::string("AudioVideoCallback")}, {"body", PacketRef{&p}}}),
              R"({"body":{"did":"cam","av_iframe":1,"av_format":101,"av_channel":2,"av_seq":9,)"
              R"("timestamp":1700000000123,"source":1,"file_id":5,"payload":"AQIDBA==","ext_data":"",)"
              R"("ext_json":"{}","userid":"u"},"method":"AudioVideoCallback"})");
}

TEST(WsWriter, EveryFrameSizeReachesTheClientWhole) {
    testsupport::WebSocketPair pair;
    auto ws = bind(pair);
    std::mutex lock;
    // Around the header's three length forms.
    const size_t sizes[] = {0, 90, 126, 200, 65535, 70000, 300000};
    // The header's length form depends on the JSON text, which is 8 characters plus the Base64. 0
    // bytes give 8, in the 7-bit form; 90 give 120 + 8 = 128, just past its limit of 125; 65535
    // give 87380 + 8 = 87388, past the 65535 of the 16-bit form.
    std::vector<Bytes> sent;
    for (size_t n : sizes) {
        Bytes b(n);
        // 7 is odd, so the pattern runs through all 256 values before it repeats, and a lost or
        // shifted piece would not match.
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7);
        sent.push_back(b);
    }
    for (const auto& b : sent) ASSERT_TRUE(WebsocketWriteMsg("t", ws, {{"b", ByteRef{&b}}}, lock).ok());
    ASSERT_TRUE(pair.WaitMessages(sent.size(), 30s));
    const auto got = pair.Messages();
    for (size_t i = 0; i < sent.size(); ++i) {
        rapidjson::Document d;
        d.Parse(got[i].data(), got[i].size());
        ASSERT_FALSE(d.HasParseError()) << sizes[i];
        auto bytes = crypto::Base64Decode(d["b"].GetString());
        ASSERT_TRUE(bytes.has_value()) << sizes[i];
        EXPECT_EQ(Bytes(bytes->begin(), bytes->end()), sent[i]) << sizes[i];
    }
    ws->Close();
    EXPECT_TRUE(pair.WaitClientClosed(30s));
    EXPECT_FALSE(WebsocketWriteMsg("t", ws, {{"method", std::string("late")}}, lock).ok());
}

// Eight threads share one socket and one mutex. Order is checked only within a task, by a counter
// for each, and a frame mixed from two tasks would fail to parse or carry the wrong fill.
TEST(WsWriter, EightTasksOfOneSessionNeverInterleave) {
    testsupport::WebSocketPair pair;
    auto ws = bind(pair);
    std::mutex lock;
    constexpr int kTasks = 8, kEach = 200;
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([&, t] {
            // Size and fill both depend on the task: task 0 sends 1000 zero bytes, task 7 sends
            // 3331 bytes of 7. t is captured by value because the loop changes it while threads
            // start.
            const Bytes payload(1000 + t * 333, static_cast<uint8_t>(t));
            for (int i = 0; i < kEach; ++i) {
                const WsMsg m{{"task", int64_t(t)}, {"n", int64_t(i)}, {"payload", ByteRef{&payload}},
                              {"method", std::string("AudioVideoCallback")}};
                EXPECT_TRUE(WebsocketWriteMsg("t", ws, m, lock).ok());
            }
        });
    }
    for (auto& t : tasks) t.join();
    ASSERT_TRUE(pair.WaitMessages(kTasks * kEach, 60s));
    std::vector<int> next(kTasks, 0);
    for (const auto& text : pair.Messages()) {
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        ASSERT_FALSE(d.HasParseError()) << text.substr(0, 80);
        ASSERT_TRUE(d.IsObject());
        std::vector<std::string> keys;
        for (auto it = d.MemberBegin(); it != d.MemberEnd(); ++it) keys.push_back(it->name.GetString());
        EXPECT_EQ(keys, (std::vector<std::string>{"method", "n", "payload", "task"}));
        const int t = d["task"].GetInt();
        // t indexes next below, so a value out of range must end the test here.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kTasks);
        EXPECT_EQ(d["n"].GetInt(), next[t]++) << "each task's messages in its order";
        auto bytes = crypto::Base64Decode(d["payload"].GetString());
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->size(), size_t(1000 + t * 333));
        EXPECT_EQ(bytes->find_first_not_of(static_cast<char>(t)), std::string::npos);
    }
    // With the in-order check above, a final count of 200 for each task rules out loss and
    // repeats.
    EXPECT_EQ(next, std::vector<int>(kTasks, kEach));
    ws->Close();
}

TEST(WsWriter, ClientThatStopsReadingIsClosedAndSendersNeverWait) {
    struct Case {
        const char* name;
        WsWriteLimits limits;
        const char* reason;
    } cases[] = {
        // The bound is far beyond what the socket buffers hold, so the
        // deadline strikes first.
        {"deadline", {200, 1LL << 30}, "write not done within 200 ms"},
        {"queue bound", {600000, 4LL << 20}, "queue over 4194304 bytes"},
    };
    for (const auto& c : cases) {
        // false gives a client that does not read, so data piles up on the server's side.
        testsupport::WebSocketPair pair(false);
        auto ws = bind(pair, c.limits);
        std::mutex lock;
        // 64 sends of 256 KiB are 16 MiB before Base64 and about 21 MiB after: well past the 4 MiB
        // bound of the second case and far under the 1 GiB of the first.
        const Bytes payload(256 * 1024, 0x5a);
        // Every send returns at once; one finally reports the close.
        bool refused = false;
        for (int i = 0; i < 64 && !refused; ++i) {
            refused = !WebsocketWriteMsg("slow", ws, {{"payload", ByteRef{&payload}}}, lock).ok();
            if (!refused && ws->Closed()) break;
        }
        // In the deadline case all 64 sends may be accepted before the 200 ms are over, so the
        // close is waited for.
        ASSERT_TRUE(waitUntil([&] { return ws->Closed(); }, 60000)) << c.name;
        EXPECT_EQ(ws->CloseReason(), c.reason) << c.name;
        EXPECT_FALSE(WebsocketWriteMsg("slow", ws, {{"method", std::string("x")}}, lock).ok()) << c.name;
    }
}

TEST(WsWriter, CloseAfterQueuedSendsTheQueueThenTheCode) {
    testsupport::WebSocketPair pair;
    auto ws = bind(pair);
    std::mutex lock;
    const Bytes payload(64 * 1024, 0x21);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WebsocketWriteMsg("t", ws, {{"n", int64_t(i)}, {"b", ByteRef{&payload}}}, lock).ok());
    // Both callbacks write to this local, perhaps from another thread, so it is atomic, and the
    // waits for 1 and 2 also keep it alive until they have run.
    std::atomic<int> ended{0};
    ws->CloseAfterQueued(1001, 20s, [&] { ++ended; });
    // Closed() is true at once, even while queued frames are still on their way; it says that new
    // writes are refused, not that the client has seen the close.
    EXPECT_TRUE(ws->Closed());
    EXPECT_FALSE(WebsocketWriteMsg("t", ws, {{"n", int64_t(-1)}}, lock).ok()) << "nothing after the close";
    ASSERT_TRUE(pair.WaitClientClosed(20s));
    EXPECT_EQ(pair.CloseCode(), 1001);
    const auto got = pair.Messages();
    ASSERT_EQ(got.size(), 20u) << "every queued frame before the close";
    for (int i = 0; i < 20; ++i) {
        rapidjson::Document d;
        d.Parse(got[static_cast<size_t>(i)].c_str());
        ASSERT_TRUE(d.IsObject());
        EXPECT_EQ(d["n"].GetInt64(), i);
    }
    ASSERT_TRUE(waitUntil([&] { return ended.load() == 1; }, 20000));
    // A second close finds the socket closed: its end comes at once.
    ws->CloseAfterQueued(1001, 20s, [&] { ++ended; });
    ASSERT_TRUE(waitUntil([&] { return ended.load() == 2; }, 20000));
}

TEST(WsWriter, CloseAfterQueuedToAClientThatStopsReadingEndsWithinItsBound) {
    testsupport::WebSocketPair pair(false);
    // Ten minutes and 1 GiB keep the writer's own limits out of play, so the 300 ms given to
    // CloseAfterQueued are what ends it.
    auto ws = bind(pair, {600000, 1LL << 30});
    std::mutex lock;
    const Bytes payload(256 * 1024, 0x5a);
    // Far more than the socket buffers hold: the queue cannot drain.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(WebsocketWriteMsg("slow", ws, {{"payload", ByteRef{&payload}}}, lock).ok());
    std::atomic<bool> ended{false};
    ws->CloseAfterQueued(1001, 300ms, [&] { ended.store(true); });
    ASSERT_TRUE(waitUntil([&] { return ended.load(); }, 60000)) << "the bound cuts the close";
    EXPECT_TRUE(ws->Closed());
    EXPECT_FALSE(WebsocketWriteMsg("slow", ws, {{"method", std::string("x")}}, lock).ok());
}

}  // namespace
}  // namespace pellwin::global
