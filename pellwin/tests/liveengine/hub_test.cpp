// The hub with in-process publishers and subscribers: what a new viewer
// gets first, zero-copy fan-out, dropping a full queue, admission, the
// counts and the hooks.
#include "liveengine/hub/hub.h"

#include <gtest/gtest.h>

#include "liveengine/hub/sendqueue.h"

namespace pellwin::liveengine::hub {
namespace {

// A packet with the timestamp this viewer was given. The two times can differ: a key frame stamped
// 1000 in p->timestamp can arrive with ts 0, because the hub counts from where the viewer starts.
struct Got {
    PacketPtr p;
    uint32_t ts;
};

class FakeSub : public Subscriber {
public:
    explicit FakeSub(std::string remote, size_t limit = kDefaultQueueBytes) : remote_(std::move(remote)), q(limit) {}
    bool Send(const PacketPtr& p, uint32_t ts) override { return q.Push(p, ts); }
    void Close(bool publisherLeft) override {
        closed = true;
        ended = publisherLeft;
    }
    SubscriberStat SubStat() const override { return {"RTMP", remote_, 1, 0, q.Bytes()}; }
    SessionEventInfo Event() const override {
        SessionEventInfo e;
        e.Protocol = "RTMP";
        e.BaseType = "SUB";
        e.RemoteAddr = remote_;
        e.StreamName = "x";
        return e;
    }
    // Take empties the queue, so each call returns just what came since the last one. The
    // full-queue test relies on this to keep its fast viewer drained.
    std::vector<Got> got() {
        std::vector<Got> out;
        for (auto& i : q.Take()) out.push_back({i.packet, i.timestamp});
        return out;
    }
    std::string remote_;
    SendQueue q;
    bool closed = false;
    bool ended = false;  // closed because the publisher left
};

class FakePub : public Publisher {
public:
    explicit FakePub(std::string remote) : remote_(std::move(remote)) {}
    PublisherStat PubStat() const override { return {"RTMP", remote_, 1, 0, "h264", "aac", 320, 240}; }
    SessionEventInfo Event() const override {
        SessionEventInfo e;
        e.Protocol = "RTMP";
        e.BaseType = "PUB";
        e.RemoteAddr = remote_;
        e.StreamName = "x";
        return e;
    }
    std::string remote_;
};

PacketPtr meta() { return MakePacket(kTypeData, 0, Bytes{0x02, 0x00, 0x0A}); }
PacketPtr avcHeader() { return MakePacket(kTypeVideo, 0, Bytes{0x17, 0x00, 0, 0, 0, 1, 2}); }
PacketPtr aacHeader() { return MakePacket(kTypeAudio, 0, Bytes{0xAF, 0x00, 0x12, 0x10}); }
// The first 0x17 says key frame (1) and AVC (7). The second byte is not 0, so the packet is not
// taken for a sequence header. The round size makes queue limits easy to count.
PacketPtr key(uint32_t ts) { return MakePacket(kTypeVideo, ts, Bytes(100, 0x17)); }
PacketPtr inter(uint32_t ts) { return MakePacket(kTypeVideo, ts, Bytes{0x27, 0x01, 0, 0, 0, 9}); }
PacketPtr audio(uint32_t ts) { return MakePacket(kTypeAudio, ts, Bytes{0xAF, 0x01, 1, 2, 3}); }

// The hooks capture this, so a HubRun must stay where it was built. events is declared before hub
// and so is destroyed after it: a hook that runs while the hub goes down still has a list to write
// to.
struct HubRun {
    std::vector<std::string> events;
    std::unique_ptr<Hub> hub;
    std::shared_ptr<FakePub> pub;
    // A hub with the stream "x" published by "cam".
    HubRun() {
        hub = std::make_unique<Hub>(logs::DefaultLog(), hooks());
        pub = std::make_shared<FakePub>("cam");
        EXPECT_TRUE(hub->StartPublish("x", pub).ok());
    }
    void write(std::initializer_list<PacketPtr> ps) {
        for (auto& p : ps) hub->Write("x", pub.get(), p);
    }
    // Each hook adds one string of kind, sign and remote address, so a test can compare the order
    // of events as a plain list.
    Hooks hooks() {
        Hooks h;
        h.OnPubStart = [this](const SessionEventInfo& e) { events.push_back("pub+" + e.RemoteAddr); };
        h.OnPubStop = [this](const SessionEventInfo& e) { events.push_back("pub-" + e.RemoteAddr); };
        h.OnSubStart = [this](const SessionEventInfo& e) { events.push_back("sub+" + e.RemoteAddr); };
        h.OnSubStop = [this](const SessionEventInfo& e) { events.push_back("sub-" + e.RemoteAddr); };
        return h;
    }
};

TEST(Packet, Flags) {
    EXPECT_TRUE(avcHeader()->sequenceHeader);
    EXPECT_TRUE(avcHeader()->keyFrame);
    EXPECT_TRUE(aacHeader()->sequenceHeader);
    EXPECT_TRUE(key(0)->keyFrame);
    EXPECT_FALSE(key(0)->sequenceHeader);
    EXPECT_FALSE(inter(0)->keyFrame);
    EXPECT_FALSE(audio(0)->sequenceHeader);
    EXPECT_TRUE(MakePacket(kTypeVideo, 0, Bytes{0x1C, 0x00})->sequenceHeader) << "HEVC";
    EXPECT_EQ(VideoCodecName(Bytes{0x1C}), "hevc");
    EXPECT_EQ(AudioCodecName(Bytes{0xAF}), "aac");
}

TEST(Hub, APlayerBeforeThePublisherStartsWithHeadersAndAKeyFrame) {
    HubRun r;
    // A hub of its own, because r.hub already has a publisher for "x". Just the hooks are
    // borrowed, and r is declared first so that it outlives the hub that calls them.
    Hub hub(logs::DefaultLog(), r.hooks());
    auto early = std::make_shared<FakeSub>("early");
    hub.Subscribe("x", early);  // before its publisher
    auto pub = std::make_shared<FakePub>("cam");
    ASSERT_TRUE(hub.StartPublish("x", pub).ok());
    // Seven packets go in and six come out. audio(5) comes before the first key frame and is
    // skipped; key(40) sets the viewer's zero, so audio(45) arrives as 5 and inter(80) as 40.
    for (auto& p : {meta(), avcHeader(), aacHeader(), audio(5), key(40), audio(45), inter(80)}) hub.Write("x", pub.get(), p);
    auto got = early->got();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].p->typeId, kTypeData);
    EXPECT_TRUE(got[1].p->sequenceHeader);
    EXPECT_TRUE(got[2].p->sequenceHeader);
    EXPECT_TRUE(got[3].p->keyFrame);
    EXPECT_EQ(got[3].ts, 0u);
    EXPECT_EQ(got[4].ts, 5u);
    EXPECT_EQ(got[5].ts, 40u);
}

TEST(Hub, AMidGopJoinerStartsAtTheNextKeyFrameFromZero) {
    HubRun r;
    r.write({meta(), avcHeader(), aacHeader(), key(0), inter(40)});
    auto late = std::make_shared<FakeSub>("late");
    r.hub->Subscribe("x", late);
    // inter(80) and audio(90) do not reach this viewer, as no key frame has come since it joined.
    // key(1000) becomes 0 and inter(1040) becomes 40; with the three stored packets ahead of them
    // that makes five.
    r.write({inter(80), audio(90), key(1000), inter(1040)});
    auto got = late->got();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].p->typeId, kTypeData);
    EXPECT_TRUE(got[1].p->sequenceHeader && got[2].p->sequenceHeader);
    EXPECT_EQ(got[3].p->timestamp, 1000u);
    EXPECT_EQ(got[3].ts, 0u);
    EXPECT_EQ(got[4].ts, 40u);
}

TEST(Hub, AudioOnlyStartsAtOnce) {
    HubRun r;
    r.write({aacHeader()});
    auto s = std::make_shared<FakeSub>("ear");
    r.hub->Subscribe("x", s);
    // No video has been seen on this stream, so there is no key frame to wait for and the first
    // audio frame sets the zero: 300 arrives as 0.
    r.write({audio(300)});
    auto got = s->got();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].p->sequenceHeader);
    EXPECT_EQ(got[1].ts, 0u);
}

TEST(Hub, OneSharedPacketHoweverManyViewers) {
    HubRun r;
    std::vector<std::shared_ptr<FakeSub>> subs;
    for (int i = 0; i < 50; ++i) {
        subs.push_back(std::make_shared<FakeSub>("v" + std::to_string(i)));
        r.hub->Subscribe("x", subs.back());
    }
    auto k = key(0);
    r.write({avcHeader(), k});
    // One reference is the local k and 50 are in the queues. The copy in the braces above ended
    // with that statement, and the hub keeps none of its own for this frame.
    EXPECT_EQ(k.use_count(), 1 + 50) << "every queue holds the one record";
    for (auto& s : subs) {
        auto got = s->got();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].p.get(), k.get());
    }
}

TEST(Hub, AFullQueueDropsThatViewerOnly) {
    HubRun r;
    auto slow = std::make_shared<FakeSub>("slow", 1000);  // holds ten key frames
    auto fast = std::make_shared<FakeSub>("fast");
    r.hub->Subscribe("x", slow);
    r.hub->Subscribe("x", fast);
    r.write({avcHeader()});
    int delivered = 0;
    // Nothing drains slow, and 50 frames of 100 bytes come to five times its limit, so it must
    // overflow. fast is drained in every pass: the first yields the header and a frame, the other
    // 49 one frame each.
    for (uint32_t i = 0; i < 50; ++i) {
        r.write({key(i * 40)});
        delivered += static_cast<int>(fast->got().size());
        EXPECT_LE(slow->q.Bytes(), slow->q.Limit());
    }
    EXPECT_TRUE(slow->closed);
    EXPECT_FALSE(slow->ended);
    EXPECT_FALSE(fast->closed);
    EXPECT_EQ(delivered, 51) << "the header and every key frame";
    EXPECT_EQ(r.hub->Stat("x")->Subs.size(), 1u);
    // Writes go on after the drop, yet the stop hook has run just once: the hub forgets the viewer
    // when it drops it.
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "sub-slow"), 1);
}

TEST(Hub, NamesAreNeverTakenOverAndAdmissionDecides) {
    HubRun r;
    Hub hub(logs::DefaultLog(), r.hooks(), [](const std::string& name, const std::string&) { return name != "no"; });
    auto a = std::make_shared<FakePub>("a"), b = std::make_shared<FakePub>("b");
    ASSERT_TRUE(hub.StartPublish("x", a).ok());
    auto st = hub.StartPublish("x", b);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "NetStream.Publish.BadName");
    // Refusal by admission gives the same text as a name in use, and the next check shows that it
    // leaves no stream behind.
    EXPECT_EQ(hub.StartPublish("no", b).error().text(), "NetStream.Publish.BadName");
    EXPECT_FALSE(hub.Stat("no").has_value());
    hub.Write("x", b.get(), key(0));  // not the publisher of x: ignored
    EXPECT_EQ(hub.Stat("x")->Pub->RemoteAddr, "a");
    // StopPublish goes by the pointer, not by the name alone: b was refused, so its stop must not
    // end a's stream.
    hub.StopPublish("x", b.get());
    EXPECT_TRUE(hub.Stat("x").has_value()) << "only its publisher ends a stream";
    hub.StopPublish("x", a.get());
    EXPECT_TRUE(hub.StartPublish("x", b).ok()) << "free again once its publisher left";
}

TEST(Hub, CountsFollowViewersAndThePublisherEndsThem) {
    HubRun r;
    Hub& hub = *r.hub;
    auto& pub = r.pub;
    EXPECT_EQ(hub.Stat("x")->Subs.size(), 0u);
    auto v1 = std::make_shared<FakeSub>("v1"), v2 = std::make_shared<FakeSub>("v2");
    hub.Subscribe("x", v1);
    hub.Subscribe("x", v2);
    EXPECT_EQ(hub.Stat("x")->Subs.size(), 2u);
    hub.Unsubscribe("x", v1.get());
    EXPECT_EQ(hub.Stat("x")->Subs.size(), 1u);
    hub.Unsubscribe("x", v1.get());  // twice: nothing
    hub.StopPublish("x", pub.get());
    EXPECT_TRUE(v2->closed);
    EXPECT_TRUE(v2->ended);
    EXPECT_FALSE(hub.Stat("x").has_value());
    EXPECT_EQ(hub.Stats().size(), 0u);
    // "sub-v1" appears once although Unsubscribe ran twice. The publisher's stop comes before that
    // of the viewer it leaves behind, and "pub+cam" is there from HubRun's constructor.
    EXPECT_EQ(r.events, (std::vector<std::string>{"pub+cam", "sub+v1", "sub+v2", "sub-v1", "pub-cam", "sub-v2"}));
}

TEST(Hub, HooksRunOutsideTheLockAndAThrowingOneIsLogged) {
    Hooks h;
    Hub* self = nullptr;
    size_t seen = 0;
    h.OnPubStart = [&](const SessionEventInfo&) {
        seen = self->Stats().size();  // would deadlock under the hub's lock
        throw std::runtime_error("hook trouble");
    };
    Hub hub(logs::DefaultLog(), h);
    // The hook needs the hub's address, which exists once the hub is built. It must be set before
    // StartPublish runs the hook, or self would still be null there.
    self = &hub;
    auto pub = std::make_shared<FakePub>("cam");
    ASSERT_TRUE(hub.StartPublish("x", pub).ok());
    // The stream was already listed when the hook ran, and the exception did not undo the publish.
    EXPECT_EQ(seen, 1u);
    auto s = std::make_shared<FakeSub>("v");
    hub.Subscribe("x", s);
    hub.Write("x", pub.get(), key(0));
    EXPECT_EQ(s->got().size(), 1u) << "the engine goes on";
}

}  // namespace
}  // namespace pellwin::liveengine::hub
