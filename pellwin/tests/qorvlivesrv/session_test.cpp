// Sessions and their group on an engine without listeners: options, kinds,
// custom values, closing once, replacement, the idle check on a clock the
// test moves, the notification handler and the server's configuration.
#include <gtest/gtest.h>

#include <thread>

#include "camera.h"
#include "liveengine/inproc.h"
#include "qorvrtsp/qorvlivesrv/server.h"
#include "support/manual_idle_clock.h"

namespace pellwin::qorvlivesrv {
namespace {

using liveengine::testing::Keeper;
using namespace testing;

EnginePtr newEngine(liveengine::hub::Hooks hooks = {}) {
    return std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog(), std::move(hooks));
}

using ManualClock = testsupport::ManualIdleClock;

TEST(Session, NewSessionDefaults) {
    auto engine = newEngine();
    auto s = NewSession(engine, "p").value();
    // Without WithId the session makes its own id of 32 lowercase hex digits.
    EXPECT_EQ(s->Id().size(), 32u);
    EXPECT_EQ(s->Id().find_first_not_of("0123456789abcdef"), std::string::npos) << s->Id();
    EXPECT_EQ(s->Kind(), kKindLive);
    EXPECT_FALSE(s->HasMjpeg());
    EXPECT_EQ(s->Path(), "p");
    EXPECT_TRUE(s->IsAutoClose());
    EXPECT_NE(s->Publisher(), nullptr);
    auto stat = engine->Stat("p");
    ASSERT_TRUE(stat && stat->Pub) << "kind 1 publishes in the engine";
    // NewSession refuses a path that is being published. Replacing a session is the work of
    // SessionGroup, which closes the old one first.
    EXPECT_FALSE(NewSession(engine, "p").ok()) << "a live name is not taken over";
    s->Close();
    // After the close the stream may be gone or may remain without a publisher. Both are accepted.
    EXPECT_FALSE(engine->Stat("p") && engine->Stat("p")->Pub);
}

TEST(Session, WithKindOrder) {
    // Live wins in whichever order the kinds are given, and asking for MJPEG sets HasMjpeg without
    // taking live away. For example, live then MJPEG gives kind live with HasMjpeg true.
    struct Case {
        std::vector<SessionKind> kinds;
        SessionKind kind;
        bool mjpeg;
    } cases[] = {
        {{}, kKindLive, false},
        {{kKindMjpeg}, kKindMjpeg, true},
        {{kKindMjpeg, kKindLive}, kKindLive, true},
        {{kKindLive, kKindMjpeg}, kKindLive, true},
        {{kKindLive}, kKindLive, false},
    };
    auto engine = newEngine();
    int n = 0;
    for (const auto& k : cases) {
        SessionOptions opts;
        for (auto kind : k.kinds) opts.push_back(WithKind(kind));
        auto s = NewSession(engine, "k" + std::to_string(n++), opts).value();
        EXPECT_EQ(s->Kind(), k.kind);
        EXPECT_EQ(s->HasMjpeg(), k.mjpeg);
        // Just the live kind appears in the engine, even where MJPEG was asked for as well.
        EXPECT_EQ(engine->Stat(s->Path()).has_value(), k.kind == kKindLive);
        s->Close();
    }
}

TEST(Session, ValuesRenewalAndClosingOnce) {
    auto engine = newEngine();
    std::atomic<int> closes{0};
    bool openInOnClose = false;
    auto s = NewSession(engine, "v", {WithId("dev")}).value();
    EXPECT_EQ(s->Id(), "dev");
    // Options can also be applied to a session that is already open. The callback notes whether
    // the session still counted as open when it ran.
    s->WithOption({OnClose([&](Session& x) {
        openInOnClose = !x.IsClose();
        ++closes;
    })});
    EXPECT_FALSE(s->GetValue("ctx").second);
    s->SetValue("ctx", std::string("state"));
    auto [v, found] = s->GetValue("ctx");
    ASSERT_TRUE(found);
    // any_cast needs the exact stored type, which is why the value was wrapped in std::string
    // above and not passed as a literal.
    EXPECT_EQ(std::any_cast<std::string>(v), "state");
    s->Renewal(100);
    EXPECT_EQ(s->UpdateTime(), 100);
    // The setters return the session, so they can be chained. A lifetime of -1 exempts a session
    // from the idle check, as IdleCheck shows.
    s->KeepAlive(-1).CanAutoClose(false);
    EXPECT_EQ(s->LifeTime(), -1);
    EXPECT_FALSE(s->IsAutoClose());

    auto viewer = std::make_shared<Keeper>();
    engine->Hub().Subscribe("v", viewer);
    auto sub = s->Mjpeg()->Sub();
    std::vector<std::thread> closers;
    // Four threads race to close. One of them may run the callback and the others must do nothing,
    // so the count read after the joins is 1.
    for (int i = 0; i < 4; ++i) closers.emplace_back([&] { s->Close(); });
    for (auto& t : closers) t.join();
    EXPECT_EQ(closes.load(), 1);
    EXPECT_TRUE(openInOnClose) << "onClose runs first";
    EXPECT_TRUE(s->IsClose());
    // One Close has to end both kinds of audience, the engine's viewers and the MJPEG subscribers.
    EXPECT_TRUE(viewer->Closed());
    EXPECT_TRUE(sub->IsClosed());
    s->Mjpeg()->UnSub(sub);  // after the close: removed, no error
    EXPECT_EQ(s->Mjpeg()->SubCount(), 0);
}

TEST(Session, TheMjpegManagerIsMadeOnce) {
    auto engine = newEngine();
    auto s = NewSession(engine, "m").value();
    std::vector<MjpegMgrPtr> got(8);
    std::vector<std::thread> t;
    // The index is captured by value and the vector keeps its size, so each thread writes its own
    // slot without a lock. The threads race to the first call of Mjpeg, where two managers could
    // be made by mistake.
    for (size_t i = 0; i < got.size(); ++i) t.emplace_back([&, i] { got[i] = s->Mjpeg(); });
    for (auto& x : t) x.join();
    for (const auto& m : got) EXPECT_EQ(m.get(), got[0].get());
    s->Close();
}

// Records publish events by stream name. The hooks capture this object by pointer, so it must
// outlive the engine. The test declares it before the group for that reason, since locals are
// destroyed in reverse order.
struct PubHooks {
    std::mutex mu;
    std::vector<std::string> starts, stops;
    liveengine::hub::Hooks hooks() {
        liveengine::hub::Hooks h;
        h.OnPubStart = [this](const liveengine::hub::SessionEventInfo& e) {
            std::lock_guard<std::mutex> l(mu);
            starts.push_back(e.StreamName);
        };
        h.OnPubStop = [this](const liveengine::hub::SessionEventInfo& e) {
            std::lock_guard<std::mutex> l(mu);
            stops.push_back(e.StreamName);
        };
        return h;
    }
    // Takes the same lock as the callbacks, so it can count while events arrive from other
    // threads.
    size_t stopsOf(const std::string& name) {
        std::lock_guard<std::mutex> l(mu);
        return static_cast<size_t>(std::count(stops.begin(), stops.end(), name));
    }
};

TEST(SessionGroup, CreateReadyAndReplace) {
    PubHooks hooks;
    SessionGroup g(newEngine(hooks.hooks()));
    auto first = g.CreateSession("dev", "path-a").value();
    EXPECT_EQ(first->Id(), "dev");
    // The id is already stored, so both the new path and the MJPEG option are ignored and the
    // first session comes back.
    auto ready = g.SessionReady("dev", "path-other", {WithKind(kKindMjpeg)});
    ASSERT_TRUE(ready.ok());
    EXPECT_EQ(ready.value().get(), first.get()) << "the stored session whatever the path";
    EXPECT_EQ(g.GetSession("dev").first->Path(), "path-a");

    auto viewer = std::make_shared<Keeper>();
    g.Srv->Hub().Subscribe("path-a", viewer);
    // Reusing an id with another path replaces the session. The checks below run without waiting,
    // so the old session must be closed, its viewer ended and its stop event sent before
    // CreateSession returns.
    auto second = g.CreateSession("dev", "path-b").value();
    EXPECT_TRUE(first->IsClose()) << "the replaced session is closed";
    EXPECT_TRUE(viewer->Closed()) << "its viewers end";
    EXPECT_EQ(hooks.stopsOf("path-a"), 1u);
    EXPECT_EQ(g.GetSession("dev").first.get(), second.get());
    EXPECT_EQ(g.Group.Len(), 1u);

    // Replacing with the same path frees the name first.
    auto third = g.CreateSession("dev", "path-b");
    ASSERT_TRUE(third.ok());
    EXPECT_TRUE(second->IsClose());

    // A failed create stores nothing.
    auto other = NewSession(g.Srv, "taken").value();
    // The path is held by a session outside the group, which replacement by id can't free, so the
    // create has to fail and leave no entry for x.
    EXPECT_FALSE(g.CreateSession("x", "taken").ok());
    EXPECT_FALSE(g.GetSession("x").second);
    other->Close();

    EXPECT_FALSE(g.SessionHasSub("nobody"));
    std::vector<std::string> ids;
    g.RangeSession([&](const std::string& id, const SessionPtr&) { ids.push_back(id); });
    EXPECT_EQ(ids, std::vector<std::string>{"dev"});
    g.CloseSession("dev");
    // Closing an id that is no longer stored does nothing.
    g.CloseSession("dev");
    EXPECT_FALSE(g.GetSession("dev").second);
    // The second and third sessions both published path-b, so its stop event comes twice: once at
    // the replacement and once at CloseSession.
    EXPECT_EQ(hooks.stopsOf("path-b"), 2u) << "one per published session";
}

// Five sessions age side by side on a clock moved by hand. One follows the group's limit, one has
// no limit, one opts out of closing, one has a subscriber and one has a limit of its own.
TEST(SessionGroup, IdleCheck) {
    SessionGroup g(newEngine());
    auto clock = std::make_shared<ManualClock>(1000);
    g.SetClock(clock);
    auto idle = g.CreateSession("idle", "p1").value();
    auto forever = g.CreateSession("forever", "p2").value();
    auto pinned = g.CreateSession("pinned", "p3").value();
    auto watched = g.CreateSession("watched", "p4", {WithKind(kKindMjpeg)}).value();
    auto own = g.CreateSession("own", "p5").value();
    // Gives all five the same starting time, so the ages below are simply the clock minus 1000.
    for (const auto& s : {idle, forever, pinned, watched, own}) s->Renewal(1000);
    forever->KeepAlive(-1);
    pinned->CanAutoClose(false);
    own->KeepAlive(5);
    auto sub = watched->Mjpeg()->Sub();
    g.AutoCloseSession(1s, 3s);
    // The check runs in the background. Waiting until it sleeps on the clock makes sure the first
    // Tick wakes it.
    clock->WaitSleeping();
    for (int t = 1001; t <= 1003; ++t) {
        clock->Tick();
        EXPECT_FALSE(idle->IsClose()) << "not past 3 s at " << t;
        // Read straight after Tick, so the pass must be complete when Tick returns. Having a
        // subscriber moves the session's time up to the clock, which keeps its age at 0.
        EXPECT_EQ(watched->UpdateTime(), t) << "a watched session is renewed";
    }
    clock->Tick();  // 1004 > 1000 + 3
    // The limit has to be passed, not just reached: an age of 3 at 1003 kept the session, and 4 at
    // 1004 closes it.
    EXPECT_TRUE(idle->IsClose());
    EXPECT_FALSE(g.GetSession("idle").second);
    EXPECT_FALSE(own->IsClose());
    // The clock is now 1005, and an age of 5 equals this session's own limit. The next tick makes
    // it 6 and closes it.
    clock->Tick();
    EXPECT_FALSE(own->IsClose()) << "its own limit of 5 s";
    clock->Tick();
    EXPECT_TRUE(own->IsClose());
    watched->Mjpeg()->UnSub(sub);
    // The last renewal was at 1006, while the subscriber was still there. Four ticks bring the
    // clock to 1010, an age of 4, which is past 3.
    for (int i = 0; i < 4; ++i) clock->Tick();
    EXPECT_TRUE(watched->IsClose()) << "unwatched, it ages from its last renewal";
    EXPECT_FALSE(forever->IsClose());
    EXPECT_FALSE(pinned->IsClose());
    g.Stop();
    // Sessions closed by the check also left the group. Stop ends the check but leaves the forever
    // and pinned sessions stored.
    EXPECT_EQ(g.Group.Len(), 2u);
}

TEST(SessionGroup, CloseRacingTheIdleCheckClosesOnce) {
    SessionGroup g(newEngine());
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> closes{0};
        auto s = g.CreateSession("dev", "race", {OnClose([&](Session&) { ++closes; })}).value();
        // Dated 0 and checked at time 100, the session looks long idle to the check while the
        // other thread closes it by id. Whichever comes first, the callback must run once.
        s->Renewal(0);
        std::thread checker([&] { g.CheckOnce(100); });
        std::thread closer([&] { g.CloseSession("dev"); });
        checker.join();
        closer.join();
        // The next round uses the same id and path again, so each round must end with the session
        // closed and its name free.
        EXPECT_TRUE(s->IsClose());
        EXPECT_EQ(closes.load(), 1);
    }
}

// Two Push threads per session, engine viewers, MJPEG readers, the idle
// check and CloseSession, all at once.
TEST(SessionGroup, EverythingAtOnce) {
    SessionGroup g(newEngine());
    // A period of 1 ms makes the check run many times during the pushes and closes, which gives
    // the races a chance to show.
    g.AutoCloseSession(1ms, 3s);
    const Clip& c = H264Clip();
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    for (int k = 0; k < 3; ++k) {
        const std::string id = "dev" + std::to_string(k);
        // Both kinds are given so that the session feeds the engine's viewer and also counts as an
        // MJPEG session.
        auto s = g.CreateSession(id, "path" + std::to_string(k), {WithKind(kKindMjpeg), WithKind(kKindLive)}).value();
        auto viewer = std::make_shared<Keeper>();
        g.Srv->Hub().Subscribe(s->Path(), viewer);
        auto sub = s->Mjpeg()->Sub();
        // The id is copied because it belongs to the loop body, which ends before the threads do.
        // Writes may go on after the session is closed, where an unknown id is no error.
        threads.emplace_back([&, id] {
            for (size_t i = 0; i < 60 && !stop.load(); ++i) {
                (void)g.WritePacket(id, VideoPacket(c, i));
                (void)g.WritePacket(id, Packet(kFormatJpeg, false, kCameraEpochMs + i * 40, Bytes{1, 2, 3}));
            }
        });
        threads.emplace_back([&, id] {
            for (size_t a = 0; a < 90 && !stop.load(); ++a) (void)g.WritePacket(id, AudioPacket(c, a));
        });
        // Holds the session and the subscriber by value, so both stay alive after the group has
        // dropped them.
        threads.emplace_back([s, sub] {
            while (!sub->IsClosed()) {
                Picture p;
                // The short timeout brings the loop round even when no picture comes, so SubCount
                // is also called while others push and close.
                if (sub->Frame().RecvFor(5ms, p) == RecvStatus::Closed) break;
                (void)s->SubCount();
            }
            s->Mjpeg()->UnSub(sub);
        });
        // Closes after more than 10 packets have reached the viewer, so the close lands while
        // media is flowing. The reader above ends because closing the session closes its
        // subscriber.
        threads.emplace_back([&g, id, viewer] {
            (void)viewer->WaitFor([](auto& got) { return got.size() > 10; });
            g.CloseSession(id);
        });
    }
    for (auto& t : threads) t.join();
    g.Stop();
    // An empty group also shows that late WritePacket calls did not create a closed session again.
    EXPECT_EQ(g.Group.Len(), 0u);
}

TEST(Notify, HandlersByNameAndExactType) {
    std::vector<std::string> seen;
    // With nullptr there is nothing to extend, so a new CustomNotify is made and returned for the
    // calls that follow.
    auto n = addCustomNotify(nullptr, "OnPubStart",
                             OnSessionEventFn([&](const hub::SessionEventInfo& e) { seen.push_back("start " + e.StreamName); }));
    // A handler of another type under the name is ignored.
    addCustomNotify(n, "OnPubStop", std::function<void(int)>([&](int) { seen.push_back("wrong"); }));
    // This handler could be called with the same argument, but it takes the event by value, so its
    // std::function type differs from OnSessionEventFn. Lookup goes by exact type and not by
    // whether a call would work.
    addCustomNotify(n, "OnSubStart", std::function<void(hub::SessionEventInfo)>([&](hub::SessionEventInfo) {
                        seen.push_back("by value");
                    }));
    auto hooks = HooksOf(n);
    hub::SessionEventInfo e;
    e.StreamName = "cam";
    hooks.OnPubStart(e);
    hooks.OnPubStop(e);
    hooks.OnSubStart(e);
    // No handler was set for this name or for OnUpdate. The hooks must still be callable and do
    // nothing.
    hooks.OnSubStop(e);
    hooks.OnUpdate({});
    EXPECT_EQ(seen, std::vector<std::string>{"start cam"});

    // Another kind of handler is dropped for a new CustomNotify.
    auto plain = std::make_shared<Notify>();
    auto fresh = addCustomNotify(plain, "OnPubStop", OnSessionEventFn([&](const hub::SessionEventInfo&) { seen.push_back("stop"); }));
    // Both sides are compared as Notify pointers. They must differ, because a plain Notify can't
    // hold named handlers and a new object takes its place.
    EXPECT_NE(static_cast<Notify*>(fresh.get()), plain.get());
    // Setting a name again replaces its handler and doesn't add a second one.
    fresh->SetHandle("OnPubStop", OnSessionEventFn([&](const hub::SessionEventInfo&) { seen.push_back("replaced"); }));
    HooksOf(fresh).OnPubStop(e);
    EXPECT_EQ(seen.back(), "replaced");
}

TEST(Config, StartupValuesJsonAndTheEngine) {
    ServerConfig c = StartupConfig();
    EXPECT_TRUE(c.RtmpEnable && c.HttpFlvEnable && c.HttpsFlvEnable && c.DummyAudioEnable);
    EXPECT_FALSE(c.RtspEnable || c.EngineLogEnable);
    EXPECT_EQ(c.RtmpAddr, ":6603");
    EXPECT_EQ(c.HttpListenAddr, ":80");
    EXPECT_EQ(c.HttpsListenAddr, ":443");
    EXPECT_EQ(c.DummyAudioWaitMs, 2000);
    EXPECT_EQ(c.RecordMaxBytes, 64 << 20);
    EXPECT_EQ(c.RecordMaxSec, 300);

    // Startup addresses that consist of a colon and a port get the default listen host, which is
    // the loopback address, put in front.
    auto e = EngineConfig(c);
    EXPECT_EQ(e.RtmpAddr, "127.0.0.1:6603");
    EXPECT_EQ(e.HttpFlvAddr, "127.0.0.1:80");
    EXPECT_EQ(e.HttpsFlvAddr, "127.0.0.1:443");
    EXPECT_EQ(e.DummyAudioWaitMs, 2000);
    c.ListenHost = "0.0.0.0";
    // An address that already names a host keeps it. The changed ListenHost applies to the RTMP
    // address, which is still just a port.
    c.HttpListenAddr = "10.1.2.3:8080";
    // A wait of 0 stands for the default and reaches the engine as 10000 ms, not as no wait.
    c.DummyAudioWaitMs = 0;
    e = EngineConfig(c);
    EXPECT_EQ(e.RtmpAddr, "0.0.0.0:6603");
    EXPECT_EQ(e.HttpFlvAddr, "10.1.2.3:8080");
    EXPECT_EQ(e.DummyAudioWaitMs, 10000);

    auto back = ServerConfigFromJson(ServerConfigToJson(c));
    ASSERT_TRUE(back.ok());
    // Comparing the JSON texts covers the fields that are written out without listing them here.
    EXPECT_EQ(ServerConfigToJson(back.value()), ServerConfigToJson(c));
    // The second argument supplies the values for fields the text leaves out, so a short file
    // changes just what it names.
    auto partial = ServerConfigFromJson(R"({"rtmp_addr": ":1935", "record_max_sec": 10})", StartupConfig());
    ASSERT_TRUE(partial.ok());
    EXPECT_EQ(partial.value().RtmpAddr, ":1935");
    EXPECT_EQ(partial.value().RecordMaxSec, 10);
    EXPECT_TRUE(partial.value().HttpFlvEnable) << "missing fields keep their values";
    // An array in place of an object, text that is cut off and values of the wrong type must all
    // give an error and not a silent default.
    for (const char* bad : {"[]", "{", R"({"rtmp_enable": 1})", R"({"rtmp_addr": 5})", R"({"record_max_sec": "x"})"})
        EXPECT_FALSE(ServerConfigFromJson(bad).ok()) << bad;

    ServerConfig rtsp;
    rtsp.RtspEnable = true;
    EXPECT_FALSE(Server::NewServer({}, rtsp).ok()) << "no RTSP server here";
}

}  // namespace
}  // namespace pellwin::qorvlivesrv
