// Frames from four cameras to two sessions of two users while connections
// open and close: every request answers, every message reaches its own
// user's client whole, and the tables end consistent.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <thread>

#include "common/global/ravlink_av.h"
#include "device_rig.h"
#include "logic/lclosedevice.h"
#include "logic/lopendevice.h"
#include "testsupport/wait.h"

namespace pellwin::logic::testing {
namespace {

using namespace std::chrono_literals;

// Four tasks send 200 frames each from their own camera while two more close and reopen cameras 1
// and 3, so that streaming, opening and closing meet in the shared connection and session tables.
// After the join the test counts the frames that came out of each client's WebSocket, parses the
// messages and checks whose they are. Cameras 0 and 2 are not closed during the run, which is why
// only they are held to the full count.
TEST(DevicesUnderLoad, FramesOpensAndClosesOfTwoUsersAtOnce) {
    global::InitPackage();
    global::PrivateConf.WsVideo = true;
    Cameras cams;
    std::vector<LanCamera*> cam;
    for (int i = 0; i < 4; ++i) cam.push_back(&cams.Add("cam-load-" + std::to_string(i)));
    auto s1 = makeSession("load-u1", "load-s1");
    auto s2 = makeSession("load-u2", "load-s2");
    BoundClient c1(s1), c2(s2);
    // The index ties camera and owner together: 0 and 1 belong to load-u1, 2 and 3 to load-u2.
    const global::SessionInfoPtr owner[4] = {s1, s1, s2, s2};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(std::get<1>(LOpenDevice(ctxOf(owner[i]), openReq(owner[i], cam[i]->dev.Did))), 0u) << i;

    constexpr int kFrames = 200;
    std::vector<std::thread> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks.emplace_back([&, i] {
            for (int n = 1; n <= kFrames; ++n) {
                qerpc_peer::AvOut f;
                f.format = 1;
                f.keyFrame = n == 1;
                f.seq = static_cast<uint64_t>(n);
                // The sizes asked for run from 513 to 712, so the frames of one camera all differ
                // in length.
                f.payload = Bytes(512 + static_cast<size_t>(n), static_cast<uint8_t>(i));
                (void)cam[i]->cam->SendAV(f);
            }
        });
    }
    // The second camera of each user is closed and opened again meanwhile.
    std::atomic<int> badCodes{0};
    for (int i : {1, 3}) {
        tasks.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                CloseDevice::Req cr;
                cr.set_session_id(owner[i]->SessionID);
                cr.set_did(cam[i]->dev.Did);
                const uint64_t cc = std::get<1>(LCloseDevice(ctxOf(owner[i]), cr));
                // A close that finds no connection is accepted, but each of the three reopenings
                // has to give 0.
                if (cc != 0 && cc != kCodeNoConnection) badCodes.fetch_add(1);
                if (std::get<1>(LOpenDevice(ctxOf(owner[i]), openReq(owner[i], cam[i]->dev.Did))) != 0)
                    badCodes.fetch_add(1);
            }
        });
    }
    for (auto& t : tasks) t.join();
    EXPECT_EQ(badCodes.load(), 0);

    // The cameras that stayed open delivered everything to their own user.
    auto countOf = [](BoundClient& c, const std::string& did) {
        int n = 0;
        // Counted by text, without parsing: the did directly followed by av_iframe marks a frame.
        // This leans on the field order of the message.
        for (const auto& m : c.pair.Messages()) n += m.find("\"did\":\"" + did + "\",\"av_iframe\"") != std::string::npos;
        return n;
    };
    // The join ends the sending, not the delivery to the client, hence a wait instead of a direct
    // check.
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return countOf(c1, "cam-load-0") == kFrames; }, 60000));
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return countOf(c2, "cam-load-2") == kFrames; }, 60000));
    struct Client {
        BoundClient* c;
        std::string user;
    } clients[] = {{&c1, "load-u1"}, {&c2, "load-u2"}};
    for (const auto& cl : clients) {
        for (const auto& m : cl.c->pair.Messages()) {
            rapidjson::Document d;
            d.Parse(m.c_str());
            // A message cut short or run into another one would fail here.
            ASSERT_FALSE(d.HasParseError()) << m.substr(0, 60);
            const std::string method = d["method"].GetString();
            if (method == "AudioVideoCallback") {
                EXPECT_EQ(d["body"]["userid"].GetString(), cl.user);
            } else {
                // Besides the frames, only the notice of a closed connection may arrive.
                EXPECT_EQ(method, "CloseconnCallback");
            }
        }
    }
    for (int i : {0, 2}) EXPECT_NE(global::GetRavlink(owner[i]->Username, cam[i]->dev.Did).first, nullptr) << i;

    (void)global::ConnectionCache.IterCb([](const std::string& k, const global::ConnectionInfoPtr& ci) {
        (void)ci->Conn->Close();
        global::ConnectionCache.Remove(k);
    });
    global::SessionCache.Remove("load-s1");
    global::SessionCache.Remove("load-s2");
    global::PrivateConf.WsVideo = false;
}

}  // namespace
}  // namespace pellwin::logic::testing
