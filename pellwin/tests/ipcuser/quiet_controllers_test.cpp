// ctest-labels: tsan
// Every quiet controller in one table: a camera's request gets no answer, an
// answer with a failure code nobody waited for gives the Error line, and the
// end of each packet's handling names its own command (TimeSet's also the
// sequence number).
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "base/ipc/camera_unit_headers.h"
#include "camera_link.h"
#include "qerpc/service.h"
#include "support/log_capture.h"

namespace pellwin::ipcuser {
namespace {

using namespace std::chrono_literals;

const std::set<std::string_view> kActing = {"CustomCmd",    "ExecIOTCMD", "FileRecvRate",
                                            "FirmwareRate", "LanAuth",    "StorageFormatRate"};

struct QuietRow {
    std::string_view name;
    qerpc::ServiceDesc& (*desc)();
};

const std::vector<QuietRow>& quietRows() {
    static const std::vector<QuietRow> rows = [] {
        std::vector<QuietRow> r;
#define QUIET_ROW(Cmd) \
    if (!kActing.count(#Cmd)) r.push_back({#Cmd, &::Cmd::_QERpc_ServiceDesc});
        PELLWIN_CAMERA_UNITS(QUIET_ROW)
#undef QUIET_ROW
        return r;
    }();
    return rows;
}

packets::CmdPacket packetOf(uint64_t id, uint8_t rpcType, uint64_t seq, uint64_t code) {
    packets::CmdPacket pkt;
    pkt.MessageType = packets::kTypePBBin;
    pkt.CmdID = id;
    pkt.CmdSeq = seq;
    pkt.RPCType = rpcType;
    pkt.Code = code;
    return pkt;
}

TEST(QuietControllers, SeventyFiveOfThem) { EXPECT_EQ(quietRows().size(), 75u); }

TEST(QuietControllers, AFailedAnswerLogsItsCodeAndEachPacketEndsWithItsOwnName) {
    auto svc = uauser::CameraService();
    testsupport::LogCapture logs;
    uint64_t seq = 500;
    for (const auto& row : quietRows()) {
        SCOPED_TRACE(std::string(row.name));
        const std::string name(row.name);
        const uint64_t id = row.desc().CmdID;
        auto req = packetOf(id, packets::kRPCRequest, ++seq, 0);
        EXPECT_TRUE(qerpc::DispatchCmd(*svc, nullptr, req, true).ok());
        const std::string destruct = name == "TimeSet"
                                         ? Sprintf("<nil>, cmdseq: %d, TimeSet, DestructHandle, useMs: ", seq)
                                         : "<nil>, " + name + ", DestructHandle, useMs: ";
        EXPECT_EQ(logs.Count(destruct, "info"), 1);

        auto ok = packetOf(id, packets::kRPCAnswer, ++seq, 0);
        EXPECT_TRUE(qerpc::DispatchCmd(*svc, nullptr, ok, true).ok());
        auto failed = packetOf(id, packets::kRPCAnswer, ++seq, 7);
        EXPECT_TRUE(qerpc::DispatchCmd(*svc, nullptr, failed, true).ok());
        EXPECT_EQ(logs.Count(Sprintf("<nil>, %s, Seq: %d, Response recv error code: 7.", name, seq), "error"), 1);
        EXPECT_EQ(logs.Count(", " + name + ", Seq: ", "error"), 1);  // the code-0 answer logs nothing
    }
}

TEST(QuietControllers, ACamerasRequestGetsNoAnswer) {
    testing::CameraLink link(std::make_shared<uauser::ConnInfo>());
    std::vector<uint64_t> seqs;
    for (const auto& row : quietRows()) seqs.push_back(link.Request(row.desc().CmdID, "{}"));
    const uint64_t marker = link.Request(testing::kLanAuth, "{}");
    ASSERT_TRUE(link.Answer(marker).has_value());
    std::set<uint64_t> asked(seqs.begin(), seqs.end());
    for (const auto& f : link.cam->Frames())
        if (f.frame.rpcType == packets::kRPCAnswer) {
            EXPECT_EQ(asked.count(f.frame.seq), 0u) << f.frame.cmdId;
        }
}

}  // namespace
}  // namespace pellwin::ipcuser
