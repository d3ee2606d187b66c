// The shared records: their order and names, and their wire form (checked
// against protoc --decode_raw as well).
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/common/common.pb.h"
#include "base/common/payment.pb.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"
#include "support/decode_raw.h"
#include "support/log_capture.h"

namespace pellwin {
namespace {

// The position in this table is the index the record must have in its proto file: TokenInfo is 0
// and ClassAttr is 76. A record inserted in the middle moves all later ones and has to be inserted
// here at the same place.
const char* const kRecords[] = {
    "TokenInfo", "ClientidInfo", "QERpcExt", "SubdidBaseinfo", "DeviceBaseinfo", "DeviceAdvinfo", "FirmwareInfo",
    "MaaDeviceInfo", "QueryDevice", "ModelConfig", "ModelSupportCmds", "Natinfo", "P2PInfo", "P2pSrv", "RelaySrv",
    "SrvAddr", "ResSrv", "ProfileKV", "UserProfile", "ShareInfo", "IotDevice", "ArgInt", "ArgFloat", "ArgString",
    "CustomerCmdDefine", "BaseCmd", "QeiotCmd", "TimetaskCmd", "CloudInfo", "DataPointAlert", "DataPointDefine",
    "DataPointCmd", "DataPointAppCmd", "DPTTCmd", "DPTimetaskCmds", "DataPointTimetaskAppCmd", "DPDeviceInfo",
    "DPvalDesc", "DPvalDescAdv", "SkillDpconf", "Groupinfo", "GroupDevice", "Timeinfo", "Timetask", "FaceInfo",
    "PeopleInfo", "FaceDetectInfo", "FaceV2", "PeopleV2", "PeopleAdv", "FaceDetectInfoV2", "DevicePeopleInfo",
    "PlaceInfo", "PlaceAreaInfo", "SceneInfo", "ItemInfo", "ExternalInfo", "ExprInfo", "RhsInfo", "RuleInfo",
    "Action", "RgbcwItem", "RgbcwScene", "RhythmNode", "Rhythm", "LampColor", "MultiColor", "MixScene", "AlertInfo",
    "SkillCmd", "SkillMConf", "SkillDp", "SkillConf", "SkillBase", "Pirconf", "AudioAttr", "ClassAttr",
};

TEST(CommonSchema, SeventySevenRecordsInOrderFoundByFullName) {
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    // Any record of the file leads to its file descriptor; QeiotCmd is just the one used.
    const auto* file = common::QeiotCmd::descriptor()->file();
    ASSERT_EQ(file->message_type_count(), 77);
    for (int i = 0; i < 77; ++i) {
        const auto* d = pool->FindMessageTypeByName(std::string("common.") + kRecords[i]);
        // Has to be an ASSERT, because the checks that follow go through the pointer.
        ASSERT_NE(d, nullptr) << kRecords[i];
        EXPECT_EQ(d->index(), i) << kRecords[i];
        EXPECT_EQ(d->file(), file);
    }
    // BindInfo is found by its bare name because its file declares no package.
    const auto* bind = pool->FindMessageTypeByName("BindInfo");
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->index(), 0);
    EXPECT_EQ(bind->file()->package(), "");
}

TEST(CommonSchema, FieldCountsOfTheLongRecords) {
    EXPECT_EQ(common::ClassAttr::descriptor()->field_count(), 68);
    EXPECT_EQ(common::SkillBase::descriptor()->field_count(), 33);
    EXPECT_EQ(common::DeviceAdvinfo::descriptor()->field_count(), 32);
    EXPECT_EQ(common::Natinfo::descriptor()->field_count(), 12);
    EXPECT_EQ(common::TokenInfo::descriptor()->field_count(), 11);
}

// The JSON keys are the field names as declared, so correcting a spelling such as buttery or alue
// would leave the wire bytes alone but change the JSON that the other side reads.
TEST(CommonSchema, OddSpellingsAreTheJsonKeys) {
    common::DeviceBaseinfo dev;
    dev.set_buttery(80);
    common::FaceDetectInfo face;
    face.set_camer_id("cam");
    common::ExternalInfo ext;
    ext.set_alue(4);
    EXPECT_EQ(pbjson::ToJson(dev).value(), R"({"buttery":80})");
    EXPECT_EQ(pbjson::ToJson(face).value(), R"({"camer_id":"cam"})");
    EXPECT_EQ(pbjson::ToJson(ext).value(), R"({"alue":4})");
}

using testsupport::DecodeRaw;
using testsupport::HexOf;

// One message with its two expected forms: the hex of its bytes and the decode_raw text, which
// shows field numbers without the schema. The message is built by a function when its row is
// checked.
struct GoldenRow {
    const char* name;
    std::function<std::string()> bytes;
    const char* hex;
    const char* raw;
};

// Setters are called in another order than the field numbers, so the expected bytes show that the
// order on the wire comes from the numbers.
TEST(CommonSchema, GoldenWireInFieldNumberOrder) {
    const GoldenRow rows[] = {
        {"Natinfo",
         [] {
             // A tag is the field number times 8 plus the wire type: 08 is field 1 as a varint, 12
             // is field 2 with a length, then come the length 01 and 6f for "o".
             common::Natinfo n;
             n.set_obj_id("o");
             n.set_upnp(1);
             return n.SerializeAsString();
         },
         "08 01 12 01 6f", "1: 1\n2: \"o\"\n"},
        {"DeviceBaseinfo",
         [] {
             // Field 13 as a varint gives 13 * 8 = 104, hex 68; field 14 with a length gives 14 *
             // 8 + 2 = 114, hex 72. Both tags still fit in one byte, as they do up to field 15.
             common::DeviceBaseinfo d;
             d.set_sdid("s");
             d.set_power_state(1);
             return d.SerializeAsString();
         },
         "68 01 72 01 73", "13: 1\n14: \"s\"\n"},
        {"RhsInfo",
         [] {
             // The nested record is 22 02 28 02: field 4, two bytes long, holding its own field 5
             // with the value 2. The next 28 is field 5 of the outer record, and 50 0a is field 10
             // with the value 10.
             common::RhsInfo r;
             r.set_action_class(1);
             r.set_scene_id("a");
             r.set_security_mode(10);
             r.set_delay_sec(3);
             r.set_run_sec(5);
             r.mutable_cmd()->set_seq(2);
             return r.SerializeAsString();
         },
         "08 01 12 01 61 18 03 22 02 28 02 28 05 50 0a",
         "1: 1\n2: \"a\"\n3: 3\n4 {\n  5: 2\n}\n5: 5\n10: 10\n"},
    };
    for (const auto& row : rows) {
        std::string b = row.bytes();
        EXPECT_EQ(HexOf(b), row.hex) << row.name;
        EXPECT_EQ(DecodeRaw(b), row.raw) << row.name;
    }
}

TEST(CommonSchema, UnknownFieldsSurviveDecodeAndEncode) {
    // Natinfo with field 7 (which it does not declare) between its own.
    const std::string wire("\x08\x01\x38\x07\x12\x01o", 7);
    common::Natinfo n;
    // The undeclared pair is 38 07, that is tag 7 * 8 = 56 and the value 7; it must neither fail
    // the decoding nor disturb the fields around it.
    ASSERT_TRUE(pbjson::DecodeWire(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), n).ok());
    EXPECT_EQ(n.upnp(), 1);
    std::string again;
    ASSERT_TRUE(pbjson::EncodeWire(n, again).ok());
    // The unknown pair is kept but moves behind the declared fields, so the bytes are not
    // identical to the input although nothing is lost.
    EXPECT_EQ(HexOf(again), "08 01 12 01 6f 38 07");
}

TEST(CommonSchema, InvalidUtf8FailsBothWaysAndProtobufLogsGoToTheAgentLog) {
    testsupport::LogCapture logs;
    common::QeiotCmd cmd;
    // Neither ff nor fe can occur anywhere in UTF-8.
    cmd.set_did("\xff\xfe");
    std::string out;
    auto enc = pbjson::EncodeWire(cmd, out);
    ASSERT_FALSE(enc.ok());
    EXPECT_EQ(enc.error().text(), "proto: field common.QeiotCmd.did contains invalid UTF-8");
    common::BaseCmd deep;
    deep.add_pstr("ok");
    // c0 80 is an overlong form of the zero character, which UTF-8 forbids. It is the second
    // entry, so checking only the first one would miss it.
    deep.add_pstr("\xc0\x80");
    *cmd.add_cmds() = deep;
    // Makes the outer string valid again, so the error can only come from the nested record.
    cmd.set_did("D");
    EXPECT_EQ(pbjson::EncodeWire(cmd, out).error().text(), "proto: field common.BaseCmd.pstr contains invalid UTF-8");
    // Field 2 with a length of two and the same invalid bytes, written by hand because the encoder
    // refuses to produce them.
    const std::string wire("\x12\x02\xff\xfe", 4);
    common::QeiotCmd back;
    ASSERT_FALSE(pbjson::DecodeWire(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), back).ok());
    EXPECT_TRUE(logs.Has("protobuf")) << "the library's complaint reached the agent log";
}

// Reading through an unset record yields the library's default instance: no null check is needed,
// and the getter does not create the record.
TEST(CommonSchema, GettersThroughAnAbsentRecordYieldZeros) {
    common::TimetaskCmd t;
    EXPECT_FALSE(t.has_ttcmd());
    EXPECT_EQ(t.ttcmd().seq(), 0);
    EXPECT_EQ(t.ttcmd().cmds_size(), 0);
    common::P2PInfo p;
    EXPECT_EQ(p.p2p_server().ports_size(), 0);
}

}  // namespace
}  // namespace pellwin
