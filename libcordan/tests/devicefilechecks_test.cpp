// ctest-labels: tsan
// Device file checks over files generated here, scrambled with a key made
// for this run and handed over through the settings file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <random>

#include <tarvlog/captureappender.h>

#include "core_base/wyvcrc32.h"
#include "support/devicefilegen.h"
#include "support/devicefilekey.h"
#include "support/stubdevice.h"

namespace {

using namespace devicefiles;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new DeviceFileKeyEnvironment);

QByteArray makeFile(const FileLayout& s, const QByteArray& plain) {
    return devicefiles::makeFile(s, plain, DeviceFileKeyEnvironment::key());
}

QByteArray makeFirmware(const FirmwareLayout& s, const QByteArray& plain) {
    return devicefiles::makeFirmware(s, plain, DeviceFileKeyEnvironment::key());
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

bool allZero(const QByteArray& a) { return a.count('\0') == a.size(); }

// ---- configuration and custom files ----

struct FileCase {
    const char* name;
    bool custom;
    FileLayout layout;
    int dataSize;
    WyvRetError expected;
    const char* logLine;
};

std::vector<FileCase> fileCases() {
    std::vector<FileCase> rows;
    auto add = [&](const char* name, bool custom, auto tweak, WyvRetError rc, const char* line, int size = 300) {
        FileLayout s;
        tweak(s);
        rows.push_back({name, custom, s, size, rc, line});
    };
    add("config, scrambled", false, [](FileLayout&) {}, Success, "config crc-2 0x");
    add("config, plain", false, [](FileLayout& s) { s.scrambledFlag = 0; }, Success, "config for IPC-M1");
    add("custom, scrambled", true, [](FileLayout&) {}, Success, "custom crc-2 0x");
    add("custom, format 2", true, [](FileLayout& s) { s.format = 2; }, Success, "custom for IPC-M1");
    add("size + 1", false, [](FileLayout& s) { s.extraBytes = 1; }, Failed, "file header is invalid");
    add("wrong magic", false, [](FileLayout& s) { s.magic = "WUFW"; }, Failed, "file header is invalid");
    add("CRC 0", false, [](FileLayout& s) { s.zeroCrc = true; }, Failed, "file header is invalid");
    add("wrong CRC", false, [](FileLayout& s) { s.wrongCrc = true; }, Failed, "config crc check failed");
    add("wrong CRC, custom", true, [](FileLayout& s) { s.wrongCrc = true; }, Failed, "custom crc check failed");
    add("device type NVR", false, [](FileLayout& s) { s.deviceType = 0xA0000002u; }, Failed, "file header is invalid");
    add("empty model", false, [](FileLayout& s) { s.model = ""; }, Failed, "file header is invalid");
    add("offset 28 zero", false, [](FileLayout& s) { s.format = 0; }, Failed, "file header is invalid");
    add("custom flag 0", true, [](FileLayout& s) { s.scrambledFlag = 0; }, Failed, "file header is invalid");
    add("data length 0", false, [](FileLayout& s) { s.zeroLength = true; }, Failed, "file header is invalid");
    add("model fills its field", false, [](FileLayout& s) { s.model = "ABCDEFGHIJKLMNOP"; }, Success,
        "config for ABCDEFGHIJKLMNOP");
    return rows;
}

void expectKeptAfterSuccess(bool custom, const FileLayout& layout, const QByteArray& plain) {
    const WyvKeptDeviceFile kept = custom ? DeviceAbstract::keptCustomFile() : DeviceAbstract::keptConfigFile();
    ASSERT_EQ(kept.header.size(), 64);
    EXPECT_EQ(get32(kept.header, 32), 0u);                  // no longer scrambled
    EXPECT_EQ(get32(kept.header, 40), zcrc(plain));         // CRC of the plain data
    EXPECT_EQ(uint8_t(kept.header[44]), custom ? 0 : 1);    // kind marker
    EXPECT_EQ(get32(kept.header, 36), uint32_t(plain.size()));
    EXPECT_EQ(kept.header.mid(12, 16).left(layout.model.size()), layout.model.left(16));
    EXPECT_EQ(kept.header.mid(45), QByteArray(19, 0x55));   // not examined: kept
    ASSERT_EQ(kept.file.size(), plain.size() + 64);
    EXPECT_EQ(kept.file.mid(64), plain);
}

TEST(DeviceFileChecks, ConfigurationAndCustomTable) {
    QTemporaryDir dir;
    for (bool fromDisk : {true, false}) {
        for (const FileCase& c : fileCases()) {
            SCOPED_TRACE(std::string(c.name) + (fromDisk ? " (path)" : " (bytes)"));
            // Start from a good file of the kind, so a failure must clear it.
            const QByteArray good = makeFile(FileLayout(), plainData(64));
            ASSERT_EQ(c.custom ? DeviceAbstract::checkCustomFileData(good) : DeviceAbstract::checkConfigFileData(good),
                      Success);
            ScopedLogCapture log({"cordan"});
            const QByteArray plain = plainData(c.dataSize);
            const QByteArray file = makeFile(c.layout, plain);
            WyvRetError rc;
            if (fromDisk) {
                const QString path = writeFile(dir, "device.bin", file);
                rc = c.custom ? DeviceAbstract::checkCustomFile(path) : DeviceAbstract::checkConfigFile(path);
            } else {
                rc = c.custom ? DeviceAbstract::checkCustomFileData(file) : DeviceAbstract::checkConfigFileData(file);
            }
            EXPECT_EQ(rc, c.expected);
            EXPECT_EQ(log->count(c.logLine), 1) << log->messages().join(" | ").toStdString();
            if (rc == Success) {
                expectKeptAfterSuccess(c.custom, c.layout, plain);
            } else {
                const WyvKeptDeviceFile kept =
                    c.custom ? DeviceAbstract::keptCustomFile() : DeviceAbstract::keptConfigFile();
                EXPECT_TRUE(allZero(kept.header));
                EXPECT_TRUE(kept.file.isEmpty());
            }
            for (const QString& m : log->messages()) EXPECT_FALSE(m.contains(DeviceFileKeyEnvironment::key().toHex())) << "key logged";
        }
    }
}

TEST(DeviceFileChecks, LogsOfEachSuccessfulStep) {
    ScopedLogCapture log({"cordan"});
    const QByteArray plain = plainData(100);
    ASSERT_EQ(DeviceAbstract::checkConfigFileData(makeFile(FileLayout(), plain)), Success);
    const QStringList m = log->messages();
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0], "(dvastt) config crc-1 0xdeadbeef");
    EXPECT_EQ(m[1], QString("(dvastt) config crc-2 0x%1").arg(zcrc(plain), 0, 16));
    EXPECT_EQ(m[2], "(dvastt) config for IPC-M1");
    for (const auto& l : log->lines()) EXPECT_EQ(l.level, Logger::Info);
}

TEST(DeviceFileChecks, UnreadableAndTruncatedFiles) {
    QTemporaryDir dir;
    ScopedLogCapture log({"cordan"});
    const QString missing = dir.path() + "/nothing-here.cfg";
    EXPECT_EQ(DeviceAbstract::checkConfigFile(missing), Failed);
    EXPECT_EQ(log->count("open config " + missing + " failed", Logger::Error), 1);
    EXPECT_EQ(DeviceAbstract::checkCustomFile(missing), Failed);
    EXPECT_EQ(log->count("open custom " + missing + " failed", Logger::Error), 1);

    const QByteArray good = makeFile(FileLayout(), plainData(100));
    for (int size : {0, 10, 63}) {
        log->clear();
        EXPECT_EQ(DeviceAbstract::checkConfigFile(writeFile(dir, "short.cfg", good.left(size))), Failed);
        EXPECT_EQ(DeviceAbstract::checkCustomFileData(good.left(size)), Failed);
        EXPECT_EQ(log->count("read config header failed"), 1) << size;
        EXPECT_EQ(log->count("read custom header failed"), 1) << size;
    }
    // A header that announces a file far larger than the one given.
    QByteArray huge = good.left(64);
    put32(huge, 36, 0xFFFFFFF0u);
    log->clear();
    EXPECT_EQ(DeviceAbstract::checkConfigFileData(huge), Failed);
    EXPECT_EQ(log->count("file header is invalid"), 1);
}

TEST(DeviceFileChecks, CheckingBytesLeavesTheCallersBytesAlone) {
    const QByteArray file = makeFile(FileLayout(), plainData(80));
    const QByteArray copy = file;
    ASSERT_EQ(DeviceAbstract::checkConfigFileData(file), Success);
    EXPECT_EQ(file, copy);
    EXPECT_NE(DeviceAbstract::keptConfigFile().file, file);  // the kept one is unscrambled
}

// ---- firmware ----

TEST(DeviceFileChecks, FirmwarePartitions) {
    const QByteArray plain = plainData(1000);
    for (const char* partition : {"uboot", "kernel", "rootfs", "appfs", "flash"}) {
        SCOPED_TRACE(partition);
        FirmwareLayout s;
        s.partition = partition;
        QByteArray image = makeFirmware(s, plain);
        const QByteArray before = image;
        ASSERT_EQ(DeviceAbstract::checkFirmwareFile(image), Success);
        ASSERT_EQ(image.size(), before.size());
        EXPECT_EQ(get32(image, 32), 0u);
        EXPECT_EQ(get32(image, 64), zcrc(plain));
        EXPECT_EQ(image.mid(544), plain);
        EXPECT_EQ(image.mid(68, 476), before.mid(68, 476));  // not examined: kept
        EXPECT_EQ(image.left(32), before.left(32));

        ScopedLogCapture log({"cordan"});
        const QByteArray once = image;
        EXPECT_EQ(DeviceAbstract::checkFirmwareFile(image), Failed);  // flag is 0 now
        EXPECT_EQ(log->count("file header is invalid"), 1);
        EXPECT_EQ(image, once);
    }
}

TEST(DeviceFileChecks, FirmwareFailuresLeaveTheImageUntouched) {
    const QByteArray plain = plainData(700);
    const struct {
        const char* name;
        void (*tweak)(FirmwareLayout&);
        const char* logLine;
    } rows[] = {
        {"boot", [](FirmwareLayout& s) { s.partition = "boot"; }, "file header is invalid"},
        {"partition without terminator", [](FirmwareLayout& s) { s.partition = "rootfsXY"; }, "file header is invalid"},
        {"wrong magic", [](FirmwareLayout& s) { s.magic = "WCTW"; }, "file header is invalid"},
        {"CRC 0", [](FirmwareLayout& s) { s.zeroCrc = true; }, "file header is invalid"},
        {"wrong CRC", [](FirmwareLayout& s) { s.wrongCrc = true; }, "firmware crc check failed"},
        {"recorder", [](FirmwareLayout& s) { s.deviceType = 0xA0000002u; }, "file header is invalid"},
        {"empty tag", [](FirmwareLayout& s) { s.tag = ""; }, "file header is invalid"},
        {"offset 28 zero", [](FirmwareLayout& s) { s.field28 = 0; }, "file header is invalid"},
        {"not scrambled", [](FirmwareLayout& s) { s.scrambledFlag = 0; }, "file header is invalid"},
        {"empty model", [](FirmwareLayout& s) { s.model = ""; }, "file header is invalid"},
        {"payload length 0", [](FirmwareLayout& s) { s.zeroLength = true; }, "file header is invalid"},
        {"size + 1", [](FirmwareLayout& s) { s.extraBytes = 1; }, "file header is invalid"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FirmwareLayout s;
        row.tweak(s);
        QByteArray image = makeFirmware(s, plain);
        const QByteArray before = image;
        ScopedLogCapture log({"cordan"});
        EXPECT_EQ(DeviceAbstract::checkFirmwareFile(image), Failed);
        EXPECT_EQ(log->count(row.logLine, Logger::Error), 1);
        EXPECT_EQ(image, before);
    }
    ScopedLogCapture log({"cordan"});
    QByteArray shortImage = makeFirmware(FirmwareLayout(), plain).left(543);
    EXPECT_EQ(DeviceAbstract::checkFirmwareFile(shortImage), Failed);
    QByteArray empty;
    EXPECT_EQ(DeviceAbstract::checkFirmwareFile(empty), Failed);
    EXPECT_EQ(log->count("read firmware header failed"), 2);
    QByteArray shortLength = makeFirmware(FirmwareLayout(), plain);
    put32(shortLength, 60, 0xFFFFFFFFu);  // would wrap a 32-bit size comparison
    EXPECT_EQ(DeviceAbstract::checkFirmwareFile(shortLength), Failed);
}

// ---- model matches ----

std::unique_ptr<StubDevice> deviceWithModel(const char* model, const char* version) {
    auto d = std::make_unique<StubDevice>(1, 2, false);
    WyvDevSrchUserData r;
    std::strncpy(r.deviceModel2, model, sizeof r.deviceModel2 - 1);
    std::strncpy(r.softwareVersion, version, sizeof r.softwareVersion - 1);
    d->setUserData(r);
    return d;
}

TEST(DeviceFileChecks, CustomFileVersionGate) {
    FileLayout layout;
    layout.format = 2;
    ASSERT_EQ(DeviceAbstract::checkCustomFileData(makeFile(layout, plainData(50))), Success);
    {
        ScopedLogCapture log({"cordan"});
        EXPECT_FALSE(deviceWithModel("IPC-M1", "V1.12.71")->isCustomFileModelMatched());
        EXPECT_EQ(log->count("V1.12.71 not support custom version 2", Logger::Error), 1);
    }
    EXPECT_TRUE(deviceWithModel("IPC-M1", "V1.12.72")->isCustomFileModelMatched());
    EXPECT_FALSE(deviceWithModel("IPC-M2", "V1.12.72")->isCustomFileModelMatched());
    EXPECT_FALSE(deviceWithModel("IPC-M1", "garbage")->isCustomFileModelMatched());

    layout.format = 1;
    ASSERT_EQ(DeviceAbstract::checkCustomFileData(makeFile(layout, plainData(50))), Success);
    EXPECT_TRUE(deviceWithModel("IPC-M1", "V1.12.71")->isCustomFileModelMatched());
    EXPECT_TRUE(deviceWithModel("", "V1.0.0")->isCustomFileModelMatched());
}

TEST(DeviceFileChecks, ModelMatches) {
    FileLayout config;
    config.model = "IPC-M1";
    FileLayout custom;
    custom.model = "IPC-M1";
    ASSERT_EQ(DeviceAbstract::checkConfigFileData(makeFile(config, plainData(40))), Success);
    ASSERT_EQ(DeviceAbstract::checkCustomFileData(makeFile(custom, plainData(40))), Success);
    EXPECT_TRUE(DeviceAbstract::isConfigCustomFileModelMatched());
    custom.model = "IPC-M10";
    ASSERT_EQ(DeviceAbstract::checkCustomFileData(makeFile(custom, plainData(40))), Success);
    EXPECT_FALSE(DeviceAbstract::isConfigCustomFileModelMatched());

    EXPECT_TRUE(deviceWithModel("IPC-M1", "V1.12.80")->isConfigFileModelMatched());
    EXPECT_FALSE(deviceWithModel("IPC-M10", "V1.12.80")->isConfigFileModelMatched());
    EXPECT_FALSE(deviceWithModel("IPC-M", "V1.12.80")->isConfigFileModelMatched());

    FirmwareLayout fw;
    fw.model = "ABCDEFGHIJKLMNOP";  // fills the 16-byte field, no terminator
    const QByteArray image = makeFirmware(fw, plainData(30));
    EXPECT_TRUE(deviceWithModel("ABCDEFGHIJKLMNOP", "V1.0.0")->isFirmwareFileModelMatched(image));
    EXPECT_FALSE(deviceWithModel("ABCDEFGHIJKLMNOPQ", "V1.0.0")->isFirmwareFileModelMatched(image));
    EXPECT_FALSE(deviceWithModel("IPC-M1", "V1.0.0")->isFirmwareFileModelMatched(image));
    ScopedLogCapture log({"cordan"});
    EXPECT_FALSE(deviceWithModel("IPC-M1", "V1.0.0")->isFirmwareFileModelMatched(image.left(100)));
    EXPECT_EQ(log->count("read firmware header failed"), 1);

    // A device without model matches every file.
    auto anyModel = deviceWithModel("", "V1.12.80");
    EXPECT_TRUE(anyModel->isConfigFileModelMatched());
    EXPECT_TRUE(anyModel->isCustomFileModelMatched());
    EXPECT_TRUE(anyModel->isFirmwareFileModelMatched(image));
}

// ---- CRC-32 ----

TEST(DeviceFileChecks, Crc32IsZlibs) {
    const char* check = "123456789";
    EXPECT_EQ(wyvCrc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
    EXPECT_EQ(wyvCrc32(nullptr, 0), 0u);
    std::mt19937 rng(2024);
    for (int n : {1, 2, 3, 7, 64, 255, 256, 1000, 4096, 65537}) {
        QByteArray buf(n, 0);
        for (char& c : buf) c = static_cast<char>(rng());
        EXPECT_EQ(wyvCrc32(reinterpret_cast<const uint8_t*>(buf.constData()), size_t(n)), zcrc(buf)) << n;
    }
}

}  // namespace
