/*
 * Drives a setup worker over the process-wide hub and collects what comes back. send() emits a
 * command on the hub, the recorder's lambdas turn the answering signals into HubAnswer entries,
 * and until() pumps events while a test waits for them. Because the lambdas have the recorder as
 * context object, signals emitted on another thread are queued to the recorder's thread, so they
 * are not recorded until events are pumped there.
 */
#include "setupworkerharness.h"

#include "ipc/ipcevent.h"
#include "support/devicehandles.h"
#include "testsupport/wait_qt.h"

namespace ostrel_test {

namespace {

// drain() builds its file names on this prefix and HubRecorder::of() filters by it, so both must
// keep using the same text.
const QString kMarkerPrefix = QStringLiteral("marker-file-that-is-not-there-");

}  // namespace

HubRecorder::HubRecorder()
{
    IPCEvent *hub = IPCEvent::Instance();
    connect(hub, &IPCEvent::sig_cmdResult, this, [this](QString sn, int lvl, QString text, bool popup) {
        got.push_back({HubAnswer::CmdResult, sn, lvl, text, popup, false, -1});
    });
    connect(hub, &IPCEvent::sig_upgradeDone, this,
            [this](QString sn, bool ok) { got.push_back({HubAnswer::UpgradeDone, sn, 0, {}, false, ok, -1}); });
    connect(hub, &IPCEvent::sig_upgradeAbort, this,
            [this] { got.push_back({HubAnswer::UpgradeAbort, {}, 0, {}, false, false, -1}); });
    connect(hub, &IPCEvent::sig_checkLocalUpgradeFileResult, this, [this](QString file, bool ok) {
        got.push_back({HubAnswer::CheckFileResult, file, 0, {}, false, ok, -1});
    });
    connect(hub, &IPCEvent::sig_queryLatestFwInfoResult, this,
            [this](bool ok) { got.push_back({HubAnswer::QueryResult, {}, 0, {}, false, ok, -1}); });
    // This is sig_sendCommand, not the sig_sendCommand2 that send() emits, so the harness's own
    // commands are not recorded here.
    connect(hub, &IPCEvent::sig_sendCommand, this, [this](DaemonCommand cmd, QVariant var1, QVariant, QVariant) {
        got.push_back({HubAnswer::SendCommand, var1.toString(), 0, {}, false, false, int(cmd)});
    });
}

std::vector<HubAnswer> HubRecorder::of(HubAnswer::Kind kind) const
{
    std::vector<HubAnswer> out;
    for (const HubAnswer &a : got) {
        // The harness's own marker answers are not the worker's.
        if (a.kind == kind && !(kind == HubAnswer::CheckFileResult && a.sn.startsWith(kMarkerPrefix))) {
            out.push_back(a);
        }
    }
    return out;
}

QStringList HubRecorder::linesOf(const QString &sn) const
{
    QStringList out;
    for (const HubAnswer &a : got) {
        if (a.kind == HubAnswer::CmdResult && a.sn == sn) {
            out << a.text;
        }
    }
    return out;
}

// The recorder is declared before the worker, so it is already connected when the worker starts.
SetupWorkerHarness::SetupWorkerHarness() : setup(std::make_unique<IPCSetupWorker>())
{
    setup->start();
}

SetupWorkerHarness::~SetupWorkerHarness()
{
    stop();
    // The worker is destroyed before its devices leave the tables.
    setup.reset();
    for (const auto &entry : added) {
        IPCHelper::removeDevice(entry.first, entry.second);
    }
}

void SetupWorkerHarness::stop()
{
    setup->stop();
}

ScriptedHandle SetupWorkerHarness::add(DevListIndex index, const DeviceTraits &traits)
{
    auto *device = new ScriptedStreamDevice(traits.channels, traits.streams);
    WyvDevSrchUserData record = device->getUserData();
    putText(record.serialNo, traits.sn);
    putText(record.address, traits.ip);
    putText(record.deviceModel, traits.model);
    putText(record.deviceModel2, traits.model);
    putText(record.softwareVersion, traits.version);
    record.odm = traits.odm;
    record.channelNum = traits.channels;
    record.streamNumPerChannel = traits.streams;
    record.streamCount = traits.channels * traits.streams;
    device->setUserData(record);
    device->setTransport(traits.transport);
    ScriptedHandle made{QSharedPointer<WyvNetDevice>::create(QSharedPointer<DeviceAbstract>(device)), device};
    if (IPCHelper::insertDeviceToHash(index, made.handle)) {
        // Noted only when the insertion succeeded, so the destructor does not remove an entry this
        // harness did not put in.
        added.emplace_back(index, traits.sn);
    }
    return made;
}

void SetupWorkerHarness::send(SetupCommand cmd, const QVariant &var1, const QVariant &var2, const QVariant &var3)
{
    emit IPCEvent::Instance()->sig_sendCommand2(cmd, var1, var2, var3);
}

bool SetupWorkerHarness::drain()
{
    // The counter gives each call its own name, ending in 1, 2 and so on, so an answer left over
    // from an earlier drain() cannot satisfy this one.
    const QString name = kMarkerPrefix + QString::number(++markers);
    send(CMD_CHECK_LOCAL_UPGRADE_FILE, name);
    return until([&] {
        for (const HubAnswer &a : recorder.answers()) {
            if (a.kind == HubAnswer::CheckFileResult && a.sn == name) {
                return true;
            }
        }
        return false;
    });
}

bool SetupWorkerHarness::until(const std::function<bool()> &done)
{
    return ostrel::testsupport::waitUntilPumping(done, std::chrono::seconds(60));
}

}  // namespace ostrel_test
