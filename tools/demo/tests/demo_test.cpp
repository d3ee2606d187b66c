// The demo tool on a copy of the application folder, with the real fake
// cameras: it stores each camera once for the local user "admin" (the ONVIF
// one in the form the client's search gives it, whose restored device then
// plays from the settings' ONVIF RTSP port), its cameras take the settings'
// account (the Tolvan and ONVIF ones no other password) and the Drevik one
// reports its serial number and streams the four-colour picture, it hands no
// password over a command line, and it takes its fakes with it whether it is
// told to stop or its parent goes. Bad arguments and settings end it with 2
// before any row is written.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <memory>

#include "core_facade/wyvnetdevice.h"
#include "db/userdbv2.h"
#include "demoprocess.h"
#include "rtsp_peer_process.h"
#include "db/defaultfolders.h"
#include "ui/frmvideosystem/storeddevicerecord.h"
#include "soap_request.h"
#include "wire_names.h"
#include "support/settingsfile.h"
#include "testsupport/wait.h"
#include "drevik/drevik.h"
#include "fake_media/media_check.h"
#include "tolvan_sdk.h"

using demotest::DemoProcess;
using ostrel::testsupport::waitUntil;

namespace {

constexpr int kStartWaitMs = 120000;

QString randomDigits(int count) {
    QString text;
    for (int i = 0; i < count; ++i) text.append(QChar('0' + QRandomGenerator::global()->bounded(10)));
    return text;
}

// The device service of the ONVIF camera whose row `row` is: its serial
// number begins with the service address, cut to the record's field.
QUrl deviceService(const DbDevice& row) {
    QUrl url(row.basic.SN);
    url.setPath(QStringLiteral("/onvif/device_service"));
    return url;
}

// The status line of the ONVIF camera's answer to GetDeviceInformation
// signed with the account given (a password-digest UsernameToken).
QByteArray deviceInformationStatus(const QUrl& url, const QString& user, const QString& password) {
    namespace ns = fake_onvif::ns;
    const std::string nonce = QByteArray::number(QRandomGenerator::global()->generate64()).toStdString();
    const std::string created = "2030-01-02T03:04:05Z";
    const std::string body =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"") + ns::kSoap +
        "\"><s:Header><Security xmlns=\"" + ns::kSecext + "\"><UsernameToken><Username>" + user.toStdString() +
        "</Username><Password Type=\"" + ns::kPasswordDigest + "\">" +
        fake_onvif::base64(fake_onvif::sha1(nonce + created + password.toStdString())) + "</Password><Nonce>" +
        fake_onvif::base64(nonce) + "</Nonce><Created xmlns=\"" + ns::kUtility + "\">" + created +
        "</Created></UsernameToken></Security></s:Header><s:Body><GetDeviceInformation xmlns=\"" + ns::kDevice +
        "\"/></s:Body></s:Envelope>";
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!socket.waitForConnected(30000)) return QByteArray();
    socket.write(QStringLiteral("POST %1 HTTP/1.1\r\nHost: %2\r\nContent-Type: application/soap+xml\r\n"
                                "Content-Length: %3\r\nConnection: close\r\n\r\n")
                     .arg(url.path(), url.host())
                     .arg(body.size())
                     .toLatin1() +
                 QByteArray::fromStdString(body));
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(30000)) answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n"));
}

// The first state the Tolvan client library reports for a login to the
// camera at `port` with the account given (1 logged in, 4 refused). Each
// login has a slot of its own that outlives it, as the library still reports
// the end of a connection after its disconnect.
std::atomic<int> g_tolvanStates[8];
std::atomic<int> g_tolvanLogins{0};

void onTolvanConnect(TOLVAN_HANDLE, int state, void* slot) {
    int unset = -1;
    static_cast<std::atomic<int>*>(slot)->compare_exchange_strong(unset, state);
}

int tolvanLoginState(int port, const QString& user, const QString& password) {
    static const bool started = TOLVAN_Init("demo-test", 1, 0, 0, onTolvanConnect, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr) == TOLVAN_OK;
    const int login = g_tolvanLogins++;
    if (!started || login >= 8) return -1;
    std::atomic<int>& state = g_tolvanStates[login];
    state = -1;
    TOLVAN_HANDLE handle = nullptr;
    if (TOLVAN_Connect(0, 0, "127.0.0.1", port, 0, user.toUtf8().constData(), password.toUtf8().constData(), nullptr, 0,
                       &state, 10000, &handle) != TOLVAN_OK) {
        return -1;
    }
    waitUntil([&] { return state.load() >= 0; }, 60000);
    TOLVAN_Disconnect(handle);
    return state.load();
}

// What the Drevik camera showed a client logged in with the account given:
// its system information and the first live frames of stream 0.
struct DrevikView {
    int login = -1;
    std::string systemInfo;
    std::vector<fake_media::Bytes> frames;
    int width = 0;
    int height = 0;
};

std::mutex g_drevikMutex;
DrevikView* g_drevikView = nullptr;  // the view frames go to, under the mutex

void onDrevikFrame(mirv_session_s*, uint8_t, uint8_t, mirv_frame_s* frame, void*) {
    std::lock_guard<std::mutex> lock(g_drevikMutex);
    if (g_drevikView == nullptr || frame->data_len == 0 || g_drevikView->frames.size() >= 25) return;
    g_drevikView->frames.emplace_back(frame->data, frame->data + frame->data_len);
    g_drevikView->width = frame->video.width;
    g_drevikView->height = frame->video.height;
}

DrevikView drevikView(int port, const QString& user, const QString& password) {
    static drevik_init_param_s init = [] {
        drevik_init_param_s p{};
        p.role = 1;
        p.live_data_cb = onDrevikFrame;
        return p;
    }();
    static const bool started = drevik_init(&init) == 100;
    DrevikView view;
    if (!started) return view;
    drevik_connect_param_s param{};
    param.version = 2 << 16 | 2;
    std::snprintf(param.ip, sizeof param.ip, "127.0.0.1");
    param.port = static_cast<uint32_t>(port);
    std::snprintf(param.username, sizeof param.username, "%s", user.toUtf8().constData());
    std::snprintf(param.password, sizeof param.password, "%s", password.toUtf8().constData());
    mirv_session_s* session = nullptr;
    view.login = drevik_connect(&param, &session);
    if (view.login != 100) return view;
    uint8_t buf[4096];
    uint32_t len = sizeof buf;
    if (drevik_get_system_info(session, 0, buf, &len) == 100) view.systemInfo.assign(reinterpret_cast<char*>(buf), len);
    {
        std::lock_guard<std::mutex> lock(g_drevikMutex);
        g_drevikView = &view;
    }
    if (drevik_live_start(session, 0, 0) == 100) {
        waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(g_drevikMutex);
                return view.frames.size() >= 25;
            },
            60000);
        drevik_live_stop(session, 0, 0);
    }
    {
        std::lock_guard<std::mutex> lock(g_drevikMutex);
        g_drevikView = nullptr;
    }
    drevik_disconnect(session);
    return view;
}

struct Expected {
    int protocol;
    const char* serialStart;
    int cell;
};

class DemoTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(demotest::copyFolder(QStringLiteral(APP_DIR), app()));
        password = randomDigits(6);
        drevikPort = demotest::freePort(SOCK_DGRAM);
        tolvanPort = demotest::freePort(SOCK_STREAM);
        // Both TCP: two ports, not one handed out twice.
        do rtspPort = demotest::freePort(SOCK_STREAM);
        while (rtspPort == tolvanPort);
        ASSERT_GT(drevikPort, 0);
        ASSERT_GT(tolvanPort, 0);
        ASSERT_GT(rtspPort, 0);
    }

    QString app() const { return root.filePath(QStringLiteral("app")); }
    QString database() const { return QDir(app()).filePath(QStringLiteral("config/user_admin.db")); }

    QByteArray settings() const {
        return QStringLiteral(
                   "default_device_password = %1\ndrevik_camera_port = %2\ntolvan_port = %3\nonvif_rtsp_port = %4\n")
            .arg(password)
            .arg(drevikPort)
            .arg(tolvanPort)
            .arg(rtspPort)
            .toUtf8();
    }

    QList<DbDevice> rows() {
        QList<DbDevice> devices;
        UserDBV2 db;
        EXPECT_TRUE(db.open(database()));
        EXPECT_TRUE(db.getDevices(devices));
        db.close();
        return devices;
    }

    // Waits for the ready line; the tool's live children then.
    std::vector<pid_t> ready(DemoProcess& demo) {
        waitUntil(
            [&] { return demo.output().contains(QStringLiteral("demo: ready")) || demotest::processGone(demo.pid()); },
            kStartWaitMs);
        const bool up = demo.output().contains(QStringLiteral("demo: ready"));
        EXPECT_TRUE(up) << demo.errors().toStdString();
        return up ? demotest::childrenOf(demo.pid()) : std::vector<pid_t>{};
    }

    void expectNoPasswordOnCommandLines(pid_t tool, const std::vector<pid_t>& children) {
        std::vector<pid_t> all = children;
        all.push_back(tool);
        for (pid_t pid : all) {
            const QByteArray line = demotest::commandLine(pid);
            EXPECT_FALSE(line.isEmpty()) << pid;
            EXPECT_FALSE(line.contains(password.toUtf8())) << line.constData();
        }
    }

    void expectAllGone(const std::vector<pid_t>& pids) {
        for (pid_t pid : pids) {
            EXPECT_TRUE(waitUntil([&] { return demotest::processGone(pid); }, 30000)) << pid;
        }
    }

    QTemporaryDir root;
    QString password;
    int drevikPort = 0;
    int tolvanPort = 0;
    int rtspPort = 0;
};

TEST_F(DemoTool, StoresEachCameraOnceAndTakesItsFakesAlong) {
    SettingsFile file(settings());
    std::vector<pid_t> fakes;
    {
        DemoProcess demo;
        ASSERT_TRUE(demo.start({QStringLiteral("--app-dir"), app()}));
        fakes = ready(demo);
        EXPECT_TRUE(demo.output().contains(QStringLiteral("3 new camera rows"))) << demo.output().toStdString();
        // Three fakes and the RTSP peer.
        EXPECT_EQ(fakes.size(), 4u);
        expectNoPasswordOnCommandLines(demo.pid(), fakes);
        // The ONVIF camera takes the settings' account and refuses another password.
        QList<DbDevice> stored = rows();
        const auto onvif =
            std::find_if(stored.begin(), stored.end(), [](const DbDevice& d) { return d.advanced.NetSdkProto == 2; });
        ASSERT_NE(onvif, stored.end());
        const QUrl service = deviceService(*onvif);
        EXPECT_EQ(onvif->basic.SN, service.toString().left(31));
        EXPECT_EQ(onvif->advanced.ProtocolSet, 7);
        EXPECT_EQ(onvif->advanced.LanSrv, 16);
        EXPECT_EQ(deviceInformationStatus(service, QStringLiteral("admin"), password), "HTTP/1.1 200 OK");
        EXPECT_TRUE(deviceInformationStatus(service, QStringLiteral("admin"), password + QLatin1Char('9'))
                        .startsWith("HTTP/1.1 4"));
        // The client restores the row into a device whose first address
        // plays from the RTSP peer at the settings' port.
        QUrl live(storeddevice::deviceOf(*onvif)->getRtspUrls().value(0));
        EXPECT_EQ(live.port(), rtspPort) << live.toString().toStdString();
        live.setUserInfo(QString());
        EXPECT_EQ(rtsp_peer::ffprobeCodecs(live.toString().toStdString()), "h264\n") << live.toString().toStdString();
        // The Drevik camera reports its serial number and streams the
        // four-colour picture at 1280 x 720.
        const DrevikView drevik = drevikView(drevikPort, QStringLiteral("admin"), password);
        ASSERT_EQ(drevik.login, 100);
        EXPECT_NE(drevik.systemInfo.find("\"SerialNo\":\"DEMODREVIK"), std::string::npos) << drevik.systemInfo;
        ASSERT_EQ(drevik.frames.size(), 25u);
        EXPECT_EQ(drevik.width, 1280);
        EXPECT_EQ(drevik.height, 720);
        EXPECT_GT(fake_media::decodeH264Pictures(drevik.frames), 0);
        // So does the Tolvan camera.
        EXPECT_EQ(tolvanLoginState(tolvanPort, QStringLiteral("admin"), password), TOLVAN_STATE_CONNECTED);
        EXPECT_EQ(tolvanLoginState(tolvanPort, QStringLiteral("admin"), password + QLatin1Char('9')),
                  TOLVAN_STATE_AUTH_FAILED);
        ASSERT_EQ(kill(demo.pid(), SIGTERM), 0);
        EXPECT_EQ(demo.wait(), 0) << demo.errors().toStdString();
        expectAllGone(fakes);
    }

    const QList<DbDevice> first = rows();
    const Expected expected[] = {
        {1, "DEMODREVIK", 0},
        {0, "DEMOTOLVAN", 1},
        {2, "http://127.0.0.1:", 2},
    };
    ASSERT_EQ(first.size(), 3);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.serialStart);
        const auto found = std::find_if(first.begin(), first.end(), [&](const DbDevice& d) {
            return d.basic.SN.startsWith(QLatin1String(e.serialStart));
        });
        ASSERT_NE(found, first.end());
        EXPECT_EQ(found->advanced.NetSdkProto, e.protocol);
        EXPECT_EQ(found->basic.IPAddress, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(found->basic.UserName, QStringLiteral("admin"));
        EXPECT_EQ(found->basic.Password, password);
        EXPECT_FALSE(found->basic.DeviceGroup.isEmpty());
        EXPECT_TRUE(found->opState.InPreview);
        EXPECT_EQ(found->opState.PreviewWindowId, e.cell);
    }

    // The new user's record and snapshot folders lie in the user's data
    // folder, not beside the tool in the build tree nor in the program's folder.
    {
        UserDBV2 db;
        ASSERT_TRUE(db.open(database()));
        SystemConfig config;
        EXPECT_TRUE(db.getSystemConfig(config));
        db.close();
        EXPECT_EQ(config.path.RecordPath, DefaultFolders::record());
        EXPECT_EQ(config.path.SnapshotPath, DefaultFolders::snapshot());
        const QString toolFolder = QFileInfo(QStringLiteral(DEMO_PROGRAM)).absolutePath();
        for (const QString& folder : {config.path.RecordPath, config.path.SnapshotPath}) {
            EXPECT_FALSE(folder.startsWith(toolFolder + QLatin1Char('/'))) << folder.toStdString();
            EXPECT_FALSE(folder.startsWith(app() + QLatin1Char('/'))) << folder.toStdString();
        }
    }

    // Again, this time below a parent that goes away.
    DemoProcess demo;
    ASSERT_TRUE(demo.start({QStringLiteral("--app-dir"), app()}, true));
    const pid_t tool = demo.pid();
    fakes = ready(demo);
    EXPECT_TRUE(demo.output().contains(QStringLiteral("0 new camera rows"))) << demo.output().toStdString();
    EXPECT_EQ(fakes.size(), 4u);
    ASSERT_EQ(kill(demo.shell(), SIGKILL), 0);
    demo.wait();
    fakes.push_back(tool);
    expectAllGone(fakes);

    const QList<DbDevice> second = rows();
    ASSERT_EQ(second.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(second[i].basic.SN, first[i].basic.SN);
}

struct BadRun {
    const char* name;
    QStringList args;  // "%APP%" stands for the copied folder
    bool withPassword;
    bool holdDrevikPort;
    bool holdRtspPort;
};

// Holds a port of 127.0.0.1 for as long as it lives.
class PortHolder {
public:
    PortHolder(int type, int port) : fd_(socket(AF_INET, type, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        held_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && (type != SOCK_STREAM || listen(fd_, 1) == 0);
    }
    ~PortHolder() { close(fd_); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

TEST_F(DemoTool, BadArgumentsAndSettingsEndWithTwoAndWriteNoRow) {
    const BadRun runs[] = {
        {"unknown option", {QStringLiteral("--bogus")}, true, false, false},
        {"option without its value", {QStringLiteral("--app-dir")}, true, false, false},
        {"no such folder", {QStringLiteral("--app-dir"), QStringLiteral("%APP%/missing")}, true, false, false},
        {"no device password", {QStringLiteral("--app-dir"), QStringLiteral("%APP%")}, false, false, false},
        {"camera port in use", {QStringLiteral("--app-dir"), QStringLiteral("%APP%")}, true, true, false},
        {"ONVIF RTSP port in use", {QStringLiteral("--app-dir"), QStringLiteral("%APP%")}, true, false, true},
    };
    for (const BadRun& run : runs) {
        SCOPED_TRACE(run.name);
        QByteArray lines = settings();
        if (!run.withPassword) {
            lines.replace(QStringLiteral("default_device_password = %1\n").arg(password).toUtf8(), "");
        }
        SettingsFile file(lines);
        std::unique_ptr<PortHolder> holder;
        if (run.holdDrevikPort) holder = std::make_unique<PortHolder>(SOCK_DGRAM, drevikPort);
        if (run.holdRtspPort) holder = std::make_unique<PortHolder>(SOCK_STREAM, rtspPort);
        ASSERT_TRUE(!holder || holder->held());
        QStringList args = run.args;
        args.replaceInStrings(QStringLiteral("%APP%"), app());
        DemoProcess demo;
        ASSERT_TRUE(demo.start(args));
        EXPECT_EQ(demo.wait(), 2);
        const QStringList errors = demo.errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(errors.size(), 1) << demo.errors().toStdString();
        EXPECT_FALSE(demo.output().contains(QStringLiteral("ready")));
        holder.reset();
        if (QFileInfo::exists(database())) {
            EXPECT_TRUE(rows().isEmpty());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    TOLVAN_Release();
    return result;
}
