// The client's device tables: the three device hashes, the lost-device set,
// the run-state and cloud-offline tables, the groups, the channel summary
// and the status texts. Devices are real facades over scripted devices.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTranslator>

#include "app/appdata.h"
#include "ipc/ipchelper.h"
#include "scripted_device/scriptedstreamdevice.h"
#include "support/devicehandles.h"
#include "support/qtprinters.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"

using ostrel_test::DeviceFields;
using ostrel_test::makeDevice;

namespace {

// Leaves the process-wide tables as empty as it found them.
class DeviceTables : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (DevListIndex index : {DEV_LIST_SEARCHED, DEV_LIST_ADDED, DEV_LIST_MANUAL}) {
            for (const auto &dev : IPCHelper::getDevices(index)) {
                IPCHelper::removeDevice(index, dev->serialNumber());
            }
        }
        for (const auto &dev : lost) {
            IPCHelper::removeLostDevice(dev);
        }
        AppData::setGroups({});
    }

    int warnings(const QString &text) { return log.capture().count(QStringLiteral("(ihpr) ") + text, Logger::Warning); }

    QList<QSharedPointer<WyvNetDevice>> lost;
    ScopedLogCapture log{{QStringLiteral("main")}};
};

class ContextTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "IPCHelper") != 0) {
            return QString();
        }
        return QStringLiteral("tr:") + QString::fromUtf8(sourceText);
    }
};

struct ScopedTranslator {
    ScopedTranslator() { QCoreApplication::installTranslator(&translator); }
    ~ScopedTranslator() { QCoreApplication::removeTranslator(&translator); }
    ContextTranslator translator;
};

}  // namespace

// ---- device hashes ----

TEST_F(DeviceTables, ASecondInsertUnderOneSerialKeepsTheFirstHandle)
{
    auto first = makeDevice({QStringLiteral("SN-DUP")});
    auto second = makeDevice({QStringLiteral("SN-DUP")});
    EXPECT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, first));
    EXPECT_FALSE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, second));
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_ADDED, QStringLiteral("SN-DUP")), first);
    // Another table is another key space.
    EXPECT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, second));
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, QStringLiteral("SN-DUP")), second);
}

TEST_F(DeviceTables, NullHandlesAndEmptySerialsAreRefused)
{
    EXPECT_FALSE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, {}));
    EXPECT_FALSE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, makeDevice({QString()})));
    EXPECT_EQ(warnings(QStringLiteral("dev is null")), 2);
    EXPECT_TRUE(IPCHelper::getDevices(DEV_LIST_ADDED).isEmpty());
}

TEST_F(DeviceTables, AddedLookupsPreferTheAddedTable)
{
    auto added = makeDevice({QStringLiteral("SN-BOTH"), QStringLiteral("10.0.0.5")});
    auto manual = makeDevice({QStringLiteral("SN-BOTH"), QStringLiteral("10.0.0.5")});
    auto onlyManual = makeDevice({QStringLiteral("SN-MAN"), QStringLiteral("10.0.0.6")});
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_MANUAL, manual));
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_MANUAL, onlyManual));
    EXPECT_EQ(IPCHelper::getAddedDevice(QStringLiteral("SN-BOTH")), manual);
    EXPECT_EQ(IPCHelper::getAllDevices().size(), 2) << "an empty added table gives the manual ones";

    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, added));
    EXPECT_EQ(IPCHelper::getAddedDevice(QStringLiteral("SN-BOTH")), added);
    EXPECT_EQ(IPCHelper::getAddedDevice(QStringLiteral("SN-MAN")), onlyManual);
    EXPECT_EQ(IPCHelper::getAddedDeviceByIp(QStringLiteral("10.0.0.5")), added);
    EXPECT_EQ(IPCHelper::getAddedDeviceByIp(QStringLiteral("10.0.0.6")), onlyManual);
    EXPECT_TRUE(IPCHelper::getAddedDevice(QStringLiteral("SN-NONE")).isNull());

    const auto all = IPCHelper::getAllDevices();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.first(), added) << "the added devices come first";

    IPCHelper::removeAddedDevice(QStringLiteral("SN-BOTH"));
    EXPECT_TRUE(IPCHelper::getAddedDevice(QStringLiteral("SN-BOTH")).isNull()) << "gone from both tables";
    EXPECT_EQ(IPCHelper::getAllDevices().size(), 1);
}

TEST_F(DeviceTables, AddressLookupsMatchTheTextExactly)
{
    auto dev = makeDevice({QStringLiteral("SN-IP"), QStringLiteral("192.168.1.5")});
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, dev));
    EXPECT_EQ(IPCHelper::getDeviceByIp(DEV_LIST_SEARCHED, QStringLiteral("192.168.1.5")), dev);
    for (const char *other : {"192.168.1.50", "192.168.1.", " 192.168.1.5", "192.168.001.005", ""}) {
        EXPECT_TRUE(IPCHelper::getDeviceByIp(DEV_LIST_SEARCHED, QString::fromLatin1(other)).isNull()) << other;
    }
    EXPECT_TRUE(IPCHelper::getDeviceByIp(DEV_LIST_ADDED, QStringLiteral("192.168.1.5")).isNull());
}

TEST_F(DeviceTables, CopiesOfATableOutliveItsEntries)
{
    auto dev = makeDevice({QStringLiteral("SN-COPY")});
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev));
    const auto hash = IPCHelper::getDeviceHash(DEV_LIST_ADDED);
    QWeakPointer<WyvNetDevice> watch = dev;
    dev.reset();
    IPCHelper::removeDevice(DEV_LIST_ADDED, QStringLiteral("SN-COPY"));
    IPCHelper::removeDevice(DEV_LIST_ADDED, QStringLiteral("SN-COPY"));  // absent: nothing
    ASSERT_EQ(hash.size(), 1);
    EXPECT_FALSE(watch.isNull()) << "the copy still holds the device";
    EXPECT_EQ(hash.value(QStringLiteral("SN-COPY"))->serialNumber(), QStringLiteral("SN-COPY"));
}

// ---- lost devices ----

TEST_F(DeviceTables, LostDevicesAreKeptByIdentity)
{
    auto a = makeDevice({QStringLiteral("SN-LOST")});
    auto b = makeDevice({QStringLiteral("SN-LOST")});
    lost << a << b;
    IPCHelper::addLostDevice(a);
    IPCHelper::addLostDevice(b);
    IPCHelper::addLostDevice(a);  // the same object once
    auto found = IPCHelper::getLostDevice(QStringLiteral("SN-LOST"));
    ASSERT_TRUE(found == a || found == b);

    IPCHelper::removeLostDevice(found);
    auto remaining = IPCHelper::getLostDevice(QStringLiteral("SN-LOST"));
    ASSERT_FALSE(remaining.isNull()) << "the other object stays";
    EXPECT_NE(remaining, found);
    IPCHelper::removeLostDevice(remaining);
    EXPECT_TRUE(IPCHelper::getLostDevice(QStringLiteral("SN-LOST")).isNull());

    QWeakPointer<WyvNetDevice> watch = a;
    IPCHelper::addLostDevice(a);
    lost.clear();
    a.reset();
    b.reset();
    found.reset();
    remaining.reset();
    EXPECT_FALSE(watch.isNull()) << "the set keeps its device alive";
    IPCHelper::removeLostDevice(watch.toStrongRef());
    EXPECT_TRUE(watch.isNull()) << "and lets it go with its last reference";
}

// ---- run state ----

TEST_F(DeviceTables, FlagsOrInAndAndOut)
{
    const QString sn = QStringLiteral("SN-FLAGS");
    EXPECT_EQ(IPCHelper::getDeviceFlags(sn), 0);
    EXPECT_TRUE(IPCHelper::setDeviceFlags(sn, DEV_FLAG_PREVIEW));
    EXPECT_TRUE(IPCHelper::setDeviceFlags(sn, DEV_FLAG_TALK | DEV_FLAG_VOICE));
    EXPECT_EQ(IPCHelper::getDeviceFlags(sn), DEV_FLAG_PREVIEW | DEV_FLAG_TALK | DEV_FLAG_VOICE);
    EXPECT_TRUE(IPCHelper::clearDeviceFlags(sn, DEV_FLAG_TALK | DEV_FLAG_RECORD));
    EXPECT_EQ(IPCHelper::getDeviceFlags(sn), DEV_FLAG_PREVIEW | DEV_FLAG_VOICE);
    // Status fields of the record are apart from the flags.
    EXPECT_TRUE(IPCHelper::setDeviceConnectStatus(sn, ConnectSucceed));
    EXPECT_TRUE(IPCHelper::setDeviceChannelStatus(sn, AuthFail));
    EXPECT_EQ(IPCHelper::getDeviceConnectStatus(sn), ConnectSucceed);
    EXPECT_EQ(IPCHelper::getDeviceChannelStatus(sn), AuthFail);
    EXPECT_EQ(IPCHelper::getDeviceFlags(sn), DEV_FLAG_PREVIEW | DEV_FLAG_VOICE);
    IPCHelper::clearDeviceFlags(sn, ~0);
}

TEST_F(DeviceTables, AnUnknownSerialReadsZeroEverywhere)
{
    const QString sn = QStringLiteral("SN-NEVER-SEEN");
    EXPECT_EQ(IPCHelper::getDeviceFlags(sn), 0);
    EXPECT_EQ(IPCHelper::getDeviceConnectStatus(sn), Connecting);
    EXPECT_EQ(IPCHelper::getDeviceChannelStatus(sn), Connecting);
    EXPECT_FALSE(IPCHelper::isCloudDeviceOffline(sn));
    EXPECT_FALSE(IPCHelper::isCloudDeviceOffline(sn));
    IPCHelper::setCloudDeviceOffline(sn, true);
    EXPECT_TRUE(IPCHelper::isCloudDeviceOffline(sn));
    IPCHelper::removeAddedDevice(sn);  // also forgets the cloud-offline entry
    EXPECT_FALSE(IPCHelper::isCloudDeviceOffline(sn));
}

// ---- summary and texts ----

TEST_F(DeviceTables, TheChannelSummaryTakesTheLastChannelsFailure)
{
    struct Case {
        const char *name;
        std::vector<std::tuple<int, int, WyvChannelStatus>> statuses;
        WyvChannelStatus expected;
    };
    const Case cases[] = {
        {"all connected", {}, ConnectSucceed},
        {"a later channel replaces an earlier one", {{0, 1, ConnectTimeout}, {1, 0, AbnormalDisconnect}}, AbnormalDisconnect},
        {"the first failing stream of a channel", {{1, 0, AuthFail}, {1, 1, NoMemory}}, AuthFail},
        {"an earlier channel stands when later ones connect", {{0, 0, ExceedConnLimit}}, ExceedConnLimit},
    };
    for (const Case &c : cases) {
        ScriptedStreamDevice *streams = nullptr;
        auto dev = ostrel_test::makeStreamDevice({QStringLiteral("SN-SUM"), {}, {}, {}, {}, {}, 2, 2}, &streams);
        for (const auto &[channel, stream, status] : c.statuses) {
            streams->setStreamStatusOf(channel, stream, status);
        }
        EXPECT_EQ(IPCHelper::getDevChannelsConnectStatus(dev), c.expected) << c.name;
    }
    // Another transport is summarised as connected, whatever its streams say.
    EXPECT_EQ(IPCHelper::getDevChannelsConnectStatus(makeDevice({QStringLiteral("SN-DREVIK")})), ConnectSucceed);
    EXPECT_EQ(IPCHelper::getDevChannelsConnectStatus({}), StreamInvalid);
    EXPECT_EQ(warnings(QStringLiteral("dev is null")), 1);
}

TEST_F(DeviceTables, StatusTextsAndTheirTranslations)
{
    const std::pair<int, const char *> texts[] = {
        {1, "ConnectSucceed"},    {2, "NoChannelService"}, {3, "ExceedConnLimit"},    {5, "AuthFail"},
        {6, "ConnectTimeout"},    {8, "MasterDisconnect"}, {9, "AbnormalDisconnect"}, {10, "NoMemory"},
        {11, "DeviceUpgrading"},  {0, "Connecting"},       {4, "Connecting"},         {7, "Connecting"},
        {12, "Connecting"},       {15, "Connecting"},      {17, "Connecting"},        {-1, "Connecting"},
        {65535, "Connecting"},
    };
    for (const auto &[status, text] : texts) {
        EXPECT_EQ(IPCHelper::getChannelStatusText(status), QString::fromLatin1(text)) << status;
    }
    ScopedTranslator translated;
    for (const auto &[status, text] : texts) {
        EXPECT_EQ(IPCHelper::getChannelStatusText(status), QStringLiteral("tr:") + QString::fromLatin1(text))
            << status;
    }
}

TEST_F(DeviceTables, UuidsAreUpperCaseHexWithoutBraces)
{
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
    const QString a = IPCHelper::createUuid();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, IPCHelper::createUuid());
}

// ---- groups (no database open: only the list is checked here) ----

TEST_F(DeviceTables, GroupsStayUniqueAndFollowEveryChangeInAppData)
{
    IPCHelper::addGroup(QStringLiteral("Yard"), false);
    IPCHelper::addGroup(QStringLiteral("Yard"), false);
    IPCHelper::addGroup(QStringLiteral("Hall \"A\""), false);
    EXPECT_EQ(IPCHelper::getGroupNames(), (QStringList{"Yard", "Hall \"A\""}));
    EXPECT_EQ(AppData::groups().size(), 2);

    IPCHelper::renameGroup(QStringLiteral("Yard"), QStringLiteral("Garden"));
    IPCHelper::renameGroup(QStringLiteral("Nowhere"), QStringLiteral("Else"));
    EXPECT_EQ(IPCHelper::getGroupNames(), (QStringList{"Garden", "Hall \"A\""}));
    EXPECT_EQ(AppData::groups().first().name, QStringLiteral("Garden"));

    IPCHelper::removeGroup(QStringLiteral("Hall \"A\""));
    IPCHelper::removeGroup(QStringLiteral("Hall \"A\""));
    EXPECT_EQ(IPCHelper::getGroupNames(), QStringList{"Garden"});
    EXPECT_EQ(AppData::groups().size(), 1);
    EXPECT_TRUE(IPCHelper::isGroupExist(QStringLiteral("Garden")));
    EXPECT_FALSE(IPCHelper::isGroupExist(QStringLiteral("garden")));
    EXPECT_FALSE(IPCHelper::isGroupExist(QString()));
}

TEST_F(DeviceTables, BothStoredFormsOfTheDefaultGroupMeanTheTranslatedOne)
{
    ScopedTranslator translated;
    const QString shown = QStringLiteral("tr:Default");
    for (const QString &stored : {QStringLiteral("Default"), QStringLiteral("默认组")}) {
        QString name = stored;
        IPCHelper::translateDefaultGroupName(name);
        EXPECT_EQ(name, shown);
    }
    for (const QString &other : {QStringLiteral("default"), QStringLiteral("All"), QString(), QStringLiteral("默认")}) {
        QString name = other;
        IPCHelper::translateDefaultGroupName(name);
        EXPECT_EQ(name, other);
    }
    EXPECT_FALSE(IPCHelper::isGroupExist(QStringLiteral("默认组")));
    IPCHelper::addGroup(shown, false);
    EXPECT_TRUE(IPCHelper::isGroupExist(QStringLiteral("默认组")));
    EXPECT_TRUE(IPCHelper::isGroupExist(QStringLiteral("Default")));
    EXPECT_TRUE(IPCHelper::isGroupExist(shown));
}
