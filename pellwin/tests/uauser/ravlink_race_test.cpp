// Four writer threads, the camera's frames arriving on the receive task and
// a Close in the middle: no data race, every write either goes or gets the
// closed connection's text.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ravlink_support.h"

namespace pellwin::uauser::testing {
namespace {

using ostrel::testsupport::waitUntil;

TEST(RavlinkRace, WritersReceiverAndClose) {
    auto sdk = std::make_shared<RecordingSdkCB>();
    auto conf = TestConfig(sdk);
    auto closes = std::make_shared<RecordingCloseCB>();
    LanCamera camera("cam-race", kNewKit);
    LocalDevs local;
    local.SetDevs({camera.dev});
    auto link = NewRavlink(conf, std::make_shared<ConnCache>(conf), "cam-race", closes);
    ASSERT_TRUE(link->LanDailByDid(local).ok());

    std::atomic<bool> closing{false};
    std::atomic<int> badBeforeClose{0};
    std::atomic<int> writes{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            CallAVPacket p;
            p.AVFormat = w % 2 ? 101 : 1;
            p.AVIFrame = 1;
            p.Payload = Bytes(64, static_cast<uint8_t>(w));
            for (int i = 0;; ++i) {
                p.Timestamp = i;
                const bool before = !closing.load();
                Status st = w == 3 ? link->WriteCustomerData(p.Payload) : w == 2 ? link->WriteAVData(p)
                                                                                 : link->WriteAVQueue(p);
                if (st.ok()) {
                    ++writes;
                    continue;
                }
                if (before && !closing.load()) ++badBeforeClose;
                if (st.error().text() == "当前连接已经断开") return;
            }
        });
    }
    std::thread receiver([&] {
        qerpc_peer::AvOut f;
        f.format = 1;
        f.payload = Bytes(48, 5);
        for (uint64_t i = 1; !closing.load(); ++i) {
            f.seq = i;
            if (camera.cam->SendAV(f) == 0) break;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return sdk->FrameCount() >= 20 && writes.load() >= 200; }, 30000));
    closing.store(true);
    EXPECT_TRUE(link->Close().ok());
    for (auto& t : writers) t.join();
    receiver.join();
    EXPECT_EQ(badBeforeClose.load(), 0);
    EXPECT_EQ(closes->Count(), 1u);
    EXPECT_EQ(link->Close().error().text(), "conn is close");
}

}  // namespace
}  // namespace pellwin::uauser::testing
