// The device command pool against the fake Drevik and Tolvan cameras on
// addresses of 127.0.0.0/8: the handlers' results and log lines, what
// reaches the cameras, the removal and release of devices, the identity
// checks after a connect, and the playback queries.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSequentialIterable>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app/appdata.h"
#include "cameralab.h"
#include "core_common/wyvmessagepara.h"
#include "ipc/ipcdaemonworker.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "support/capturedlog.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

namespace {

using ostrel::testsupport::waitUntil;
using ostrel::testsupport::waitUntilPumping;

// Request codes of the fake Drevik camera: `requests` returns what arrived under a code, and
// `reply` sets the answer to it.
constexpr uint32_t kIFrame = 0x11001003;
constexpr uint32_t kGetDateTime = 0x10101004;
constexpr uint32_t kSetDateTime = 0x10121004;
constexpr uint32_t kVodQuery = 0x11021000;

// What the hub said, from any thread.
struct Heard {
    struct Command {
        DaemonCommand cmd;
        QString sn;
    };
    // `days` is a bit mask with bit d - 1 for day d, so the 17th is bit 16.
    struct Month {
        QString sn;
        uint id;
        int year, month, days;
    };
    // The list stays in its variant. The tests unpack it, either as an iterable or as a QList of
    // fragments.
    struct Day {
        QString sn;
        uint id;
        QVariant list;
    };
    // Guards the lists against slots running in pool threads. Tests read `months` and `days`
    // without it, which works because `run` executes the handler on the test's own thread and the
    // slots run directly inside it.
    mutable std::mutex mutex;
    std::vector<Command> commands;
    std::vector<Month> months;
    std::vector<Day> days;
    QStringList removed, added, reconnects;
    std::vector<QMetaObject::Connection> links;

    // The slots run in the emitting thread during the emit. After `run` returns, whatever its
    // handler emitted itself is therefore already recorded, and no event loop has to turn.
    Heard()
    {
        IPCEvent *hub = IPCEvent::Instance();
        auto direct = Qt::DirectConnection;
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_sendCommand, hub,
            [this](DaemonCommand cmd, QVariant var1, QVariant, QVariant) {
                std::lock_guard<std::mutex> lock(mutex);
                commands.push_back({cmd, var1.toString()});
            },
            direct));
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_vodQueryMonth, hub,
            [this](QString sn, uint id, int year, int month, int d) {
                std::lock_guard<std::mutex> lock(mutex);
                months.push_back({sn, id, year, month, d});
            },
            direct));
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_vodQueryDay, hub,
            [this](QString sn, uint id, QVariant list) {
                std::lock_guard<std::mutex> lock(mutex);
                days.push_back({sn, id, list});
            },
            direct));
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_removeDevice, hub,
            [this](QString sn) {
                std::lock_guard<std::mutex> lock(mutex);
                // Removals and additions go into one list, so a test can check the order between
                // them and not just that both happened.
                removed << QStringLiteral("remove ") + sn;
            },
            direct));
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_addDevice, hub,
            [this](QString group, QString sn) {
                std::lock_guard<std::mutex> lock(mutex);
                removed << QStringLiteral("add ") + group + QStringLiteral(" ") + sn;
            },
            direct));
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_deviceReconnect, hub,
            [this](QString sn) {
                std::lock_guard<std::mutex> lock(mutex);
                reconnects << sn;
            },
            direct));
    }
    // The slots write into this object and the hub lives on, so the connections must end before
    // the lists do.
    ~Heard()
    {
        for (const auto &link : links) {
            QObject::disconnect(link);
        }
    }
    int count(DaemonCommand cmd, const QString &sn) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const Command &c : commands) {
            // Each comparison yields 0 or 1, so the sum is the number of matching commands.
            n += c.cmd == cmd && c.sn == sn;
        }
        return n;
    }
    QStringList identityEvents() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return removed;
    }
};

// Most tests call the handlers on their own thread through `run`, which makes results and log
// lines available at once. The pool runs all the same, for commands that travel through the hub.
class CommandPool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cameralab::ensureStarted();
        worker = IPCDaemonWorker::Instance();
        worker->start();
        // After the pool has started, so that lines from the start or from an earlier test do not
        // enter the counts.
        capturedLog()->clear();
        config = AppData::systemConfig();
    }

    // Pool tasks may still hold a device, so they are waited for before the devices are
    // disconnected and taken out of the tables.
    void TearDown() override
    {
        worker->threadPool()->waitForDone();
        for (const QString &sn : qAsConst(used)) {
            if (IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn)) {
                dev->disconnect();
            }
            IPCHelper::removeAddedDevice(sn);
            // A test may have put the same device among the search results too, so the serial is
            // removed there as well.
            IPCHelper::removeDevice(DEV_LIST_SEARCHED, sn);
        }
        worker->stop();
        AppData::setSystemConfig(config);
        // The captured lines are printed for a failed test only, where they show which step of a
        // handler went wrong.
        if (HasFailure()) {
            for (const QString &line : capturedLog()->messages()) {
                std::fprintf(stderr, "log: %s\n", qPrintable(line));
            }
        }
    }

    // The handler of `cmd`, run on this thread; its result.
    int run(DaemonCommand cmd, const QString &sn, const QVariant &var2 = {}, const QVariant &var3 = {})
    {
        // Calls the handler directly, past the hub and the pool, so its return value can be seen
        // and two calls in a test cannot overtake each other. `cmd` must be one the table holds.
        return worker->handlers.value(cmd)(sn, var2, var3);
    }

    IPCHelper::DevicePtr add(const IPCHelper::DevicePtr &dev, DevListIndex list = DEV_LIST_ADDED)
    {
        // Recorded before the insertion, so that TearDown also cleans up after a failed test.
        used << dev->serialNumber();
        EXPECT_TRUE(IPCHelper::insertDeviceToHash(list, dev));
        return dev;
    }

    // Counts since the last clear. The tests pass a fragment, so 0 for "(idmwk)" means the
    // handlers wrote no line of that kind at all.
    int lines(const QString &needle) const { return capturedLog()->count(needle); }

    IPCDaemonWorker *worker = nullptr;
    ::SystemConfig config;
    QStringList used;
};

TEST_F(CommandPool, HandlesTheFifteenCommandsAndIgnoresOthers)
{
    EXPECT_EQ(worker->threadPool()->maxThreadCount(), 32);
    // The size and the loop together pin the table down: 15 entries, and each number in the range
    // has one. A new command has to change this test.
    ASSERT_EQ(worker->handlers.size(), 15);
    for (int cmd = CMD_DELETE_LOST_IPC; cmd <= CMD_VOD_QUERY_DAY; ++cmd) {
        EXPECT_TRUE(worker->handlers.contains(cmd)) << cmd;
    }
    // Through the hub: 15 is dropped, the marker that follows it is served.
    Heard heard;
    emit IPCEvent::Instance()->sig_sendCommand(DaemonCommand(15), QStringLiteral("NOBODY-15"), 0, 0);
    emit IPCEvent::Instance()->sig_sendCommand(CMD_REQUEST_RECONNECT, QStringLiteral("MARK-15"), {}, {});
    // The second command is sent after the first, so once it has been served the first has been
    // passed over or handed to the pool.
    ASSERT_TRUE(waitUntilPumping([&] { return heard.reconnects.contains(QStringLiteral("MARK-15")); }));
    // With up to 32 threads a task may be overtaken by a later one, so the pool is drained before
    // the absence of a line proves anything.
    worker->threadPool()->waitForDone();
    EXPECT_EQ(lines(QStringLiteral("NOBODY-15")), 0);
    EXPECT_EQ(heard.reconnects, QStringList{QStringLiteral("MARK-15")});
}

TEST_F(CommandPool, ConnectTable)
{
    cameralab::DrevikCamera camera("127.0.84.1", "DK-CONN-1");
    const IPCHelper::DevicePtr dev =
        add(cameralab::drevikDevice(QStringLiteral("DK-CONN-1"), QStringLiteral("127.0.84.1"), camera.port()));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("DK-CONN-1")), 0);
    // The handler's 0 does not yet mean the camera counts the login, so both ends are waited for
    // before the number of control texts is taken as the baseline.
    ASSERT_TRUE(waitUntil([&] { return dev->getConnectStatus() == ConnectSucceed && camera.loggedIn(); }));

    // Connected: nothing more goes to the camera.
    const size_t texts = camera.controlTexts();
    EXPECT_EQ(run(CMD_CONNECT, QStringLiteral("DK-CONN-1")), 0);
    EXPECT_EQ(camera.controlTexts(), texts);
    EXPECT_EQ(lines(QStringLiteral("(idmwk)")), 0);

    // Addresses that cannot be used.
    for (const char *address : {"0.0.0.0", "255.255.255.255", ""}) {
        SCOPED_TRACE(address);
        // The address is part of the serial because the table is keyed by serial and the three
        // devices must not collide.
        const QString sn = QStringLiteral("DK-NOWHERE-") + QString::fromLatin1(address);
        add(cameralab::drevikDevice(sn, QString::fromLatin1(address), camera.port()));
        // An unusable address is no error: the handler returns 0, tries nothing and leaves no
        // line.
        EXPECT_EQ(run(CMD_CONNECT, sn), 0);
    }
    EXPECT_EQ(lines(QStringLiteral("(idmwk)")), 0);

    // A refused login.
    cameralab::DrevikCamera refusing("127.0.84.2", "DK-CONN-2");
    // Set before the device's first connect, so the very first login is turned down.
    refusing.refuseLogin(-4);
    add(cameralab::drevikDevice(QStringLiteral("DK-CONN-2"), QStringLiteral("127.0.84.2"), refusing.port()));
    EXPECT_EQ(run(CMD_CONNECT, QStringLiteral("DK-CONN-2")), -1);
    EXPECT_EQ(lines(QStringLiteral("(idmwk) connect err ")), 1);

    // Not added.
    for (DaemonCommand cmd : {CMD_CONNECT, CMD_RECONNECT, CMD_DISCONNECT, CMD_OPEN_STREAM, CMD_CLOSE_STREAM,
                              CMD_REOPEN_STREAM, CMD_REQUEST_I_FRAME, CMD_SET_VIDEO_QOS, CMD_SYNC_SYSTEM_TIME,
                              CMD_DELETE_LOST_IPC, CMD_LAN_SET_FACTORY_TEST}) {
        SCOPED_TRACE(int(cmd));
        // Cleared in each round, so the count of 1 belongs to this command alone.
        capturedLog()->clear();
        EXPECT_EQ(run(cmd, QStringLiteral("DK-UNKNOWN")), -1);
        EXPECT_EQ(lines(QStringLiteral("(idmwk) not find sn DK-UNKNOWN")), 1);
    }
    // Still the number from the first connect: none of the cases in between reached this camera.
    EXPECT_EQ(camera.controlTexts(), texts);
}

TEST_F(CommandPool, SyncTimeSetsAClockOnlyWhenItIsOffByThePermittedError)
{
    cameralab::DrevikCamera camera("127.0.84.3", "DK-TIME-1");
    const IPCHelper::DevicePtr dev =
        add(cameralab::drevikDevice(QStringLiteral("DK-TIME-1"), QStringLiteral("127.0.84.3"), camera.port()));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("DK-TIME-1")), 0);
    ASSERT_TRUE(waitUntil([&] { return dev->getConnectStatus() == ConnectSucceed; }));

    // `readable` decides whether the camera answers the clock query, `set` whether a write is
    // expected. The permitted error is exclusive: a difference of exactly 10 s with 10 permitted
    // is already corrected.
    struct Case {
        const char *name;
        int permitted;
        int offSeconds;  // the device clock behind (negative: ahead)
        bool readable;
        bool set;
    } const cases[] = {
        {"9 s behind", 10, 9, true, false},
        {"9 s ahead", 10, -9, true, false},
        {"10 s behind", 10, 10, true, true},
        {"11 s ahead (under 11 by the time it is read)", 10, -11, true, true},
        {"unreadable clock", 10, 0, false, true},
        {"no error permitted", 0, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::SystemConfig changed = config;
        changed.syncTime.ErrorPermitted = c.permitted;
        AppData::setSystemConfig(changed);
        // The sign is turned: 9 gives a clock 9 s in the past, -11 one 11 s ahead. Time runs on
        // until the handler reads it, so a clock behind seems to lag a little more and one ahead a
        // little less: 10 behind stays at 10 or over, while 11 ahead may read as 10.9, still
        // enough to be set.
        const QDateTime clock = QDateTime::currentDateTimeUtc().addSecs(-c.offSeconds);
        const std::string text =
            "{\"UTCDateTimeMS\":\"" + clock.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString() + "\"}";
        // 100 is answered for a readable clock and 140 for a refusal. A clock that cannot be read
        // is written without a comparison.
        camera.reply(kGetDateTime, c.readable ? 100 : 140, text);
        // The camera keeps the requests of all cases, so only the growth in this round counts.
        const size_t before = camera.requests(kSetDateTime).size();
        capturedLog()->clear();
        EXPECT_EQ(run(CMD_SYNC_SYSTEM_TIME, QStringLiteral("DK-TIME-1")), 0);
        EXPECT_EQ(camera.requests(kSetDateTime).size(), before + (c.set ? 1 : 0));
        EXPECT_EQ(lines(QStringLiteral("(idmwk) sync system time: cam DK-TIME-1")), c.set ? 1 : 0);
    }
    // The written time is the computer's.
    const std::vector<std::string> written = camera.requests(kSetDateTime);
    // `back` on an empty vector is undefined, so the test must stop here if nothing was written.
    ASSERT_FALSE(written.empty());
    // Only the date is compared, with its opening quote, as the time of day has moved on since the
    // write. Both sides use UTC.
    EXPECT_NE(written.back().find(QDateTime::currentDateTimeUtc().toString("\"yyyy-MM-dd").toStdString()),
              std::string::npos)
        << written.back();

    // A refused write.
    camera.reply(kSetDateTime, 140, "");
    // The last case left the permitted error at 0, so a write is tried whatever the clock says.
    // Its refusal becomes -1 and one line.
    EXPECT_EQ(run(CMD_SYNC_SYSTEM_TIME, QStringLiteral("DK-TIME-1")), -1);
    EXPECT_EQ(lines(QStringLiteral("(idmwk) sync dev time err ")), 1);
}

TEST_F(CommandPool, StreamAndPictureCommands)
{
    cameralab::DrevikCamera drevik("127.0.84.4", "DK-STREAM-1");
    const IPCHelper::DevicePtr dk =
        add(cameralab::drevikDevice(QStringLiteral("DK-STREAM-1"), QStringLiteral("127.0.84.4"), drevik.port()));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("DK-STREAM-1")), 0);
    ASSERT_TRUE(waitUntil([&] { return dk->getConnectStatus() == ConnectSucceed; }));

    // A LAN device has no video quality switch.
    EXPECT_EQ(run(CMD_SET_VIDEO_QOS, QStringLiteral("DK-STREAM-1"), 0, 1), -1);
    EXPECT_EQ(lines(QStringLiteral("(idmwk) set video qos err 1")), 1);

    // A key frame request reaches the camera, with its line.
    EXPECT_EQ(run(CMD_REQUEST_I_FRAME, QStringLiteral("DK-STREAM-1"), 0, 1), 0);
    // Exactly one request: the command is neither dropped nor repeated.
    EXPECT_EQ(drevik.requests(kIFrame).size(), 1u);
    EXPECT_EQ(lines(QStringLiteral("(idmwk) 127.0.84.4:1 --> req i frame")), 1);
    // From here on the camera refuses key frames, so the same command returns -1 and writes the
    // error line.
    drevik.reply(kIFrame, 140, "");
    EXPECT_EQ(run(CMD_REQUEST_I_FRAME, QStringLiteral("DK-STREAM-1"), 0, 0), -1);
    EXPECT_EQ(lines(QStringLiteral("(idmwk) req i frame err ")), 1);

    // Stream connections are Tolvan's only.
    capturedLog()->clear();
    // For this protocol the stream commands are accepted and do nothing, so the result is 0 and
    // not an error.
    EXPECT_EQ(run(CMD_OPEN_STREAM, QStringLiteral("DK-STREAM-1"), 0, 0), 0);
    EXPECT_EQ(run(CMD_REOPEN_STREAM, QStringLiteral("DK-STREAM-1"), 0, 0), 0);
    EXPECT_EQ(lines(QStringLiteral("(idmwk)")), 0);

    cameralab::TolvanCamera tolvan("127.84.1.1");
    const IPCHelper::DevicePtr tl = add(cameralab::tolvanDevice(QStringLiteral("TL-STREAM-1"), QStringLiteral("127.84.1.1")));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("TL-STREAM-1")), 0);
    ASSERT_TRUE(waitUntil([&] { return tl->getConnectStatus() == ConnectSucceed; }));
    // The control connection's logins are the baseline, since an open stream logs in separately.
    // With 1 here, the camera counts 2 while the stream is open.
    const int control = tolvan.loggedIn();
    EXPECT_EQ(run(CMD_OPEN_STREAM, QStringLiteral("TL-STREAM-1"), 0, 1), 0);
    EXPECT_TRUE(waitUntil([&] { return tl->getStreamStatus(0, 1) == ConnectSucceed; }));
    EXPECT_TRUE(waitUntil([&] { return tolvan.loggedIn() == control + 1; }));
    // Open: a second open does nothing; a close lets it go at the camera.
    EXPECT_EQ(run(CMD_OPEN_STREAM, QStringLiteral("TL-STREAM-1"), 0, 1), 0);
    EXPECT_EQ(run(CMD_CLOSE_STREAM, QStringLiteral("TL-STREAM-1"), 0, 1), 0);
    // Back to the baseline after a single close, which also shows that the second open had made no
    // further login.
    EXPECT_TRUE(waitUntil([&] { return tolvan.loggedIn() == control; }));
}

TEST_F(CommandPool, RemovingADevice)
{
    Heard heard;
    // Not added: nothing, not even a line.
    EXPECT_EQ(run(CMD_REMOVE_DEVICE, QStringLiteral("TL-NOT-ADDED")), 0);
    EXPECT_EQ(lines(QStringLiteral("(idmwk)")), 0);

    // Still among the search results: kept as a found device.
    cameralab::TolvanCamera found("127.84.1.2");
    // The same object goes into both tables, so its state can still be read through `kept` after
    // it has left the added ones.
    const IPCHelper::DevicePtr kept = add(cameralab::tolvanDevice(QStringLiteral("TL-FOUND-1"), QStringLiteral("127.84.1.2")));
    ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, kept));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("TL-FOUND-1")), 0);
    ASSERT_TRUE(waitUntil([&] { return found.loggedIn() == 1; }));
    EXPECT_EQ(run(CMD_REMOVE_DEVICE, QStringLiteral("TL-FOUND-1")), 0);
    EXPECT_FALSE(IPCHelper::getAddedDevice(QStringLiteral("TL-FOUND-1")));
    // The alias given by the user is replaced by the address, as for a device that was only found.
    EXPECT_EQ(kept->getAlias(), QStringLiteral("127.84.1.2"));
    EXPECT_TRUE(waitUntil([&] { return found.loggedIn() == 0; }));
    // A device that stays among the search results does not take the path through the lost list
    // and its delayed release.
    EXPECT_FALSE(IPCHelper::getLostDevice(QStringLiteral("TL-FOUND-1")));
    EXPECT_EQ(heard.count(CMD_DELETE_LOST_IPC, QStringLiteral("TL-FOUND-1")), 0);

    // Otherwise: lost, disconnected by the release command, let go 6 s later.
    cameralab::TolvanCamera gone("127.84.1.3");
    const IPCHelper::DevicePtr leaving = add(cameralab::tolvanDevice(QStringLiteral("TL-GONE-1"), QStringLiteral("127.84.1.3")));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("TL-GONE-1")), 0);
    ASSERT_TRUE(waitUntil([&] { return gone.loggedIn() == 1; }));
    EXPECT_EQ(run(CMD_REMOVE_DEVICE, QStringLiteral("TL-GONE-1")), 0);
    EXPECT_FALSE(IPCHelper::getAddedDevice(QStringLiteral("TL-GONE-1")));
    // The very same object moves to the lost list, so it stays alive while the release is pending.
    EXPECT_EQ(IPCHelper::getLostDevice(QStringLiteral("TL-GONE-1")), leaving);
    // No wait is needed, because the handler emits the command on this thread. Serving it takes
    // the hub and the pool, so the waits that follow turn the event loop.
    ASSERT_EQ(heard.count(CMD_DELETE_LOST_IPC, QStringLiteral("TL-GONE-1")), 1);
    QElapsedTimer since;
    // Started a moment after the release command was sent, so the time measured can fall slightly
    // short of the full 6 s. That is why the bound below is 5900.
    since.start();
    ASSERT_TRUE(waitUntilPumping([&] { return gone.loggedIn() == 0; }));
    // Logged out but still held: disconnecting and letting go are two steps, with the delay
    // between them.
    EXPECT_EQ(IPCHelper::getLostDevice(QStringLiteral("TL-GONE-1")), leaving);
    ASSERT_TRUE(waitUntilPumping([&] { return !IPCHelper::getLostDevice(QStringLiteral("TL-GONE-1")); }, 20000));
    EXPECT_GE(since.elapsed(), 5900);
}

TEST_F(CommandPool, ADeviceAddedByAddressTakesTheSerialItReports)
{
    Heard heard;
    cameralab::DrevikCamera camera("127.0.84.5", "DK-REAL-5");
    // The placeholder goes into the manual list under an invented serial, while the camera at that
    // address reports DK-REAL-5.
    const IPCHelper::DevicePtr placeholder = add(
        cameralab::drevikDevice(QStringLiteral("PH-5"), QStringLiteral("127.0.84.5"), camera.port()),
        DEV_LIST_MANUAL);
    // Set before the connect, because the group has to be carried over to the new device and
    // appears in the "add" event.
    placeholder->setGroupName(QStringLiteral("Yard"));
    // The handler creates this device itself, past `add`, so its serial is noted by hand for
    // TearDown.
    used << QStringLiteral("DK-REAL-5");
    EXPECT_EQ(run(CMD_CONNECT, QStringLiteral("PH-5")), 0);

    // Looked up without waiting: the renamed device is in the list by the time the handler
    // returns.
    const IPCHelper::DevicePtr renamed = IPCHelper::getDevice(DEV_LIST_MANUAL, QStringLiteral("DK-REAL-5"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->getAlias(), QStringLiteral("cam PH-5"));
    EXPECT_EQ(renamed->getGroupName(), QStringLiteral("Yard"));
    EXPECT_EQ(renamed->getUserName(), placeholder->getUserName());
    EXPECT_EQ(renamed->getPassword(), placeholder->getPassword());
    EXPECT_EQ(renamed->getIPAddr(), QStringLiteral("127.0.84.5"));
    EXPECT_EQ(renamed->getCmdProtocol(), ProtoDrevik);
    // The old serial is withdrawn before the new one is announced, both on the hub.
    EXPECT_EQ(heard.identityEvents(),
              (QStringList{QStringLiteral("remove PH-5"), QStringLiteral("add Yard DK-REAL-5")}));

    // The same serial: nothing changes.
    cameralab::DrevikCamera same("127.0.84.6", "PH-6");
    add(cameralab::drevikDevice(QStringLiteral("PH-6"), QStringLiteral("127.0.84.6"), same.port()), DEV_LIST_MANUAL);
    EXPECT_EQ(run(CMD_CONNECT, QStringLiteral("PH-6")), 0);
    EXPECT_EQ(heard.identityEvents().size(), 2);
    // PH-5, DK-REAL-5 and PH-6. The handler announces the removal of the placeholder but leaves it
    // in the list.
    EXPECT_EQ(IPCHelper::getDevices(DEV_LIST_MANUAL).size(), 3);
}

TEST_F(CommandPool, AMovedDrevikDeviceMustProveItsSerial)
{
    cameralab::DrevikCamera home("127.0.84.7", "DK-MOVE-7");
    const IPCHelper::DevicePtr dev =
        add(cameralab::drevikDevice(QStringLiteral("DK-MOVE-7"), QStringLiteral("127.0.84.7"), home.port()));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("DK-MOVE-7")), 0);
    ASSERT_TRUE(waitUntil([&] { return dev->getConnectStatus() == ConnectSucceed; }));
    // A connected device would make the next connect command do nothing, so the link is dropped
    // before the address moves.
    dev->disconnect();

    struct Case {
        const char *name;
        const char *address;
        const char *reported;
        int result;
    } const cases[] = {
        {"another serial", "127.0.84.8", "DK-IMPOSTOR", -1},
        {"its own serial", "127.0.84.9", "DK-MOVE-7", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Uses the port of the first camera, since the device's record changes its address only.
        cameralab::DrevikCamera there(c.address, c.reported, home.port());
        cameralab::moveRecord(dev, QString::fromLatin1(c.address));
        capturedLog()->clear();
        // Read after the record has moved: the device goes on reporting the address it last used
        // until a connect at the new one succeeds.
        const QString before = dev->getIPAddr();
        EXPECT_EQ(run(CMD_CONNECT, QStringLiteral("DK-MOVE-7")), c.result);
        EXPECT_EQ(lines(QStringLiteral("DK-MOVE-7 address changed %1 --> %2").arg(before, QString::fromLatin1(c.address))), 1);
        // Holds for the impostor too, because the serial is learnt only by connecting. The
        // mismatch then ends the connection.
        EXPECT_TRUE(there.loggedIn()) << "connected at the new address";
        if (c.result != 0) {
            EXPECT_EQ(lines(QStringLiteral("identity mismatch DK-IMPOSTOR")), 1);
            EXPECT_NE(dev->getConnectStatus(), ConnectSucceed);
            EXPECT_EQ(dev->getIPAddr(), before) << "the next try checks again";
            EXPECT_TRUE(dev->isNeedReconnect());
        } else {
            EXPECT_EQ(dev->getConnectStatus(), ConnectSucceed);
            EXPECT_EQ(dev->getIPAddr(), QString::fromLatin1(c.address));
            EXPECT_EQ(lines(QStringLiteral("identity mismatch")), 0);
            // Each round's camera ends with the round, so the device lets go of it first.
            dev->disconnect();
        }
    }
}

TEST_F(CommandPool, PlaybackQueriesAnswerTheRequester)
{
    Heard heard;
    cameralab::DrevikCamera camera("127.0.84.10", "DK-VOD-10");
    const IPCHelper::DevicePtr dev =
        add(cameralab::drevikDevice(QStringLiteral("DK-VOD-10"), QStringLiteral("127.0.84.10"), camera.port()));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("DK-VOD-10")), 0);
    ASSERT_TRUE(waitUntil([&] { return dev->getConnectStatus() == ConnectSucceed; }));
    const QDate day(2026, 11, 17);
    // Converts local wall time to epoch seconds, so the expectations hold in any time zone the
    // test runs in.
    auto local = [&](int h, int m) { return QDateTime(day, QTime(h, m)).toSecsSinceEpoch(); };
    // The first two recordings meet at 10:30 and are to come back as one span from 10:00 to 11:00.
    // The third starts five minutes later and must stay separate.
    camera.addRecording(0, local(10, 0), local(10, 30));
    camera.addRecording(0, local(10, 30), local(11, 0));
    camera.addRecording(0, local(11, 5), local(11, 10));
    // On the 20th, for the month query alone: it sets a second bit there and must not show up in
    // the list of the 17th.
    camera.addRecording(0, QDateTime(day.addDays(3), QTime(8, 0)).toSecsSinceEpoch(),
                        QDateTime(day.addDays(3), QTime(8, 5)).toSecsSinceEpoch());

    VodQueryMonth month;
    // The id comes back unchanged with the answer, which is how a requester recognises its own.
    month.queryId = 41;
    month.year = 2026;
    month.month = 11;
    EXPECT_EQ(run(CMD_VOD_QUERY_MONTH, QStringLiteral("DK-VOD-10"), 0, QVariant::fromValue(month)), 0);
    // Fatal, as the next lines index into the list.
    ASSERT_EQ(heard.months.size(), 1u);
    EXPECT_EQ(heard.months[0].id, 41u);
    EXPECT_EQ(heard.months[0].year, 2026);
    EXPECT_EQ(heard.months[0].month, 11);
    // The 17th and the 20th as bits 16 and 19: 65536 + 524288 = 589824. The two other recordings
    // of the 17th add nothing to the mask.
    EXPECT_EQ(heard.months[0].days, (1 << 16) | (1 << 19));

    VodQueryDay query;
    query.queryId = 42;
    query.begin = QDateTime(day, QTime(0, 0));
    // 86399 s after midnight is 23:59:59, the last second of the same day.
    query.end = query.begin.addSecs(86399);
    EXPECT_EQ(run(CMD_VOD_QUERY_DAY, QStringLiteral("DK-VOD-10"), 0, QVariant::fromValue(query)), 0);
    ASSERT_EQ(heard.days.size(), 1u);
    EXPECT_EQ(heard.days[0].id, 42u);
    std::vector<std::pair<qint64, qint64>> spans;
    // The iterable walks the list in the variant without naming its container type.
    for (const QVariant &item : heard.days[0].list.value<QSequentialIterable>()) {
        const VodDaySpan s = vodSpanFromFragment(item.value<VodFragment>());
        spans.emplace_back(s.begin, s.end);
    }
    EXPECT_EQ(spans, (std::vector<std::pair<qint64, qint64>>{{local(10, 0), local(11, 0)},
                                                              {local(11, 5), local(11, 10)}}));

    // A day without recordings: an empty list, and done.
    query.queryId = 43;
    // The 18th, which lies between the two days with recordings.
    query.begin = QDateTime(day.addDays(1), QTime(0, 0));
    query.end = query.begin.addSecs(86399);
    EXPECT_EQ(run(CMD_VOD_QUERY_DAY, QStringLiteral("DK-VOD-10"), 0, QVariant::fromValue(query)), 0);
    ASSERT_EQ(heard.days.size(), 2u);
    EXPECT_EQ(heard.days[1].id, 43u);
    EXPECT_TRUE(heard.days[1].list.value<QList<VodFragment>>().isEmpty());

    // A variant of another type: a query of zeros, answered as the device answers it.
    run(CMD_VOD_QUERY_MONTH, QStringLiteral("DK-VOD-10"), 0, QStringLiteral("2026-11"));
    ASSERT_EQ(heard.months.size(), 2u);
    // The text "2026-11" is not parsed: the variant does not hold the query type, so a default one
    // with all fields 0 is used. An answer is sent even so.
    EXPECT_EQ(heard.months[1].id, 0u);
    EXPECT_EQ(heard.months[1].year, 0);
    EXPECT_EQ(heard.months[1].month, 0);

    // A camera that refuses: days 0, an empty list, -1 and the lines.
    cameralab::DrevikCamera refusing("127.0.84.11", "DK-VOD-11");
    const IPCHelper::DevicePtr other =
        add(cameralab::drevikDevice(QStringLiteral("DK-VOD-11"), QStringLiteral("127.0.84.11"), refusing.port()));
    ASSERT_EQ(run(CMD_CONNECT, QStringLiteral("DK-VOD-11")), 0);
    ASSERT_TRUE(waitUntil([&] { return other->getConnectStatus() == ConnectSucceed; }));
    // Set after the connect, so only the queries are refused and not the login.
    refusing.reply(kVodQuery, 140, "");
    capturedLog()->clear();
    EXPECT_EQ(run(CMD_VOD_QUERY_MONTH, QStringLiteral("DK-VOD-11"), 0, QVariant::fromValue(month)), -1);
    // The requester gets an answer although the query failed, with its own id and no days, so it
    // is not left waiting. The -1 tells only the caller of the handler.
    ASSERT_EQ(heard.months.size(), 3u);
    EXPECT_EQ(heard.months[2].id, 41u);
    EXPECT_EQ(heard.months[2].days, 0);
    EXPECT_EQ(lines(QStringLiteral("(idmwk) vod qry month err ")), 1);
    // A new id, so this answer cannot be mistaken for the earlier one. The refused day query
    // likewise answers, with an empty list.
    query.queryId = 44;
    EXPECT_EQ(run(CMD_VOD_QUERY_DAY, QStringLiteral("DK-VOD-11"), 0, QVariant::fromValue(query)), -1);
    ASSERT_EQ(heard.days.size(), 3u);
    EXPECT_EQ(heard.days[2].id, 44u);
    EXPECT_TRUE(heard.days[2].list.value<QList<VodFragment>>().isEmpty());
    EXPECT_EQ(lines(QStringLiteral("(idmwk) vod qry day err ")), 1);

    // Not added: no answer.
    EXPECT_EQ(run(CMD_VOD_QUERY_DAY, QStringLiteral("DK-VOD-NONE"), 0, QVariant::fromValue(query)), -1);
    // Unchanged: for a serial that is not added the handler returns -1 before anything is sent, so
    // a requester hears nothing.
    EXPECT_EQ(heard.days.size(), 3u);
}

}  // namespace
