// NetworkMonitorHandler objects of their own: each makes its monitor with
// the listing it was given and keeps the adapters in a table of its own,
// which its NIC information answers from. Nothing is started at the search
// library (no search flags), so the handlers touch no adapter.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "core_netmon/networkmonitorhandler.h"
#include "onvif/onvifmanager.h"
#include "testsupport/wait.h"

namespace {

netadapter_s fakeAdapter(const char* name, const char* ip, uint8_t lastMacByte) {
    netadapter_s a{};
    std::strncpy(a.name, name, sizeof a.name - 1);
    a.kind = NETADAPTER_ETHERNET;
    a.up = a.running = 1;
    a.mac_len = 6;
    const uint8_t mac[6] = {0x02, 0, 0, 0, 0, lastMacByte};
    std::memcpy(a.mac, mac, sizeof mac);
    a.ipv4_count = 1;
    a.ipv4[0].addr = inet_addr(ip);
    a.ipv4[0].mask = inet_addr("255.255.255.0");
    return a;
}

int listFirst(netadapter_s* out, int max) {
    if (max < 1) return 0;
    out[0] = fakeAdapter("owna0", "10.93.1.1", 1);
    return 1;
}

int listSecond(netadapter_s* out, int max) {
    if (max < 1) return 0;
    out[0] = fakeAdapter("ownb0", "10.93.2.1", 2);
    return 1;
}

void ignoreMessage(const drevik_sadp_peer_s*, uint8_t*, uint32_t, drevik_sadp_peer_s*) {}
void ignoreLog(uint8_t, const char*) {}

bool holds(const NetworkMonitorHandler& handler, const std::string& name) {
    for (const NetAdapterState& s : handler.adapterStates())
        if (s.adapter.name == name && s.present) return true;
    return false;
}

}  // namespace

TEST(NetworkMonitorHandlerOwned, EachHandlerListsAndAnswersFromItsOwnTable) {
    OnvifManager onvif;
    NetworkMonitorHandler first(&onvif);
    NetworkMonitorHandler second(&onvif);
    first.setAdapterListing(&listFirst);
    second.setAdapterListing(&listSecond);
    ASSERT_TRUE(first.start(0, &ignoreMessage, &ignoreLog));
    ASSERT_TRUE(second.start(0, &ignoreMessage, &ignoreLog));
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return holds(first, "owna0") && holds(second, "ownb0"); }));
    EXPECT_FALSE(holds(first, "ownb0"));
    EXPECT_FALSE(holds(second, "owna0"));
    EXPECT_TRUE(NetworkMonitorHandler::Instance()->adapterStates().empty());

    mirv_nic_info_s info{};
    ASSERT_EQ(first.nicInfo("owna0", &info), DREVIK_SADP_RET_SUCCESS);
    EXPECT_STREQ(info.ip, "10.93.1.1");
    EXPECT_EQ(info.mac[5], 1);
    EXPECT_EQ(second.nicInfo("owna0", &info), DREVIK_SADP_RET_NOTHING_SENT);
    ASSERT_EQ(second.nicInfo("ownb0", &info), DREVIK_SADP_RET_SUCCESS);
    EXPECT_STREQ(info.ip, "10.93.2.1");

    // A stop ends one handler's monitor only: the other still lists.
    first.stop();
    second.onNetworkChange(false);
    EXPECT_TRUE(holds(second, "ownb0"));
    second.stop();
}
