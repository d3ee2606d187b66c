// Each device unit holds every field of its camera command with the same
// name, number and type (nested records alike), and nothing else beyond
// session_id and did: the agent copies them across field by field.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ravlink/useragent/api_unit_headers.h"

namespace pellwin::useragent {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;

struct MirrorPair {
    std::string unit;    // API package
    std::string camera;  // camera package
};

// API units named "Conn<Cmd>" whose camera command <Cmd> does not exist:
// the agent answers them itself.
const std::set<std::string> kWithoutCameraCommand = {
    "ConnBleWifiGet", "ConnBleWifiPut", "ConnBleWifiResp", "ConnGetConninfo",
    "ConnGetFlv",     "ConnLowPowerGet", "ConnLowPowerSet",
    // The data-point codec runs in the agent.
    "ConnQorvppDecode", "ConnQorvppEncode",
};

// Differences the API keeps on purpose (fields it drops), as Compare words
// them; each must still be found, so a stale line shows.
const std::set<std::string> kKnownDifferences = {
    // The timed-task command is taken and never used; the camera has none.
    "ConnExecIOTCMD.Req vs ExecIOTCMD.Req: extra ttcmd",
    "ConnExecIOTCMD.Resp vs ExecIOTCMD.Resp: extra ttcmd",
    // History entries leave out the camera's channel and lock.
    "ConnHistoryDayList.HistoryInfo vs HistoryDayList.HistoryInfo: missing channel",
    "ConnHistoryDayList.HistoryInfo vs HistoryDayList.HistoryInfo: missing lock",
    "ConnHistoryDayList.HistoryTimeRange vs HistoryDayList.HistoryTimeRange: missing channel",
    // The client's talk sample rate stays with the agent.
    "ConnTalkbackPlay.Req vs TalkbackPlay.Req: extra rate",
    // The history replay answer leaves out the camera's frame rate.
    "ConnHistoryPlay.Resp vs HistoryPlay.Resp: missing fps",
    // The stored preset's number, the country code and the encryption value
    // are not carried.
    "ConnPspAdd.Resp vs PspAdd.Resp: missing psp_id",
    "ConnWifiSet.Req vs WifiSet.Req: missing country_code",
    "ConnWifiAPGet.WifiInfo vs WifiAPGet.WifiInfo: missing encrypt",
};

const Descriptor* FindRecord(const std::string& name) {
    return DescriptorPool::generated_pool()->FindMessageTypeByName(name);
}

// Every device unit: each "Conn<Cmd>" unit beside its camera package <Cmd>.
std::vector<MirrorPair> DevicePairs() {
    std::vector<MirrorPair> out;
#define UNIT(Cmd)                                                                        \
    if (std::string(#Cmd).rfind("Conn", 0) == 0 && !kWithoutCameraCommand.count(#Cmd)) \
        out.push_back({#Cmd, std::string(#Cmd).substr(4)});
    PELLWIN_API_UNITS(UNIT)
#undef UNIT
    return out;
}

bool IsRouting(const FieldDescriptor* f) { return f->name() == "session_id" || f->name() == "did"; }

// The differences between an API record and the camera's, one line each;
// routing fields of the API side are skipped at the top level only.
void Compare(const Descriptor* api, const Descriptor* cam, bool top, std::vector<std::string>& out) {
    const std::string where = api->full_name() + " vs " + cam->full_name() + ": ";
    for (int i = 0; i < cam->field_count(); ++i) {
        const FieldDescriptor* c = cam->field(i);
        const FieldDescriptor* a = api->FindFieldByName(c->name());
        if (!a) {
            out.push_back(where + "missing " + c->name());
            continue;
        }
        if (a->number() != c->number()) out.push_back(where + c->name() + " numbered apart");
        if (a->type() != c->type() || a->label() != c->label()) out.push_back(where + c->name() + " typed apart");
        if (a->type() == FieldDescriptor::TYPE_MESSAGE && c->type() == FieldDescriptor::TYPE_MESSAGE) {
            // A shared record is one definition; a record of its own package
            // carries the camera's name and fields.
            if (a->message_type() == c->message_type()) continue;
            if (a->message_type()->name() != c->message_type()->name())
                out.push_back(where + c->name() + " records named apart");
            Compare(a->message_type(), c->message_type(), false, out);
        }
    }
    for (int i = 0; i < api->field_count(); ++i) {
        const FieldDescriptor* a = api->field(i);
        if (top && IsRouting(a)) continue;
        if (!cam->FindFieldByName(a->name())) out.push_back(where + "extra " + a->name());
    }
}

std::vector<std::string> Mirror(const MirrorPair& p) {
    std::vector<std::string> out;
    for (const char* msg : {"Req", "Resp"}) {
        const Descriptor* api = FindRecord(p.unit + "." + msg);
        const Descriptor* cam = FindRecord(p.camera + "." + msg);
        if (!api || !cam) {
            out.push_back("no descriptor for " + (api ? p.camera : p.unit) + "." + msg);
            continue;
        }
        Compare(api, cam, true, out);
    }
    return out;
}

TEST(ApiMirror, DeviceUnitsHoldTheirCameraFields) {
    const auto pairs = DevicePairs();
    ASSERT_GE(pairs.size(), 11u);
    std::set<std::string> seen;
    for (const auto& p : pairs) {
        std::vector<std::string> unexpected;
        for (auto& line : Mirror(p)) {
            if (kKnownDifferences.count(line))
                seen.insert(line);
            else
                unexpected.push_back(line);
        }
        EXPECT_EQ(unexpected, std::vector<std::string>()) << p.unit;
    }
    for (const auto& line : kKnownDifferences) EXPECT_TRUE(seen.count(line)) << "not found: " << line;
}

// A unit listed as having no camera command really has none.
TEST(ApiMirror, UnitsWithoutCameraCommandHaveNoCameraPackage) {
    for (const auto& unit : kWithoutCameraCommand) EXPECT_EQ(FindRecord(unit.substr(4) + ".Req"), nullptr) << unit;
}

// The check itself finds what differs.
TEST(ApiMirror, ReportsMissingExtraRenumberedAndRetypedFields) {
    // A unit against another camera package differs throughout.
    auto diff = Mirror({"ConnDirList", "ChanState"});
    EXPECT_FALSE(diff.empty());
    std::vector<std::string> out;
    Compare(ConnAudioPlay::Resp::descriptor(), ConnAlarmGet::Resp::descriptor(), true, out);
    EXPECT_NE(std::find(out.begin(), out.end(), "ConnAudioPlay.Resp vs ConnAlarmGet.Resp: missing motion"), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "ConnAudioPlay.Resp vs ConnAlarmGet.Resp: extra codec"), out.end());
    out.clear();
    // Same names, other numbers: alarm set's fields sit one further on.
    Compare(ConnAlarmSet::Req::descriptor(), ConnAlarmGet::Resp::descriptor(), true, out);
    EXPECT_NE(std::find(out.begin(), out.end(), "ConnAlarmSet.Req vs ConnAlarmGet.Resp: motion numbered apart"),
              out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), "ConnAlarmSet.Req vs ConnAlarmGet.Resp: extra channel"), out.end());
    out.clear();
    // A single field against a repeated one of the same name.
    Compare(ConnBleWifiPut::Req::descriptor(), ConnBleWifiGet::Resp::descriptor(), true, out);
    EXPECT_EQ(out, (std::vector<std::string>{"ConnBleWifiPut.Req vs ConnBleWifiGet.Resp: ble_data numbered apart",
                                             "ConnBleWifiPut.Req vs ConnBleWifiGet.Resp: ble_data typed apart"}));
}

}  // namespace
}  // namespace pellwin::useragent
