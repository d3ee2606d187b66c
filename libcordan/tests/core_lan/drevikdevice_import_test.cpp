// ctest-labels: tsan
// The Drevik device's configuration and custom file imports over the real
// libdrevik and the fake camera's transfer receiver: the kept file of each
// kind goes out whole (header, then the data the header counts), steps are
// reported with the kind, and every refusal, a changed work status or a
// missing file ends the import with 1.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drevikdevicefixture.h"
#include "transfersupport.h"

namespace {

using fake_drevik::Camera;
using fake_drevik::TransferRecord;
using fake_drevik::TransferScript;
using lantest::drevikRecord;
using lantest::ImportReports;
namespace tc = fake_drevik::transfer_cmd;

const QByteArray kMarker = "IMPORT-MARKER-a41c";

// One of the two imports, as the tests call it.
struct Kind {
    int number;
    const char* name;
    WyvRetError (*check)(const QByteArray& file);
    WyvKeptDeviceFile (*kept)();
    WyvRetError (DrevikDeviceImpl::*import)(const WyvImportProgressCallback&);
};

const Kind kKinds[] = {
    {0, "config", &DeviceAbstract::checkConfigFileData, &DeviceAbstract::keptConfigFile,
     &DrevikDeviceImpl::importConfigFile},
    {1, "custom", &DeviceAbstract::checkCustomFileData, &DeviceAbstract::keptCustomFile,
     &DrevikDeviceImpl::importCustomFile},
};

class DrevikImport : public lantest::DrevikDeviceTest {
protected:
    QSharedPointer<DrevikDeviceImpl> importing(Camera& camera, const char* firmware = "V1.12.55",
                                               const TransferScript& script = {}) {
        camera.receiveTransfers(script);
        WyvDevSrchUserData record = drevikRecord(0x20002, firmware);
        std::strcpy(record.address, "192.0.2.77");
        auto device = connectedDevice(camera, 1, 2, record);
        if (device) device->setTransferClock(clock_.clock());
        return device;
    }

    // A file of the kind with `size` data bytes, through its check.
    QByteArray checkedFile(const Kind& kind, int size) {
        QByteArray plain = devicefiles::plainData(size, 7);
        plain.replace(50, kMarker.size(), kMarker);
        const QByteArray file = devicefiles::makeFile({}, plain, lantest::deviceFileKeyOf(keys_));
        EXPECT_EQ(kind.check(file), Success);
        return plain;
    }

    WyvRetError import(DrevikDeviceImpl& device, const Kind& kind, ImportReports& reports,
                       std::function<void(WyvImportFileStep, unsigned)> also = {}) {
        return (device.*kind.import)([&reports, also](int k, WyvImportFileStep step, unsigned value) {
            reports.add(k, step, value);
            if (also) also(step, value);
        });
    }

    // Cases that loop count their own lines.
    void clearLog() {
        if (log_) (*log_)->clear();
    }

    lantest::CountedClock clock_;
};

TEST_F(DrevikImport, TheKeptFileGoesOutWhole) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        clearLog();
        const QByteArray plain = checkedFile(kind, 70000);
        const WyvKeptDeviceFile kept = kind.kept();
        Camera camera;
        auto device = importing(camera);
        ASSERT_TRUE(device);
        ImportReports reports;
        ASSERT_EQ(import(*device, kind, reports), Success);

        const TransferRecord t = camera.transfer();
        EXPECT_EQ(t.kind, TransferRecord::Kind::File);
        EXPECT_EQ(t.header, fake_drevik::Bytes(kept.header.begin(), kept.header.end()));
        EXPECT_EQ(t.data, fake_drevik::Bytes(plain.begin(), plain.end()));
        EXPECT_TRUE(t.upload_intact) << "length at 36, CRC at 40";
        EXPECT_EQ(t.commands, (std::vector<uint32_t>{tc::kFileStart, tc::kFileStartTransfer, tc::kFileData,
                                                     tc::kFileData, tc::kFileData, tc::kFileStopTransfer,
                                                     tc::kFileStop}));
        using R = ImportReports::Report;
        EXPECT_EQ(reports.reports(),
                  (std::vector<R>{{kind.number, ImportRequest, 0},
                                  {kind.number, ImportRequestAccepted, 0},
                                  {kind.number, ImportUploadStarted, 0},
                                  {kind.number, ImportUploading, 46},
                                  {kind.number, ImportUploading, 93},
                                  {kind.number, ImportUploading, 100},
                                  {kind.number, ImportFinished, 0}}));
        EXPECT_EQ(logCount(QString("import %1 file success on device 127.0.0.1").arg(kind.name)), 1);
        EXPECT_EQ(logCount(QString("ready to import %1 file on device 127.0.0.1").arg(kind.name)), 1);
        EXPECT_EQ(logCount("ready to import file on device 127.0.0.1 (32768)"), 1);
        EXPECT_EQ(logCount(QString::asprintf("device 127.0.0.1 (%p) import file exited...", device->getHandle())), 1);
        EXPECT_EQ(logCount(QString::fromLatin1(kMarker)), 0);
        EXPECT_EQ(device->getDevStatus(), DevIdle);
        unregister(device);
    }
}

TEST_F(DrevikImport, OlderFirmwareTakesSmallerChunks) {
    const QByteArray plain = checkedFile(kKinds[0], 10000);
    Camera camera;
    auto device = importing(camera, "V1.06.56");
    ASSERT_TRUE(device);
    ImportReports reports;
    ASSERT_EQ(import(*device, kKinds[0], reports), Success);
    const TransferRecord t = camera.transfer();
    ASSERT_EQ(t.chunks.size(), 3u);
    EXPECT_EQ(t.chunks[0].length, 4096u);
    EXPECT_EQ(t.chunks[2].length, 10000u - 8192u);
    EXPECT_TRUE(t.upload_intact);
}

// Each refusal: the step reported, whether the upload is stopped, the line.
TEST_F(DrevikImport, RefusalsEndTheImport) {
    struct Case {
        const char* name;
        uint32_t refused;
        int lastStep;
        bool stops;
        const char* configLine;
        const char* customLine;
    } const cases[] = {
        {"start", tc::kFileStart, ImportRequestFail, false, "start import file failed with 140 on device 127.0.0.1 (",
         "start import file failed with 140 on device 127.0.0.1 ("},
        {"start of transfer", tc::kFileStartTransfer, ImportUploadRequestFail, true,
         "start upload file failed with 140 on device 127.0.0.1",
         "start upload file failed with 140 on device 192.0.2.77"},
        {"chunk", tc::kFileData, ImportBlockRefused, true, "upload file failed with 140 on device 127.0.0.1",
         "upload file failed with 140 on device 127.0.0.1"},
        // The camera did not take the file: no success, no step 6.
        {"end of transfer", tc::kFileStopTransfer, ImportUploading, true,
         "finish import file failed with 140 on device 127.0.0.1",
         "finish import file failed with 140 on device 127.0.0.1"},
    };
    for (const Kind& kind : kKinds) {
        checkedFile(kind, 20000);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            clearLog();
            Camera camera;
            TransferScript script;
            script.refuse[c.refused] = 140;
            auto device = importing(camera, "V1.12.55", script);
            ASSERT_TRUE(device);
            ImportReports reports;
            EXPECT_EQ(import(*device, kind, reports), Failed);
            ASSERT_FALSE(reports.reports().empty());
            EXPECT_EQ(reports.steps().back(), c.lastStep);
            EXPECT_EQ(reports.reports().back().kind, kind.number);
            EXPECT_EQ(logCount(kind.number == 0 ? c.configLine : c.customLine), 1);
            EXPECT_EQ(logCount("file success on device"), 0);
            const TransferRecord t = camera.transfer();
            EXPECT_EQ(t.count(tc::kFileStop), c.stops ? 1u : 0u);
            if (c.stops) {
                EXPECT_EQ(t.commands.back(), tc::kFileStop);
            }
            EXPECT_EQ(device->getDevStatus(), DevIdle);
            unregister(device);
        }
    }
}

// Nothing to send: no kept file of the kind, or one whose check failed.
TEST_F(DrevikImport, WithoutACheckedFileNothingIsSent) {
    Camera camera;
    auto device = importing(camera);
    ASSERT_TRUE(device);
    ImportReports reports;
    EXPECT_EQ(import(*device, kKinds[0], reports), Failed);
    EXPECT_EQ(import(*device, kKinds[1], reports), Failed);
    EXPECT_EQ(logCount("127.0.0.1 --> no checked file of kind 0 to import"), 1);
    EXPECT_EQ(logCount("127.0.0.1 --> no checked file of kind 1 to import"), 1);

    // A good file, then a broken one: the check keeps nothing.
    for (const Kind& kind : kKinds) {
        checkedFile(kind, 3000);
        devicefiles::FileLayout broken;
        broken.wrongCrc = true;
        EXPECT_EQ(kind.check(devicefiles::makeFile(broken, devicefiles::plainData(3000), "0123456789abcdef")), Failed);
        EXPECT_EQ(import(*device, kind, reports), Failed) << kind.name;
    }
    EXPECT_TRUE(reports.reports().empty());
    EXPECT_TRUE(camera.requests().empty());
    EXPECT_EQ(device->getDevStatus(), DevIdle);
}

// While the camera announces an upgrade the status reads 11: the start
// requests go, the data does not.
TEST_F(DrevikImport, ADeviceThatReadsUpgradingSendsNoData) {
    checkedFile(kKinds[1], 9000);
    Camera camera;
    auto device = importing(camera);
    ASSERT_TRUE(device);
    device->setStatusFlag(true);
    ImportReports reports;
    EXPECT_EQ(import(*device, kKinds[1], reports), Failed);
    const TransferRecord t = camera.transfer();
    EXPECT_EQ(t.commands, (std::vector<uint32_t>{tc::kFileStart, tc::kFileStartTransfer, tc::kFileStop}));
    EXPECT_EQ(reports.steps(), (std::vector<int>{0, 2, 4}));
}

// Another work status ends the import, also once the last chunk is in: the
// camera is told to drop the upload, not that it is complete.
TEST_F(DrevikImport, AnotherWorkStatusEndsTheImport) {
    struct Case {
        const char* name;
        unsigned atPercent;  // the report whose callback changes the status
        size_t chunks;
    } const cases[] = {{"during the upload", 46, 1}, {"after the last chunk", 100, 3}};
    checkedFile(kKinds[0], 70000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        auto device = importing(camera);
        ASSERT_TRUE(device);
        ImportReports reports;
        EXPECT_EQ(import(*device, kKinds[0], reports,
                         [&](WyvImportFileStep step, unsigned value) {
                             if (step == ImportUploading && value == c.atPercent) device->setDevStatus(DevIdle);
                         }),
                  Failed);
        const TransferRecord t = camera.transfer();
        EXPECT_EQ(t.chunks.size(), c.chunks);
        EXPECT_EQ(t.count(tc::kFileStopTransfer), 0u);
        EXPECT_EQ(t.commands.back(), tc::kFileStop);
        EXPECT_EQ(reports.steps().back(), ImportUploading);
        unregister(device);
    }
}

TEST_F(DrevikImport, NeedsASessionAndTheFrontEnd) {
    checkedFile(kKinds[0], 3000);
    checkedFile(kKinds[1], 3000);
    Camera camera;
    auto device = makeDevice(camera);
    ImportReports reports;
    EXPECT_EQ(import(*device, kKinds[0], reports), NotConnected);
    EXPECT_EQ(import(*device, kKinds[1], reports), NotConnected);
    EXPECT_EQ(logCount("import config handle is null"), 1);
    EXPECT_EQ(logCount("import custom handle is null"), 1);
    stopFrontEnd();
    EXPECT_EQ(import(*device, kKinds[0], reports), NotInited);
    EXPECT_EQ(import(*device, kKinds[1], reports), NotInited);
    EXPECT_EQ(logCount("sdk not inited"), 2);
    EXPECT_TRUE(reports.reports().empty());
    EXPECT_TRUE(camera.operations().empty());
}

// Another thread calls the import off while chunks go.
TEST_F(DrevikImport, AnotherThreadCallsTheImportOff) {
    checkedFile(kKinds[1], 2 * 1024 * 1024);
    Camera camera;
    auto device = importing(camera, "V1.06.56");
    ASSERT_TRUE(device);
    std::thread canceller([&] {
        camera.waitFor([](const Camera& c) { return c.transfer().chunks.size() >= 3; }, 10000);
        device->setDevStatus(DevIdle);
    });
    ImportReports reports;
    const WyvRetError rc = import(*device, kKinds[1], reports);
    canceller.join();
    EXPECT_EQ(rc, Failed);
    const TransferRecord t = camera.transfer();
    EXPECT_LT(t.data.size(), 2u * 1024 * 1024);
    EXPECT_EQ(t.commands.back(), tc::kFileStop);
    EXPECT_EQ(device->getDevStatus(), DevIdle);
}

}  // namespace
