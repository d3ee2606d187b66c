// ctest-labels: tsan
// The cloud device base and its helpers (CloudDevice, md5Hex, the locale's
// calling code), the device record with its defaults and meta type, and the
// cloud device shell: identity from the record, counts, and the slots that
// a cloud device answers without the agent.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QMetaType>
#include <QProcess>
#include <QTemporaryDir>

#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core_base/avpacketqueue.h"
#include "core_cloud/qorv/qorvdeviceimpl.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/web/clouddevice.h"

namespace {

TEST(CloudDeviceTest, ForwardsCountsAndPlaybackToTheBase) {
    struct Row {
        int channels, streams;
        bool playback;
    };
    for (const Row& row : {Row{1, 1, true}, Row{2, 4, false}, Row{4, 4, true}}) {
        // Packs the row into one number for the failure text: 2 channels with 4 streams show as
        // 204.
        SCOPED_TRACE(row.channels * 100 + row.streams);
        QorvDeviceImpl device(row.channels, row.streams);
        EXPECT_EQ(device.getLiveQueueCount(), row.streams);
        // Queues count from 0, so row.streams - 1 is the last live index; a count larger than the
        // queues really made would show here.
        EXPECT_NE(device.getLiveAVQueue(row.streams - 1), nullptr);
        // A cloud device always has its playback queues.
        EXPECT_NE(device.getVodAVQueue(static_cast<unsigned>(row.channels - 1)), nullptr);
    }
}

// Covers empty input too, which has a digest of its own and is no error. The comparison is by
// bytes, so upper-case hex would fail.
TEST(CloudDeviceTest, Md5HexIsLowerCaseHex) {
    struct Row {
        QByteArray in;
        QByteArray hex;
    };
    const Row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Row& row : rows) EXPECT_EQ(md5Hex(row.in), row.hex) << row.in.toStdString();
    // The stored password form: the MD5 hex of the MD5 hex.
    EXPECT_EQ(md5Hex(md5Hex("abc")), md5Hex("900150983cd24fb0d6963f7d28e17f72"));
}

// The locale is read from the environment on each call.
struct LocaleEnvironment {
    // Saves all four variables before setting any. LC_ALL outranks the other locale variables, and
    // clearing LOCPATH keeps a value from outside from redirecting the lookup when no path is
    // given.
    explicit LocaleEnvironment(const QByteArray& all, const QByteArray& path = {}) {
        for (const char* name : {"LC_ALL", "LC_TELEPHONE", "LANG", "LOCPATH"}) {
            saved.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
        qputenv("LC_ALL", all);
        if (!path.isEmpty()) qputenv("LOCPATH", path);
    }
    // A null value means the variable was not set and is removed again; a variable that was set
    // but empty comes back as empty. Objects that overlap must therefore end in reverse order of
    // their making, as scopes give.
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved)
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
    }
    // The names are string literals, so keeping bare pointers is enough.
    std::vector<std::pair<const char*, QByteArray>> saved;
};

// A locale without a calling code gives -1 and leaves the output alone; one that has it gives 0
// and the plain digits, without a plus sign.
TEST(CloudDeviceTest, LocalCountryCode) {
    {
        // The inner braces put the old environment back before localedef starts, since a child
        // process inherits the variables of this one.
        LocaleEnvironment c("C");
        QString code = "unset";
        EXPECT_EQ(localCountryCode(code), -1);
        EXPECT_EQ(code, "unset");
        EXPECT_EQ(localCountryCodeLower(code), -1);
    }
    // A locale of our own, compiled where the test may write.
    QTemporaryDir dir;
    QProcess def;
    // The compiled locale goes into a subdirectory named zh_CN.UTF-8. That name must match the
    // LC_ALL value set below, and its parent directory is what LOCPATH has to name.
    def.start("localedef", {"-i", "zh_CN", "-f", "UTF-8", dir.filePath("zh_CN.UTF-8")});
    // waitForFinished also returns false when localedef cannot be started or runs longer than 60
    // s, and then the exit code is not looked at.
    if (!def.waitForFinished(60000) || def.exitCode() != 0)
        GTEST_SKIP() << "localedef cannot build zh_CN here (package locales missing)";
    // Declared after dir, so it is destroyed first: LOCPATH is restored before the directory it
    // points to is deleted.
    LocaleEnvironment zh("zh_CN.UTF-8", dir.path().toLocal8Bit());
#if defined(__SANITIZE_ADDRESS__)
    // glibc keeps the split LOCPATH list of each newlocale call.
    __lsan::ScopedDisabler keptByGlibc;
#endif
    QString code;
    EXPECT_EQ(localCountryCode(code), 0);
    EXPECT_EQ(code, "86");
    QString lower;
    EXPECT_EQ(localCountryCodeLower(lower), 0);
    EXPECT_EQ(lower, "86");
}

TEST(QorvDeviceParamTest, DefaultsAndMetaType) {
    const QorvDeviceParam p;
    EXPECT_TRUE(p.did.isEmpty());
    EXPECT_EQ(p.onoffLine, 1);
    EXPECT_EQ(p.netQuality, 0);
    EXPECT_EQ(p.shareState, 0);
    EXPECT_EQ(p.ties, 0);
    EXPECT_EQ(p.lastOnlineMs, 0u);
    EXPECT_EQ(p.foundTick, 0u);
    // QMetaType::type finds a name only once it is registered, so the SDK instance is asked for
    // before the lookup.
    QorvNetSDK::Instance();
    const int id = QMetaType::type("QorvDeviceParam");
    ASSERT_NE(id, QMetaType::UnknownType);
    QorvDeviceParam q;
    q.did = "d";
    // 2^40 does not fit in 32 bits, so a narrowing anywhere on the way through QVariant would
    // change it.
    q.lastOnlineMs = 1ull << 40;
    const QVariant v = QVariant::fromValue(q);
    EXPECT_EQ(v.userType(), id);
    EXPECT_EQ(v.value<QorvDeviceParam>().lastOnlineMs, 1ull << 40);
}

// Cloud id, debug title and serial number all come from the record's did, and the id is empty
// until setParam is called.
TEST(QorvDeviceImplTest, IdentityFromTheRecordAndCounts) {
    QorvDeviceImpl device(2, 4);
    EXPECT_TRUE(device.getCloudID().isEmpty());
    EXPECT_EQ(device.getParam().onoffLine, 1);
    QorvDeviceParam p;
    p.did = "QV123";
    p.name = "garden";
    p.onoffLine = 2;
    device.setParam(p);
    EXPECT_EQ(device.getCloudID(), "QV123");
    EXPECT_EQ(device.getDebugTitle(), "QV123");
    EXPECT_EQ(device.serialNumber(), "QV123");
    EXPECT_EQ(device.getParam().name, "garden");
    EXPECT_EQ(device.getStreamProtocol(), TransQorv);
    EXPECT_EQ(device.getChannelCount(), 2);
    EXPECT_EQ(device.getLensCount(), 2);
    EXPECT_EQ(device.getStreamCount(), 8);
    EXPECT_EQ(device.getStreamCountPerChannel(), 2);
    EXPECT_FALSE(device.isNeedReconnect());
    // No bound agent session here.
    EXPECT_FALSE(device.isConnectParaUsable());
}

// Just two of the six states refuse a connect. Connecting is not one of them, and it is the state
// a new device starts in.
TEST(QorvDeviceImplTest, ConnectableUnlessConnectedOrOpening) {
    QorvDeviceImpl device(1, 1);
    const std::pair<WyvChannelStatus, bool> rows[] = {
        {ConnectSucceed, false}, {StreamOpening, false}, {AbnormalDisconnect, true},
        {StreamClosed, true},    {UnknownStatus, true},  {Connecting, true},
    };
    for (const auto& [status, connectable] : rows) {
        device.setConnectStatus(status);
        EXPECT_EQ(device.isConnectable(), connectable) << status;
    }
}

// Success here says nothing about the outputs: time and disk are filled beforehand and must keep
// their values. A caller cannot take the return value as a sign that data was read.
TEST(QorvDeviceImplTest, SlotsWithoutAgentWorkSucceedWithoutEffect) {
    QorvDeviceImpl device(1, 1);
    QDateTime time(QDate(2001, 2, 3), QTime(4, 5, 6));
    WyvStorageDisk disk{};
    disk.totalSpace = 77;
    EXPECT_EQ(device.rebootDevice(0), Success);
    EXPECT_EQ(device.resetDevice(0, 1), Success);
    EXPECT_EQ(device.clearCustomData(), Success);
    EXPECT_EQ(device.getDeviceTime(time), Success);
    EXPECT_EQ(time, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(device.getStorageDiskInfo(disk), Success);
    EXPECT_EQ(disk.totalSpace, 77);
    EXPECT_EQ(device.factoryTestMic(), Success);
    EXPECT_EQ(device.lanSetFactoryTestMode(1), Success);
    // None of the calls above moves the device out of its starting state.
    EXPECT_EQ(device.getConnectStatus(), Connecting);
}

// The refusal comes through the return value alone; the progress callbacks are not run, so a
// caller that waits for a final step would wait in vain.
TEST(QorvDeviceImplTest, UpgradeAndImportsAreNotSupported) {
    QorvDeviceImpl device(1, 1);
    bool called = false;
    EXPECT_EQ(device.upgradeFirmware(QByteArray("x"), [&](WyvUpgradeFirmwareStep, unsigned) { called = true; }, 0,
                                     0, 0, 0),
              NotSupported);
    EXPECT_EQ(device.importConfigFile([&](int, WyvImportFileStep, unsigned) { called = true; }), NotSupported);
    EXPECT_EQ(device.importCustomFile([&](int, WyvImportFileStep, unsigned) { called = true; }), NotSupported);
    EXPECT_FALSE(called);
}

}  // namespace
