// ctest-labels: tsan
// The Tolvan device's configuration and custom file imports over the real
// libtolvan and the fake camera's transfer desk: the kept file of each kind
// goes out whole (header, then exactly the data the header counts), steps
// are reported with the kind, and every refusal, a refused end of upload, a
// cancel after the last block or a missing file ends the import with 1.
#include <functional>
#include <string>
#include <vector>

#include "tolvandevicefixture.h"
#include "transfersupport.h"

namespace {

using fake_tolvan::FakeTolvanCamera;
using fake_tolvan::TransferRecord;
using fake_tolvan::TransferScript;
using lantest::ImportReports;
namespace tc = fake_tolvan::transfer_cmd;

const QByteArray kMarker = "IMPORT-MARKER-7b0d";

struct Kind {
    int number;
    const char* name;
    WyvKeptDeviceFile (*kept)();
    WyvRetError (TolvanDeviceImpl::*import)(const WyvImportProgressCallback&);
};

const Kind kKinds[] = {
    {0, "config", &DeviceAbstract::keptConfigFile, &TolvanDeviceImpl::importConfigFile},
    {1, "custom", &DeviceAbstract::keptCustomFile, &TolvanDeviceImpl::importCustomFile},
};

class TolvanImport : public lantest::TolvanDeviceTest {
protected:
    QSharedPointer<TolvanDeviceImpl> importing(FakeTolvanCamera& camera, const char* firmware = "V1.06.57",
                                               const TransferScript& script = {}) {
        camera.receiveTransfers(script);
        auto device = connectedDevice(camera, 1, 2, lantest::tolvanRecord(firmware));
        if (device) device->setTransferClock(clock_.clock());
        return device;
    }

    // The data of a file of the kind, which passed its check and is kept.
    QByteArray keptFile(const Kind& kind, int size) {
        QByteArray plain = devicefiles::plainData(size, 7);
        plain.replace(50, kMarker.size(), kMarker);
        EXPECT_TRUE(lantest::keepCheckedFile(kind.number, plain));
        return plain;
    }

    WyvRetError import(TolvanDeviceImpl& device, const Kind& kind, ImportReports& reports,
                       std::function<void(WyvImportFileStep, unsigned)> also = {}) {
        return (device.*kind.import)([&reports, also](int k, WyvImportFileStep step, unsigned value) {
            reports.add(k, step, value);
            if (also) also(step, value);
        });
    }

    lantest::CountedClock clock_;
};

TEST_F(TolvanImport, HeaderAndExactlyTheKeptData) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        FakeTolvanCamera& camera = makeCamera();
        auto device = importing(camera, "V1.06.56");
        ASSERT_TRUE(device);
        const QByteArray plain = keptFile(kind, 10000);
        ImportReports reports;
        ASSERT_EQ(import(*device, kind, reports), Success);

        const TransferRecord t = camera.transfer();
        const WyvKeptDeviceFile kept = kind.kept();
        EXPECT_EQ(t.header, fake_tolvan::Bytes(kept.header.begin(), kept.header.end()));
        EXPECT_EQ(t.data, fake_tolvan::Bytes(plain.begin(), plain.end()));
        EXPECT_TRUE(t.upload_intact);
        ASSERT_EQ(t.blocks.size(), 3u);
        EXPECT_EQ(t.blocks[0].length, 4096u);
        EXPECT_EQ(t.blocks[2].length, 10000u - 8192u);
        EXPECT_EQ(t.commands, (std::vector<uint16_t>{tc::kStartImport, tc::kStartUploadFile, tc::kFileData,
                                                     tc::kFileData, tc::kFileData, tc::kFinishUploadFile,
                                                     tc::kFinishImport}));
        EXPECT_EQ(reports.steps(), (std::vector<int>{0, 2, 4, 5, 5, 5, 6}));
        EXPECT_EQ(reports.valuesOf(ImportUploading), (std::vector<unsigned>{40, 81, 100}));
        for (const auto& r : reports.reports()) EXPECT_EQ(r.kind, kind.number);
        EXPECT_EQ(device->getDevStatus(), DevIdle);

        const QString ip = QString::fromStdString(camera.address());
        const QString handle = QString::asprintf("%p", device->getHandle());
        EXPECT_EQ(logCount(QString("ready to import file on device %1 (4096)").arg(ip)), 1);
        EXPECT_EQ(logCount(QString("ready to import %1 file on device %2 (%3)").arg(kind.name, ip, handle)), 1);
        EXPECT_EQ(logCount(QString("import %1 file success on device %2 (%3)").arg(kind.name, ip, handle)), 1);
        EXPECT_EQ(logCount(QString("device %1 (%2) import file exited...").arg(ip, handle)), 1);
        EXPECT_EQ(logCount(QString::fromLatin1(kMarker)), 0);
        device->disconnect();
    }
}

// Each refusal and what closes the camera's side; 109 is not tried again.
TEST_F(TolvanImport, Refusals) {
    struct Case {
        const char* name;
        std::function<void(TransferScript&)> script;
        std::vector<int> steps;
        bool finish;
    } const cases[] = {
        {"start", [](TransferScript& s) { s.refuse[tc::kStartImport] = 130; }, {0, 1}, false},
        {"upload start", [](TransferScript& s) { s.refuse[tc::kStartUploadFile] = 131; }, {0, 2, 3}, true},
        {"block", [](TransferScript& s) { s.block_results[1] = 105; }, {0, 2, 4, 5, 7}, true},
        {"block answered 109", [](TransferScript& s) { s.busy[0] = 1; }, {0, 2, 4, 7}, true},
        {"end of upload", [](TransferScript& s) { s.refuse[tc::kFinishUploadFile] = 132; }, {0, 2, 4, 5, 5, 5}, true},
    };
    const Kind& kind = kKinds[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTolvanCamera& camera = makeCamera();
        TransferScript script;
        c.script(script);
        auto device = importing(camera, "V1.06.56", script);
        ASSERT_TRUE(device);
        keptFile(kind, 12000);
        ImportReports reports;
        EXPECT_EQ(import(*device, kind, reports), Failed);
        EXPECT_EQ(reports.steps(), c.steps);
        EXPECT_EQ(camera.transfer().count(tc::kFinishImport), c.finish ? 1u : 0u);
        EXPECT_EQ(device->getDevStatus(), DevIdle);
        device->disconnect();
    }
    EXPECT_EQ(logCount("start import file failed with 130 on device"), 1);
    EXPECT_EQ(logCount("start upload file failed with 131 on device"), 1);
    EXPECT_EQ(logCount("upload file failed with 105 on device"), 1);
    EXPECT_EQ(logCount("upload file failed with 109 on device"), 1);
    EXPECT_EQ(logCount("finish import file failed with 132 on device"), 1);
}

// Called off once the last block went: the camera is told to finish, and
// the import fails.
TEST_F(TolvanImport, ACancelAfterTheLastBlockFails) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = importing(camera, "V1.06.57");
    ASSERT_TRUE(device);
    keptFile(kKinds[1], 70000);
    ImportReports reports;
    EXPECT_EQ(import(*device, kKinds[1], reports,
                     [&](WyvImportFileStep step, unsigned value) {
                         if (step == ImportUploading && value == 100) device->setDevStatus(DevIdle);
                     }),
              Failed);
    const TransferRecord t = camera.transfer();
    EXPECT_EQ(t.blocks.size(), 3u);
    EXPECT_EQ(t.count(tc::kFinishUploadFile), 0u);
    EXPECT_EQ(t.count(tc::kFinishImport), 1u);
    EXPECT_EQ(reports.valuesOf(ImportFinished).size(), 0u);
}

// Without a file that passed its check nothing reaches the camera.
TEST_F(TolvanImport, NoCheckedFileSendsNothing) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = importing(camera);
    ASSERT_TRUE(device);
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        devicefiles::FileLayout bad;
        bad.wrongCrc = true;
        EXPECT_FALSE(lantest::keepCheckedFile(kind.number, devicefiles::plainData(3000), bad));
        ImportReports reports;
        EXPECT_EQ(import(*device, kind, reports), Failed);
        EXPECT_TRUE(reports.reports().empty());
    }
    EXPECT_TRUE(camera.transfer().commands.empty());
    EXPECT_EQ(logCount("no checked file of kind"), 2);
}

TEST_F(TolvanImport, NeedsAHandleAndTheFrontEnd) {
    FakeTolvanCamera& camera = makeCamera();
    camera.receiveTransfers();
    auto device = makeDevice(camera);
    keptFile(kKinds[0], 2000);
    keptFile(kKinds[1], 2000);
    ImportReports reports;
    EXPECT_EQ(import(*device, kKinds[0], reports), NotConnected);
    EXPECT_EQ(import(*device, kKinds[1], reports), NotConnected);
    EXPECT_EQ(logCount("import config handle is null"), 1);
    EXPECT_EQ(logCount("import custom handle is null"), 1);
    stopFrontEnd();
    EXPECT_EQ(import(*device, kKinds[0], reports), NotInited);
    EXPECT_TRUE(reports.reports().empty());
    EXPECT_TRUE(camera.transfer().commands.empty());
}

}  // namespace
