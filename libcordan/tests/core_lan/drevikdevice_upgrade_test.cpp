// ctest-labels: tsan
// The Drevik device's firmware upgrade over the real libdrevik and the fake
// camera's transfer receiver: chunks and their reassembly, the option bits
// of the header, the steps reported, the heartbeat of older firmware, every
// way the upgrade can fail, images that have not passed their check, and an
// upgrade beside a live stream or called off from another thread.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "drevikdevicefixture.h"
#include "transfersupport.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::TransferRecord;
using fake_drevik::TransferScript;
using lantest::Clock;
using lantest::drevikRecord;
using lantest::requestsOf;
using lantest::UpgradeReports;
using lantest::waitUntil;
namespace tc = fake_drevik::transfer_cmd;

// Each test connects a device to a fake camera that records the transfer, runs an upgrade with a
// generated image, and compares the reported steps with the commands, chunks and heartbeat texts
// the camera saw. The firmware string in the login record decides the chunk size, the heartbeat
// handling and the restart after a failure, so many cases differ by one version number. The
// fixture swaps in a counted clock, which has to happen after the connection and before the
// upgrade. Callbacks passed to the upgrade run inside it, and several tests use them to change the
// camera or the device at an exact step.
constexpr uint32_t kReboot = 0x10181000;
const QByteArray kMarker = "PAYLOAD-MARKER-5f3a";

// Compared as a piece of the text the camera received, so the spacing has to match exactly. This
// is the pace while the image is taken, one beat every 20 s.
const std::string kSlowBeat = "\"heartbeat_timeinterval\":20, \"heartbeat_timeoutcounts\":3";
// The pace the library goes back to, one beat every 5 s with 4 counts.
const std::string kOldBeat = "\"heartbeat_timeinterval\":5, \"heartbeat_timeoutcounts\":4";

// Random bytes with a text in them that no log line may show.
QByteArray markedPayload(int size, uint32_t seed = 1) {
    QByteArray plain = devicefiles::plainData(size, seed);
    // Overwrites as many bytes as the marker has, so the payload keeps its size. The 19 characters
    // start at 100, and the smallest payload used here has 3000 bytes.
    plain.replace(100, kMarker.size(), kMarker);
    return plain;
}

// Lists the lengths in the order the camera took the chunks, repeats included.
std::vector<uint32_t> chunkLengths(const TransferRecord& t) {
    std::vector<uint32_t> out;
    for (const auto& c : t.chunks) out.push_back(c.length);
    return out;
}

// Heartbeat changes the library announced to the camera (the login's own
// values do not count).
size_t textCount(const Camera& camera, const std::string& needle) {
    // A text counts when it sets the heartbeat and also contains the needle. Passing "heartbeat"
    // therefore counts every change, since the name of the setting contains that word itself.
    size_t n = 0;
    for (const std::string& text : camera.controlTexts())
        if (text.find("set_heartbeat_info") != std::string::npos && text.find(needle) != std::string::npos) ++n;
    return n;
}

class DrevikUpgrade : public lantest::DrevikDeviceTest {
protected:
    // Connected to `camera`, its transfers answered by the receiver.
    QSharedPointer<DrevikDeviceImpl> upgradable(Camera& camera, const char* firmware,
                                                const TransferScript& script = {}) {
        // The receiver is in place before the login, so the camera can answer a transfer from the
        // first request on.
        camera.receiveTransfers(script);
        // The version string goes into the login record, and the device takes its upgrade
        // behaviour from there.
        auto device = connectedDevice(camera, 1, 2, drevikRecord(0x20002, firmware));
        // The device is null when the connection failed, which is why the tests assert on the
        // result before they use it.
        if (device) device->setTransferClock(clock_.clock());
        return device;
    }

    // The defaults are the common case: no reset, a reboot, and the ODM check left on. The last
    // argument runs at each report, on top of the recording.
    WyvRetError upgrade(DrevikDeviceImpl& device, const QByteArray& image, UpgradeReports& reports, int reset = 0,
                        int reboot = 1, int noCheckOdm = 0,
                        std::function<void(WyvUpgradeFirmwareStep, unsigned)> also = {}) {
        return lantest::recordedUpgrade(device, image, reports, reset, reboot, noCheckOdm, std::move(also));
    }

    // Returns an image that has already been through its check, which is the state the upgrade
    // demands. The layout lets a test choose header fields such as the option word.
    QByteArray image(const QByteArray& plain, const devicefiles::FirmwareLayout& layout = {}) {
        const QByteArray checked = lantest::checkedImage(keys_, plain, layout);
        EXPECT_FALSE(checked.isEmpty()) << "the generated image passes its check";
        return checked;
    }

    // Searches the whole captured log, so it covers lines from the library as well as from the
    // device if both end up there.
    bool payloadNeverLogged() const { return logCount(QString::fromLatin1(kMarker)) == 0; }
    // Cases that loop count their own lines.
    void clearLog() {
        if (log_) (*log_)->clear();
    }

    // The tests adjust it through step, which moves the clock on and so decides how often progress
    // is reported, and through pauseScale, which stretches the pauses.
    lantest::CountedClock clock_;
};

// A 70000-byte payload, start to programmed, on both chunk sizes' side of
// the heartbeat limit.
TEST_F(DrevikUpgrade, UploadsProgramsAndReportsEveryStep) {
    struct Case {
        const char* firmware;
        size_t heartbeatChanges;  // below 1.12.55: 20 s / 3, then 5 s / 4
    } const cases[] = {{"V1.12.55", 0}, {"V1.06.57", 2}};
    for (const Case& c : cases) {
        const char* firmware = c.firmware;
        SCOPED_TRACE(firmware);
        // The counts below expect exactly one line per round, and the log would otherwise still
        // hold those of the round before.
        clearLog();
        Camera camera;
        TransferScript script;
        // Three polls get these answers in turn, and the 100 ends the polling.
        script.progress = {20, 60, 100};
        auto device = upgradable(camera, firmware, script);
        ASSERT_TRUE(device);
        // Set here so that the check for 0 after the upgrade shows that the upgrade itself cleared
        // it.
        device->setStatusFlag(true);  // the camera announced an upgrade
        const QByteArray plain = markedPayload(70000);
        const QByteArray checked = image(plain);
        UpgradeReports reports;
        ASSERT_EQ(upgrade(*device, checked, reports), Success);

        const TransferRecord t = camera.transfer();
        // 70000 is 2 x 32768 + 4464, so the last chunk is the short one.
        EXPECT_EQ(chunkLengths(t), (std::vector<uint32_t>{32768, 32768, 4464}));
        EXPECT_EQ(t.data, fake_drevik::Bytes(plain.begin(), plain.end()));
        EXPECT_TRUE(t.upload_intact) << "length and CRC at 64";
        // Step 5 appears twice although three chunks go out, because progress in between is
        // reported by time. Step 12 appears once for each poll.
        EXPECT_EQ(reports.steps(), (std::vector<int>{0, 2, 4, 5, 5, 6, 9, 11, 12, 12, 12, 13}));
        // After the first chunk 32768 x 100 / 70000 gives 46, rounded down. The second chunk would
        // give 93, but it comes too soon after the last report, and the final chunk reports 100.
        EXPECT_EQ(reports.valuesOf(Uploading), (std::vector<unsigned>{46, 100}));
        EXPECT_EQ(reports.valuesOf(BurnStep), (std::vector<unsigned>{20, 60, 100}));
        // The order is part of what is tested: the upload is closed before programming starts,
        // each percentage costs one poll, and the stop command comes last even on success.
        EXPECT_EQ(t.commands,
                  (std::vector<uint32_t>{tc::kOtaStart, tc::kOtaStartTransfer, tc::kOtaData, tc::kOtaData,
                                         tc::kOtaData, tc::kOtaStopTransfer, tc::kOtaStartProgram, tc::kOtaProgress,
                                         tc::kOtaProgress, tc::kOtaProgress, tc::kOtaStop}));
        EXPECT_EQ(device->getUserData().statusFlag5, 0);
        EXPECT_EQ(device->getDevStatus(), DevIdle);
        // The upgrade leaves the session open, so the handle printed in the expected log line
        // below is still the one the upgrade used.
        EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
        EXPECT_EQ(logCount("upgrade success on device 127.0.0.1"), 1);
        EXPECT_EQ(logCount(QString::asprintf("device 127.0.0.1 on %p firmup exited...", device->getHandle())), 1);
        EXPECT_EQ(logCount("ready to request upgrade on device 127.0.0.1 IPC-M1:3 handle"), 1);
        EXPECT_EQ(textCount(camera, "heartbeat"), c.heartbeatChanges);
        EXPECT_TRUE(payloadNeverLogged());
        // The device leaves the registry before the camera of this round goes out of scope.
        unregister(device);
    }
}

TEST_F(DrevikUpgrade, ChunkSizeFollowsTheFirmware) {
    struct Case {
        // The pair 1.06.56 and 1.06.57 sits on either side of the limit. Text that cannot be read
        // as a version gets the small chunks, just like old firmware.
        const char* firmware;
        uint32_t chunk;
    } const cases[] = {{"V1.06.56", 4096}, {"not a version", 4096}, {"V1.06.57", 32768}, {"V2.0.0", 32768}};
    const QByteArray plain = markedPayload(40000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Camera camera;
        auto device = upgradable(camera, c.firmware);
        ASSERT_TRUE(device);
        UpgradeReports reports;
        ASSERT_EQ(upgrade(*device, image(plain), reports), Success);
        const TransferRecord t = camera.transfer();
        ASSERT_FALSE(t.chunks.empty());
        // Leaves out the last chunk, which may be shorter. Writing i + 1 < size instead of i <
        // size - 1 avoids an unsigned wrap on an empty list.
        for (size_t i = 0; i + 1 < t.chunks.size(); ++i) EXPECT_EQ(t.chunks[i].length, c.chunk) << i;
        // Division rounded up: (40000 + 4095) / 4096 gives 10 chunks, and (40000 + 32767) / 32768
        // gives 2.
        EXPECT_EQ(t.chunks.size(), (40000 + c.chunk - 1) / c.chunk);
        EXPECT_TRUE(t.upload_intact);
        unregister(device);
    }
}

// Bits 0 to 2 of the word at 518 come from the arguments' bit 0; the rest
// is the file's. The caller's image stays as it was.
TEST_F(DrevikUpgrade, OptionBitsOfTheHeaderCopy) {
    // The order of the bits is not that of the arguments. Bit 0 follows reboot, while reset and
    // noCheckOdm fill bits 1 and 2. In the first row reboot is 0 and the other two are 1, so
    // 0xFFF8 becomes 0xFFFE. In the last row only reboot is 1, so 0xA5A5 is cut to 0xA5A0 and
    // becomes 0xA5A1.
    struct Case {
        uint16_t word;
        int reset, reboot, noCheckOdm;
        uint16_t sent;
    } const cases[] = {
        {0xFFF8, 1, 0, 1, 0xFFFE},
        {0x0000, 1, 1, 1, 0x0007},
        {0xFFFF, 0, 0, 0, 0xFFF8},
        {0x0000, 2, 3, 4, 0x0001},  // only bit 0 of each argument
        {0xA5A5, 0, 1, 0, 0xA5A1},
    };
    // One session serves all the rows, which also shows that a device can be upgraded again after
    // a finished upgrade.
    Camera camera;
    auto device = upgradable(camera, "V1.12.55");
    ASSERT_TRUE(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        devicefiles::FirmwareLayout layout;
        layout.options = c.word;
        const QByteArray checked = image(markedPayload(5000), layout);
        const QByteArray before = checked;
        UpgradeReports reports;
        ASSERT_EQ(upgrade(*device, checked, reports, c.reset, c.reboot, c.noCheckOdm), Success);
        EXPECT_EQ(checked, before);
        const TransferRecord t = camera.transfer();
        ASSERT_EQ(t.header.size(), 544u);
        // The word is stored low byte first, so 0xA5A1 has 0xA1 at 518 and 0xA5 at 519.
        EXPECT_EQ(static_cast<uint16_t>(t.header[518] | t.header[519] << 8), c.sent);
        // The expected header is the file's own with that single word replaced, so a change to any
        // of the other 542 bytes fails the comparison.
        QByteArray expected = before.left(544);
        devicefiles::put16(expected, 518, c.sent);
        EXPECT_EQ(t.header, fake_drevik::Bytes(expected.begin(), expected.end())) << "nothing else changes";
    }
}

TEST_F(DrevikUpgrade, AChunkAnsweredSendAgainGoesAgain) {
    Camera camera;
    TransferScript script;
    // The chunk with index 1 is answered with 125 twice before it is accepted.
    script.resend[1] = 2;
    auto device = upgradable(camera, "V1.06.56", script);
    ASSERT_TRUE(device);
    const QByteArray plain = markedPayload(12000);
    UpgradeReports reports;
    ASSERT_EQ(upgrade(*device, image(plain), reports), Success);
    const TransferRecord t = camera.transfer();
    // 12000 bytes make chunks of 4096, 4096 and 3808. The two repeats of the middle one bring the
    // count to 5.
    ASSERT_EQ(t.chunks.size(), 5u);
    for (int i : {1, 2, 3}) {
        EXPECT_EQ(t.chunks[static_cast<size_t>(i)].offset, 4096u);
        EXPECT_EQ(t.chunks[static_cast<size_t>(i)].length, 4096u);
    }
    EXPECT_EQ(t.chunks[1].result, 125u);
    EXPECT_EQ(t.chunks[2].result, 125u);
    // 100 is the result of an accepted chunk, so the third try is the one that counts.
    EXPECT_EQ(t.chunks[3].result, 100u);
    // The repeats go to the same offset, so the data the camera put together holds the middle
    // chunk once.
    EXPECT_EQ(t.data, fake_drevik::Bytes(plain.begin(), plain.end()));
    EXPECT_EQ(logCount("upload upgrade data failed with 125 on device 127.0.0.1"), 2);
    // A request to send again is logged but is not reported as a failed upload, so a caller sees
    // no failure step on the way to success.
    EXPECT_EQ(reports.valuesOf(UploadFail).size(), 0u);
}

// The library waits 5 s for a chunk's answer, then gives 114.
TEST_F(DrevikUpgrade, AChunkLeftUnansweredEndsTheUpgrade) {
    Camera camera;
    TransferScript script;
    // Chunk 1 is the second of three, so the upload is already under way when the answer stays
    // out.
    script.unanswered_chunks = {1};
    auto device = upgradable(camera, "V1.12.55", script);
    ASSERT_TRUE(device);
    UpgradeReports reports;
    EXPECT_EQ(upgrade(*device, image(markedPayload(70000)), reports), Failed);
    EXPECT_EQ(reports.steps().back(), UploadFail);
    EXPECT_EQ(logCount("upload upgrade data failed with 114 on device 127.0.0.1"), 1);
    const TransferRecord t = camera.transfer();
    // The camera is still told to stop, but the end of the upload is not announced, because the
    // image is incomplete.
    EXPECT_EQ(t.commands.back(), tc::kOtaStop);
    EXPECT_EQ(t.count(tc::kOtaStopTransfer), 0u);
    EXPECT_EQ(device->getDevStatus(), DevIdle);
}

// Firmware below 1.12.55 beats every 20 s while it takes the image and goes
// back to 5 s once programming is asked for, or when the upgrade fails.
TEST_F(DrevikUpgrade, OlderFirmwareSlowsItsHeartbeatForTheUpload) {
    Camera camera;
    TransferScript script;
    script.progress = {50, 100};
    auto device = upgradable(camera, "V1.12.54", script);
    ASSERT_TRUE(device);
    // Both facts hold only at a certain moment, so they are captured inside the callback. After
    // the upgrade both heartbeat texts have been sent and their order could no longer be told.
    bool slowBeforeRequest = false;
    bool oldAfterProgramming = false;
    UpgradeReports reports;
    ASSERT_EQ(upgrade(*device, image(markedPayload(9000)), reports, 0, 1, 0,
                      [&](WyvUpgradeFirmwareStep step, unsigned) {
                          // At the first report the slow pace must already be announced and the
                          // start command not yet sent. The wait gives the camera time to receive
                          // a text that is still on its way.
                          if (step == FirmUpRequest)
                              slowBeforeRequest =
                                  camera.waitFor([](const Camera& c) { return textCount(c, kSlowBeat) == 1; }) &&
                                  requestsOf(camera, tc::kOtaStart).empty();
                          // Step 11 is reported before the heartbeat goes back.
                          if (step == BurnStep && !oldAfterProgramming)
                              oldAfterProgramming =
                                  camera.waitFor([](const Camera& c) { return textCount(c, kOldBeat) == 1; }) &&
                                  requestsOf(camera, tc::kOtaStartProgram).size() == 1;
                      }),
              Success);
    EXPECT_TRUE(slowBeforeRequest);
    EXPECT_TRUE(oldAfterProgramming);
    // One change to the slow pace and one back, with no further announcements in between.
    EXPECT_EQ(textCount(camera, "heartbeat"), 2u);
}

// The handshakes themselves: none for 20 s while the upload pauses, every
// 5 s while the camera programs. One slow case.
TEST_F(DrevikUpgrade, HandshakeGapsFollowTheUpgradeHeartbeat) {
    Camera camera;
    TransferScript script;
    // Fifteen answers of 10 and a final 100 make 16 polls. At 1 s apart that keeps the camera
    // programming long enough for several beats at 5 s.
    script.progress = std::vector<uint32_t>(15, 10);
    script.progress.push_back(100);
    auto device = upgradable(camera, "V1.12.54", script);
    ASSERT_TRUE(device);
    // The 500 ms pause before the upload lasts 22 s, a poll interval 1 s.
    DrevikTransferClock clock = clock_.clock();
    // Real pauses, as the heartbeat runs in real time: the polls keep their
    // pacing, and in the long one nothing more may follow (no beat).
    clock.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms == 500 ? 22000 : ms)); };
    // Replaces the sleep of the counted clock that the fixture installed and keeps the rest of it.
    device->setTransferClock(clock);
    Clock::time_point pauseStart, pauseEnd, burnStart;
    UpgradeReports reports;
    ASSERT_EQ(upgrade(*device, image(markedPayload(9000)), reports, 0, 1, 0,
                      [&](WyvUpgradeFirmwareStep step, unsigned) {
                          // This report comes right before the long pause, and the first Uploading
                          // report marks its end. A default time point stands for an end not yet
                          // seen, so later Uploading reports do not move it.
                          if (step == StartUploadData) pauseStart = Clock::now();
                          if (step == Uploading && pauseEnd == Clock::time_point()) pauseEnd = Clock::now();
                          if (step == StartBurnData) burnStart = Clock::now();
                      }),
              Success);
    const auto done = Clock::now();
    const auto beats = camera.handshakeTimes();
    std::vector<Clock::time_point> inPause, inBurn;
    for (const auto& b : beats) {
        // The 100 ms margin leaves out a beat that was already going out when the phase began.
        if (b > pauseStart + std::chrono::milliseconds(100) && b < pauseEnd) inPause.push_back(b);
        if (b > burnStart + std::chrono::milliseconds(100) && b < done) inBurn.push_back(b);
    }
    // At 20 s between beats a 22 s pause has room for one, depending on when the previous beat
    // fell. At the old 5 s pace there would be about four.
    EXPECT_LE(inPause.size(), 1u) << "at most one beat in 22 s";
    // Two beats are needed to measure even a single gap.
    ASSERT_GE(inBurn.size(), 2u) << "beats while programming";
    for (size_t i = 0; i + 1 < inBurn.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(inBurn[i + 1] - inBurn[i]).count();
        // The limits of 4 s and 7 s leave room around the expected 5 s for a loaded machine, yet
        // still tell it apart from the 20 s pace.
        EXPECT_GT(gap, 4000) << i;
        EXPECT_LT(gap, 7000) << i;
    }
}

// Every failure: the step it reports, what is sent after it, and on older
// firmware the heartbeat back to 5 s / 4.
TEST_F(DrevikUpgrade, FailuresReportStopAndRestore) {
    struct Case {
        const char* name;
        // The camera answers this command with 140 and takes the others as usual, so each row
        // fails at one chosen stage.
        uint32_t refused;  // the command the camera refuses
        int lastStep;
        // False only for a refused start request, as there is then no upgrade on the camera that
        // would have to be stopped.
        bool stops;        // drevik_ota_stop follows
        const char* line;
    } const cases[] = {
        {"request", tc::kOtaStart, FirmUpRequestFail, false, "request upgrade failed with 140 on device 127.0.0.1"},
        {"start of upload", tc::kOtaStartTransfer, StartUploadDataFail, true,
         "start upload upgrade data failed with 140 on device 127.0.0.1"},
        {"chunk", tc::kOtaData, UploadFail, true, "upload upgrade data failed with 140 on device 127.0.0.1"},
        {"end of upload", tc::kOtaStopTransfer, VerifyDataFail, true,
         "finish upload upgrade data failed with 140 on device 127.0.0.1"},
        {"programming", tc::kOtaStartProgram, BurnRequestFail, true,
         "start burn failed with 140 on device 127.0.0.1"},
    };
    // Each of the five failures runs on both sides of the heartbeat limit, ten upgrades in all.
    for (const char* firmware : {"V1.12.54", "V1.12.55"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(firmware) + " " + c.name);
            clearLog();
            Camera camera;
            TransferScript script;
            script.refuse[c.refused] = 140;
            auto device = upgradable(camera, firmware, script);
            ASSERT_TRUE(device);
            // The flag must be cleared on the failure paths as well, which the check near the end
            // of the round confirms.
            device->setStatusFlag(true);
            UpgradeReports reports;
            EXPECT_EQ(upgrade(*device, image(markedPayload(9000)), reports), Failed);
            EXPECT_EQ(reports.steps().back(), c.lastStep);
            EXPECT_EQ(logCount(c.line), 1);
            const TransferRecord t = camera.transfer();
            EXPECT_EQ(t.count(tc::kOtaStop), c.stops ? 1u : 0u);
            if (c.stops) {
                EXPECT_EQ(t.commands.back(), tc::kOtaStop);
            }
            EXPECT_TRUE(requestsOf(camera, kReboot).empty()) << "firmware of 1.06.28 on reboots itself";
            const bool old = std::string(firmware) == "V1.12.54";
            // The text that restores the pace may reach the camera after the upgrade has returned,
            // so it is waited for. For the newer firmware the expected count is 0 and the
            // condition holds at once.
            EXPECT_TRUE(camera.waitFor([&](const Camera& cam) { return textCount(cam, kOldBeat) == (old ? 1u : 0u); }));
            EXPECT_EQ(textCount(camera, kSlowBeat), old ? 1u : 0u);
            EXPECT_EQ(device->getUserData().statusFlag5, 0);
            EXPECT_EQ(device->getDevStatus(), DevIdle);
            EXPECT_EQ(logCount(QString::asprintf("device 127.0.0.1 on %p firmup exited...", device->getHandle())), 1);
            unregister(device);
        }
    }
}

// Cameras before 1.06.28 are restarted once a started upgrade fails.
TEST_F(DrevikUpgrade, OldCamerasAreRestartedAfterAFailure) {
    struct Case {
        const char* firmware;
        // The versions are neighbours around the limit: 1.06.27 gets one reboot command and
        // 1.06.28 none.
        size_t reboots;
    } const cases[] = {{"V1.06.27", 1}, {"V1.06.28", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Camera camera;
        TransferScript script;
        // Refusing the step after the start request makes the upgrade fail once it has begun on
        // the camera.
        script.refuse[tc::kOtaStartTransfer] = 140;
        auto device = upgradable(camera, c.firmware, script);
        ASSERT_TRUE(device);
        UpgradeReports reports;
        EXPECT_EQ(upgrade(*device, image(markedPayload(5000)), reports), Failed);
        // The stop command is sent to both versions, so the restart comes on top of it and does
        // not replace it.
        EXPECT_EQ(camera.transfer().count(tc::kOtaStop), 1u);
        const auto reboots = requestsOf(camera, kReboot);
        EXPECT_EQ(reboots.size(), c.reboots);
        // The size check above does not end the test, so the list may still be empty here.
        if (!reboots.empty()) {
            EXPECT_EQ(reboots[0].channel, 0);
        }
        unregister(device);
    }
}

// Another work status ends the upgrade: during the upload with nothing more
// reported; after the last chunk without the end of the upload and without
// programming.
TEST_F(DrevikUpgrade, AnotherWorkStatusEndsTheUpgrade) {
    {
        // Small chunks split 70000 bytes into 18, so the first Uploading report comes with most of
        // the image still to send.
        Camera camera;
        auto device = upgradable(camera, "V1.06.56");
        ASSERT_TRUE(device);
        UpgradeReports reports;
        EXPECT_EQ(upgrade(*device, image(markedPayload(70000)), reports, 0, 1, 0,
                          [&](WyvUpgradeFirmwareStep step, unsigned) {
                              if (step == Uploading) device->setDevStatus(DevIdle);
                          }),
                  Failed);
        // The steps end at 5 with no failure step, so a caller learns of the cancelled upload from
        // the return value alone.
        EXPECT_EQ(reports.steps(), (std::vector<int>{0, 2, 4, 5}));
        const TransferRecord t = camera.transfer();
        // The status is looked at before each further chunk, so the one already sent stays the
        // only one.
        EXPECT_EQ(t.chunks.size(), 1u);
        EXPECT_EQ(t.commands.back(), tc::kOtaStop);
        EXPECT_EQ(t.count(tc::kOtaStopTransfer), 0u);
        unregister(device);
    }
    {
        // This time the status changes at the report of 100, when all three chunks are with the
        // camera but the upload is not yet closed.
        Camera camera;
        auto device = upgradable(camera, "V1.12.55");
        ASSERT_TRUE(device);
        *clock_.step = 1000;  // every chunk reports
        UpgradeReports reports;
        EXPECT_EQ(upgrade(*device, image(markedPayload(70000)), reports, 0, 1, 0,
                          [&](WyvUpgradeFirmwareStep step, unsigned value) {
                              if (step == Uploading && value == 100) device->setDevStatus(DevIdle);
                          }),
                  Failed);
        // All three chunks report here because of the wider clock step, unlike the two reports
        // seen at the normal step.
        EXPECT_EQ(reports.steps(), (std::vector<int>{0, 2, 4, 5, 5, 5}));
        const TransferRecord t = camera.transfer();
        EXPECT_EQ(t.chunks.size(), 3u);
        EXPECT_EQ(t.count(tc::kOtaStopTransfer), 0u);
        EXPECT_EQ(t.count(tc::kOtaStartProgram), 0u);
        EXPECT_EQ(t.commands.back(), tc::kOtaStop);
        EXPECT_EQ(device->getDevStatus(), DevIdle);
        unregister(device);
    }
}

// The camera's percentages are reported as they come; only 100 ends the
// polling. Polls without a percentage read 0.
TEST_F(DrevikUpgrade, ProgrammingProgressAsTheCameraReportsIt) {
    {
        Camera camera;
        TransferScript script;
        // 250 and 0xFFFFFFFF are beyond 100 and still do not end the polling, so the end is a test
        // for equality and not for reaching 100.
        script.progress = {50, 250, 0xFFFFFFFFu, 100};
        auto device = upgradable(camera, "V1.12.55", script);
        ASSERT_TRUE(device);
        UpgradeReports reports;
        EXPECT_EQ(upgrade(*device, image(markedPayload(5000)), reports), Success);
        EXPECT_EQ(reports.valuesOf(BurnStep), (std::vector<unsigned>{50, 250, 0xFFFFFFFFu, 100}));
        unregister(device);
    }
    {
        Camera camera;
        TransferScript script;
        script.progress.clear();
        auto device = upgradable(camera, "V1.12.55", script);
        ASSERT_TRUE(device);
        UpgradeReports reports;
        EXPECT_EQ(upgrade(*device, image(markedPayload(5000)), reports, 0, 1, 0,
                          [&](WyvUpgradeFirmwareStep step, unsigned) {
                              // The report is recorded before this callback runs, so the third
                              // poll already counts as 3 here and no fourth value follows. Without
                              // the change of status the polling would go on, as the camera never
                              // answers 100.
                              if (step == BurnStep && reports.valuesOf(BurnStep).size() == 3)
                                  device->setDevStatus(DevIdle);
                          }),
                  Failed);
        EXPECT_EQ(reports.valuesOf(BurnStep), (std::vector<unsigned>{0, 0, 0}));
        // Leaving the polling early must not be reported as a finished burn.
        EXPECT_NE(reports.steps().back(), BurnFinish);
        EXPECT_EQ(camera.transfer().commands.back(), tc::kOtaStop);
        unregister(device);
    }
}

// A session lost while the camera programs: failure 7.
TEST_F(DrevikUpgrade, ASessionLostWhileProgrammingFails) {
    Camera camera;
    TransferScript script;
    // The answer stays below 100, so the device is still polling when the session goes away.
    script.progress = {10};
    auto device = upgradable(camera, "V1.12.55", script);
    ASSERT_TRUE(device);
    device->setStatusFlag(true);
    UpgradeReports reports;
    EXPECT_EQ(upgrade(*device, image(markedPayload(5000)), reports, 0, 1, 0,
                      [&](WyvUpgradeFirmwareStep step, unsigned) {
                          // From the first percentage on the camera stops answering, so the
                          // upgrade has to notice the loss by itself.
                          if (step == BurnStep) camera.setSilent(true);
                      }),
              Failed);
    // No failure step is reported for a lost session; the last thing a caller hears is the
    // progress before it.
    EXPECT_EQ(reports.steps().back(), BurnStep);
    EXPECT_EQ(device->getHandle(), nullptr) << "the loss was reported";
    EXPECT_EQ(device->getDevStatus(), DevIdle);
    EXPECT_EQ(device->getUserData().statusFlag5, 0);
}

// Only an image in the state its check leaves it is sent; anything else is
// refused before the first request, and never read past its end.
TEST_F(DrevikUpgrade, ImagesThatHaveNotPassedTheirCheck) {
    const QByteArray plain = markedPayload(6000);
    const QByteArray checked = image(plain);
    // Built from the same payload but not put through the check, so its payload is still in the
    // scrambled form.
    const QByteArray raw = devicefiles::makeFirmware({}, plain, lantest::deviceFileKeyOf(keys_));
    // Rewrites the 32-bit length at offset 60 and leaves the bytes behind it alone, so header and
    // size disagree.
    auto withLength = [&](uint32_t length) {
        QByteArray a = checked;
        devicefiles::put32(a, 60, length);
        return a;
    };
    QByteArray flipped = checked;
    // Offset 700 lies in the payload, 156 bytes behind the 544-byte header. XOR with 0x40 flips
    // one bit, so the byte is sure to differ.
    flipped[700] = static_cast<char>(flipped[700] ^ 0x40);
    struct Case {
        const char* name;
        QByteArray image;
    } const cases[] = {
        {"empty", QByteArray()},
        {"shorter than the header", checked.left(543)},
        {"header only", checked.left(544)},
        {"payload cut short", checked.left(checked.size() - 1)},
        {"a byte too many", checked + QByteArray(1, 'x')},
        {"length 0", withLength(0)},
        {"length past the end", withLength(0xFFFFFFFFu)},
        {"not checked (scrambled)", raw},
        {"payload changed after the check", flipped},
        {"another magic", QByteArray("WCTW") + checked.mid(4)},
    };
    Camera camera;
    // This version would announce a slower heartbeat as soon as an upgrade got going, which is
    // what gives the heartbeat check at the end its meaning.
    auto device = upgradable(camera, "V1.12.54");
    ASSERT_TRUE(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly its size: ASan sees any read past it.
        const QByteArray exact(c.image.constData(), c.image.size());
        UpgradeReports reports;
        EXPECT_EQ(upgrade(*device, exact, reports), InvalidParam);
        // Not even the first step is reported, so a caller can tell a refused image from an
        // upgrade that failed.
        EXPECT_TRUE(reports.reports().empty());
    }
    // One line for each of the ten images, so all of them are refused by the same check.
    EXPECT_EQ(logCount("has not passed its check"), static_cast<int>(std::size(cases)));
    EXPECT_TRUE(camera.requests().empty());
    EXPECT_EQ(textCount(camera, "heartbeat"), 0u) << "not even the heartbeat changed";
    EXPECT_EQ(device->getDevStatus(), DevIdle);
}

TEST_F(DrevikUpgrade, NeedsASessionAndTheFrontEnd) {
    Camera camera;
    camera.receiveTransfers();
    // Made but not connected, so the valid image below is refused for want of a session.
    auto device = makeDevice(camera);
    const QByteArray checked = image(markedPayload(3000));
    UpgradeReports reports;
    EXPECT_EQ(upgrade(*device, checked, reports), NotConnected);
    EXPECT_EQ(logCount("up firm handle is null"), 1);
    stopFrontEnd();
    // The device still has no session, so this result shows that the front end is checked first.
    EXPECT_EQ(upgrade(*device, checked, reports), NotInited);
    EXPECT_EQ(logCount("sdk not inited"), 1);
    EXPECT_TRUE(reports.reports().empty());
    EXPECT_TRUE(camera.operations().empty());
}

// An upgrade and a live stream share the session: frames keep coming while
// the image goes.
TEST_F(DrevikUpgrade, ALiveStreamKeepsItsFramesDuringAnUpgrade) {
    Camera camera;
    camera.script([](CameraScript& s) {
        s.live_default.fps = 50;
        s.live_default.audio = false;
        s.live_default.synthetic.key_bytes = 20 * 1024;
        s.live_default.synthetic.other_bytes = 4 * 1024;
    });
    auto device = upgradable(camera, "V1.12.55");
    ASSERT_TRUE(device);
    ASSERT_EQ(device->enableMediaTransmit(0, 0, true), Success);
    // Set before the reader starts, as the reader would otherwise leave its loop at once.
    std::atomic<bool> upgrading{true};
    std::atomic<int> framesDuring{0};
    std::thread reader([&] {
        while (upgrading.load()) {
            lantest::QueuedFrame frame;
            // The flag is read again after the frame, so a frame that arrives as the upgrade ends
            // is not counted as one during it.
            if (lantest::readFrame(*device, 0, 0, frame, 200) && upgrading.load()) framesDuring.fetch_add(1);
        }
    });
    // 3 MiB go out as 96 chunks of 32768, which gives the stream many chances to be held up by the
    // upload.
    const QByteArray plain = markedPayload(3 * 1024 * 1024);
    // Slow enough programming to see frames: ten polls of 100 ms.
    camera.scriptTransfers([](TransferScript& s) {
        s.progress = std::vector<uint32_t>(10, 50);
        s.progress.push_back(100);
    });
    *clock_.pauseScale = 10;
    UpgradeReports reports;
    // The result is kept and checked after the join, so a failed upgrade cannot leave the test
    // with the reader still running.
    const WyvRetError rc = upgrade(*device, image(plain), reports);
    upgrading.store(false);
    reader.join();
    EXPECT_EQ(rc, Success);
    EXPECT_TRUE(camera.transfer().upload_intact);
    EXPECT_GT(framesDuring.load(), 20);
    ASSERT_TRUE(waitUntil([&] { return device->getStreamEnabled(0); }));
    // Read after the reader has ended, so this frame can only have been taken by this call.
    lantest::QueuedFrame frame;
    EXPECT_TRUE(lantest::readFrame(*device, 0, 0, frame)) << "the stream goes on";
}

// Another thread calls the upgrade off in the middle of the upload.
TEST_F(DrevikUpgrade, AnotherThreadCallsTheUpgradeOff) {
    Camera camera;
    // With 4096-byte chunks the 4 MiB image needs 1024 of them, so plenty remain to be sent when
    // the other thread steps in.
    auto device = upgradable(camera, "V1.06.56");
    ASSERT_TRUE(device);
    std::thread canceller([&] {
        // Waiting for three chunks at the camera puts the call in the middle of the upload and not
        // before its start.
        camera.waitFor([](const Camera& c) { return c.transfer().chunks.size() >= 3; }, 10000);
        device->setDevStatus(DevIdle);
    });
    UpgradeReports reports;
    const WyvRetError rc = upgrade(*device, image(markedPayload(4 * 1024 * 1024)), reports);
    // Joined before the checks, so the canceller no longer uses the camera or the device when they
    // are examined.
    canceller.join();
    EXPECT_EQ(rc, Failed);
    const TransferRecord t = camera.transfer();
    // Less than the full image arrived, which shows that the upload was broken off and did not
    // merely fail after its last chunk.
    EXPECT_LT(t.data.size(), 4u * 1024 * 1024);
    EXPECT_EQ(t.commands.back(), tc::kOtaStop);
    EXPECT_EQ(device->getDevStatus(), DevIdle);
}

}  // namespace
