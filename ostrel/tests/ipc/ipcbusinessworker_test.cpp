// Connection upkeep on its own thread with the command pool, against the
// fake Drevik and Tolvan cameras and the RTSP port of an ONVIF camera: what
// each cycle asks for by protocol, the
// reconnect timers, the status pass on two threads, and the time sync timer.
#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app/appdata.h"
#include "app/appevent.h"
#include "cameralab.h"
#include "ipc/ipcbusinessworker.h"
#include "ipc/ipcdaemonworker.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "onvif/onvifsearchrecord.h"
#include "support/capturedlog.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

namespace {

using ostrel::testsupport::waitUntilPumping;

// Commands and status notices the hub carried, from any thread, in order.
class Heard
{
public:
    // Direct connections run each slot in the emitting thread at the moment of the emit, so the
    // list holds the order of the emits across threads and needs no event loop. That is also why
    // each slot takes the lock.
    Heard()
    {
        IPCEvent *hub = IPCEvent::Instance();
        // The hub stands as the context object because this class is no QObject. Nothing would end
        // the connections with this object's life, so they are kept for the destructor to cut.
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_sendCommand, hub,
            [this](DaemonCommand cmd, QVariant var1, QVariant, QVariant) {
                std::lock_guard<std::mutex> lock(mutex);
                // Stored as the command's number, a space and the first argument, the same "word,
                // space, serial" form as the notices below. `of` relies on the serial being last.
                events.push_back(QString::number(int(cmd)) + QLatin1Char(' ') + var1.toString());
            },
            Qt::DirectConnection));
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_deviceStatusChaned, hub,
            [this](QString sn) {
                std::lock_guard<std::mutex> lock(mutex);
                events.push_back(QStringLiteral("status ") + sn);
            },
            Qt::DirectConnection));
        links.push_back(QObject::connect(
            hub, &IPCEvent::sig_deviceReconnect, hub,
            [this](QString sn) {
                std::lock_guard<std::mutex> lock(mutex);
                events.push_back(QStringLiteral("reconnect ") + sn);
            },
            Qt::DirectConnection));
    }
    // The slots capture `this` and the hub outlives the test, so a connection left standing would
    // write into a destroyed list at the next emit.
    ~Heard()
    {
        for (const auto &link : links) {
            QObject::disconnect(link);
        }
    }
    int count(const QString &event) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count(events.begin(), events.end(), event));
    }
    // Rebuilds the text the command slot stored and leaves the search to the exact match above. It
    // must not lock here itself: std::mutex is not recursive and the other overload takes it.
    int count(DaemonCommand cmd, const QString &sn) const
    {
        return count(QString::number(int(cmd)) + QLatin1Char(' ') + sn);
    }
    QStringList of(const QString &sn) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList out;
        for (const QString &e : events) {
            // The space belongs to the suffix, so only the whole serial matches: "status
            // DK-STAT-22" is found for "DK-STAT-22" but not for "STAT-22".
            if (e.endsWith(QLatin1Char(' ') + sn)) {
                out << e;
            }
        }
        return out;
    }

private:
    mutable std::mutex mutex;
    QStringList events;
    std::vector<QMetaObject::Connection> links;
};

const QString kMarker = QStringLiteral("DK-MARKER");

// The worker is not started in SetUp, so that a test can first set the intervals with `configure`
// and, where it matters, add its devices before the first cycle.
class Upkeep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cameralab::ensureStarted();
        // Read before a test changes anything: it is both the base `configure` starts from and
        // what TearDown puts back, since the configuration is shared by the whole process.
        config = AppData::systemConfig();
        IPCDaemonWorker::Instance()->start();
        // A device that is never connected: each cycle only notes that the
        // database holds no row of it, which counts the cycles.
        add(cameralab::drevikDevice(kMarker, QStringLiteral("0.0.0.0"), 9));
    }

    // The order matters. The worker stops first so its cycles hand in no more commands, then the
    // pool drains, and only then are the devices disconnected and taken out of the table.
    void TearDown() override
    {
        if (worker) {
            worker->stop();
        }
        IPCDaemonWorker::Instance()->threadPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        // Delivering the posted events can hand the pool new work, so it is waited for a second
        // time before the devices go.
        IPCDaemonWorker::Instance()->threadPool()->waitForDone();
        for (const QString &sn : qAsConst(used)) {
            // A test may have removed its device already, so the lookup can come back null.
            if (IPCHelper::DevicePtr dev = IPCHelper::getAddedDevice(sn)) {
                dev->disconnect();
            }
            IPCHelper::removeAddedDevice(sn);
        }
        worker.reset();
        AppData::setSystemConfig(config);
    }

    // Starts from the saved configuration and not the current one, so a second call in a test does
    // not build on the first. All three values are replaced each time, both intervals in seconds.
    void configure(int reconnectSeconds, bool sync, int syncSeconds)
    {
        ::SystemConfig changed = config;
        changed.time.ReconnectInterval = reconnectSeconds;
        changed.syncTime.Enable = sync;
        changed.syncTime.Interval = syncSeconds;
        AppData::setSystemConfig(changed);
    }

    void startWorker()
    {
        worker = std::make_unique<IPCBusinessWorker>();
        worker->start();
    }

    IPCHelper::DevicePtr add(const IPCHelper::DevicePtr &dev)
    {
        // Noted before the insertion, so TearDown cleans up even when a later assertion ends the
        // test early. The check is an EXPECT because a fatal assertion cannot be used in a
        // function that returns a value.
        used << dev->serialNumber();
        EXPECT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev));
        return dev;
    }

    // Waits until `cycles` more connect cycles have run.
    bool cyclesPass(int cycles)
    {
        // The marker yields this line once per cycle, so counting it counts cycles from now: with
        // 4 lines seen and 2 asked for, it waits for 6. The first of them may come from a cycle
        // already under way. False means the time ran out, with one limit for all cycles together.
        const QString line = QStringLiteral("hash db not contains ") + kMarker;
        const int seen = capturedLog()->count(line);
        return waitUntilPumping([&] { return capturedLog()->count(line) >= seen + cycles; }, 30000);
    }

    // Reads the worker's state on its own thread.
    template <typename F>
    auto onWorker(F f) -> decltype(f())
    {
        decltype(f()) out{};
        // Blocks until `f` has run in the worker's event loop, so capturing locals by reference is
        // fine. The worker must have been started, and a call from its own thread would wait for
        // itself forever.
        QMetaObject::invokeMethod(worker.get(), [&] { out = f(); }, Qt::BlockingQueuedConnection);
        return out;
    }

    // The reconnect timer of a device (null: none), and how many there are.
    QTimer *drevikTimer(const QString &sn)
    {
        // `value` gives an empty pointer for an unknown serial and, unlike operator[], adds no
        // entry that would falsify the count below. The tests compare the returned address but
        // touch a timer only inside `onWorker`, as it belongs to the other thread.
        return onWorker([&] { return worker->drevikReconnectTimers.value(sn).data(); });
    }
    int drevikTimerCount()
    {
        return onWorker([&] { return worker->drevikReconnectTimers.size(); });
    }

    // Declared ahead of the worker, so it listens before the worker exists and is destroyed after
    // it.
    Heard heard;
    std::unique_ptr<IPCBusinessWorker> worker;
    ::SystemConfig config;
    QStringList used;
};

TEST_F(Upkeep, ADrevikDeviceAddedAtRunTimeGetsOneTimer)
{
    // A one second interval lets the reconnect timer tick while the later cycles pass, so both
    // sources of a second connect are covered.
    configure(1, false, 60);
    startWorker();
    ASSERT_TRUE(cyclesPass(1));
    cameralab::DrevikCamera camera("127.0.84.20", "DK-RUN-20");
    const QString sn = QStringLiteral("DK-RUN-20");
    const IPCHelper::DevicePtr dev = add(cameralab::drevikDevice(sn, QStringLiteral("127.0.84.20"), camera.port()));
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Default"), sn);
    // At least one and not exactly one: with this interval a tick may ask again before the login
    // is through.
    ASSERT_TRUE(waitUntilPumping([&] { return heard.count(CMD_CONNECT, sn) >= 1; }));
    ASSERT_TRUE(waitUntilPumping([&] { return camera.loggedIn() && dev->getConnectStatus() == ConnectSucceed; }));
    QTimer *const timer = drevikTimer(sn);
    ASSERT_TRUE(timer);
    EXPECT_EQ(drevikTimerCount(), 2) << "the marker's and this one";

    // Later cycles and timer ticks: no second timer, no connect while it is up.
    const int connects = heard.count(CMD_CONNECT, sn);
    ASSERT_TRUE(cyclesPass(2));
    // The same address shows that the timer was not replaced, the count that none was added beside
    // it.
    EXPECT_EQ(drevikTimer(sn), timer);
    EXPECT_EQ(drevikTimerCount(), 2);
    EXPECT_EQ(heard.count(CMD_CONNECT, sn), connects);

    // Removed: the pool takes it out and its timer goes.
    emit IPCEvent::Instance()->sig_removeDevice(sn);
    ASSERT_TRUE(waitUntilPumping([&] { return heard.count(CMD_REMOVE_DEVICE, sn) == 1; }));
    // The timer goes on the worker's thread some time after the command was heard, hence the wait.
    // The one left is the marker's.
    EXPECT_TRUE(waitUntilPumping([&] { return !drevikTimer(sn); }));
    EXPECT_EQ(drevikTimerCount(), 1);
    EXPECT_FALSE(IPCHelper::getAddedDevice(sn));
}

TEST_F(Upkeep, AnUnreachableDrevikDeviceIsTriedOncePerInterval)
{
    // The interval far longer than a cycle: the cycles add no tries.
    configure(3600, false, 60);
    startWorker();
    const QString sn = QStringLiteral("DK-DEAD-21");
    // No fake camera is started at this address, so the device stays unconnected and every cycle
    // finds it in need of a connection.
    add(cameralab::drevikDevice(sn, QStringLiteral("127.0.84.21"), 9));
    ASSERT_TRUE(cyclesPass(1));
    QTimer *const timer = drevikTimer(sn);
    ASSERT_TRUE(timer);
    ASSERT_TRUE(cyclesPass(3));
    // At least four cycles have passed by now, while the timer's first tick is an hour away. A
    // second command could only come from a cycle.
    EXPECT_EQ(heard.count(CMD_CONNECT, sn), 1);
    EXPECT_EQ(drevikTimer(sn), timer);
}

TEST_F(Upkeep, AConnectableTolvanDeviceIsAskedEveryCycle)
{
    // Without the pool nothing connects, so the device stays connectable.
    IPCDaemonWorker::Instance()->stop();
    configure(10, false, 60);
    add(cameralab::tolvanDevice(QStringLiteral("TL-ASKED"), QStringLiteral("127.84.2.5")));
    // Unusable addresses: no connect for either protocol.
    add(cameralab::tolvanDevice(QStringLiteral("TL-ZERO"), QStringLiteral("0.0.0.0")));
    add(cameralab::drevikDevice(QStringLiteral("DK-ZERO"), QStringLiteral("255.255.255.255"), 9));
    startWorker();
    ASSERT_TRUE(cyclesPass(1));
    // The commands are still heard with the pool stopped, because the hub carries them whether or
    // not anyone serves them. The next test's SetUp starts the pool again.
    const int asked = heard.count(CMD_CONNECT, QStringLiteral("TL-ASKED"));
    ASSERT_TRUE(cyclesPass(2));
    // With one command heard so far, two more cycles must bring it to 3 or more. A lower bound is
    // used because the count may be read in the middle of a cycle.
    EXPECT_GE(heard.count(CMD_CONNECT, QStringLiteral("TL-ASKED")), asked + 2);
    EXPECT_EQ(heard.count(CMD_CONNECT, QStringLiteral("TL-ZERO")), 0);
    EXPECT_EQ(heard.count(CMD_CONNECT, QStringLiteral("DK-ZERO")), 0);
    EXPECT_EQ(heard.count(CMD_CONNECT, kMarker), 0);
}

// An ONVIF camera on 127.0.0.1 found by discovery, its RTSP server at `rtspPort`.
IPCHelper::DevicePtr onvifDevice(const QString &sn, int rtspPort)
{
    OnvifDeviceInfo info;
    info.ip = QStringLiteral("127.0.0.1");
    info.serialNumber = sn;
    WyvDevSrchUserData record = onvifSearchRecord(info);
    // Set before the record is handed to the device below. The two devices of the test differ in
    // nothing but serial and this port.
    record.rtspPort = rtspPort;
    auto dev = IPCHelper::DevicePtr::create(ProtoOnvif, record.channelNum, record.streamCount);
    dev->setUserData(record);
    dev->setParam(QStringLiteral("127.0.0.1"), 0);
    return dev;
}

// A cell shows only a connected device: an ONVIF camera is asked to connect
// (which checks its RTSP port) until it is, and one whose port is closed
// every cycle.
TEST_F(Upkeep, AnOnvifDeviceIsAskedUntilItsRtspPortAnswers)
{
    configure(10, false, 60);
    QTcpServer rtsp;
    // Port 0 lets the system choose a free one, so the test cannot clash with a server already on
    // the machine.
    ASSERT_TRUE(rtsp.listen(QHostAddress::LocalHost, 0));
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    // Taken from a real listener that is then closed, which gives a port nobody listens on. It has
    // to be read first, as a closed QTcpServer reports 0.
    const int closedPort = gone.serverPort();
    gone.close();
    const IPCHelper::DevicePtr open = add(onvifDevice(QStringLiteral("ONVIF-OPEN"), rtsp.serverPort()));
    const IPCHelper::DevicePtr closed = add(onvifDevice(QStringLiteral("ONVIF-CLOSED"), closedPort));
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return open->getConnectStatus() == ConnectSucceed; }, 30000));
    // A command sent just before the connection came up may still arrive. One more cycle lets it
    // pass before the count that must then stand still is taken.
    ASSERT_TRUE(cyclesPass(1));
    const int asked = heard.count(CMD_CONNECT, QStringLiteral("ONVIF-OPEN"));
    const int askedClosed = heard.count(CMD_CONNECT, QStringLiteral("ONVIF-CLOSED"));
    ASSERT_TRUE(cyclesPass(2));
    EXPECT_EQ(heard.count(CMD_CONNECT, QStringLiteral("ONVIF-OPEN")), asked);
    EXPECT_GE(askedClosed, 1);
    EXPECT_GE(heard.count(CMD_CONNECT, QStringLiteral("ONVIF-CLOSED")), askedClosed + 1);
    EXPECT_NE(closed->getConnectStatus(), ConnectSucceed);
}

TEST_F(Upkeep, AMovedTolvanDeviceIsReconnectedUntilItUsesTheNewAddress)
{
    configure(10, false, 60);
    cameralab::TolvanCamera first("127.84.2.1");
    cameralab::TolvanCamera second("127.84.2.2");
    const QString sn = QStringLiteral("TL-MOVE-1");
    const IPCHelper::DevicePtr dev = add(cameralab::tolvanDevice(sn, QStringLiteral("127.84.2.1")));
    startWorker();
    // Both ends are checked, the login at the camera and the device's own status, as they do not
    // change at the same instant.
    ASSERT_TRUE(waitUntilPumping([&] { return first.loggedIn() == 1 && dev->getConnectStatus() == ConnectSucceed; },
                                 30000));

    // The record moves: reconnect and its notice until the device uses it.
    cameralab::moveRecord(dev, QStringLiteral("127.84.2.2"));
    ASSERT_TRUE(waitUntilPumping([&] { return heard.count(QStringLiteral("reconnect ") + sn) >= 1; }));
    ASSERT_TRUE(waitUntilPumping([&] { return second.loggedIn() == 1 && dev->getConnectStatus() == ConnectSucceed; },
                                 30000));
    EXPECT_EQ(dev->getIPAddr(), QStringLiteral("127.84.2.2"));
    const QStringList events = heard.of(sn);
    const int at = events.indexOf(QString::number(CMD_RECONNECT) + QLatin1Char(' ') + sn);
    ASSERT_GE(at, 0);
    // `of` keeps only this device's entries, so the neighbour at `at + 1` means nothing else about
    // it came between the two. `value` returns an empty text past the end, which fails the
    // comparison and does not crash.
    EXPECT_EQ(events.value(at + 1), QString::number(CMD_REQUEST_RECONNECT) + QLatin1Char(' ') + sn);
    // Lets a reconnect already on its way be counted before the standstill is checked.
    ASSERT_TRUE(cyclesPass(1));
    const int reconnects = heard.count(CMD_RECONNECT, sn);
    ASSERT_TRUE(cyclesPass(2));
    EXPECT_EQ(heard.count(CMD_RECONNECT, sn), reconnects);
}

TEST_F(Upkeep, StatusPassAnnouncesAChangeOnce)
{
    // The hour-long interval keeps reconnect attempts out of the way, so they cannot change the
    // status again once the camera has gone silent.
    configure(3600, false, 60);
    cameralab::DrevikCamera camera("127.0.84.22", "DK-STAT-22");
    const QString sn = QStringLiteral("DK-STAT-22");
    const IPCHelper::DevicePtr dev = add(cameralab::drevikDevice(sn, QStringLiteral("127.0.84.22"), camera.port()));
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return IPCHelper::getDeviceConnectStatus(sn) == ConnectSucceed; }, 30000));

    // The grid panel's pass on this thread while the worker runs its own.
    camera.setSilent(true);
    const int before = heard.count(QStringLiteral("status ") + sn);
    // Each poll asks for a pass itself, so this thread and the worker both try to notice the same
    // change.
    ASSERT_TRUE(waitUntilPumping(
        [&] {
            emit IPCEvent::Instance()->sig_updateDevicesStatus();
            return IPCHelper::getDeviceConnectStatus(sn) != ConnectSucceed;
        },
        60000));
    ASSERT_TRUE(cyclesPass(2));
    // The change is announced; a channel change of the connect may land
    // after `before` was read on a loaded machine, so the check is that
    // passes over an unchanged status announce nothing more.
    const int settled = heard.count(QStringLiteral("status ") + sn);
    EXPECT_GE(settled, before + 1);
    for (int i = 0; i < 50; ++i) {
        emit IPCEvent::Instance()->sig_updateDevicesStatus();
    }
    // The status in the table and the device's own agree, so the fifty passes had nothing left to
    // announce.
    EXPECT_EQ(IPCHelper::getDeviceConnectStatus(sn), dev->getConnectStatus());
    EXPECT_EQ(heard.count(QStringLiteral("status ") + sn), settled);
}

TEST_F(Upkeep, AStreamStatusChangeIsAnnouncedOnALaterPass)
{
    configure(10, false, 60);
    cameralab::TolvanCamera camera("127.84.2.3");
    const QString sn = QStringLiteral("TL-STAT-3");
    const IPCHelper::DevicePtr dev = add(cameralab::tolvanDevice(sn, QStringLiteral("127.84.2.3")));
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return IPCHelper::getDeviceConnectStatus(sn) == ConnectSucceed; }, 30000));
    // Streams never opened: the summary is theirs, announced once it settles.
    ASSERT_TRUE(waitUntilPumping(
        [&] { return IPCHelper::getDeviceChannelStatus(sn) == IPCHelper::getDevChannelsConnectStatus(dev); }, 30000));
    // Without this the wait after the open commands could succeed at once, with no stream opened.
    ASSERT_NE(IPCHelper::getDeviceChannelStatus(sn), ConnectSucceed);
    const int before = heard.count(QStringLiteral("status ") + sn);
    // The two numbers are channel and stream. Both streams of channel 0 are opened before the
    // summary is expected to reach ConnectSucceed.
    emit IPCEvent::Instance()->sig_sendCommand(CMD_OPEN_STREAM, sn, 0, 0);
    emit IPCEvent::Instance()->sig_sendCommand(CMD_OPEN_STREAM, sn, 0, 1);
    ASSERT_TRUE(waitUntilPumping([&] { return IPCHelper::getDeviceChannelStatus(sn) == ConnectSucceed; }, 30000));
    EXPECT_GE(heard.count(QStringLiteral("status ") + sn), before + 1);
    ASSERT_TRUE(cyclesPass(2));
    const int settled = heard.count(QStringLiteral("status ") + sn);
    ASSERT_TRUE(cyclesPass(1));
    EXPECT_EQ(heard.count(QStringLiteral("status ") + sn), settled);
}

TEST_F(Upkeep, SyncTimer)
{
    configure(10, true, 1);
    cameralab::TolvanCamera camera("127.84.2.4");
    const QString sn = QStringLiteral("TL-SYNC-4");
    const IPCHelper::DevicePtr dev = add(cameralab::tolvanDevice(sn, QStringLiteral("127.84.2.4")));
    startWorker();
    // Two commands show that the timer repeats; one could come from a single shot.
    ASSERT_TRUE(waitUntilPumping([&] { return heard.count(CMD_SYNC_SYSTEM_TIME, sn) >= 2; }, 30000));
    EXPECT_EQ(heard.count(CMD_SYNC_SYSTEM_TIME, kMarker), 0) << "a device not connected gets none";

    // Switched on again with the same interval: the running timer keeps its
    // next timeout. A longer interval first, so a restart would show.
    configure(10, true, 600);
    emit AppEvent::Instance()->sig_syncSystemTime(true);
    ASSERT_TRUE(waitUntilPumping([&] { return onWorker([&] { return worker->syncTimer->interval(); }) == 600000; }));
    // Waits until more than a second of the 600000 ms is used up. A restart would put the
    // remaining time back near 600000, so the check after the two further signals would fail.
    ASSERT_TRUE(waitUntilPumping(
        [&] { return onWorker([&] { return worker->syncTimer->remainingTime(); }) < 599000; }, 30000));
    emit AppEvent::Instance()->sig_syncSystemTime(true);
    emit AppEvent::Instance()->sig_syncSystemTime(true);
    // Needed beside the next check: a stopped QTimer reports a remaining time of -1, which is also
    // below 599000.
    EXPECT_TRUE(onWorker([&] { return worker->syncTimer->isActive(); }));
    EXPECT_LT(onWorker([&] { return worker->syncTimer->remainingTime(); }), 599000);

    emit AppEvent::Instance()->sig_syncSystemTime(false);
    // Read without polling: the blocking call is posted after the signal, and a thread serves its
    // posted events in order.
    EXPECT_FALSE(onWorker([&] { return worker->syncTimer->isActive(); }));
}

TEST_F(Upkeep, ACloudDeviceGetsATimerAndWaitsForItsSession)
{
    configure(1, false, 60);
    IPCHelper::DevicePtr dev(new WyvNetDevice(ProtoQorv, 1, 2));
    QorvDeviceParam param;
    param.did = QStringLiteral("QV-CLOUD-1");
    param.onoffLine = 2;
    // The serial comes from `did`, so the parameters must be set before the serial is read and
    // before the device is added under it.
    dev->setParam(param);
    const QString sn = dev->serialNumber();
    ASSERT_EQ(sn, param.did);
    add(dev);
    startWorker();
    auto hasTimer = [&] { return onWorker([&] { return worker->qorvaneReconnectTimers.contains(sn); }); };
    ASSERT_TRUE(waitUntilPumping(hasTimer, 30000));
    ASSERT_TRUE(cyclesPass(2));
    // With a one second interval the device's timer had time to tick as well, so neither it nor
    // the cycles asked.
    EXPECT_EQ(heard.count(CMD_CONNECT, sn), 0) << "without an agent session nothing is asked";
    EXPECT_EQ(capturedLog()->count(QStringLiteral("hash db not contains ") + sn), 0) << "cloud devices keep no row here";
    EXPECT_FALSE(drevikTimer(sn));

    emit IPCEvent::Instance()->sig_removeDevice(sn);
    EXPECT_TRUE(waitUntilPumping([&] { return !hasTimer(); }, 30000));
}

TEST_F(Upkeep, IntervalsOfZeroStillLeaveTheWorkerIdle)
{
    configure(0, true, 0);
    startWorker();
    // Zero is raised to one second. A QTimer of interval 0 fires whenever its event loop is idle,
    // which would keep the thread busy without pause.
    EXPECT_EQ(onWorker([&] { return worker->syncTimer->interval(); }), 1000);
    const QString sn = QStringLiteral("DK-ZERO-IV");
    add(cameralab::drevikDevice(sn, QStringLiteral("127.0.84.23"), 9));
    ASSERT_TRUE(waitUntilPumping([&] { return drevikTimer(sn) != nullptr; }, 30000));
    // The reconnect timers have the same lower bound. The interval is read on the worker's thread,
    // where the timer lives.
    EXPECT_EQ(onWorker([&] { return worker->drevikReconnectTimers.value(sn)->interval(); }), 1000);
}

}  // namespace
