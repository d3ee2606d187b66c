// Accounts of every awkward form through the RTSP address each device kind
// builds (the LAN devices' and the ONVIF camera's), played by FFRtspLiveThread
// against the RTSP peer under Basic and Digest: the right password decodes
// pictures and a wrong one gets 401. A user name holding ":" never gets that
// far: every device kind refuses it where its account is set.
#include <gtest/gtest.h>

#include <QSharedPointer>

#include <tarvlog/captureappender.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core_facade/wyvnetdevice.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_live/ffrtsplivethread.h"
#include "onvif/onvifdeviceimpl.h"
#include "rtsp_peer_process.h"
#include "support/ffmpegthreadprobe.h"
#include "support/testapplication.h"

namespace {

using meltra_test::ThreadProbe;
using meltra_test::ThreadSignals;
using meltra_test::finishThread;
using meltra_test::waitUntil;

const std::vector<std::string> kUsers = {"admin", "ad@min", "\xC3\xA4" "dmin"};
const std::vector<std::string> kPasswords = {"p/a%ss#w?rd \xC3\xA9", "p%41ss", "a@b"};

enum class Kind { Drevik, Tolvan, Onvif };

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::Drevik: return "drevik";
    case Kind::Tolvan: return "tolvan";
    case Kind::Onvif: return "onvif";
    }
    return "?";
}

// The first address of each kind's list.
const char* firstPathOf(Kind kind) { return kind == Kind::Onvif ? "/media/chn/1" : "/stream1"; }

// One peer per auth form and password for the whole program, taking every
// user of the table with that password and serving the first address of both
// kinds. Digest accounts are looked up by user alone, so one peer cannot hold
// a user twice.
rtsp_peer::RtspPeer& peer(const std::string& auth, const std::string& password) {
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<rtsp_peer::RtspPeer>> peers;
    auto& p = peers[{auth, password}];
    if (!p) {
        rtsp_peer::Options options{auth, "", "", {"/stream1", "/media/chn/1"}, {}};
        for (const std::string& user : kUsers) options.accounts.emplace_back(user, password);
        p = std::make_unique<rtsp_peer::RtspPeer>(options);
        std::string why;
        EXPECT_TRUE(p->start(&why)) << why;
    }
    return *p;
}

QSharedPointer<DeviceAbstract> makeDevice(Kind kind) {
    switch (kind) {
    case Kind::Drevik: return QSharedPointer<DeviceAbstract>(new DrevikDeviceImpl(1, 2));
    case Kind::Tolvan: return QSharedPointer<DeviceAbstract>(new TolvanDeviceImpl(1, 2));
    case Kind::Onvif: return QSharedPointer<DeviceAbstract>(new OnvifDeviceImpl(1, 2));
    }
    return {};
}

// A device of `kind` whose record points at the peer, with the account.
QSharedPointer<WyvNetDevice> deviceAt(Kind kind, uint16_t port, const std::string& user, const std::string& password) {
    QSharedPointer<DeviceAbstract> device = makeDevice(kind);
    device->setParam(QStringLiteral("127.0.0.1"), 80);
    WyvDevSrchUserData record = device->getUserData();
    record.rtspPort = port;
    record.lensCount = 1;
    record.streamCount = 2;
    device->setUserData(record);
    EXPECT_TRUE(device->setUserName(QString::fromStdString(user)));
    device->setPassword(QString::fromStdString(password));
    return QSharedPointer<WyvNetDevice>(new WyvNetDevice(device));
}

std::unique_ptr<FFRtspLiveThread> liveOf(const QSharedPointer<WyvNetDevice>& device) {
    auto t = std::make_unique<FFRtspLiveThread>();
    t->bindDevice(device);
    t->setStreamChannel(0, 0);
    t->setVideoMode(VIDEO_PAINTER);
    t->setOpenSleepTime(200);
    t->previewRef() = 1;
    return t;
}

struct Row {
    std::string user;
    std::string password;
    std::string auth;
    Kind kind;

    std::string text() const { return auth + " " + nameOf(kind) + " user " + user + " password " + password; }
    bool samePeer(const Row& other) const { return auth == other.auth && password == other.password; }
};

// Every user with every password, under both auth forms, on both address
// forms; the rows of one peer stand together.
std::vector<Row> rows() {
    std::vector<Row> all;
    for (const char* auth : {"basic", "digest"})
        for (const std::string& password : kPasswords)
            for (Kind kind : {Kind::Tolvan, Kind::Onvif})
                for (const std::string& user : kUsers) all.push_back({user, password, auth, kind});
    return all;
}

struct Playing {
    std::unique_ptr<FFRtspLiveThread> thread;
    std::unique_ptr<ThreadProbe> probe;  // declared after the thread, so it goes first
};

std::unique_ptr<FFRtspLiveThread> liveOf(const Row& row, const std::string& password) {
    return liveOf(deviceAt(row.kind, peer(row.auth, row.password).port(), row.user, password));
}

TEST(RtspAccounts, EveryAccountPlaysOnEveryKindAndAWrongPasswordIsRefused) {
    // The rows by peer. GStreamer's server trips over clients that join one
    // shared media together, so a peer serves one row at a time while the
    // peers play side by side: round r plays row r of every peer at once.
    std::vector<std::vector<Row>> byPeer;
    for (const Row& row : rows()) {
        if (byPeer.empty() || !byPeer.back().front().samePeer(row)) byPeer.emplace_back();
        byPeer.back().push_back(row);
    }
    for (size_t round = 0; round < byPeer.front().size(); ++round) {
        std::vector<Playing> playing;
        for (const std::vector<Row>& group : byPeer) {
            Playing p;
            p.thread = liveOf(group[round], group[round].password);
            p.probe = std::make_unique<ThreadProbe>(*p.thread);
            p.thread->play();
            playing.push_back(std::move(p));
        }
        for (size_t g = 0; g < byPeer.size(); ++g) {
            SCOPED_TRACE(byPeer[g][round].text());
            EXPECT_TRUE(playing[g].probe->waitFor([](const ThreadSignals& s) { return s.images >= 2; }));
        }
        for (Playing& p : playing) finishThread(*p.thread);
    }
    // One at a time, so that the refusal in the log is this row's.
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.text());
        ScopedLogCapture log({"meltr"});
        auto t = liveOf(row, row.password + "x");
        ThreadProbe probe(*t);
        t->play();
        const QString refusal = QStringLiteral("open input err(rtsp://***:***@127.0.0.1:%1%2")
                                    .arg(peer(row.auth, row.password).port())
                                    .arg(QLatin1String(firstPathOf(row.kind)));
        EXPECT_TRUE(waitUntil([&] {
            for (const QString& line : log->messages())
                if (line.contains(refusal) && line.contains(QLatin1String("401 Unauthorized"))) return true;
            return false;
        }));
        finishThread(*t);
        EXPECT_EQ(probe.state().playStarts, 0);
    }
}

TEST(RtspAccounts, AUserNameWithAColonIsRefusedWhereTheAccountIsSet) {
    const char* const names[] = {"ad:min", "admin:", "a:b@c"};
    for (Kind kind : {Kind::Drevik, Kind::Tolvan, Kind::Onvif}) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(nameOf(kind)) + " " + name);
            QSharedPointer<DeviceAbstract> device = makeDevice(kind);
            device->setParam(QStringLiteral("10.1.2.3"), 80);
            ASSERT_TRUE(device->setUserName(QStringLiteral("admin")));
            ScopedLogCapture log({"cordan"});
            EXPECT_FALSE(device->setUserName(QString::fromLatin1(name)));
            EXPECT_EQ(device->getUserName(), QStringLiteral("admin"));
            const QString line =
                QStringLiteral("10.1.2.3 --> user name refused: a \":\" in it cannot pass RTSP Digest");
            EXPECT_EQ(log->count(line, Logger::Error), 1);
            for (const QString& logged : log->messages())
                EXPECT_FALSE(logged.contains(QLatin1String(name))) << logged.toStdString();
        }
    }
}

}  // namespace
