#include "cameralab.h"

#include <cstring>
#include <mutex>

#include "core_facade/wyvnetdevice.h"
#include "drevikdevicefixture.h"
#include "fake_drevik_camera/camera.h"
#include "fake_drevik_camera/recording_store.h"
#include "fake_tolvan_camera.h"
#include "lantestruntime.h"
#include "tolvandevicefixture.h"

namespace cameralab {

namespace {

constexpr uint32_t kSystemInfo = 0x10101000;

lantest::LanTestRuntime &lan()
{
    // Lives for the program: devices made in it may outlive any case.
    static lantest::LanTestRuntime *const runtime = [] {
        lantest::ensureCoreApplication();
        // One file for both fakes: the Tolvan camera port reserved first, then
        // the Drevik keys with that port beside them (the digest texts keep
        // their defaults, read alike by the library and the fake).
        const int tolvanPort = lantest::TolvanSettings::get().cameraPort;
        const fake_drevik::GeneratedKeys &keys = lantest::processKeys();
        const_cast<fake_drevik::GeneratedKeys &>(keys).rewrite(keys.settingsText() + "tolvan_port = " +
                                                             std::to_string(tolvanPort) + "\n");
        auto *made = new lantest::LanTestRuntime;
        WyvLanTestOptions options;
        options.heartbeatInterval = 2;
        options.tolvanReconnectSeconds = 1;
        made->start(options);
        return made;
    }();
    return *runtime;
}

std::string systemInfoText(const std::string &serial, const std::string &ip)
{
    return "{\"DeviceType\":\"IPC\",\"SerialNo\":\"" + serial +
           "\",\"CloudID\":\"C1\",\"DeviceModel\":\"M1\",\"DeviceModel2\":\"M2\",\"DeviceName\":\"N\",\"DHCP\":0,"
           "\"Address\":\"" +
           ip +
           "\",\"Submask\":\"255.0.0.0\",\"GateWay\":\"127.0.0.254\",\"DNS\":\"127.0.0.254\","
           "\"MAC\":\"00:11:22:33:44:55\",\"SoftwareVersion\":\"V1.12.60\",\"NetProtocolSet\":183}";
}

void fillRecord(WyvDevSrchUserData &record, const QString &serial, const QString &ip)
{
    std::memset(record.serialNo, 0, sizeof record.serialNo);
    std::strncpy(record.serialNo, serial.toLatin1().constData(), sizeof record.serialNo - 1);
    std::memset(record.address, 0, sizeof record.address);
    std::strncpy(record.address, ip.toLatin1().constData(), sizeof record.address - 1);
}

}  // namespace

void ensureStarted()
{
    lan();
}

int tolvanPort()
{
    return lantest::TolvanSettings::get().cameraPort;
}

// ---- Drevik ----

struct DrevikCamera::Parts {
    std::string ip;
    fake_drevik::Camera camera;
    Parts(const std::string &address, uint16_t port) : ip(address), camera(address, port) {}
};

DrevikCamera::DrevikCamera(const std::string &ip, const std::string &serial, uint16_t port)
{
    ensureStarted();
    parts_ = std::make_unique<Parts>(ip, port);
    reportSerial(serial);
}

DrevikCamera::~DrevikCamera() = default;

const std::string &DrevikCamera::ip() const
{
    return parts_->ip;
}

uint16_t DrevikCamera::port() const
{
    return parts_->camera.port();
}

void DrevikCamera::setSilent(bool silent)
{
    parts_->camera.setSilent(silent);
}

void DrevikCamera::refuseLogin(int code)
{
    parts_->camera.script([code](fake_drevik::CameraScript &s) { s.login.code = code; });
}

void DrevikCamera::reply(uint32_t command, uint32_t result, const std::string &payload)
{
    parts_->camera.script([&](fake_drevik::CameraScript &s) {
        s.replies[command].result = result;
        s.replies[command].payload.assign(payload.begin(), payload.end());
    });
}

void DrevikCamera::reportSerial(const std::string &serial)
{
    reply(kSystemInfo, 100, systemInfoText(serial, parts_->ip));
}

void DrevikCamera::addRecording(int channel, int64_t beginSeconds, int64_t endSeconds)
{
    parts_->camera.recordings().add(static_cast<uint8_t>(channel), fake_drevik::recording(beginSeconds, endSeconds));
}

bool DrevikCamera::loggedIn() const
{
    return parts_->camera.loggedIn();
}

size_t DrevikCamera::controlTexts() const
{
    return parts_->camera.controlTexts().size();
}

std::vector<std::string> DrevikCamera::requests(uint32_t command) const
{
    std::vector<std::string> out;
    for (const fake_drevik::Request &r : lantest::requestsOf(parts_->camera, command)) {
        std::string text(r.payload.begin(), r.payload.end());
        while (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        out.push_back(text);
    }
    return out;
}

// ---- Tolvan ----

struct TolvanCamera::Parts {
    std::unique_ptr<fake_tolvan::FakeTolvanCamera> camera;
};

TolvanCamera::TolvanCamera(const std::string &ip) : parts_(std::make_unique<Parts>())
{
    ensureStarted();
    fake_tolvan::FakeTolvanCamera::Config config;
    config.address = ip;
    config.port = lantest::TolvanSettings::get().cameraPort;
    config.user = lantest::kTolvanUser;
    config.password = lantest::kTolvanPassword;
    parts_->camera = std::make_unique<fake_tolvan::FakeTolvanCamera>(config);
    parts_->camera->start();
}

TolvanCamera::~TolvanCamera()
{
    parts_->camera->stop();
}

const std::string &TolvanCamera::ip() const
{
    return parts_->camera->address();
}

int TolvanCamera::loggedIn() const
{
    return parts_->camera->loggedIn();
}

// ---- devices ----

QSharedPointer<WyvNetDevice> drevikDevice(const QString &serial, const QString &ip, uint16_t port)
{
    QSharedPointer<WyvNetDevice> dev(new WyvNetDevice(ProtoDrevik, 1, 2, lan().runtime()));
    WyvDevSrchUserData record = lantest::drevikRecord();
    fillRecord(record, serial, ip);
    dev->setUserData(record);
    dev->setParam(ip, port);
    dev->setUserName(QString::fromUtf8(lantest::kUser));
    dev->setPassword(QString::fromUtf8(lantest::kPassword));
    dev->setAlias(QStringLiteral("cam ") + serial);
    dev->setGroupName(QStringLiteral("Default"));
    dev->setLan(true);
    return dev;
}

QSharedPointer<WyvNetDevice> tolvanDevice(const QString &serial, const QString &ip, int channels)
{
    QSharedPointer<WyvNetDevice> dev(new WyvNetDevice(ProtoTolvan, channels, 2, lan().runtime()));
    WyvDevSrchUserData record = lantest::tolvanRecord();
    record.netProtocolSet = 0x10;  // the Tolvan transport only, so its streams are Tolvan's
    record.channelNum = channels;
    fillRecord(record, serial, ip);
    dev->setUserData(record);
    dev->setParam(ip, lantest::TolvanSettings::get().cameraPort);
    dev->setUserName(QString::fromUtf8(lantest::kTolvanUser));
    dev->setPassword(QString::fromUtf8(lantest::kTolvanPassword));
    dev->setAlias(QStringLiteral("cam ") + serial);
    dev->setGroupName(QStringLiteral("Default"));
    dev->setLan(true);
    return dev;
}

void moveRecord(const QSharedPointer<WyvNetDevice> &dev, const QString &ip)
{
    WyvDevSrchUserData record = dev->getUserData();
    std::memset(record.address, 0, sizeof record.address);
    std::strncpy(record.address, ip.toLatin1().constData(), sizeof record.address - 1);
    dev->setUserData(record);
}

}  // namespace cameralab
