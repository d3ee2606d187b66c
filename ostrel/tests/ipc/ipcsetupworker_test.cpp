// The setup worker's device commands on scripted devices in the device
// tables: what reaches the device and in which order, look-ups that fail,
// records of the wrong type, new credentials by transport, network settings
// that could not work, and commands it has no handler for.

#include <gtest/gtest.h>

#include <QMetaMethod>

#include "core_common/wyvmessagepara.h"
#include "ipc/devptzpara.h"
#include "ipc/ipcevent.h"
#include "ipc/ipcsetupworker.h"
#include "support/setupworkerharness.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"

namespace {

using ostrel_test::DeviceTraits;
using ostrel_test::HubAnswer;
using ostrel_test::SetupWorkerHarness;
using Slot = ScriptedDevice::Slot;

// The comparison relies on the order of the Slot enumerators: PtzControl and those after it count
// as setup calls. A setup slot placed before PtzControl would be dropped here without notice, and
// tests that expect no calls would still pass.
std::vector<ScriptedDevice::Call> setupCalls(const ScriptedDevice &device)
{
    std::vector<ScriptedDevice::Call> out;
    for (const auto &c : device.calls()) {
        if (c.slot >= Slot::PtzControl) {
            out.push_back(c);
        }
    }
    return out;
}

// Each part is widened to unsigned before the shift, since 192 << 24 does not fit a signed int.
// host(192, 168, 1, 50) gives 0xC0A80132, host byte order as in the network record.
quint32 host(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

class SetupWorkerTest : public ::testing::Test
{
protected:
    // Declared before the harness and so destroyed after it: the capture is still there while the
    // harness shuts down.
    ScopedLogCapture log{{QStringLiteral("main")}};
    SetupWorkerHarness harness;
};

TEST(SetupWorkerMeta, HandleCommandIsTheOnlySlotAndTheRecordsAreRegistered)
{
    const QMetaObject &meta = IPCSetupWorker::staticMetaObject;
    QStringList methods;
    // methodOffset() skips what QObject brings along, so the list holds the worker's own signals,
    // slots and invokables. Adding one, or changing a parameter type of handleCommand, changes
    // this list.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    }
    EXPECT_EQ(methods, QStringList{QStringLiteral("handleCommand(SetupCommand,QVariant,QVariant,QVariant)")});
    SetupWorkerHarness harness;
    // The look-up by name comes after the harness is built, so a registration made while the
    // worker is set up counts. An unregistered name gives UnknownType.
    EXPECT_NE(QMetaType::type("DevPtzPara"), int(QMetaType::UnknownType));
    EXPECT_EQ(harness.worker().handlers.size(), 15);
    EXPECT_EQ(harness.worker().id.size(), 32);
}

// No result is scripted, so the device refuses each of the five commands. They still all arrive,
// in the order they were sent: a refusal is logged and does not hold up the next command.
TEST_F(SetupWorkerTest, DeviceCommandsReachTheDeviceInOrder)
{
    auto cam = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-ORDER")});
    const QString sn = QStringLiteral("SN-ORDER");
    // The record's three fields arrive as mode, param1 and param2: {3, 128, 0} is checked below as
    // 3, 128 and 0.
    harness.send(CMD_PTZ_CONTROL, sn, QVariant::fromValue(DevPtzPara{3, 128, 0}));
    harness.send(CMD_REBOOT, sn);
    harness.send(CMD_FULL_RECOVERY, sn);
    harness.send(CMD_SIMPLE_RECOVERY, sn);
    harness.send(CMD_SYNC_TIME, sn);
    ASSERT_TRUE(harness.drain());

    const auto calls = setupCalls(*cam.device);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].slot, Slot::PtzControl);
    EXPECT_EQ(calls[0].mode, 3);
    EXPECT_EQ(calls[0].param1, 128);
    EXPECT_EQ(calls[0].param2, 0);
    EXPECT_EQ(calls[0].channel, 0);
    EXPECT_EQ(calls[1].slot, Slot::Reboot);
    EXPECT_EQ(calls[1].channel, 0);
    EXPECT_EQ(calls[2].slot, Slot::Reset);
    // Both recoveries use the Reset slot and differ only in the mode: 1 for the full one, 0 for
    // the simple one. Swapping them would change what is erased without any error, so the order of
    // sending, full first, matters to these checks.
    EXPECT_EQ(calls[2].mode, 1);
    EXPECT_EQ(calls[3].slot, Slot::Reset);
    EXPECT_EQ(calls[3].mode, 0);
    EXPECT_EQ(calls[4].slot, Slot::SyncTime);
    // The scripted device refuses (5): each command logs its failure.
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) ptz ctrl err 5")), 1);
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) reboot dev err 5")), 1);
    // Two lines, because the full and the simple recovery log the same text.
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) reset dev err 5")), 2);
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) sync dev time err 5")), 1);
    // Nothing answers on the hub for these commands.
    EXPECT_TRUE(harness.hub().of(HubAnswer::CmdResult).empty());
}

TEST_F(SetupWorkerTest, AcceptedCommandsLogNothing)
{
    auto cam = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-OK")});
    for (Slot slot : {Slot::PtzControl, Slot::Reboot, Slot::Reset, Slot::SyncTime}) {
        cam.device->setDefault(slot, Success);
    }
    for (SetupCommand cmd : {CMD_PTZ_CONTROL, CMD_SYNC_TIME, CMD_REBOOT, CMD_SIMPLE_RECOVERY, CMD_FULL_RECOVERY}) {
        // Each command gets the PTZ record, though it belongs to the first one only; the others
        // reach the device all the same.
        harness.send(cmd, QStringLiteral("SN-OK"), QVariant::fromValue(DevPtzPara{1, 128, 0}));
    }
    ASSERT_TRUE(harness.drain());
    // The count is needed beside the log check: a command that got lost would leave no error line
    // either.
    EXPECT_EQ(setupCalls(*cam.device).size(), 5u);
    EXPECT_EQ(log->count(QStringLiteral("err ")), 0);
}

// Each command looks in one table only. The six in the loop and CMD_ONE_CLICK_SETUP_IP look among
// the added devices, CMD_SET_NET and CMD_NETWORK_ADAPTION among the search results, so a serial in
// the other table counts as unknown.
TEST_F(SetupWorkerTest, AnUnknownSerialIsLoggedAndNothingIsSent)
{
    auto cam = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-KNOWN")});
    // A device only among the search results is not an added one.
    auto found = harness.add(DEV_LIST_SEARCHED, {QStringLiteral("SN-FOUND")});
    for (SetupCommand cmd : {CMD_PTZ_CONTROL, CMD_SYNC_TIME, CMD_REBOOT, CMD_SIMPLE_RECOVERY, CMD_FULL_RECOVERY,
                             CMD_RESET_CONN_PARAM}) {
        harness.send(cmd, QStringLiteral("SN-MISSING"), QStringLiteral("u"), QStringLiteral("p"));
        harness.send(cmd, QStringLiteral("SN-FOUND"), QStringLiteral("u"), QStringLiteral("p"));
    }
    harness.send(CMD_SET_NET, QStringLiteral("SN-KNOWN"), QVariant::fromValue(WyvNetPara{}));
    harness.send(CMD_NETWORK_ADAPTION, QStringLiteral("SN-KNOWN"));
    harness.send(CMD_ONE_CLICK_SETUP_IP, QStringLiteral("SN-FOUND"));
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(setupCalls(*cam.device).empty());
    EXPECT_TRUE(setupCalls(*found.device).empty());
    // SN-MISSING fails once for each of the six commands in the loop. SN-FOUND fails those six and
    // the one-click setup, which makes 7, and SN-KNOWN fails the two that search the other table.
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) SN-MISSING not find")), 6);
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) SN-FOUND not find")), 7);
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) SN-KNOWN not find")), 2);
    // The credentials sent for the unknown serials must not end up on the device that does exist.
    EXPECT_EQ(cam.handle->getUserName(), QString());
}

TEST_F(SetupWorkerTest, APtzValueThatIsNoRecordStopsTheMove)
{
    auto cam = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-PTZ")});
    // No value, a number, a text and a record of another type. The last has non-zero fields, so
    // its bytes would show in the call if it were read as a PTZ record.
    const QVariant notRecords[] = {QVariant(), QVariant(42), QVariant(QStringLiteral("up")),
                                   QVariant::fromValue(WyvNetPara{0, 1, 2, 3, 4, 5, 6})};
    for (const QVariant &v : notRecords) {
        harness.send(CMD_PTZ_CONTROL, QStringLiteral("SN-PTZ"), v);
    }
    ASSERT_TRUE(harness.drain());
    const auto calls = setupCalls(*cam.device);
    // The command is not dropped: each of the four values still leads to a call, with the mode and
    // both parameters at zero.
    ASSERT_EQ(calls.size(), 4u);
    for (const auto &c : calls) {
        EXPECT_EQ(c.slot, Slot::PtzControl);
        EXPECT_EQ(c.mode, 0);
        EXPECT_EQ(c.param1, 0);
        EXPECT_EQ(c.param2, 0);
    }
}

// The serial is known and the record is valid, so only the missing handler can explain why the
// first command leaves no call on the device.
TEST_F(SetupWorkerTest, CommandsWithoutAHandlerAreIgnored)
{
    auto cam = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-IGN")});
    // 15 is the one value past the table that the enum's type can hold.
    harness.send(SetupCommand(15), QStringLiteral("SN-IGN"), QVariant::fromValue(DevPtzPara{3, 128, 0}));
    // Only the reboot is made to succeed; a PTZ call would still be recorded as a refused one and
    // raise the count below.
    cam.device->setDefault(Slot::Reboot, Success);
    harness.send(CMD_REBOOT, QStringLiteral("SN-IGN"));
    ASSERT_TRUE(harness.drain());
    const auto calls = setupCalls(*cam.device);
    ASSERT_EQ(calls.size(), 1u);  // the worker went on with the next command
    EXPECT_EQ(calls[0].slot, Slot::Reboot);
    EXPECT_EQ(harness.hub().answers().size(), 1u);  // the marker's answer only
}

// The new account is stored on all three devices whatever their state. The reconnect is a
// CMD_CONNECT sent through the hub, not a call on the device, and goes out only for the one that
// can connect.
TEST_F(SetupWorkerTest, NewCredentialsReconnectADrevikDeviceOnlyWhenItCanConnect)
{
    auto idle = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-DRV-NO")});
    auto ready = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-DRV-YES")});
    auto usableOnly = harness.add(DEV_LIST_ADDED, {QStringLiteral("SN-DRV-HALF")});
    // Both flags are needed: SN-DRV-HALF has only the first one set and gets no CMD_CONNECT, just
    // like SN-DRV-NO, which has neither set here.
    ready.device->setConnectable(true, true);
    usableOnly.device->setConnectable(true, false);
    for (const char *sn : {"SN-DRV-NO", "SN-DRV-YES", "SN-DRV-HALF"}) {
        harness.send(CMD_RESET_CONN_PARAM, QString::fromLatin1(sn), QStringLiteral("operator"),
                     QStringLiteral("N3w-Secret"));
    }
    ASSERT_TRUE(harness.drain());
    for (const auto *cam : {&idle, &ready, &usableOnly}) {
        EXPECT_EQ(cam->handle->getUserName(), QStringLiteral("operator"));
        EXPECT_EQ(cam->handle->getPassword(), QStringLiteral("N3w-Secret"));
        EXPECT_TRUE(setupCalls(*cam->device).empty());  // no reset of the connection itself
    }
    const auto sent = harness.hub().of(HubAnswer::SendCommand);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, int(CMD_CONNECT));
    EXPECT_EQ(sent[0].sn, QStringLiteral("SN-DRV-YES"));
    // The password passes through the worker as a command argument and must not show up in a log
    // line.
    EXPECT_FALSE(log->contains(QStringLiteral("N3w-Secret")));
}

// The connection comes first, then the streams channel by channel: two channels with two streams
// each make 1 + 4 = 5 calls. A refusing stream is logged and the loop goes on, so the others still
// get the new account.
TEST_F(SetupWorkerTest, NewCredentialsResetEveryStreamOfATolvanDeviceAndGoOnPastARefusal)
{
    DeviceTraits traits{QStringLiteral("SN-TLV")};
    traits.transport = TransTolvan;
    traits.channels = 2;
    traits.streams = 2;
    auto cam = harness.add(DEV_LIST_ADDED, traits);
    cam.device->setDefault(Slot::ResetConnectParam, Success);
    cam.device->setDefault(Slot::ResetStreamParam, Success);
    // Scripted results are used up in order before the default applies. Channel 0 stream 0
    // succeeds, channel 0 stream 1 answers NotConnected, and both streams of channel 1 fall back
    // to Success.
    cam.device->script(Slot::ResetStreamParam, {Success, NotConnected});  // the second stream refuses
    harness.send(CMD_RESET_CONN_PARAM, QStringLiteral("SN-TLV"), QStringLiteral("u2"), QStringLiteral("p2"));
    ASSERT_TRUE(harness.drain());

    const auto calls = setupCalls(*cam.device);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].slot, Slot::ResetConnectParam);
    // Pairs of channel and stream, in the order the calls must come.
    const std::pair<int, int> order[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i + 1].slot, Slot::ResetStreamParam);
        EXPECT_EQ(calls[i + 1].channel, order[i].first);
        EXPECT_EQ(calls[i + 1].stream, order[i].second);
    }
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) reset stream param err ") + QString::number(NotConnected)), 1);
    // This transport takes the account over the existing connection, so no CMD_CONNECT is sent.
    EXPECT_TRUE(harness.hub().of(HubAnswer::SendCommand).empty());
}

TEST_F(SetupWorkerTest, ARefusedConnectionResetSkipsTheStreams)
{
    DeviceTraits tolvan{QStringLiteral("SN-TLV-NO")};
    tolvan.transport = TransTolvan;
    // Left with the default refusal, so the connection reset fails and the streams must not be
    // tried.
    auto cam = harness.add(DEV_LIST_ADDED, tolvan);
    DeviceTraits rtsp{QStringLiteral("SN-RTSP")};
    rtsp.transport = TransRtsp;
    auto other = harness.add(DEV_LIST_ADDED, rtsp);
    // This one accepts the reset, so the missing stream calls below come from its transport and
    // not from a refusal.
    other.device->setDefault(Slot::ResetConnectParam, Success);
    harness.send(CMD_RESET_CONN_PARAM, QStringLiteral("SN-TLV-NO"), QStringLiteral("u"), QStringLiteral("p"));
    harness.send(CMD_RESET_CONN_PARAM, QStringLiteral("SN-RTSP"), QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_TRUE(harness.drain());
    const auto calls = setupCalls(*cam.device);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, Slot::ResetConnectParam);
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) reset connect param err 5")), 1);
    // Another transport resets the connection only.
    const auto otherCalls = setupCalls(*other.device);
    ASSERT_EQ(otherCalls.size(), 1u);
    EXPECT_EQ(otherCalls[0].slot, Slot::ResetConnectParam);
}

// CMD_SET_NET looks among the search results, so the device is added there. The fields must arrive
// unchanged, together with the worker's id as the requester.
TEST_F(SetupWorkerTest, NetworkSettingsGoToAFoundDeviceWithTheWorkersId)
{
    auto cam = harness.add(DEV_LIST_SEARCHED, {QStringLiteral("SN-NET")});
    cam.device->setDefault(Slot::LanSetNetwork, Success);
    WyvNetPara para;
    para.dhcp = 0;
    para.ip = host(192, 168, 1, 50);
    para.submask = host(255, 255, 255, 0);
    para.gateway = host(192, 168, 1, 1);
    para.dns = host(192, 168, 1, 53);
    harness.send(CMD_SET_NET, QStringLiteral("SN-NET"), QVariant::fromValue(para));
    WyvNetPara dhcp;
    // The address and mask stay unset, yet the record is sent on: with dhcp at 1 the check that
    // refuses such values does not apply.
    dhcp.dhcp = 1;  // the device takes what its DHCP server gives
    harness.send(CMD_SET_NET, QStringLiteral("SN-NET"), QVariant::fromValue(dhcp));
    ASSERT_TRUE(harness.drain());
    const auto calls = setupCalls(*cam.device);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].requester, harness.worker().id.toStdString());
    EXPECT_EQ(calls[0].net.ip, para.ip);
    EXPECT_EQ(calls[0].net.submask, para.submask);
    EXPECT_EQ(calls[0].net.gateway, para.gateway);
    EXPECT_EQ(calls[0].net.dns, para.dns);
    EXPECT_EQ(calls[0].net.dhcp, 0);
    EXPECT_EQ(calls[1].net.dhcp, 1);
    EXPECT_EQ(log->count(QStringLiteral("lan set net err")), 0);
}

TEST_F(SetupWorkerTest, NetworkSettingsThatWouldCutTheCameraOffAreRefused)
{
    auto cam = harness.add(DEV_LIST_SEARCHED, {QStringLiteral("SN-BAD")});
    // The device would accept anything, so a refusal here can only come from the worker.
    cam.device->setDefault(Slot::LanSetNetwork, Success);
    struct Case {
        quint32 ip, mask;
    };
    const quint32 mask24 = host(255, 255, 255, 0);
    // Each entry spoils either the address or the mask and keeps the other valid, so no check can
    // hide behind another. The last mask is 0xFF00FF00, whose one bits are not in a single run
    // from the top.
    const Case refused[] = {
        {0, mask24},                                   // the zero record's address
        {0xffffffffu, mask24},                         // broadcast address
        {host(192, 168, 1, 50), 0},                    // no mask
        {host(192, 168, 1, 50), 0xffffffffu},          // all ones
        {host(192, 168, 1, 50), host(255, 0, 255, 0)}, // a mask with holes
    };
    for (const Case &c : refused) {
        WyvNetPara para;
        para.ip = c.ip;
        para.submask = c.mask;
        harness.send(CMD_SET_NET, QStringLiteral("SN-BAD"), QVariant::fromValue(para));
    }
    harness.send(CMD_SET_NET, QStringLiteral("SN-BAD"));  // no record at all: zeros
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(setupCalls(*cam.device).empty());
    // Five cases and the command without a record make six lines. The search stops before the
    // result number, so it matches whichever one is logged.
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) lan set net err ")), 6);
}

// Only the address and the mask are filled in, and the settings still reach the device: an unset
// gateway or name server is no reason for the worker to refuse them. The error comes from the
// device here.
TEST_F(SetupWorkerTest, ADeviceRefusingTheSettingsIsLoggedWithItsResult)
{
    auto cam = harness.add(DEV_LIST_SEARCHED, {QStringLiteral("SN-REF")});
    cam.device->setDefault(Slot::LanSetNetwork, DeviceError);
    WyvNetPara para;
    para.ip = host(10, 0, 0, 9);
    para.submask = host(255, 255, 0, 0);
    harness.send(CMD_SET_NET, QStringLiteral("SN-REF"), QVariant::fromValue(para));
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(setupCalls(*cam.device).size(), 1u);
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) lan set net err ") + QString::number(DeviceError)), 1);
}

}  // namespace
