// ctest-labels: tsan
// The Tolvan device's firmware upgrade over the real libtolvan and the fake
// camera's transfer desk: blocks and their reassembly, the option bits of
// the header, the steps reported, an image without data, blocks the
// connection could not take yet (109) and their bound, every refusal and
// what it leaves on the camera, the reboot of older firmware, the loss of
// the connection while programming, a cancel, and images that have not
// passed their check.
#include <mutex>
#include <string>
#include <vector>

#include "tolvandevicefixture.h"
#include "transfersupport.h"

namespace {

using fake_tolvan::FakeTolvanCamera;
using fake_tolvan::TransferRecord;
using fake_tolvan::TransferScript;
using lantest::commandsOf;
using lantest::UpgradeReports;
namespace tc = fake_tolvan::transfer_cmd;

// Sends generated firmware images through the device's upgrade call and checks three records of
// the same run: the steps reported to the caller, the commands and blocks the fake camera
// received, and the pauses asked of the transfer clock. A test scripts the camera first, connects
// a device with a chosen firmware version, builds a checked image and runs the upgrade to its end.
// The clock is replaced by a counted one, so long waits pass quickly while their lengths can still
// be checked. The marker is planted in the payloads so that a search of the log can show whether
// their bytes were written there.
const QByteArray kMarker = "PAYLOAD-MARKER-91c2";

// The marker's 19 bytes replace bytes 100 to 118, so the size stays as asked; the size has to be
// at least 119 for that.
QByteArray markedPayload(int size, uint32_t seed = 1) {
    QByteArray plain = devicefiles::plainData(size, seed);
    plain.replace(100, kMarker.size(), kMarker);
    return plain;
}

// Lengths in the order of arrival, with a block that was answered 109 and sent again listed once
// for each attempt.
std::vector<uint32_t> blockLengths(const TransferRecord& t) {
    std::vector<uint32_t> out;
    for (const auto& b : t.blocks) out.push_back(b.length);
    return out;
}

std::vector<uint16_t> blockResults(const TransferRecord& t) {
    std::vector<uint16_t> out;
    for (const auto& b : t.blocks) out.push_back(b.result);
    return out;
}

// The counted clock of the Drevik tests, its pauses written down.
struct RecordingClock {
    lantest::CountedClock counted;
    // The list and its mutex are shared pointers so that the function handed to the device owns
    // them too and copies of this struct write to the same list.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<int>> pauses = std::make_shared<std::vector<int>>();

    LanTransferClock clock() const {
        LanTransferClock c = counted.clock();
        auto sleep = c.sleep;
        auto m = mutex;
        auto p = pauses;
        // Wraps the counted sleep: the length asked for is noted first, then the shortened pause
        // is taken. The lock covers the note alone, so count() does not have to wait out a pause.
        c.sleep = [sleep, m, p](int ms) {
            {
                std::lock_guard<std::mutex> lock(*m);
                p->push_back(ms);
            }
            sleep(ms);  // the counted clock's shortened pacing
        };
        return c;
    }
    // Counts pauses of exactly this length as requested, not as slept. The list is not cleared
    // between upgrades, so a second upgrade in the same test adds to it.
    int count(int ms) const {
        std::lock_guard<std::mutex> lock(*mutex);
        return static_cast<int>(std::count(pauses->begin(), pauses->end(), ms));
    }
};

class TolvanUpgrade : public lantest::TolvanDeviceTest {
protected:
    QSharedPointer<TolvanDeviceImpl> upgradable(FakeTolvanCamera& camera, const char* firmware,
                                                const TransferScript& script = {}) {
        // The camera gets its script before the device connects. The device is null when the
        // connection failed, so callers check it before use.
        camera.receiveTransfers(script);
        auto device = connectedDevice(camera, 1, 2, lantest::tolvanRecord(firmware));
        if (device) device->setTransferClock(clock_.clock());
        return device;
    }

    // The defaults ask for a reboot, no reset and the usual ODM check. The extra function is
    // called with the reported steps while the upgrade runs, which lets a test stop the camera or
    // cancel at a chosen step.
    WyvRetError upgrade(TolvanDeviceImpl& device, const QByteArray& image, UpgradeReports& reports, int reset = 0,
                        int reboot = 1, int noCheckOdm = 0,
                        std::function<void(WyvUpgradeFirmwareStep, unsigned)> also = {}) {
        return lantest::recordedUpgrade(device, image, reports, reset, reboot, noCheckOdm, std::move(also));
    }

    QByteArray image(const QByteArray& plain, const devicefiles::FirmwareLayout& layout = {}) {
        const QByteArray checked = lantest::tolvanCheckedImage(plain, layout);
        // EXPECT and not ASSERT, since a GoogleTest ASSERT needs a function that returns void.
        EXPECT_FALSE(checked.isEmpty()) << "the generated image passes its check";
        return checked;
    }

    // Meaningful for images built with markedPayload; a payload without the marker would pass
    // unseen.
    bool payloadNeverLogged() const { return logCount(QString::fromLatin1(kMarker)) == 0; }

    RecordingClock clock_;
};

TEST_F(TolvanUpgrade, UploadsProgramsAndReportsEveryStep) {
    FakeTolvanCamera& camera = makeCamera();
    TransferScript script;
    script.progress = {20, 60, 100};
    auto device = upgradable(camera, "V1.06.57", script);
    ASSERT_TRUE(device);
    const QByteArray plain = markedPayload(70000);
    const QByteArray checked = image(plain);
    UpgradeReports reports;
    ASSERT_EQ(upgrade(*device, checked, reports), Success);

    const TransferRecord t = camera.transfer();
    EXPECT_TRUE(t.firmware);
    // 70000 bytes are two full blocks of 32768 and a rest of 4464.
    EXPECT_EQ(blockLengths(t), (std::vector<uint32_t>{32768, 32768, 4464}));
    // The blocks carry the payload alone; the 544 bytes of header travel separately.
    EXPECT_EQ(t.data, fake_tolvan::Bytes(plain.begin(), plain.end()));
    EXPECT_TRUE(t.upload_intact) << "length and CRC at 64";
    EXPECT_EQ(reports.steps(), (std::vector<int>{0, 2, 4, 5, 5, 6, 9, 11, 12, 12, 12, 13}));
    // 32768 of 70000 is 46 percent, rounded down. The second block would be 93, but progress
    // reports are spaced by the clock and that one falls away.
    EXPECT_EQ(reports.valuesOf(Uploading), (std::vector<unsigned>{46, 100}));
    EXPECT_EQ(reports.valuesOf(BurnStep), (std::vector<unsigned>{20, 60, 100}));
    // The closing command is sent after a successful upgrade too, once the camera has reported
    // 100.
    EXPECT_EQ(t.commands, (std::vector<uint16_t>{tc::kStartUpgrade, tc::kStartUploadUpgrade, tc::kUpgradeData,
                                                 tc::kUpgradeData, tc::kUpgradeData, tc::kFinishUploadUpgrade,
                                                 tc::kStartProgram, tc::kProgramProgress, tc::kProgramProgress,
                                                 tc::kProgramProgress, tc::kFinishUpgrade}));
    EXPECT_EQ(clock_.count(500), 1) << "the pause before the upload";
    EXPECT_EQ(clock_.count(1000), 3) << "one per programming poll";
    EXPECT_EQ(device->getDevStatus(), DevIdle);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
    const QString ip = QString::fromStdString(camera.address());
    const QString handle = QString::asprintf("%p", device->getHandle());
    EXPECT_EQ(logCount(QString("finish upload upgrade data success on device ") + ip), 1);
    EXPECT_EQ(logCount(QString("upgrade success on device %1 (%2)").arg(ip, handle)), 1);
    EXPECT_EQ(logCount(QString("device %1 on channel %2 firmup exited...").arg(ip, handle)), 1);
    EXPECT_TRUE(payloadNeverLogged());
}

TEST_F(TolvanUpgrade, BlockSizeFollowsTheFirmware) {
    struct Case {
        // The larger block starts with 1.06.57 exactly; a version that cannot be parsed counts as
        // old and gets the small one.
        const char* firmware;
        uint32_t block;
    } const cases[] = {{"V1.06.56", 4096}, {"not a version", 4096}, {"V1.06.57", 32768}, {"V2.0.0", 32768}};
    const QByteArray plain = markedPayload(40000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        FakeTolvanCamera& camera = makeCamera();
        auto device = upgradable(camera, c.firmware);
        ASSERT_TRUE(device);
        UpgradeReports reports;
        ASSERT_EQ(upgrade(*device, image(plain), reports), Success);
        const TransferRecord t = camera.transfer();
        ASSERT_FALSE(t.blocks.empty());
        // The last block may be shorter and is left out. Writing i + 1 < size avoids the wrap of
        // size - 1 on an empty list.
        for (size_t i = 0; i + 1 < t.blocks.size(); ++i) EXPECT_EQ(t.blocks[i].length, c.block) << i;
        // Division rounded up: (40000 + 4095) / 4096 is 10 blocks, (40000 + 32767) / 32768 is 2.
        EXPECT_EQ(t.blocks.size(), (40000 + c.block - 1) / c.block);
        EXPECT_TRUE(t.upload_intact);
        device->disconnect();
    }
}

// Bits 0 to 2 of the word at 518 come from the arguments' bit 0; the rest
// is the file's.
TEST_F(TolvanUpgrade, OptionBitsOfTheHeaderCopy) {
    // Bit 0 follows reboot, bits 1 and 2 the other two arguments. 0xA5A5 with reboot alone keeps
    // 0xA5A0 and gains bit 0, giving 0xA5A1. With 2, 3 and 4 just the 3 has its lowest bit set, so
    // 0x0001 is sent: a nonzero argument is not enough.
    struct Case {
        uint16_t word;
        int reset, reboot, noCheckOdm;
        uint16_t sent;
    } const cases[] = {{0xFFF8, 1, 0, 1, 0xFFFE}, {0x0000, 1, 1, 1, 0x0007}, {0xFFFF, 0, 0, 0, 0xFFF8},
                       {0x0000, 2, 3, 4, 0x0001}, {0xA5A5, 0, 1, 0, 0xA5A1}};
    FakeTolvanCamera& camera = makeCamera();
    auto device = upgradable(camera, "V1.06.57");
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
        // The expected header is the file's first 544 bytes with the word at 518 replaced, so a
        // change to another byte would fail as well.
        QByteArray expected = before.left(544);
        devicefiles::put16(expected, 518, c.sent);
        EXPECT_EQ(camera.transfer().header, fake_tolvan::Bytes(expected.begin(), expected.end()));
    }
}

// A header whose data length is 0 sends no block and still programs.
TEST_F(TolvanUpgrade, AnImageWithoutDataStillFinishesAndPrograms) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = upgradable(camera, "V1.06.57");
    ASSERT_TRUE(device);
    // Cut to the header alone, the image needs a length of 0 at 60 and the CRC of no bytes at 64
    // to remain consistent.
    QByteArray empty = image(markedPayload(3000)).left(544);
    devicefiles::put32(empty, 60, 0);
    devicefiles::put32(empty, 64, devicefiles::zcrc(QByteArray()));
    UpgradeReports reports;
    ASSERT_EQ(upgrade(*device, empty, reports), Success);
    const TransferRecord t = camera.transfer();
    EXPECT_TRUE(t.blocks.empty());
    EXPECT_EQ(t.count(tc::kFinishUploadUpgrade), 1u);
    EXPECT_EQ(t.count(tc::kStartProgram), 1u);
    EXPECT_EQ(reports.steps(), (std::vector<int>{0, 2, 4, 5, 6, 9, 11, 12, 13}));
    // Without data the progress goes straight to 100; there is no share of 0 bytes to work out.
    EXPECT_EQ(reports.valuesOf(Uploading), std::vector<unsigned>{100});
}

// The library answers 109 while the connection's send buffer is full: the
// same block goes again after 20 ms, for at most 5 s.
TEST_F(TolvanUpgrade, BlocksTheConnectionCouldNotTakeGoAgain) {
    FakeTolvanCamera& camera = makeCamera();
    TransferScript script;
    // The camera answers the second block, index 1, with 109 three times and takes it at the
    // fourth attempt, which makes six blocks on the wire for an image of three.
    script.busy[1] = 3;
    auto device = upgradable(camera, "V1.06.57", script);
    ASSERT_TRUE(device);
    const QByteArray plain = markedPayload(70000);
    UpgradeReports reports;
    ASSERT_EQ(upgrade(*device, image(plain), reports), Success);
    const TransferRecord t = camera.transfer();
    EXPECT_EQ(blockLengths(t), (std::vector<uint32_t>{32768, 32768, 32768, 32768, 32768, 4464}));
    EXPECT_EQ(blockResults(t), (std::vector<uint16_t>{100, 109, 109, 109, 100, 100}));
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(t.blocks[i].offset, 32768u) << "the same block";
    // The refused attempts add nothing to the data, so the payload is complete and without
    // repeats.
    EXPECT_EQ(t.data, fake_tolvan::Bytes(plain.begin(), plain.end()));
    EXPECT_EQ(clock_.count(20), 3);
    EXPECT_EQ(logCount("upload upgrade data failed with 109 on device"), 3);
    EXPECT_EQ(reports.valuesOf(UploadFail).size(), 0u);

    // Past the bound the block counts as refused.
    script.busy[1] = 1000;
    // Setting the script again also starts a new record; the counts below are those of the second
    // upgrade alone.
    camera.receiveTransfers(script);
    UpgradeReports refused;
    EXPECT_EQ(upgrade(*device, image(plain), refused), Failed);
    const TransferRecord r = camera.transfer();
    // 5000 ms at 400 ms a reading is about a dozen attempts. The range is wide because it depends
    // on how often the clock is read.
    EXPECT_GE(r.blocks.size(), 10u);
    EXPECT_LT(r.blocks.size(), 30u) << "5 s of the counted clock, 400 ms a reading";
    EXPECT_EQ(refused.steps().back(), int(UploadFail));
    EXPECT_EQ(r.count(tc::kFinishUpgrade), 1u);
    EXPECT_EQ(r.count(tc::kStartProgram), 0u);
}

// The steps with each run of upload progress (5) as one: how many reports a
// run holds follows the firmware's block size.
std::vector<int> stepsWithOneProgress(const UpgradeReports& reports) {
    // For example 0, 2, 4, 5, 5, 5, 7 becomes 0, 2, 4, 5, 7. The check for an empty list has to
    // come before back().
    std::vector<int> out;
    for (int step : reports.steps())
        if (!(step == Uploading && !out.empty() && out.back() == Uploading)) out.push_back(step);
    return out;
}

// Every refusal: the step it reports, and what closes the camera's side.
// Firmware below 1.06.28 stays in its upgrade mode and is rebooted.
TEST_F(TolvanUpgrade, RefusalsAndWhatTheyLeave) {
    // The flag says whether the closing command is expected. After a refused start the camera has
    // not entered its upgrade mode, so there is nothing to close.
    struct Case {
        const char* name;
        std::function<void(TransferScript&)> script;
        std::vector<int> steps;
        bool finish;
    } const cases[] = {
        {"start", [](TransferScript& s) { s.refuse[tc::kStartUpgrade] = 130; }, {0, 1}, false},
        {"upload start", [](TransferScript& s) { s.refuse[tc::kStartUploadUpgrade] = 131; }, {0, 2, 3}, true},
        {"block answered 108", [](TransferScript& s) { s.block_results[1] = 108; }, {0, 2, 4, 5, 7}, true},
        {"end of upload", [](TransferScript& s) { s.refuse[tc::kFinishUploadUpgrade] = 132; }, {0, 2, 4, 5, 8}, true},
        {"programming", [](TransferScript& s) { s.refuse[tc::kStartProgram] = 133; }, {0, 2, 4, 5, 6, 9, 10}, true},
    };
    // The versions lie on either side of the reboot limit. Both are below 1.06.57, so they send
    // the same 4096-byte blocks and differ here in the reboot alone.
    for (const char* firmware : {"V1.06.27", "V1.06.28"}) {
        const bool rebooted = std::string(firmware) == "V1.06.27";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(firmware) + " " + c.name);
            FakeTolvanCamera& camera = makeCamera();
            TransferScript script;
            c.script(script);
            auto device = upgradable(camera, firmware, script);
            ASSERT_TRUE(device);
            UpgradeReports reports;
            EXPECT_EQ(upgrade(*device, image(markedPayload(70000)), reports), Failed);
            EXPECT_EQ(stepsWithOneProgress(reports), c.steps);
            EXPECT_EQ(camera.transfer().count(tc::kFinishUpgrade), c.finish ? 1u : 0u);
            // The reboot goes with the closing command: a refused start leaves the old firmware
            // running as it was, without one.
            EXPECT_EQ(commandsOf(camera, 58, 128).size(), c.finish && rebooted ? 1u : 0u) << "reboot";
            EXPECT_EQ(device->getDevStatus(), DevIdle);
            device->disconnect();
        }
    }
    // The log runs on through both versions, so each refusal is found at least twice, with the
    // number the camera was told to answer.
    EXPECT_GE(logCount("request upgrade failed with 130 on device"), 2);
    EXPECT_GE(logCount("start upload upgrade data failed with 131 on device"), 2);
    EXPECT_GE(logCount("finish upload upgrade data failed with 132 on device"), 2);
    EXPECT_GE(logCount("start burn failed with 133 on device"), 2);
    EXPECT_TRUE(payloadNeverLogged());
}

TEST_F(TolvanUpgrade, LostWhileProgrammingFails) {
    FakeTolvanCamera& camera = makeCamera();
    TransferScript script;
    script.progress = {10};  // never 100
    auto device = upgradable(camera, "V1.06.27", script);
    ASSERT_TRUE(device);
    UpgradeReports reports;
    const WyvRetError rc = upgrade(*device, image(markedPayload(9000)), reports, 0, 1, 0,
                                   [&](WyvUpgradeFirmwareStep step, unsigned) {
                                       // The camera goes away inside the report, after programming
                                       // was started and before it could reach 100.
                                       if (step == StartBurnData) camera.stop();
                                   });
    EXPECT_EQ(rc, Failed);
    const std::vector<int> steps = reports.steps();
    ASSERT_FALSE(steps.empty());
    EXPECT_NE(steps.back(), int(BurnFinish));
    EXPECT_EQ(reports.valuesOf(BurnFinish).size(), 0u);
    // Which of the broken states is seen depends on the moment, so the test asks just that it is
    // not a standing connection.
    EXPECT_NE(device->getConnectStatus(), ConnectSucceed);
    EXPECT_EQ(device->getDevStatus(), DevIdle);
}

// Another work status ends the upgrade at its next block, also after the
// last one: nothing is programmed.
TEST_F(TolvanUpgrade, ACancelEndsItWithoutProgramming) {
    // Every block is reported: the last one's 100 comes before the next check.
    clock_.counted.step->store(1000);
    // 46 is reported after the first of three blocks, 100 after the last one but before the upload
    // is finished.
    for (unsigned cancelAt : {46u, 100u}) {
        SCOPED_TRACE(cancelAt);
        FakeTolvanCamera& camera = makeCamera();
        auto device = upgradable(camera, "V1.06.57");
        ASSERT_TRUE(device);
        UpgradeReports reports;
        EXPECT_EQ(upgrade(*device, image(markedPayload(70000)), reports, 0, 1, 0,
                          [&](WyvUpgradeFirmwareStep step, unsigned value) {
                              // The cancel is no call of its own: the upgrade compares the work
                              // status before it goes on, and setting it to idle ends it.
                              if (step == Uploading && value == cancelAt) device->setDevStatus(DevIdle);
                          }),
                  Failed);
        const TransferRecord t = camera.transfer();
        EXPECT_EQ(t.count(tc::kStartProgram), 0u);
        EXPECT_EQ(t.count(tc::kFinishUpgrade), 1u);
        // A cancel at 46 leaves one block at the camera, one at 100 leaves the three of the whole
        // image.
        EXPECT_EQ(t.blocks.size(), cancelAt == 46u ? 1u : 3u);
        device->disconnect();
    }
}

TEST_F(TolvanUpgrade, ImagesThatHaveNotPassedTheirCheck) {
    const QByteArray plain = markedPayload(6000);
    const QByteArray checked = image(plain);
    // The file as generated with its key, without having gone through the check that the other
    // images passed.
    const QByteArray raw = devicefiles::makeFirmware({}, plain, lantest::TolvanSettings::get().deviceFileKey);
    auto withLength = [&](uint32_t length) {
        QByteArray a = checked;
        devicefiles::put32(a, 60, length);
        return a;
    };
    // The header is 544 bytes, so 543 is one short. A length of 0 is refused here because data
    // follows, while a bare header with length 0 is accepted. 0xFFFFFFFF plus 544 would wrap to
    // 543 in 32 bits and look small, which is why that length is tried.
    struct Case {
        const char* name;
        QByteArray image;
    } const cases[] = {
        {"empty", QByteArray()},
        {"shorter than the header", checked.left(543)},
        {"header only, length kept", checked.left(544)},
        {"payload cut short", checked.left(checked.size() - 1)},
        {"a byte too many", checked + QByteArray(1, 'x')},
        {"length 0 with data", withLength(0)},
        {"length past the end", withLength(0xFFFFFFFFu)},
        {"not checked (scrambled)", raw},
        {"another magic", QByteArray("WCTW") + checked.mid(4)},
    };
    FakeTolvanCamera& camera = makeCamera();
    auto device = upgradable(camera, "V1.06.57");
    ASSERT_TRUE(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy into a buffer of its own, so that the bytes of the longer image do not lie behind
        // a shortened one.
        const QByteArray exact(c.image.constData(), c.image.size());
        UpgradeReports reports;
        EXPECT_EQ(upgrade(*device, exact, reports), InvalidParam);
        // The refusal comes before the first step, so the caller gets the return code and no
        // report.
        EXPECT_TRUE(reports.reports().empty());
    }
    // One line for each of the nine cases; the log is not cleared between them.
    EXPECT_EQ(logCount("has not passed its check"), static_cast<int>(std::size(cases)));
    EXPECT_TRUE(camera.transfer().commands.empty());
}

TEST_F(TolvanUpgrade, NeedsAHandleAndTheFrontEnd) {
    FakeTolvanCamera& camera = makeCamera();
    camera.receiveTransfers();
    // The device is made but not connected, so it has no handle yet.
    auto device = makeDevice(camera);
    const QByteArray checked = image(markedPayload(3000));
    UpgradeReports reports;
    EXPECT_EQ(upgrade(*device, checked, reports), NotConnected);
    EXPECT_EQ(logCount("upgrade firm handle is null"), 1);

    // A handle without a connection: the start request goes nowhere.
    camera.holdLogins(true);
    // Connecting returns at once with a handle while the login is held back, which gives a handle
    // that has no connection behind it.
    ASSERT_EQ(device->connect(3, 20), Success);
    EXPECT_EQ(upgrade(*device, checked, reports), Failed);
    // The same reports object served the first attempt, so finding just 0 and 1 also shows that
    // the attempt without a handle reported nothing.
    EXPECT_EQ(reports.steps(), (std::vector<int>{0, 1}));
    camera.holdLogins(false);

    stopFrontEnd();
    // The answer is now NotInited and not NotConnected: a stopped front end has a code of its own.
    EXPECT_EQ(upgrade(*device, checked, reports), NotInited);
    EXPECT_TRUE(camera.transfer().commands.empty());
}

}  // namespace
