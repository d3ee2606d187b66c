// The request context: ids, sources, peers, copies sharing their values,
// cancellation through every copy, and logging.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "micro/qorvtx/context.h"
#include "support/log_capture.h"

namespace pellwin::qorvtx {
namespace {

// regex_match has to cover the whole string, so this means exactly 32 lower-case hex digits,
// without dashes.
bool isHex32(const std::string& s) { return std::regex_match(s, std::regex("[0-9a-f]{32}")); }

TEST(QorvtxContext, RequestIdIsMadeOnDemand) {
    auto c = Context::Background();
    EXPECT_EQ(c->GetReSrc(), ReqSrc::Public);
    EXPECT_FALSE(c->GetParent().second);
    const std::string text = Context::String(c);
    ASSERT_EQ(text.rfind("req_id: ", 0), 0u);
    // The prefix "req_id: " is 8 characters long, so what follows it is the id.
    EXPECT_TRUE(isHex32(text.substr(8))) << text;
    // String already had to make the id, and GetReqId must return that one instead of drawing
    // another.
    EXPECT_EQ(c->GetReqId(), text.substr(8)) << "made once";
    EXPECT_EQ(Context::String(nullptr), "");
    EXPECT_NE(Context::Background()->GetReqId(), c->GetReqId());
}

TEST(QorvtxContext, FromQERPCTakesTheExtension) {
    packets::CmdPacket withTrace;
    withTrace.CmdExt = std::make_shared<cmdext::QERpcExt>();
    withTrace.CmdExt->set_traceid("trace-1");
    withTrace.CmdExt->set_remote_addr("10.1.1.1");
    auto c = Context::Background()->FromQERPC(nullptr, &withTrace);
    EXPECT_EQ(c->GetReqId(), "trace-1");
    EXPECT_EQ(c->RemoteIP, "10.1.1.1");
    EXPECT_EQ(c->GetReSrc(), ReqSrc::Qerpc);
    // This compares pointers: the context holds the packet's own extension, so a change made
    // through one is seen through the other.
    EXPECT_EQ(c->Ext, withTrace.CmdExt);

    // An extension with an empty trace id gets a fresh id, which the packet's holder can then read
    // from it too.
    packets::CmdPacket emptyTrace;
    emptyTrace.CmdExt = std::make_shared<cmdext::QERpcExt>();
    auto d = Context::Background()->FromQERPC(nullptr, &emptyTrace);
    EXPECT_TRUE(isHex32(d->GetReqId()));
    EXPECT_EQ(emptyTrace.CmdExt->traceid(), d->GetReqId()) << "written back into the extension";

    // With no extension at all the context makes its own and puts the new id there. The address
    // stays empty, as neither argument supplies one.
    packets::CmdPacket none;
    auto e = Context::Background()->FromQERPC(nullptr, &none);
    ASSERT_TRUE(e->Ext);
    EXPECT_EQ(e->Ext->traceid(), e->GetReqId());
    EXPECT_EQ(e->Ext->remote_addr(), "");
    EXPECT_TRUE(e->GetParent().second);
}

TEST(QorvtxContext, PeersAndRequestIdsOfHTTPAndGRPC) {
    // PeerHost takes off the scheme tag, the brackets and the port but keeps a zone such as %eth0.
    // "ipv6:[::1]:9000" loses its tag, then its port and brackets, and leaves "::1". A bare "::1"
    // must not be cut at its last colon as if a port followed.
    struct Case {
        const char* peer;
        const char* host;
    } cases[] = {{"10.0.0.5:50000", "10.0.0.5"}, {"[::1]:9000", "::1"},           {"ipv6:[::1]:9000", "::1"},
                 {"ipv4:1.2.3.4:5", "1.2.3.4"},  {"[fe80::1%eth0]:1", "fe80::1%eth0"}, {"::1", "::1"},
                 {"host", "host"}};
    for (const auto& c : cases) EXPECT_EQ(PeerHost(c.peer), c.host) << c.peer;

    // The second value is the caller's request id. Empty means that one is made; otherwise it is
    // kept, as "given" is below.
    auto h = Context::Background()->FromHTTP({"10.0.0.5:50000", ""});
    EXPECT_EQ(h->RemoteIP, "10.0.0.5");
    EXPECT_EQ(h->GetReSrc(), ReqSrc::Http);
    EXPECT_TRUE(isHex32(h->GetReqId()));
    EXPECT_EQ(Context::Background()->FromHTTP({"[::1]:80", "given"})->GetReqId(), "given");

    GRPCCall call;
    call.peer = "ipv6:[::1]:9000";
    // The same key may come twice in the metadata, and the first value is the one that counts.
    call.metadata.emplace("req_id", "first");
    call.metadata.emplace("req_id", "second");
    auto g = Context::Background()->FromGRPC(call);
    EXPECT_EQ(g->RemoteIP, "::1");
    EXPECT_EQ(g->GetReqId(), "first");
    EXPECT_EQ(g->GetReSrc(), ReqSrc::Grpc);
    EXPECT_EQ(g->Ext->remote_addr(), "::1");
}

// Has both spellings of the id getter, so one type can be passed to FromMQ as well as FromMQOld.
struct Message {
    std::string id;
    std::string MsgId() const { return id; }
    std::string GetMsgId() const { return id; }
};

TEST(QorvtxContext, SourcesAndTheirNames) {
    EXPECT_EQ(Context::Background()->FromMQ(Message{"m-1"})->GetReqId(), "m-1");
    // An empty message id does not become the request id; a fresh one is made.
    auto old = Context::Background()->FromMQOld(Message{""});
    EXPECT_TRUE(isHex32(old->GetReqId()));
    EXPECT_EQ(old->GetReSrc(), ReqSrc::Mq);
    EXPECT_EQ(Context::Background()->FromPublic()->GetReSrc(), ReqSrc::Public);
    // The values are not contiguous: mq is 99. Numbers that belong to no source, negative ones
    // included, read as "unknown".
    const std::pair<int, const char*> names[] = {{0, "public"}, {1, "http"}, {2, "qerpc"}, {3, "grpc"},
                                                 {99, "mq"},    {7, "unknown"}, {-1, "unknown"}};
    for (const auto& [v, name] : names) EXPECT_EQ(ReqSrcName(static_cast<ReqSrc>(v)), name) << v;
}

TEST(QorvtxContext, TypedValues) {
    auto c = Context::Background();
    EXPECT_EQ(c->GetUID(), "");
    auto token = std::make_shared<AuthAccessToken::Resp>();
    token->set_uid("86-123");
    c->SetToken(token);
    EXPECT_EQ(c->GetUID(), "86-123") << "from the token";
    // The country is the part of the uid before the dash: "86-123" gives "86", while "123" has no
    // dash and gives an empty text.
    EXPECT_EQ(c->GetCountryByUid(), "86");
    // A uid set directly wins over the one in the token.
    c->SetUID("123");
    EXPECT_EQ(c->GetUID(), "123");
    EXPECT_EQ(c->GetCountryByUid(), "");

    auto cb = c->GetUserDeviceCallback();
    ASSERT_TRUE(cb);
    EXPECT_TRUE(cb->has_body());
    EXPECT_EQ(c->GetUserDeviceCallback(), cb) << "the same message the second time";
    c->SetUserDeviceCallback();
    // Passes if the getter now returns another message or one without a body, and leaves open
    // which of the two happens.
    EXPECT_FALSE(c->GetUserDeviceCallback()->has_body() && c->GetUserDeviceCallback() == cb);

    EXPECT_FALSE(c->IsSrvCall());
    c->SetSrvCall();
    EXPECT_TRUE(c->IsSrvCall());
    c->SetUserDidRC(-7);
    EXPECT_EQ(c->GetUserDidRC(), -7);
    c->SetClientId("cid");
    EXPECT_EQ(c->GetClientId(), "cid");
    c->SetAccessToken("at");
    EXPECT_EQ(c->GetAccessToken(), "at");

    // Plain values: the wrong type reads as missing.
    c->SetValue("n", std::string("text"));
    // The text stored under "n" is not converted and nothing is thrown; the next line shows that
    // it is still there.
    EXPECT_EQ(c->GetValueInt32("n"), 0);
    EXPECT_EQ(c->GetValueStr("n"), "text");
    c->SetValueInt32("i", 42);
    EXPECT_EQ(c->GetValueInt32("i"), 42);
    EXPECT_FALSE(c->GetValue("absent").second);
}

TEST(QorvtxContext, CopiesShareValuesAndParentsCarryTheirOwn) {
    auto c = Context::Background();
    auto clone = c->Clone();
    clone->SetValue("k", std::string("v"));
    EXPECT_EQ(c->GetValueStr("k"), "v") << "one store for all copies";

    EXPECT_FALSE(c->GetParent().second);
    auto withValue = c->WithValue("p", std::string("parent"));
    // WithValue changes the context it is called on too: c had no parent before and has one now.
    EXPECT_TRUE(c->GetParent().second) << "the source got a background parent";
    EXPECT_EQ(withValue->GetValueStr("p"), "parent");
    EXPECT_EQ(c->GetValueStr("p"), "") << "values of WithValue live in the copy's parent chain";

    const std::string id = c->GetReqId();
    // Derive draws a new request id but keeps the shared store, so the "k" set through clone is
    // still found.
    auto derived = c->Derive();
    EXPECT_NE(derived->GetReqId(), id);
    EXPECT_EQ(derived->GetValueStr("k"), "v");
}

TEST(QorvtxContext, ACancelledParentIsDoneInEveryCopy) {
    auto c = Context::Background();
    EXPECT_FALSE(c->Done());
    EXPECT_FALSE(c->Err().has_value());
    EXPECT_FALSE(c->Deadline().has_value());
    auto [child, cancel] = c->WithCancel();
    auto clone = child->Clone();
    // The chain is now child, its clone, then grandchild with a deadline an hour away, so a
    // grandchild that is done soon can only have got that from the cancel above it.
    auto [grandchild, cancel2] = clone->WithTimeout(std::chrono::hours(1));
    EXPECT_TRUE(grandchild->Deadline().has_value());
    EXPECT_FALSE(grandchild->Done());
    cancel();
    EXPECT_TRUE(child->Done());
    EXPECT_TRUE(clone->Done());
    // The cancel may take a moment to reach a context derived further down, so this one is waited
    // for, while child and clone are checked at once.
    EXPECT_TRUE(grandchild->WaitDone(std::chrono::seconds(5)));
    ASSERT_TRUE(grandchild->Err().has_value());
    EXPECT_EQ(grandchild->Err()->text(), "context canceled");
    EXPECT_FALSE(c->Done()) << "the source's own parent is untouched";
    // Cancelling a context that is already done must do no harm.
    cancel2();

    // A deadline in the past makes the context done on return, without any wait.
    auto [late, cancelLate] = Context::Background()->WithDeadline(Context::Clock::now() - std::chrono::seconds(1));
    EXPECT_TRUE(late->Done());
    cancelLate();
}

TEST(QorvtxContext, LinesCarryTheRequestIdAndPanicThrowsAfterItsLine) {
    testsupport::LogCapture logs;
    // LogWithReqId puts the id on the context's logger, so the formatted, the field and the Log()
    // calls below all carry it.
    auto c = Context::Background()->SetRegId("rid-1")->LogWithReqId();
    c->Infof("hello %d", 1);
    c->Warnw("with fields", "k", "v");
    c->Log()->Info("through Log");
    EXPECT_THROW(c->Panicf("stop %s", "here"), logs::LogPanic);
    const auto raw = logs.RawLines();
    // The fourth line is the one from Panicf, which shows that it is written before the exception
    // leaves.
    ASSERT_EQ(raw.size(), 4u);
    for (const auto& line : raw) EXPECT_NE(line.find("\"req_id\":\"rid-1\""), std::string::npos) << line;
    EXPECT_TRUE(logs.Has("stop here"));
    auto extra = c->LogWith("job", "sweep");
    extra->Info("tagged");
    EXPECT_NE(logs.RawLines().back().find("\"job\":\"sweep\""), std::string::npos);
}

TEST(QorvtxContext, SharedValuesAndTheLazyIdUnderManyReaders) {
    auto c = Context::Background();
    std::vector<std::thread> readers;
    std::mutex mu;
    std::set<std::string> ids;
    std::atomic<int> seen{0};
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&, i] {
            // Each thread writes through its own copy and reads back through c, so a store that
            // was not shared would fail the count.
            auto copy = c->Clone();
            // No id has been asked for yet, so the eight threads race to make it, and all must get
            // the same one.
            const std::string id = c->GetReqId();
            {
                std::lock_guard<std::mutex> lk(mu);
                ids.insert(id);
            }
            for (int n = 0; n < 200; ++n) {
                copy->SetValueInt32("n" + std::to_string(i), n);
                // The key carries the thread's number, so no other thread can change it between
                // the write and the read. Every one of the 8 * 200 reads must therefore match.
                if (c->GetValueInt32("n" + std::to_string(i)) == n) seen.fetch_add(1);
            }
        });
    for (auto& t : readers) t.join();
    EXPECT_EQ(ids.size(), 1u) << "one request id, whoever asked first";
    EXPECT_EQ(seen.load(), 8 * 200);
}

}  // namespace
}  // namespace pellwin::qorvtx
