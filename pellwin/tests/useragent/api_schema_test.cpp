// The API units as stored: the command table, each unit's id, name, file,
// package, service and field habits, and the plain message IotEventPut.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "IotEventPut.pb.h"
#include "ravlink/useragent/api_commands.h"
#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::useragent {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

struct UnitInfo {
    std::string folder;
    uint64_t id;
    std::string name;
    const qerpc::ServiceDesc* desc;
    const Descriptor* req;
    const Descriptor* resp;
};

std::vector<UnitInfo> Units() {
    std::vector<UnitInfo> out;
#define UNIT(Cmd) \
    out.push_back({#Cmd, Cmd::kCmdID, Cmd::kCmdName, &Cmd::_QERpc_ServiceDesc(), Cmd::Req::descriptor(), Cmd::Resp::descriptor()});
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
    return out;
}

TEST(ApiCommands, HoldsTheHundredAndFourCommandsInIdOrderInTheirBlocks) {
    ASSERT_EQ(ApiCommands.size(), 104u);
    std::set<std::string_view> names;
    const std::pair<uint64_t, uint64_t> blocks[] = {
        {350001, 350011}, {350100, 350102}, {350150, 350152}, {350200, 350285}, {350300, 350301}, {350350, 350351}};
    for (size_t i = 0; i < ApiCommands.size(); ++i) {
        const auto& c = ApiCommands[i];
        if (i) {
            EXPECT_LT(ApiCommands[i - 1].id, c.id) << c.name;
        }
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        bool inBlock = false;
        for (auto [lo, hi] : blocks) inBlock |= c.id >= lo && c.id <= hi;
        EXPECT_TRUE(inBlock) << c.id;
        EXPECT_EQ(FindApiCommand(c.id), &c);
    }
    EXPECT_EQ(FindApiCommand(350217), nullptr);
    EXPECT_EQ(FindApiCommand(0), nullptr);
    EXPECT_EQ(ApiCommands.front().name, "CreateSession");
    EXPECT_EQ(ApiCommands.back().name, "UAStopPush");
}

TEST(ApiUnits, EachMatchesItsRowAndTheListFollowsTheTable) {
    const auto units = Units();
    ASSERT_EQ(units.size(), ApiCommands.size());  // every command has its unit
    const ApiCommand* previous = nullptr;
    for (const auto& u : units) {
        const ApiCommand* row = FindApiCommand(u.id);
        ASSERT_NE(row, nullptr) << u.folder;
        EXPECT_EQ(row->name, u.folder);
        EXPECT_EQ(u.name, u.folder);
        EXPECT_EQ(u.desc->CmdID, u.id);
        EXPECT_EQ(u.desc->CmdName, u.folder);
        EXPECT_TRUE(u.desc->ReqHandler && u.desc->RespHandler) << u.folder;
        if (previous) {
            EXPECT_LT(previous, row) << u.folder << " out of table order";
        }
        previous = row;
    }
}

// The schema habits: file "<Cmd>.proto", package the command, the service
// QERpc with PCall(Req) returns (Resp), and where session_id and did stand.
TEST(ApiUnits, FollowTheSchemaHabits) {
    for (const auto& u : Units()) {
        SCOPED_TRACE(u.folder);
        const auto* file = u.req->file();
        EXPECT_EQ(file->name(), u.folder + ".proto");
        EXPECT_EQ(file->package(), u.folder);
        EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
        EXPECT_EQ(u.req->full_name(), u.folder + ".Req");
        EXPECT_EQ(u.resp->full_name(), u.folder + ".Resp");
        ASSERT_EQ(file->service_count(), 1);
        const auto* svc = file->service(0);
        EXPECT_EQ(svc->full_name(), u.folder + ".QERpc");
        ASSERT_EQ(svc->method_count(), 1);
        EXPECT_EQ(svc->method(0)->name(), "PCall");
        EXPECT_EQ(svc->method(0)->input_type(), u.req);
        EXPECT_EQ(svc->method(0)->output_type(), u.resp);
        EXPECT_FALSE(svc->method(0)->client_streaming() || svc->method(0)->server_streaming());

        const bool conn = u.folder.rfind("Conn", 0) == 0;
        const bool noDevice = u.folder.rfind("ConnBleWifi", 0) == 0 || u.folder.rfind("ConnQorvpp", 0) == 0;
        // Outside Conn, did is field 2 where a command names a device.
        const bool namesDevice = !conn && u.req->FindFieldByName("did");
        if (u.folder == "CreateSession") {
            // The session opener carries neither.
            EXPECT_EQ(u.req->FindFieldByName("session_id"), nullptr);
            EXPECT_EQ(u.req->FindFieldByName("did"), nullptr);
            continue;
        }
        ASSERT_GE(u.req->field_count(), 1);
        EXPECT_EQ(u.req->field(0)->name(), "session_id");
        EXPECT_EQ(u.req->field(0)->number(), conn ? 11 : 1);
        if ((conn && !noDevice) || namesDevice) {
            ASSERT_GE(u.req->field_count(), 2);
            EXPECT_EQ(u.req->field(1)->name(), "did");
            EXPECT_EQ(u.req->field(1)->number(), conn ? 12 : 2);
        } else {
            EXPECT_EQ(u.req->FindFieldByName("did"), nullptr);
        }
    }
}

// Only the family's types: no enum, map, one-of, float or explicit presence.
// The shared records imported (common, the platform's alert) are not the units' own.
void CheckTypes(const Descriptor* d, std::set<const Descriptor*>& seen) {
    if (!seen.insert(d).second || d->file()->package() == "common" || d->file()->package() == "IotAlertList") return;
    EXPECT_EQ(d->oneof_decl_count(), 0) << d->full_name();
    EXPECT_EQ(d->enum_type_count(), 0) << d->full_name();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        SCOPED_TRACE(f->full_name());
        EXPECT_FALSE(f->is_map());
        EXPECT_FALSE(f->has_presence() && f->type() != FieldDescriptor::TYPE_MESSAGE);
        switch (f->type()) {
        case FieldDescriptor::TYPE_STRING:
        case FieldDescriptor::TYPE_INT32:
        case FieldDescriptor::TYPE_UINT32:
        case FieldDescriptor::TYPE_INT64:
        case FieldDescriptor::TYPE_UINT64:
        case FieldDescriptor::TYPE_BOOL:
        case FieldDescriptor::TYPE_BYTES:
            break;
        case FieldDescriptor::TYPE_MESSAGE:
            CheckTypes(f->message_type(), seen);
            break;
        default:
            ADD_FAILURE() << "type " << f->type_name();
        }
    }
}

TEST(ApiUnits, UseOnlyTheFamilysTypesAndEmptyMessagesAreZeroBytes) {
    std::set<const Descriptor*> seen;
    for (const auto& u : Units()) {
        CheckTypes(u.req, seen);
        CheckTypes(u.resp, seen);
    }
    CheckTypes(IotEventPut::Req::descriptor(), seen);
    EXPECT_EQ(AVQueueClear::Resp().SerializeAsString(), "");
    EXPECT_EQ(ConnDirList::Req().SerializeAsString(), "");
    EXPECT_EQ(ConnConfigGet::Resp().SerializeAsString(), "");
}

#if __has_include("IotEventPut.grpc.pb.h")
constexpr bool kIotEventPutHasGrpc = true;
#else
constexpr bool kIotEventPutHasGrpc = false;
#endif
#if __has_include("IotEventPut.qerpc.h")
constexpr bool kIotEventPutHasBinding = true;
#else
constexpr bool kIotEventPutHasBinding = false;
#endif
#if __has_include("ConnDirList.grpc.pb.h")
constexpr bool kUnitsHaveGrpc = true;
#else
constexpr bool kUnitsHaveGrpc = false;
#endif

TEST(IotEventPut, IsMessagesOnly) {
    // The schema declares QERpc like every other, but there is no command.
    const auto* file = IotEventPut::Req::descriptor()->file();
    EXPECT_EQ(file->name(), "IotEventPut.proto");
    ASSERT_NE(file->FindServiceByName("QERpc"), nullptr);
    for (const auto& c : ApiCommands) EXPECT_NE(c.name, "IotEventPut");
    EXPECT_FALSE(kIotEventPutHasGrpc);
    EXPECT_FALSE(kIotEventPutHasBinding);
    EXPECT_TRUE(kUnitsHaveGrpc);
    // cmd is the one shared IoT command record.
    EXPECT_EQ(IotEventPut::Req::descriptor()->FindFieldByName("cmd")->message_type(),
              ::common::QeiotCmd::descriptor());
    EXPECT_EQ(IotEventPut::Req::descriptor()->FindFieldByNumber(4), nullptr);
}

TEST(ApiUnits, NestedRecordsAreTheSharedOnes) {
    const auto* tt = ConnConfigGet::NotifyInfo::descriptor()->FindFieldByName("tt");
    EXPECT_EQ(tt->message_type(), ::common::Timetask::descriptor());
    // Absent records read as their defaults.
    ConnConfigGet::Resp r;
    EXPECT_FALSE(r.has_notify());
    EXPECT_EQ(r.notify().tt().enable(), 0);
    EXPECT_EQ(r.wifi().ssid(), "");
}

}  // namespace
}  // namespace pellwin::useragent
