// The LAN device base without a network of its own: which library each
// search source is served by (seen from the library's refusal, since none
// of the LAN services runs here), the address check of Tolvan UDP finds,
// settings texts that cannot be built, and the settings line of the log
// without the protected password.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core_common/wyvmessagepara.h"
#include "drevikdevicefixture.h"

namespace {

// Builds search records by source and address, puts each into a device that is never connected,
// and calls its LAN setters. The call either fails on its own checks with Failed or BuildFailed,
// or gets as far as a library, whose refusal comes back as DeviceError. The "dk" and "tl" log
// lines tell the two libraries apart, so the tests rely on log text as much as on the result.
WyvDevSrchUserData foundBy(int source, const char* address, int peerSize = 64) {
    WyvDevSrchUserData r = lantest::drevikRecord();
    r.searchSource = source;
    // Copies at most one byte less than the field holds, so the last byte keeps the value it had
    // in the base record.
    std::strncpy(r.address, address, sizeof r.address - 1);
    std::strncpy(r.mac, "00:11:22:33:44:55", sizeof r.mac - 1);
    r.peerSize = peerSize;
    // The bytes count up from 0x40, so 64 of them end at 0x7F. A size of 0 writes none; a larger
    // size must still fit the peer field.
    for (int i = 0; i < peerSize; ++i) r.peer[i] = static_cast<uint8_t>(0x40 + i);
    return r;
}

class LanDeviceBase : public lantest::DrevikDeviceTest {
protected:
    // The record decides which library serves the device, so it must be set before a LAN call is
    // made.
    QSharedPointer<DrevikDeviceImpl> device(const WyvDevSrchUserData& record) {
        QSharedPointer<DrevikDeviceImpl> d(new DrevikDeviceImpl(1, 2));
        d->setUserName(QString::fromUtf8(lantest::kUser));
        d->setPassword(QString::fromUtf8(lantest::kPassword));
        d->setUserData(record);
        return d;
    }
};

// Sources 1 and 2 need a usable address, and without one the call ends with Failed before any
// library is asked. Sources 8, 4 and 0 go on to their library even with an empty or zero address.
TEST_F(LanDeviceBase, FactoryTestModeGoesToTheFindingLibrary) {
    struct Case {
        int source;
        const char* address;
        WyvRetError result;
        const char* line;
    } const cases[] = {
        {2, "0.0.0.0", Failed, "lan set factory test mode invalid [0.0.0.0]"},
        {1, "", Failed, "lan set factory test mode invalid []"},
        {8, "0.0.0.0", DeviceError, "dk lan set factory test mode err 103"},
        {4, "0.0.0.0", DeviceError, "tl lan set factory test mode err 104"},
        {0, "", DeviceError, "tl lan set factory test mode err 104"},
        {1, "192.168.1.20", DeviceError, "tl lan set factory test mode err 104"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " " + c.address);
        (*log_)->clear();
        // Source 0 gets no peer bytes at all, the others get 32.
        EXPECT_EQ(device(foundBy(c.source, c.address, c.source == 0 ? 0 : 32))->lanSetFactoryTestMode(1), c.result);
        EXPECT_EQ(logCount(QString::fromUtf8(c.line)), 1);
        EXPECT_EQ(logCount(QStringLiteral("(ldvastt)")), 1) << "one line per refusal";
    }
}

TEST_F(LanDeviceBase, NetworkSettingsGoToTheFindingLibrary) {
    WyvNetPara para;
    // Read from the low byte up, the bytes are 192, 168, 1 and 20, the same address the records
    // carry.
    para.ip = 0x1401A8C0;
    struct Case {
        int source;
        const char* line;
        const char* debug;
    } const cases[] = {
        {8, "--> dk lan set eth err 103", "set eth msg:"},
        {1, "tl lan set eth err 104", "tl set eth msg:"},
        {0, "tl lan set eth err 104", "tl set eth msg:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        (*log_)->clear();
        EXPECT_EQ(device(foundBy(c.source, "192.168.1.20"))->lanSetNetwork("AA:BB:CC:DD:EE:FF", para), DeviceError);
        EXPECT_EQ(logCount(QString::fromUtf8(c.line)), 1);
        // The text for source 8 is also part of the "tl" text, so the error line above is what
        // tells the libraries apart.
        EXPECT_EQ(logCount(QString::fromUtf8(c.debug)), 1);
    }
}

TEST_F(LanDeviceBase, TheSettingsLineHidesThePasswordAndItsIv) {
    WyvNetPara para;
    // DeviceError means the text was built and the library refused it, so the settings line must
    // be in the log.
    EXPECT_EQ(device(foundBy(8, "192.168.1.20"))->lanSetNetwork("AA:BB:CC:DD:EE:FF", para), DeviceError);
    QString line;
    for (const QString& m : logMessages())
        if (m.contains(QStringLiteral("set eth msg:"))) line = m;
    ASSERT_FALSE(line.isEmpty());
    EXPECT_TRUE(line.contains(QStringLiteral("\"Password\":\"***\""))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("\"EncryptKey\":\"***\""))) << qPrintable(line);
    // This is the MAC from the search record, not the one passed to the call.
    EXPECT_TRUE(line.contains(QStringLiteral("00:11:22:33:44:55"))) << "the rest stays readable";
    // Looks beyond the one settings line: masking it would not help if another message showed the
    // password.
    EXPECT_TRUE(passwordNeverLogged());
}

// A password of 63 characters makes the build fail, so the call ends before the settings line is
// written and before a library is asked; otherwise the result would be DeviceError, as in the
// tests above.
TEST_F(LanDeviceBase, APasswordThatCannotBeProtectedBuildsNothing) {
    auto d = device(foundBy(8, "192.168.1.20"));
    d->setPassword(QString(63, QLatin1Char('p')));
    EXPECT_EQ(d->lanSetNetwork("AA:BB:CC:DD:EE:FF", WyvNetPara{}), BuildFailed);
    EXPECT_EQ(logCount(QStringLiteral("lan build network 2 err -1")), 1);
    EXPECT_EQ(logCount(QStringLiteral("set eth msg:")), 0) << "nothing sent";
}

}  // namespace
