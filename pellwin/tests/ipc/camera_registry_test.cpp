// ctest-labels: tsan
// The whole camera command registry: every record of the command table
// registered with a stub controller into one registry in the table's
// order, found by its id, dispatching to its controller; the counts of
// packages, records and client types.
#include <gtest/gtest.h>

#include <any>
#include <set>
#include <string_view>
#include <type_traits>

#include "base/ipc/camera_command_table.h"
#include "base/ipc/camera_unit_headers.h"
#include "camera_support.h"
#include "qerpc/service.h"

// Every record package, in the table's order, as the build lists them.
#define CAMERA_RECORDS(X) PELLWIN_CAMERA_UNITS(X)

// A package without a client finds only this stand-in; one with a client
// prefers its own constructor over the template.
struct ClientProbeNone {};
#define PROBE_CLIENT(Cmd)                    \
    namespace Cmd {                          \
    template <typename T>                    \
    ClientProbeNone New##Cmd##Client(T) {    \
        return {};                           \
    }                                        \
    }
CAMERA_RECORDS(PROBE_CLIENT)
#undef PROBE_CLIENT

namespace pellwin::ipc {
namespace {

struct Record {
    std::string_view name;
    qerpc::ServiceDesc& (*desc)();
    bool hasClient;
    std::any (*stub)();                       // a fresh stub controller of the package
    bool (*holdsStub)(const std::any& slot);  // the slot holds a controller of the package
    int (*hooksRun)(const std::any& slot);    // what that stub counted
};

template <typename Req, typename Resp>
using Stub = testing::CountingController<Req, Resp>;

#define RECORD_ROW(Cmd)                                                                                             \
    Record{#Cmd,                                                                                                    \
           &::Cmd::_QERpc_ServiceDesc,                                                                              \
           !std::is_same_v<decltype(::Cmd::New##Cmd##Client(qerpc::RPCCliConnPtr())), ClientProbeNone>,            \
           [] { return std::any(::Cmd::RpcerPtr(std::make_shared<Stub<::Cmd::Req, ::Cmd::Resp>>())); },             \
           [](const std::any& a) { return std::any_cast<::Cmd::RpcerPtr>(&a) != nullptr; },                         \
           [](const std::any& a) {                                                                                  \
               auto* s = static_cast<Stub<::Cmd::Req, ::Cmd::Resp>*>(std::any_cast<::Cmd::RpcerPtr>(a).get());       \
               return s->reqs + s->resps + s->destructs * 100;                                                      \
           }},

const std::vector<Record>& records() {
    static const std::vector<Record> rows = {CAMERA_RECORDS(RECORD_ROW)};
    return rows;
}

// Registers every record of the table with a stub, as the camera registry
// does at start-up with its controllers (ExecTimetaskCMD included, so that
// the camera's answers to it decode).
void registerAll(qerpc::Service& svc) {
    for (const auto& r : records()) svc.RegisterService(r.desc(), r.stub());
}

TEST(CameraRegistry, TheTableHoldsEveryPackageOnceWithItsCounts) {
    EXPECT_EQ(CameraCommandTable.size(), 82u);
    size_t withId = 0, registered = 0, clients = 0;
    for (const auto& c : CameraCommandTable) {
        withId += c.id != 0;
        registered += c.registered;
        clients += c.client;
    }
    EXPECT_EQ(withId, 81u);
    EXPECT_EQ(registered, 80u);
    EXPECT_EQ(clients, 76u);
    ASSERT_EQ(records().size(), 81u);
    size_t probed = 0;
    for (const auto& r : records()) probed += r.hasClient;
    EXPECT_EQ(probed, 76u);
}

TEST(CameraRegistry, EachRecordCarriesTheIdNameAndClientOfItsRow) {
    size_t i = 0;
    for (const auto& row : CameraCommandTable) {
        if (row.id == 0) continue;
        ASSERT_LT(i, records().size());
        const auto& r = records()[i++];
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(r.name, row.name);  // the list follows the table's order
        const auto& d = r.desc();
        EXPECT_EQ(d.CmdID, row.id);
        EXPECT_EQ(d.CmdName, row.name);
        EXPECT_TRUE(d.ReqHandler);
        EXPECT_TRUE(d.RespHandler);
        EXPECT_EQ(r.hasClient, row.client);
        EXPECT_EQ(&r.desc(), &d);  // one record per package for the whole process
    }
    EXPECT_EQ(i, records().size());
}

TEST(CameraRegistry, EveryRegisteredIdResolvesAndOthersDoNot) {
    qerpc::Service svc;
    registerAll(svc);
    std::set<uint64_t> ids;
    for (const auto& r : records()) {
        SCOPED_TRACE(std::string(r.name));
        ids.insert(r.desc().CmdID);
        auto* found = svc.GetService(r.desc().CmdID);
        ASSERT_EQ(found, &r.desc());
        EXPECT_EQ(found->CmdName, r.name);
        EXPECT_TRUE(r.holdsStub(found->Hanlder.Load()));
    }
    EXPECT_EQ(ids.size(), 81u);
    for (uint64_t id = 2500; id < 2900; ++id) {
        if (ids.count(id)) continue;
        EXPECT_EQ(svc.GetService(id), nullptr) << id;
        EXPECT_EQ(FindCameraCommand(id), nullptr) << id;
    }
    EXPECT_EQ(svc.GetService(0), nullptr);
    EXPECT_EQ(svc.GetService(UINT64_MAX), nullptr);
}

TEST(CameraRegistry, ARequestOfEveryRecordReachesItsStubWithItsName) {
    qerpc::Service svc;
    registerAll(svc);
    for (const auto& r : records()) {
        SCOPED_TRACE(std::string(r.name));
        packets::CmdPacket pkt;
        pkt.MessageType = packets::kTypePBBin;
        pkt.CmdID = r.desc().CmdID;
        pkt.RPCType = packets::kRPCRequest;
        auto got = qerpc::DispatchCmd(svc, nullptr, pkt, true);
        ASSERT_TRUE(got.ok()) << got.error().text();
        EXPECT_EQ(pkt.CmdName, r.name);
        // One ReqHandle and one DestructHandle.
        EXPECT_EQ(r.hooksRun(r.desc().Hanlder.Load()), 101);
    }
}

TEST(CameraRegistry, ASecondRegistrationOfAnIdReplacesTheFirst) {
    qerpc::Service svc;
    registerAll(svc);
    const auto firstStub = ::ConfigGet::_QERpc_ServiceDesc().Hanlder.Load();
    ASSERT_TRUE(firstStub.has_value());
    // The same record with another controller: the slot holds the new one.
    auto replacement = std::make_shared<Stub<::ConfigGet::Req, ::ConfigGet::Resp>>();
    ::ConfigGet::RegisterService(svc, replacement);
    auto* again = svc.GetService(::ConfigGet::kCmdID);
    ASSERT_EQ(again, &::ConfigGet::_QERpc_ServiceDesc());
    EXPECT_EQ(std::any_cast<::ConfigGet::RpcerPtr>(again->Hanlder.Load()).get(), replacement.get());
    EXPECT_NE(std::any_cast<::ConfigGet::RpcerPtr>(firstStub).get(), replacement.get());
    // Another record under the same id takes its place.
    qerpc::ServiceDesc other;
    other.CmdID = ::ConfigGet::kCmdID;
    other.CmdName = "Other";
    svc.RegisterService(other, std::any());
    EXPECT_EQ(svc.GetService(::ConfigGet::kCmdID), &other);
    // The other ids are untouched.
    EXPECT_EQ(svc.GetService(::SecretGet::kCmdID), &::SecretGet::_QERpc_ServiceDesc());
}

}  // namespace
}  // namespace pellwin::ipc
