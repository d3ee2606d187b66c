// The session and connection tables and their lookups, with two users and
// three sessions.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "support/log_capture.h"
#include "support/session_tables.h"

namespace pellwin::global {
namespace {

using testsupport::AddConn;
using testsupport::AddSession;


class Fixed : public WebsocketConnection {
public:
    std::string RemoteAddr() const override { return "127.0.0.1:1"; }
    void Close() override {}
};

// alice has sessions a1 and a2, bob has b1; a1 opened cam-1 and cam-2, a2
// opened cam-3, b1 opened cam-1 as well.
class SessionTables : public ::testing::Test {
protected:
    void SetUp() override {
        a1 = AddSession("alice", "a1");
        a2 = AddSession("alice", "a2");
        b1 = AddSession("bob-x", "b1");
        c11 = AddConn(a1, "cam-1");
        c12 = AddConn(a1, "cam-2");
        c23 = AddConn(a2, "cam-3");
        cb1 = AddConn(b1, "cam-1");
    }
    void TearDown() override {
        for (auto* t : {"a1", "a2", "b1"}) SessionCache.Remove(t);
        for (auto* k : {"alice-cam-1", "alice-cam-2", "alice-cam-3", "bob-x-cam-1"}) ConnectionCache.Remove(k);
    }
    SessionInfoPtr a1, a2, b1;
    ConnectionInfoPtr c11, c12, c23, cb1;
};

TEST_F(SessionTables, RavlinkIsFoundByUserAndDeviceWhicheverSessionOpenedIt) {
    struct Case {
        std::string user, did;
        ConnectionInfoPtr want;
    } cases[] = {
        {"alice", "cam-3", c23},  // opened by a2, wanted by a1's requests
        {"alice", "cam-1", c11},
        {"bob-x", "cam-1", cb1},
        {"bob", "x-cam-1", cb1},  // the key is not escaped
        {"bob-x", "cam-2", nullptr},
        {"", "", nullptr},
    };
    for (const auto& c : cases) {
        auto [link, found] = GetRavlink(c.user, c.did);
        EXPECT_EQ(found, c.want != nullptr) << c.user << " " << c.did;
        EXPECT_EQ(link, c.want ? c.want->Conn : nullptr) << c.user << " " << c.did;
    }
}

TEST_F(SessionTables, SessionByDidGivesAllSevenValuesOrSevenEmpties) {
    auto ws = std::make_shared<Fixed>();
    a2->SetWebsocketConn(ws);
    auto q = std::make_shared<RecvmsgQueue>(20);
    a2->SetRecvmsgChan(q);

    auto got = GetSessionInfoByDidAdv("alice", "cam-3");
    EXPECT_EQ(got.Session, a2);
    EXPECT_EQ(got.CallbackURL, "http://cb/a2");
    EXPECT_EQ(got.AVQueue, a2->AVQueue);
    EXPECT_EQ(got.WebsocketConn, ws);
    EXPECT_EQ(got.LastRecvdid, "last-a2");
    EXPECT_EQ(got.RecvmsgChan, q);
    EXPECT_EQ(got.WebsocketLock, &a2->WebsocketLock);

    testsupport::LogCapture log;
    auto none = GetSessionInfoByDidAdv("alice", "cam-9");
    EXPECT_EQ(none.Session, nullptr);
    EXPECT_EQ(none.CallbackURL, "");
    EXPECT_EQ(none.AVQueue, nullptr);
    EXPECT_EQ(none.WebsocketConn, nullptr);
    EXPECT_EQ(none.LastRecvdid, "");
    EXPECT_EQ(none.RecvmsgChan, nullptr);
    EXPECT_EQ(none.WebsocketLock, nullptr);
    EXPECT_EQ(log.Count("GetSessionInfoByDidAdv, ConnectionCache.Get(): alice-cam-9,  sess, not find key: alice-cam-9.",
                        "warn"),
              1);

    // A connection whose session has gone: empty, and no Warn.
    SessionCache.Remove("b1");
    EXPECT_EQ(GetSessionInfoByDidAdv("bob-x", "cam-1").Session, nullptr);
    EXPECT_EQ(log.Count("GetSessionInfoByDidAdv"), 1);
}

TEST_F(SessionTables, ByUserLookupsFindOneOfTheUsersSessions) {
    EXPECT_EQ(GetSessionByUser("bob-x"), "b1");
    EXPECT_EQ(GetSessionInfoByUser("bob-x"), b1);
    auto id = GetSessionByUser("alice");
    EXPECT_TRUE(id == "a1" || id == "a2") << id;
    EXPECT_EQ(GetSessionByUser("carol"), "");
    EXPECT_EQ(GetSessionInfoByUser("carol"), nullptr);

    auto adv = GetSessionInfoByUserAdv("bob-x");
    EXPECT_EQ(adv.CallbackURL, "http://cb/b1");
    EXPECT_EQ(adv.AVQueue, b1->AVQueue);
    EXPECT_EQ(adv.WebsocketLock, &b1->WebsocketLock);
    auto noAdv = GetSessionInfoByUserAdv("carol");
    EXPECT_EQ(noAdv.AVQueue, nullptr);
    EXPECT_EQ(noAdv.WebsocketLock, nullptr);
}

TEST_F(SessionTables, ConnsBySessionWalkOnlyThatSessionsEntries) {
    struct Case {
        std::string sid;
        std::set<ConnectionInfoPtr> want;
    } cases[] = {{"a1", {c11, c12}}, {"a2", {c23}}, {"b1", {cb1}}, {"zz", {}}};
    for (const auto& c : cases) {
        auto infos = GetConnInfosBySessionID(c.sid);
        EXPECT_EQ(std::set<ConnectionInfoPtr>(infos.begin(), infos.end()), c.want) << c.sid;
        std::set<uauser::RavlinkPtr> wantLinks;
        for (const auto& ci : c.want) wantLinks.insert(ci->Conn);
        auto links = GetConnsBySessionID(c.sid);
        EXPECT_EQ(links.size(), c.want.size()) << c.sid;
        EXPECT_EQ(std::set<uauser::RavlinkPtr>(links.begin(), links.end()), wantLinks) << c.sid;
    }
}

TEST_F(SessionTables, CallIdsCountPerSessionAndStayDistinctAcrossThreads) {
    EXPECT_EQ(a1->GetCallid(), 1u);
    EXPECT_EQ(a1->GetCallid(), 2u);
    EXPECT_EQ(b1->GetCallid(), 1u);
    EXPECT_EQ(a1->GetCallid(), 3u);

    constexpr int kThreads = 8, kEach = 500;
    std::vector<std::vector<uint64_t>> got(kThreads);
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) got[t].push_back(a2->GetCallid());
        });
    for (auto& t : ts) t.join();
    std::set<uint64_t> all;
    for (const auto& g : got) all.insert(g.begin(), g.end());
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    EXPECT_EQ(*all.begin(), 1u);
    EXPECT_EQ(*all.rbegin(), uint64_t(kThreads * kEach));
}

TEST_F(SessionTables, TablesStoreOnlyWhenAbsent) {
    auto other = std::make_shared<SessionInfo>();
    EXPECT_EQ(SessionCache.Set("a1", other).value(), 3);
    EXPECT_EQ(SessionCache.Get("a1").value(), a1);
    EXPECT_EQ(SessionCache.Get("gone").error().text(), "sess, not find key: gone");
}

TEST(RequestValue, TokenTravelsOnlyWithARequestValue) {
    auto s = std::make_shared<SessionInfo>();
    auto bare = qorvtx::Context::Background();
    SetToken(bare, s);
    EXPECT_EQ(GetToken(bare), nullptr);
    EXPECT_EQ(GetToken(nullptr), nullptr);

    auto ctx = qorvtx::Context::Background();
    auto v = std::make_shared<CtxValue>();
    v->ReqType = 2;
    v->RemoteIP = "127.0.0.1:5000";
    SetCtxValue(ctx, v);
    SetToken(ctx, s);
    EXPECT_EQ(GetToken(ctx), s);
    EXPECT_EQ(GetToken(ctx->Clone()), s);
    // A plain name never reaches the value stored under the private key.
    EXPECT_FALSE(ctx->GetValue(qorvtx::Key("ctxKey")).second);
}

}  // namespace
}  // namespace pellwin::global
