#include <gtest/gtest.h>

#include <set>

#include "controller/commandtable.h"

namespace pellwin::controller {
namespace {

TEST(CommandTable, FollowsApiCommandsRowByRow) {
    ASSERT_EQ(CommandTable.size(), 104u);
    ASSERT_EQ(CommandTable.size(), useragent::ApiCommands.size());
    for (size_t i = 0; i < CommandTable.size(); ++i) {
        EXPECT_EQ(CommandTable[i].id, useragent::ApiCommands[i].id);
        EXPECT_EQ(CommandTable[i].name, useragent::ApiCommands[i].name);
        if (i > 0) EXPECT_LT(CommandTable[i - 1].id, CommandTable[i].id);
    }
}

TEST(CommandTable, UnassignedIdsInsideRunsHaveNoRow) {
    std::set<uint64_t> ids;
    for (const auto& r : CommandTable) ids.insert(r.id);
    EXPECT_EQ(ids.count(350217), 0u);
    EXPECT_EQ(ids.count(350284), 0u);
    EXPECT_EQ(ids.count(350216), 1u);
    EXPECT_EQ(ids.count(350218), 1u);
}

TEST(CommandTable, DerivedNames) {
    struct Case {
        const char* name;
        const char* controller;
        const char* route;
        const char* service;
    } cases[] = {
        {"ConnVideoPlay", "ConnVideoPlayer", "/v3/useragent/connvideoplay", "ConnVideoPlay.QERpc"},
        {"AddDevices", "AddDeviceser", "/v3/useragent/adddevices", "AddDevices.QERpc"},
        {"ConnAudioPause", "ConnAudioPauseer", "/v3/useragent/connaudiopause", "ConnAudioPause.QERpc"},
        {"ConnQorvppEncode", "ConnQorvppEncodeer", "/v3/useragent/connqorvppencode", "ConnQorvppEncode.QERpc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControllerName(c.name), c.controller);
        EXPECT_EQ(HttpRoute(c.name), c.route);
        EXPECT_EQ(GrpcService(c.name), c.service);
    }
}

TEST(CommandTable, VariantsByCommand) {
    struct Case {
        const char* name;
        ReqKind req;
        DtorKind dtor;
        PreKind pre;
        PostKind post;
    } cases[] = {
        {"CreateSession", ReqKind::Create, DtorKind::UseMs, PreKind::Login, PostKind::SessionLog},
        {"DestroyedSession", ReqKind::Destroy, DtorKind::UseMs, PreKind::SessDmsg, PostKind::SessionClose},
        {"ClearDeviceAll", ReqKind::PreEmptyPost, DtorKind::UseMs, PreKind::SessNt, PostKind::CloseSessionConns},
        // Its step empties the queue on every front end.
        {"AVQueueClear", ReqKind::Std, DtorKind::UseMs, PreKind::SessDmsg, PostKind::Empty},
        {"UADiscovery", ReqKind::NoPre, DtorKind::UseMs, PreKind::None, PostKind::Empty},
        {"ConnFileRecvRate", ReqKind::PreEmpty, DtorKind::UseMs, PreKind::DevLink, PostKind::Empty},
        {"ConnGetFlv", ReqKind::Std, DtorKind::Pprof, PreKind::Flv, PostKind::Empty},
        {"PlayCloudByAlert", ReqKind::Alert, DtorKind::Pprof, PreKind::Alert, PostKind::AlertPlay},
        {"PlayCloudFile", ReqKind::PreEmptyPost, DtorKind::Pprof, PreKind::Dev, PostKind::FilePlay},
        {"WriteCustomerData", ReqKind::Std, DtorKind::UseMs, PreKind::DevLink, PostKind::Empty},
        {"ConnWifiAPGet", ReqKind::Std, DtorKind::UseMs, PreKind::DevLink, PostKind::Empty},
    };
    for (const auto& c : cases) {
        const auto* row = FindCommandRow(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->req, c.req) << c.name;
        EXPECT_EQ(row->dtor, c.dtor) << c.name;
        EXPECT_EQ(row->pre, c.pre) << c.name;
        EXPECT_EQ(row->post, c.post) << c.name;
    }
    // The family sizes the handlers are written for.
    int stdReq = 0, pprof = 0, devLink = 0, emptyPost = 0;
    for (const auto& r : CommandTable) {
        stdReq += r.req == ReqKind::Std;
        pprof += r.dtor == DtorKind::Pprof;
        devLink += r.pre == PreKind::DevLink;
        emptyPost += r.post == PostKind::Empty;
    }
    EXPECT_EQ(stdReq, 92);
    EXPECT_EQ(pprof, 16);
    EXPECT_EQ(devLink, 79);
    EXPECT_EQ(emptyPost, 98);
}

}  // namespace
}  // namespace pellwin::controller
