// ctest-labels: tsan
// The Tolvan device's control connection over the real libtolvan and the
// fake camera: connect and its refusals, the connect time-out, the reports
// of the library mapped by the front end, disconnect forgetting the handle
// (a record the library hands to another device is never reached), new
// credentials, the time sync after a connect, and the keeping of reports
// that come before the handle is known.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core_lan/tolvanearlyreports.h"
#include "tolvandevicefixture.h"

namespace {

using fake_tolvan::FakeTolvanCamera;
using lantest::Clock;
using lantest::commandsOf;
using lantest::tolvanRecord;
using lantest::waitUntil;

void* handleOf(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + n)); }

// ---- reports that come before the handle ----

TEST(TolvanEarlyReports, KeptOnlyForAConnectUnderWay) {
    TolvanEarlyReports book;
    book.report(handleOf(1), ConnectSucceed);
    EXPECT_EQ(book.kept(), 0u) << "no connect under way: the report belongs to nobody";

    book.connectStarted();
    book.report(handleOf(1), AbnormalDisconnect);
    book.report(handleOf(1), ConnectSucceed);  // the latest counts
    book.report(handleOf(2), AuthFail);
    book.report(nullptr, ConnectSucceed);
    EXPECT_EQ(book.kept(), 2u);
    EXPECT_EQ(book.connectReturned(handleOf(1)), std::optional<WyvChannelStatus>(ConnectSucceed));
    EXPECT_EQ(book.kept(), 0u) << "the last connect returned: nothing stays";
    EXPECT_EQ(book.connectsUnderWay(), 0);
}

TEST(TolvanEarlyReports, TheEndOfAReleasedConnectionIsNeverKept) {
    TolvanEarlyReports book;
    book.connectStarted();
    book.connectStarted();
    book.report(handleOf(3), ConnectSucceed);
    // The record of a connection let go ends with 7; the library may hand
    // it to the connect under way, which must not inherit that report.
    book.report(handleOf(3), ClientDisconnect);
    book.report(handleOf(4), ClientDisconnect);
    EXPECT_EQ(book.kept(), 0u);
    EXPECT_FALSE(book.connectReturned(handleOf(3)).has_value());
    book.report(handleOf(5), ConnectTimeout);
    EXPECT_FALSE(book.connectReturned(nullptr).has_value()) << "a refused connect gets nothing";
    EXPECT_EQ(book.kept(), 0u);
}

TEST(TolvanEarlyReports, KeepsAtMostItsBound) {
    TolvanEarlyReports book;
    book.connectStarted();
    const int n = static_cast<int>(TolvanEarlyReports::kMaxKept) + 10;
    for (int i = 0; i < n; ++i) book.report(handleOf(i), ConnectSucceed);
    EXPECT_EQ(book.kept(), TolvanEarlyReports::kMaxKept);
    book.connectStarted();
    EXPECT_FALSE(book.connectReturned(handleOf(0)).has_value()) << "the oldest went first";
    EXPECT_TRUE(book.connectReturned(handleOf(n - 1)).has_value());
}

// ---- the control connection ----

class TolvanConnect : public lantest::TolvanDeviceTest {};

TEST_F(TolvanConnect, StartsAtConnectingThenTheLoginReportsConnected) {
    FakeTolvanCamera& camera = makeCamera();
    camera.holdLogins(true);
    auto device = makeDevice(camera);
    ASSERT_EQ(device->connect(3, 20), Success);
    EXPECT_EQ(device->getConnectStatus(), StreamOpening);
    EXPECT_NE(device->getHandle(), nullptr);
    EXPECT_FALSE(device->isConnectable());
    camera.holdLogins(false);
    ASSERT_TRUE(waitUntil([&] { return device->getConnectStatus() == ConnectSucceed; }));

    ASSERT_EQ(camera.logins().size(), 1u);
    const fake_tolvan::LoginRecord login = camera.logins()[0];
    EXPECT_EQ(login.channel, TolvanDeviceImpl::kControlChannel);
    EXPECT_EQ(std::string(login.user_field.c_str()), lantest::kTolvanUser);
    EXPECT_TRUE(login.digest_ok);
    EXPECT_EQ(logCount(QString("(tldvipl) connect [TL0000000001:%1]").arg(QString::fromStdString(camera.address()))), 1);
    EXPECT_EQ(logCount(QString("notify %1 connect state(1) change").arg(QString::fromStdString(camera.address()))), 1);
    EXPECT_TRUE(passwordNeverLogged());
}

// Each row leaves the device in a state and asks for a connect.
TEST_F(TolvanConnect, RefusedConnects) {
    struct Case {
        const char* name;
        std::function<void(TolvanDeviceImpl&, FakeTolvanCamera&)> prepare;
        WyvRetError result;
        WyvChannelStatus status;
        const char* line;
    } const cases[] = {
        {"a user of 33 bytes", [](TolvanDeviceImpl& d, FakeTolvanCamera&) { d.setUserName(QString(33, 'u')); },
         Failed, UnknownStatus, "err 103"},
        {"no user", [](TolvanDeviceImpl& d, FakeTolvanCamera&) { d.setUserName(QString()); }, Failed, UnknownStatus,
         "err 103"},
        {"no Tolvan transport",
         [](TolvanDeviceImpl& d, FakeTolvanCamera&) {
             WyvDevSrchUserData r = tolvanRecord();
             r.netProtocolSet = 0x80 | 0x07;
             d.setUserData(r);
         },
         Failed, StreamInvalid, "invalid net proto 135"},
        {"no Tolvan transport while connected",
         [](TolvanDeviceImpl& d, FakeTolvanCamera&) {
             ASSERT_EQ(d.connect(3, 20), Success);
             ASSERT_TRUE(waitUntil([&] { return d.getConnectStatus() == ConnectSucceed; }));
             WyvDevSrchUserData r = tolvanRecord();
             r.netProtocolSet = 0x07;
             d.setUserData(r);
         },
         Failed, StreamInvalid, "invalid net proto 7"},
        {"connected",
         [](TolvanDeviceImpl& d, FakeTolvanCamera&) {
             ASSERT_EQ(d.connect(3, 20), Success);
             ASSERT_TRUE(waitUntil([&] { return d.getConnectStatus() == ConnectSucceed; }));
         },
         AlreadyDone, ConnectSucceed, "state (1) does not require connect"},
        {"connecting",
         [](TolvanDeviceImpl& d, FakeTolvanCamera& c) {
             c.holdLogins(true);
             ASSERT_EQ(d.connect(3, 20), Success);
         },
         AlreadyDone, StreamOpening, "state (16) does not require connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTolvanCamera& camera = makeCamera();
        auto device = makeDevice(camera);
        c.prepare(*device, camera);
        const int logins = static_cast<int>(camera.logins().size());
        EXPECT_EQ(device->connect(3, 20), c.result);
        EXPECT_EQ(device->getConnectStatus(), c.status);
        EXPECT_EQ(logCount(QString::fromUtf8(c.line)), 1);
        camera.holdLogins(false);
        if (c.result != Success) {
            EXPECT_EQ(static_cast<int>(camera.logins().size()), logins) << "nothing more logged in";
        }
        device->disconnect();
        clearLog();
    }
}

// A listener whose accept queue is full: further connects hang, so the
// library's connect time-out decides when it gives up.
class Unanswering {
public:
    Unanswering(const std::string& address, int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok_ = bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 0) == 0 &&
              ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Unanswering() {
        close(filler_);
        close(listener_);
    }
    bool ok() const { return ok_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    bool ok_ = false;
};

// The time-outs go to the library in milliseconds: seconds for the control
// connection, as given for a stream.
TEST_F(TolvanConnect, ConnectTimeOutsReachTheLibrary) {
    const std::string address = "127.61.250.7";
    Unanswering silent(address, lantest::TolvanSettings::get().cameraPort);
    ASSERT_TRUE(silent.ok());
    FakeTolvanCamera& unused = makeCamera();
    auto device = makeDevice(unused);
    device->setParam(QString::fromStdString(address), unused.port());

    auto start = Clock::now();
    ASSERT_EQ(device->connect(2, 0), Success);
    ASSERT_TRUE(waitUntil([&] { return device->getConnectStatus() == ConnectTimeout; }, 8000));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(took, 1900);
    EXPECT_LT(took, 4500) << "not the library's 5000 ms default";

    start = Clock::now();
    ASSERT_EQ(device->openStream(0, 1, 1200), Success);
    ASSERT_TRUE(waitUntil([&] { return device->getStreamStatus(0, 1) == ConnectTimeout; }, 8000));
    took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(took, 1100);
    EXPECT_LT(took, 4500);
}

// Login refusals and lost connections as the front end maps the library's
// states.
TEST_F(TolvanConnect, LibraryStatesBecomeStatuses) {
    struct Case {
        uint16_t loginResult;
        WyvChannelStatus status;
    } const cases[] = {{0xE002, AuthFail}, {0xE003, ExceedConnLimit}, {0xE004, NoChannelService},
                       {0xE008, NoMemory}, {0xE009, DeviceUpgrading}, {0x1234, ConnectTimeout}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loginResult);
        FakeTolvanCamera& camera = makeCamera();
        camera.refuseChannel(TolvanDeviceImpl::kControlChannel, c.loginResult);
        auto device = makeDevice(camera);
        ASSERT_EQ(device->connect(3, 20), Success);
        EXPECT_TRUE(waitUntil([&] { return device->getConnectStatus() == c.status; }));
        // Still dialled again by the library: no new connect is taken.
        EXPECT_FALSE(device->isConnectable());
        device->disconnect();
    }
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    camera.dropConnections();
    EXPECT_TRUE(waitUntil([&] { return device->getConnectStatus() == AbnormalDisconnect; }));
    // The library dials again by itself.
    EXPECT_TRUE(waitUntil([&] { return device->getConnectStatus() == ConnectSucceed; }, 6000));
    EXPECT_EQ(camera.logins().size(), 2u);
}

TEST_F(TolvanConnect, DisconnectForgetsTheHandleAndStaysClosed) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    void* const first = device->getHandle();
    device->disconnect();
    EXPECT_EQ(device->getConnectStatus(), StreamClosed);
    EXPECT_EQ(device->getHandle(), nullptr);
    // The library's last report of the connection no longer matches.
    ASSERT_TRUE(waitUntil([&] { return camera.loggedIn() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return logCount("connect state(7) change") == 1; }));
    EXPECT_EQ(device->getConnectStatus(), StreamClosed);
    EXPECT_TRUE(device->isConnectable());
    EXPECT_EQ(logCount(QString("disconnect [TL0000000001:%1]").arg(QString::fromStdString(camera.address()))), 1);
    device->disconnect();  // nothing left to let go
    EXPECT_EQ(logCount("disconnect [TL"), 1);

    EXPECT_EQ(device->resetConnectParam(), Failed);
    EXPECT_EQ(logCount("reset connect param err -1"), 1);
    EXPECT_EQ(device->rebootDevice(0), NotConnected);

    ASSERT_EQ(device->connect(3, 20), Success);
    EXPECT_TRUE(waitUntil([&] { return device->getConnectStatus() == ConnectSucceed; }));
    EXPECT_EQ(camera.logins().size(), 2u);
    (void)first;
}

class TolvanConnectNoPool : public lantest::TolvanDeviceTest {
protected:
    void SetUp() override {
        // One record made up front: a released one is the next one handed out.
        options_.tolvanConnections = 1;
        TolvanDeviceTest::SetUp();
    }
};

// The library's handles carry the record's generation in their top 16 bits:
// the same record handed out again gives another handle value.
bool sameRecord(void* a, void* b) {
    constexpr uintptr_t kAddress = (uintptr_t{1} << 48) - 1;
    return (reinterpret_cast<uintptr_t>(a) & kAddress) == (reinterpret_cast<uintptr_t>(b) & kAddress);
}

TEST_F(TolvanConnectNoPool, AReleasedRecordHandedToAnotherDeviceIsNeverReached) {
    FakeTolvanCamera& first = makeCamera();
    FakeTolvanCamera& second = makeCamera();
    auto released = connectedDevice(first);
    ASSERT_TRUE(released);
    void* const handle = released->getHandle();
    released->disconnect();
    ASSERT_TRUE(waitUntil([&] { return first.loggedIn() == 0; }));
    // The library recycles the record once its threads ended.
    ASSERT_TRUE(waitUntil([&] { return logCount("connect state(7) change") == 1; }));

    // The record goes back to the library's pool a moment after that report;
    // until then a connect gets a new one (kept, so that the pool holds
    // only the released record).
    QSharedPointer<TolvanDeviceImpl> other;
    std::vector<QSharedPointer<TolvanDeviceImpl>> candidates;
    ASSERT_TRUE(waitUntil([&] {
        auto candidate = makeDevice(second);
        if (candidate->connect(3, 20) != Success) return false;
        candidates.push_back(candidate);
        if (sameRecord(candidate->getHandle(), handle)) other = candidate;
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));  // pacing: few candidates
        return !other.isNull();
    }));
    // Every candidate logged in: the camera's count stands still from here.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& c : candidates)
            if (c->getConnectStatus() != ConnectSucceed) return false;
        return second.loggedIn() == static_cast<int>(candidates.size());
    }));
    EXPECT_NE(other->getHandle(), handle) << "a kept handle must not name the record's new use";
    const size_t commandsBefore = commandsOf(second).size();

    // Nothing of the released device reaches the other's connection.
    EXPECT_EQ(released->resetConnectParam(), Failed);
    EXPECT_EQ(released->rebootDevice(0), NotConnected);
    EXPECT_EQ(released->requestVideoIFrame(0, 0), NotConnected);
    EXPECT_EQ(released->upgradeFirmware(QByteArray(), {}, 0, 0, 0, 0), NotConnected);
    EXPECT_EQ(released->importConfigFile({}), NotConnected);
    released->disconnect();
    EXPECT_EQ(commandsOf(second).size(), commandsBefore);
    EXPECT_EQ(other->getConnectStatus(), ConnectSucceed);
    EXPECT_EQ(second.loggedIn(), static_cast<int>(candidates.size()));
    EXPECT_EQ(other->rebootDevice(0), Success);
    EXPECT_EQ(commandsOf(second, 58, 128).size(), 1u);
}

TEST_F(TolvanConnect, NewCredentialsForTheNextLogin) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    const std::string changed = "Changed-Pass-0412";
    camera.setCredentials(lantest::kTolvanUser, changed);
    device->setPassword(QString::fromStdString(changed));
    EXPECT_EQ(device->resetConnectParam(), Success);
    camera.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return camera.logins().size() == 2; }, 6000));
    EXPECT_TRUE(camera.logins()[1].digest_ok);
    EXPECT_TRUE(waitUntil([&] { return device->getConnectStatus() == ConnectSucceed; }));

    device->setPassword(QString());
    EXPECT_EQ(device->resetConnectParam(), Failed);
    EXPECT_EQ(logCount("reset connect param err 103"), 1);
    EXPECT_EQ(logCount(QString::fromStdString(changed)), 0);
    EXPECT_TRUE(passwordNeverLogged());
}

class TolvanConnectSyncTime : public lantest::TolvanDeviceTest {
protected:
    void SetUp() override {
        options_.autoSyncTime = true;
        TolvanDeviceTest::SetUp();
    }
};

// The time sync after a login runs on the runtime's follow-up thread, once per login.
TEST_F(TolvanConnectSyncTime, EveryLoginSetsTheCameraClock) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    ASSERT_TRUE(waitUntil([&] { return commandsOf(camera, 52, 129).size() == 1; }));
    const fake_tolvan::Frame set = commandsOf(camera, 52, 129)[0];
    ASSERT_FALSE(set.body.empty());
    EXPECT_EQ(set.body.back(), 0) << "the length counts the terminating zero";
    EXPECT_NE(std::string(reinterpret_cast<const char*>(set.body.data())).find('{'), std::string::npos);
    camera.dropConnections();
    EXPECT_TRUE(waitUntil([&] { return commandsOf(camera, 52, 129).size() == 2; }, 6000));
}

// ---- the front end's connection callback ----

TEST_F(TolvanConnect, FrontEndCallbackMapsFindsAndIgnores) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = connectedDevice(camera);
    ASSERT_TRUE(device);
    void* const handle = device->getHandle();
    void* const user = static_cast<DeviceAbstract*>(device.data());

    sdk().TOLVAN_CONNECT_CALLBACK(handle, 8, user);
    EXPECT_EQ(device->getConnectStatus(), AbnormalDisconnect) << "library state 8 is status 9";
    sdk().TOLVAN_CONNECT_CALLBACK(handle, 99, user);
    EXPECT_EQ(device->getConnectStatus(), UnknownStatus);
    sdk().TOLVAN_CONNECT_CALLBACK(handle, 1, user);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);

    int unknown = 0;
    sdk().TOLVAN_CONNECT_CALLBACK(handle, 8, &unknown);
    EXPECT_EQ(logCount(QString::asprintf("(tltsdkipl) prv_da=%p (8) not exist", static_cast<void*>(&unknown))), 1);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);
    // A report for a handle the device does not hold changes nothing.
    sdk().TOLVAN_CONNECT_CALLBACK(&unknown, 8, user);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed);

    stopFrontEnd();
    sdk().TOLVAN_CONNECT_CALLBACK(handle, 8, user);
    EXPECT_EQ(device->getConnectStatus(), ConnectSucceed) << "ignored before the start";
}

// Before the front end starts, every operation answers 13 and sends nothing;
// a stream slot out of range is 2 even then.
TEST_F(TolvanConnect, NothingGoesOutBeforeTheStart) {
    FakeTolvanCamera& camera = makeCamera();
    auto device = makeDevice(camera);
    stopFrontEnd();
    EXPECT_EQ(device->connect(3, 20), NotInited);
    EXPECT_EQ(device->openStream(0, 2, 1000), InvalidParam);
    EXPECT_EQ(device->openStream(0, 1, 1000), NotInited);
    EXPECT_EQ(device->enableMediaTransmit(0, 0, true), NotInited);
    EXPECT_EQ(device->setMediaDataTimeout(0, 0, 100), NotInited);
    EXPECT_EQ(device->resetConnectParam(), NotInited);
    EXPECT_EQ(device->resetStreamParam(0, 0), NotInited);
    EXPECT_EQ(device->rebootDevice(0), NotInited);
    EXPECT_EQ(device->upgradeFirmware(QByteArray(), {}, 0, 0, 0, 0), NotInited);
    EXPECT_EQ(device->importCustomFile({}), NotInited);
    device->disconnect();
    device->closeStream(0, 0);
    EXPECT_EQ(device->getConnectStatus(), Connecting);
    EXPECT_GE(logCount("sdk not inited"), 10);
    EXPECT_EQ(camera.accepted(), 0);
}

}  // namespace
